#include "PluginEditor.h"

#include "Presets.h"
#include "common/MessagePump.h"
#include "kolt/ui/LabeledKnob.h"
#include "kolt/ui/Theme.h"
#include "support/PixelAssertions.h"
#include "support/StubProcessor.h"
#include "support/SynthFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
/** A bare processor whose state holds a choice parameter, which the
    instrument itself does not have. */
class ChoiceHost final : public StubProcessor
{
public:
    ChoiceHost()
        : apvts (*this, nullptr, "STATE", createLayout())
    {}

    juce::AudioProcessorValueTreeState apvts;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "wave", 1 }, "Wave", juce::StringArray { "Sine", "Saw", "Square" }, 1));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 }, "Level", 0.0f, 1.0f, 0.5f));
        return layout;
    }
};

// The knob adds its caption after its slider, the combo before its box.
juce::Label& captionOf (kolt::ui::LabeledKnob& control)
{
    return dynamic_cast<juce::Label&> (*control.getChildComponent (1));
}

juce::Label& captionOf (LabeledCombo& control)
{
    return dynamic_cast<juce::Label&> (*control.getChildComponent (0));
}

juce::ComboBox& comboOf (LabeledCombo& control)
{
    return dynamic_cast<juce::ComboBox&> (*control.getChildComponent (1));
}

std::vector<float> parameterValues (juce::AudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

void pumpMessages (int milliseconds)
{
    kolt::pumpMessagesFor (milliseconds);
}

// The editor's caption for each cell, in grid order.
const char* const captions[] { "MORPH", "LFO AMT", "LFO RATE", "DETUNE", "CUTOFF", "RESO", "ENV",
                               "ATK", "DEC", "SUS", "REL", "DRIVE", "VOLUME" };
constexpr int numControls = 13;
constexpr int presetBoxIndex = numControls;
constexpr int meterIndex = numControls + 1;
constexpr int keyboardIndex = numControls + 2;

/** One of the painted header texts, as the editor should draw it. */
struct HeaderText
{
    const char* what;
    juce::String text;
    juce::Font font;
    juce::Rectangle<float> area;
    juce::Colour colour;
};

/** Where one colour's ink lies in a picture and how much of it there is. */
struct Ink
{
    juce::Rectangle<int> box; ///< the pixels at least half covered
    double area = 0.0;        ///< summed coverage, in pixels
};

// How far a pixel has moved from the background towards `colour`, from 0 to 1:
// the coverage of an anti-aliased edge drawn in that colour.
double coverageOf (juce::Colour pixel, juce::Colour colour, juce::Colour background)
{
    const double dr = colour.getRed() - background.getRed();
    const double dg = colour.getGreen() - background.getGreen();
    const double db = colour.getBlue() - background.getBlue();
    const double pr = pixel.getRed() - background.getRed();
    const double pg = pixel.getGreen() - background.getGreen();
    const double pb = pixel.getBlue() - background.getBlue();
    return juce::jlimit (0.0, 1.0, (pr * dr + pg * dg + pb * db) / (dr * dr + dg * dg + db * db));
}

// Pixels less than a fifth covered stay out of the area: the glow behind the
// subtitle reaches about an eighth of the subtitle's contrast and is not ink.
Ink inkIn (const juce::Image& picture, juce::Rectangle<int> window, juce::Colour colour, juce::Colour background)
{
    Ink ink;
    for (int y = window.getY(); y < window.getBottom(); ++y)
        for (int x = window.getX(); x < window.getRight(); ++x)
        {
            const auto coverage = coverageOf (picture.getPixelAt (x, y), colour, background);
            if (coverage >= 0.5)
                ink.box = ink.box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.box.getUnion ({ x, y, 1, 1 });
            if (coverage >= 0.2)
                ink.area += coverage;
        }
    return ink;
}

// The editor's own paint() alone, without its children, shifted down by `margin`
// into a picture that much taller at top and bottom, so that oversized text
// is not lost above the window.
juce::Image paintOnly (ZephEditor& editor, int margin)
{
    juce::Image picture (juce::Image::ARGB, editor.getWidth(), editor.getHeight() + 2 * margin, true);
    juce::Graphics g (picture);
    g.setOrigin ({ 0, margin });
    editor.paint (g);
    return picture;
}

// The glyphs drawText lays out for the text, `dy` pixels lower. They start at
// the rectangle's left edge. Justification::left carries no vertical flag, and
// the framework then centres the line (ascent + descent, the font height) in the
// rectangle's height: the line box hangs (height - font height) / 2 below its top.
// A text wider than the rectangle is cut and ends in an ellipsis.
juce::GlyphArrangement expectedGlyphs (const HeaderText& t, float dy)
{
    juce::GlyphArrangement glyphs;
    const auto lineTop = t.area.getY() + (t.area.getHeight() - t.font.getHeight()) * 0.5f + dy;
    glyphs.addCurtailedLineOfText (t.font, t.text, t.area.getX(), lineTop + t.font.getAscent(), t.area.getWidth(), true);
    return glyphs;
}

// The text's ink in `window` of the picture against what its expected glyphs
// give: the bounds of their outlines, and the ink area of the same glyphs drawn
// alone on the background by the same renderer, which tells a bold cut from a
// plain one even where the advances match (monospaced faces). An edge of ink
// lies within half a pixel of the outline at the half-coverage threshold, and
// the renderer snaps each baseline to a whole pixel: 1 pixel of slack. The area
// differs only by the faint glow: 5 %.
void expectInkOf (const HeaderText& t, const juce::GlyphArrangement& glyphs, const juce::Image& picture, juce::Rectangle<int> window, juce::Colour background)
{
    juce::Path outlines;
    glyphs.createPath (outlines);
    const auto expected = outlines.getBounds();

    juce::Image reference (juce::Image::ARGB, picture.getWidth(), picture.getHeight(), true);
    {
        juce::Graphics g (reference);
        g.fillAll (background);
        g.setColour (t.colour);
        glyphs.draw (g);
    }
    const auto expectedArea = inkIn (reference, window, t.colour, background).area;

    const auto ink = inkIn (picture, window, t.colour, background);
    EXPECT_NEAR (ink.box.getX(), expected.getX(), 1.0) << t.what << ": left";
    EXPECT_NEAR (ink.box.getY(), expected.getY(), 1.0) << t.what << ": top";
    EXPECT_NEAR (ink.box.getWidth(), expected.getWidth(), 1.0) << t.what << ": width";
    EXPECT_NEAR (ink.box.getHeight(), expected.getHeight(), 1.0) << t.what << ": height";
    EXPECT_NEAR (ink.area, expectedArea, 0.05 * expectedArea) << t.what << ": ink area";
}

/** Puts the shared theme back as it was, however the test ends. */
struct ThemeRestorer
{
    ~ThemeRestorer() { kolt::ui::mutableTheme() = saved; }

    const kolt::ui::Theme saved = kolt::ui::mutableTheme();
};
} // namespace

TEST (LabeledCombo, ChoiceParameterFillsTheBoxAndStaysInStep)
{
    ChoiceHost host;
    LabeledCombo control (host.apvts, "wave", "WAVE");
    auto& combo = comboOf (control);
    auto* wave = host.apvts.getParameter ("wave");

    ASSERT_EQ (combo.getNumItems(), 3);
    const char* const names[] { "Sine", "Saw", "Square" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (combo.getItemId (i), i + 1);
        EXPECT_EQ (combo.getItemText (i), names[i]);
    }

    EXPECT_EQ (combo.getSelectedId(), 2); // the default choice, index 1

    combo.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (wave->convertFrom0to1 (wave->getValue()), 2.0f);

    wave->setValueNotifyingHost (wave->convertTo0to1 (0.0f));
    pumpMessages (20);
    EXPECT_EQ (combo.getSelectedId(), 1);
}

TEST (LabeledCombo, CaptionKeepsItsStyleAcrossLookAndFeelChanges)
{
    const auto& theme = kolt::ui::mutableTheme();
    ChoiceHost host;
    LabeledCombo control (host.apvts, "wave", "WAVE");
    auto& caption = captionOf (control);

    ASSERT_EQ (control.getNumChildComponents(), 2);
    EXPECT_TRUE (caption.isVisible());
    EXPECT_TRUE (comboOf (control).isVisible());

    kolt::ui::KoltLookAndFeel lookAndFeel;
    control.setLookAndFeel (&lookAndFeel);

    EXPECT_EQ (caption.getText(), "WAVE");
    EXPECT_EQ (caption.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (caption.getFont(), kolt::ui::monoFont (12.0f, true));
    EXPECT_EQ (caption.findColour (juce::Label::textColourId), theme.textDim);

    control.setLookAndFeel (nullptr);
}

TEST (LabeledCombo, NonChoiceOrUnknownParameterLeavesTheBoxEmpty)
{
    ChoiceHost host;

    for (const char* id : { "level", "nosuchparam" })
    {
        LabeledCombo control (host.apvts, id, "X");
        EXPECT_EQ (comboOf (control).getNumItems(), 0) << id;
        EXPECT_EQ (comboOf (control).getSelectedId(), 0) << id;
    }
}

TEST (LabeledCombo, BoxSitsBelowTheCaptionWithMargins)
{
    ChoiceHost host;
    LabeledCombo control (host.apvts, "wave", "WAVE");

    const struct
    {
        int width, height;
        juce::Rectangle<int> caption, combo;
    } cases[] = {
        { 86, 90, { 0, 0, 86, 16 }, { 2, 34, 82, 48 } },
        { 4, 90, { 0, 0, 4, 16 }, { 2, 34, 0, 48 } },   // too narrow: no width
        { 86, 42, { 0, 0, 86, 16 }, { 2, 34, 82, 0 } }, // 16 + 26: no height
        { 86, 10, { 0, 0, 86, 10 }, { 2, 28, 82, 0 } }, // the caption takes the whole height
    };

    for (const auto& c : cases)
    {
        control.setSize (c.width, c.height);
        EXPECT_EQ (captionOf (control).getBounds(), c.caption) << c.width << " x " << c.height;
        EXPECT_EQ (comboOf (control).getBounds(), c.combo) << c.width << " x " << c.height;
    }
}

class ZephEditorTest : public testing::Test
{
protected:
    juce::ComboBox& presetBox() { return dynamic_cast<juce::ComboBox&> (*editor->getChildComponent (presetBoxIndex)); }

    void openEditor() { editor = std::make_unique<ZephEditor> (processor); }

    ZephProcessor processor;
    std::unique_ptr<ZephEditor> editor;
};

TEST_F (ZephEditorTest, ProcessorCreatesAFixedSizeEditor)
{
    ASSERT_TRUE (processor.hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());

    ASSERT_NE (dynamic_cast<ZephEditor*> (created.get()), nullptr);
    EXPECT_EQ (created->getWidth(), 720);
    EXPECT_EQ (created->getHeight(), 400);
    EXPECT_FALSE (created->isResizable());
}

TEST_F (ZephEditorTest, ChildrenAreTheCaptionedKnobsThenPresetBoxMeterAndKeyboard)
{
    openEditor();
    ASSERT_EQ (editor->getNumChildComponents(), numControls + 3);

    for (int i = 0; i < numControls; ++i)
    {
        auto* knob = dynamic_cast<kolt::ui::LabeledKnob*> (editor->getChildComponent (i));
        ASSERT_NE (knob, nullptr) << i;
        EXPECT_EQ (captionOf (*knob).getText(), captions[i]);
    }

    EXPECT_NE (dynamic_cast<juce::ComboBox*> (editor->getChildComponent (presetBoxIndex)), nullptr);
    EXPECT_NE (dynamic_cast<kolt::ui::MeterComponent*> (editor->getChildComponent (meterIndex)), nullptr);

    auto* keyboard = dynamic_cast<juce::MidiKeyboardComponent*> (editor->getChildComponent (keyboardIndex));
    ASSERT_NE (keyboard, nullptr);
    EXPECT_EQ (keyboard->getOrientation(), juce::MidiKeyboardComponent::horizontalKeyboard);
    EXPECT_FLOAT_EQ (keyboard->getKeyWidth(), 20.0f);
    EXPECT_EQ (keyboard->getLowestVisibleKey(), 36);

    for (auto* child : editor->getChildren())
        EXPECT_TRUE (child->isVisible());
}

TEST_F (ZephEditorTest, KnobsAreBoundToTheirParameters)
{
    // Each cell's knob shows its own parameter: move one parameter per knob to its
    // maximum and only that knob goes to the top of its range.
    openEditor();
    const char* const ids[] { "morph", "lfoamt", "lforate", "detune", "cutoff", "reso", "envamt",
                              "attack", "decay", "sustain", "release", "drive", "volume" };

    for (int i = 0; i < numControls; ++i)
    {
        auto* parameter = processor.apvts.getParameter (ids[i]);
        parameter->setValueNotifyingHost (1.0f);
        auto& slider = dynamic_cast<juce::Slider&> (*editor->getChildComponent (i)->getChildComponent (0));
        // The value passes through the normalised float, so it may miss the end by an ulp.
        EXPECT_NEAR (slider.getValue(), slider.getMaximum(), 1.0e-6 * (slider.getMaximum() - slider.getMinimum())) << ids[i];
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }
}

TEST_F (ZephEditorTest, LayoutAtTheWindowSize)
{
    openEditor();

    EXPECT_EQ (editor->getChildComponent (presetBoxIndex)->getBounds(), juce::Rectangle<int> (546, 32, 152, 28));
    EXPECT_EQ (editor->getChildComponent (meterIndex)->getBounds(), juce::Rectangle<int> (486, 24, 52, 44));
    EXPECT_EQ (editor->getChildComponent (keyboardIndex)->getBounds(), juce::Rectangle<int> (18, 314, 684, 62));

    // Seven columns of 86 x 90 from (18, 80).
    for (int i = 0; i < numControls; ++i)
        EXPECT_EQ (editor->getChildComponent (i)->getBounds(), juce::Rectangle<int> (18 + 86 * (i % 7), 80 + 90 * (i / 7), 86, 90)) << i;

    EXPECT_EQ (editor->getChildComponent (12)->getPosition(), juce::Point<int> (448, 170));
}

TEST_F (ZephEditorTest, NarrowWindowFallsBackToOneColumn)
{
    openEditor();
    editor->setSize (200, 400);

    // Content width 164: the header's 250-pixel text strip swallows it all.
    EXPECT_EQ (editor->getChildComponent (presetBoxIndex)->getBounds(), juce::Rectangle<int> (186, 32, 0, 28));
    EXPECT_EQ (editor->getChildComponent (meterIndex)->getBounds(), juce::Rectangle<int> (186, 24, 0, 44));
    EXPECT_EQ (editor->getChildComponent (keyboardIndex)->getBounds(), juce::Rectangle<int> (18, 314, 164, 62));

    for (int i = 0; i < numControls; ++i)
        EXPECT_EQ (editor->getChildComponent (i)->getBounds(), juce::Rectangle<int> (18, 80 + 90 * i, 86, 90)) << i;
}

TEST_F (ZephEditorTest, PresetBoxListsTheFactoryPresetsAndShowsTheCurrentProgram)
{
    processor.setCurrentProgram (3);
    const auto before = parameterValues (processor);
    openEditor();

    const auto& presets = Presets::getFactoryPresets();
    ASSERT_EQ (presetBox().getNumItems(), (int) presets.size());
    for (int i = 0; i < presetBox().getNumItems(); ++i)
    {
        EXPECT_EQ (presetBox().getItemId (i), i + 1);
        EXPECT_EQ (presetBox().getItemText (i), presets[(size_t) i].name);
    }

    EXPECT_EQ (presetBox().getSelectedId(), 4);
    EXPECT_EQ (presetBox().getText(), "Wobble");
    EXPECT_EQ (parameterValues (processor), before);
}

TEST_F (ZephEditorTest, ChoosingAPresetSelectsTheProgramAndMovesTheKnobs)
{
    openEditor();
    setParam (processor, "decay", 1.5f);

    presetBox().setSelectedId (3, juce::sendNotificationSync); // "Square Bite"

    EXPECT_EQ (processor.getCurrentProgram(), 2);
    EXPECT_FLOAT_EQ (getParam (processor, "cutoff"), 4000.0f);
    EXPECT_FLOAT_EQ (getParam (processor, "decay"), 1.5f); // not named by the preset

    auto& cutoffSlider = dynamic_cast<juce::Slider&> (*editor->getChildComponent (4)->getChildComponent (0));
    EXPECT_NEAR (cutoffSlider.getValue(), 4000.0, 0.01);
}

TEST_F (ZephEditorTest, EmptyingThePresetBoxChangesNoProgram)
{
    // Item ID 0 means nothing is selected: it must not become program -1, be
    // clamped to the first preset, or apply the current preset again. Both ways
    // of reaching it call the box's handler synchronously.
    const std::function<void (juce::ComboBox&)> emptyings[] = {
        [] (juce::ComboBox& box)
        { box.setSelectedId (0, juce::sendNotificationSync); },
        [] (juce::ComboBox& box)
        { box.clear (juce::sendNotificationSync); },
    };

    for (const auto& empty : emptyings)
    {
        processor.setCurrentProgram (3);
        openEditor();
        setParam (processor, "morph", 0.1f); // every preset sets morph, none to 0.1
        const auto before = parameterValues (processor);

        empty (presetBox());

        ASSERT_EQ (presetBox().getSelectedId(), 0);
        EXPECT_EQ (processor.getCurrentProgram(), 3);
        EXPECT_EQ (parameterValues (processor), before);
    }
}

TEST_F (ZephEditorTest, PresetBoxFollowsProgramChangesMadeElsewhere)
{
    openEditor();
    ASSERT_EQ (presetBox().getSelectedId(), 1);

    // The host switches program, then the user edits a knob before the box catches up.
    processor.setCurrentProgram (5);
    setParam (processor, "morph", 0.1f);

    pumpMessages (200); // three periods of the 15 Hz timer

    EXPECT_EQ (presetBox().getSelectedId(), 6);
    EXPECT_EQ (presetBox().getText(), "Deep Table");
    // Catching up must not apply the preset again.
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    EXPECT_FLOAT_EQ (getParam (processor, "morph"), 0.1f);
}

TEST_F (ZephEditorTest, FollowingTheProgramNeverUndoesAPickStillOnItsWay)
{
    openEditor();

    // A pick from the popup selects the item first and notifies later; until
    // then the box differs from the program, and ticks must leave it alone.
    presetBox().setSelectedId (4, juce::dontSendNotification);
    pumpMessages (200);
    EXPECT_EQ (presetBox().getSelectedId(), 4);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    processor.setCurrentProgram (6);
    pumpMessages (200);
    EXPECT_EQ (presetBox().getSelectedId(), 7);
}

TEST_F (ZephEditorTest, MeterShowsTheProcessorsOutputPeak)
{
    openEditor();
    auto& meter = dynamic_cast<kolt::ui::MeterComponent&> (*editor->getChildComponent (meterIndex));

    processor.meterLevels.spareLevel = 0.0f;
    processor.meterLevels.outputPeak = 0.5f; // -6.02 dB
    pumpMessages (100);
    EXPECT_NEAR (meter.getDisplayLevel(), 0.8997f, 1.0e-3f);
}

TEST_F (ZephEditorTest, PaintsTheHeaderOverTheBackgroundAndGlow)
{
    const auto& theme = kolt::ui::mutableTheme();
    openEditor();
    // The editor's own drawing, without the children: they cover none of the header.
    const auto image = paintOnly (*editor, 0);

    // The glow is centred at (360, 110) and transparent from 270 pixels out.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (0, 0), theme.background));

    // (360, 77) lies between header and grid, 33 pixels from the centre: the glow's
    // alpha there is 0x1a scaled by 1 - 33 / 270, blended over the background.
    const double alpha = 26.0 * (1.0 - 33.0 / 270.0) / 255.0;
    const auto blend = [alpha] (juce::uint8 top, juce::uint8 bottom)
    { return (juce::uint8) std::lround (top * alpha + bottom * (1.0 - alpha)); };
    const juce::Colour glow (blend (theme.accentAlt.getRed(), theme.background.getRed()),
                             blend (theme.accentAlt.getGreen(), theme.background.getGreen()),
                             blend (theme.accentAlt.getBlue(), theme.background.getBlue()));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (360, 77), glow, 2));

    // Each text in its colour, font and place. Its most strongly inked pixel shows
    // the colour; small glyphs have few fully covered pixels, hence the loose
    // match, and the three colours differ by far more.
    const HeaderText texts[] = {
        { "logo", "KOLT", kolt::ui::monoFont (11.0f, true), { 20.0f, 16.0f, 60.0f, 14.0f }, theme.accent },
        { "title", "ZEPH", kolt::ui::sansFont (22.0f, true), { 20.0f, 28.0f, 380.0f, 30.0f }, theme.text },
        { "subtitle", "Morphing wavetable synth", kolt::ui::sansFont (11.0f, false), { 20.0f, 58.0f, 380.0f, 16.0f }, theme.textFaint },
    };

    const auto inkOf = [&theme] (juce::Colour pixel)
    {
        return std::abs (pixel.getRed() - theme.background.getRed()) + std::abs (pixel.getGreen() - theme.background.getGreen())
               + std::abs (pixel.getBlue() - theme.background.getBlue());
    };

    for (const auto& text : texts)
    {
        // The rectangle's rows, a few columns wider to catch ink drawn beside it.
        const auto window = text.area.toNearestInt().expanded (4, 0);

        juce::Colour strongest = theme.background;
        for (int x = window.getX(); x < window.getRight(); ++x)
            for (int y = window.getY(); y < window.getBottom(); ++y)
                if (inkOf (image.getPixelAt (x, y)) > inkOf (strongest))
                    strongest = image.getPixelAt (x, y);
        EXPECT_TRUE (coloursMatch (strongest, text.colour, 40)) << text.what;

        const auto glyphs = expectedGlyphs (text, 0.0f);
        ASSERT_EQ (glyphs.getNumGlyphs(), text.text.length()) << text.what << " fits its rectangle whole";
        expectInkOf (text, glyphs, image, window, theme.background);
    }
}

TEST_F (ZephEditorTest, HeaderTextTooWideForItsRectangleEndsInAnEllipsis)
{
    // The rectangles do not follow the window size, and at the theme's sizes
    // every text fits. paint() reads the theme afresh each time, so larger font
    // sizes in the shared record reach the cut. The framework inserts an ellipsis
    // only once three glyphs fit, so each size overflows the rectangle while the
    // first three glyphs still fit (the monospaced logo then gives way to the
    // ellipsis entirely). The other texts are made transparent and the
    // glow the background colour, to leave one text's ink alone in the picture.
    openEditor();
    const ThemeRestorer restorer;
    auto& theme = kolt::ui::mutableTheme();
    const auto plain = theme;

    const struct
    {
        float smallSize, titleSize;
        juce::Colour kolt::ui::Theme::*shown;
        HeaderText text;
    } cases[] = {
        { 33.0f, plain.titleSize, &kolt::ui::Theme::accent, { "logo", "KOLT", kolt::ui::monoFont (34.0f, true), { 20.0f, 16.0f, 60.0f, 14.0f }, plain.accent } },
        { plain.smallSize, 170.0f, &kolt::ui::Theme::text, { "title", "ZEPH", kolt::ui::sansFont (170.0f, true), { 20.0f, 28.0f, 380.0f, 30.0f }, plain.text } },
        { 39.0f, plain.titleSize, &kolt::ui::Theme::textFaint, { "subtitle", "Morphing wavetable synth", kolt::ui::sansFont (40.0f, false), { 20.0f, 58.0f, 380.0f, 16.0f }, plain.textFaint } },
    };

    // Room above the window for the title, whose line box at 170 pixels starts 42 pixels above it.
    constexpr int margin = 100;

    for (const auto& c : cases)
    {
        theme = plain;
        theme.smallSize = c.smallSize;
        theme.titleSize = c.titleSize;
        theme.accent = theme.text = theme.textFaint = juce::Colours::transparentBlack;
        theme.accentAlt = plain.background;
        theme.*c.shown = plain.*c.shown;

        auto glyphs = expectedGlyphs (c.text, (float) margin);
        ASSERT_EQ (glyphs.getGlyph (glyphs.getNumGlyphs() - 1).getCharacter(), (juce::juce_wchar) '.') << c.text.what << " is cut with an ellipsis";

        const auto painted = paintOnly (*editor, margin);
        expectInkOf (c.text, glyphs, painted, painted.getBounds(), plain.background);
    }
}

TEST_F (ZephEditorTest, OpensAndClosesRepeatedlyWithKnobsShown)
{
    const auto& theme = kolt::ui::mutableTheme();

    for (int cycle = 0; cycle < 3; ++cycle)
    {
        SCOPED_TRACE (cycle);
        auto* opened = processor.createEditorIfNeeded();
        ASSERT_NE (opened, nullptr);
        EXPECT_EQ (processor.getActiveEditor(), opened);
        opened->setVisible (true);

        // Let the editor's, the meter's and the keyboard's timers run.
        pumpMessages (120);

        auto* lookAndFeel = dynamic_cast<kolt::ui::KoltLookAndFeel*> (&opened->getLookAndFeel());
        ASSERT_NE (lookAndFeel, nullptr);
        for (auto* child : opened->getChildren())
            EXPECT_EQ (&child->getLookAndFeel(), lookAndFeel);

        const auto image = opened->createComponentSnapshot (opened->getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (coloursMatch (image.getPixelAt (0, 0), theme.background));

        // A child that outlives the editor sees whether the look-and-feel was
        // taken away from the components before the editor's own copy died.
        struct Probe : juce::Component
        {
            bool detached = false;
            void lookAndFeelChanged() override { detached = dynamic_cast<kolt::ui::KoltLookAndFeel*> (&getLookAndFeel()) == nullptr; }
        } probe;
        opened->addChildComponent (probe);

        // As a plug-in wrapper does before deleting the editor it asked for.
        processor.editorBeingDeleted (opened);
        delete opened;
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
        EXPECT_TRUE (probe.detached);
    }
}
