#include "PluginEditor.h"

#include "Presets.h"
#include "kolt/ui/LabeledKnob.h"
#include "kolt/ui/Theme.h"
#include "support/PixelAssertions.h"
#include "support/StubProcessor.h"
#include "support/SynthFixture.h"

#include <gtest/gtest.h>

#include <cmath>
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
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// The editor's caption for each cell, in grid order.
const char* const captions[] { "MORPH", "LFO AMT", "LFO RATE", "DETUNE", "CUTOFF", "RESO", "ENV",
                               "ATK", "DEC", "SUS", "REL", "DRIVE", "VOLUME" };
constexpr int numControls = 13;
constexpr int presetBoxIndex = numControls;
constexpr int meterIndex = numControls + 1;
constexpr int keyboardIndex = numControls + 2;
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
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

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

    // Each text starts at the left edge x = 20 of its rectangle, and its most
    // strongly inked pixel shows the text's colour. Small glyphs have few fully
    // covered pixels, hence the loose match; the three colours differ by far more.
    const struct
    {
        const char* what;
        juce::Rectangle<int> area;
        juce::Colour colour;
    } texts[] = {
        { "logo", { 20, 16, 60, 14 }, theme.accent },
        { "title", { 20, 28, 380, 30 }, theme.text },
        { "subtitle", { 20, 58, 380, 16 }, theme.textFaint },
    };

    const auto inkOf = [&theme] (juce::Colour pixel)
    {
        return std::abs (pixel.getRed() - theme.background.getRed()) + std::abs (pixel.getGreen() - theme.background.getGreen())
               + std::abs (pixel.getBlue() - theme.background.getBlue());
    };

    for (const auto& text : texts)
    {
        int leftmost = -1;
        juce::Colour strongest = theme.background;

        // The scan starts a few pixels left of the rectangle to catch text drawn too far left.
        for (int x = text.area.getX() - 4; x < text.area.getRight(); ++x)
            for (int y = text.area.getY(); y < text.area.getBottom(); ++y)
            {
                const auto pixel = image.getPixelAt (x, y);
                if (leftmost < 0 && inkOf (pixel) > 60)
                    leftmost = x;
                if (inkOf (pixel) > inkOf (strongest))
                    strongest = pixel;
            }

        EXPECT_GE (leftmost, 20) << text.what;
        EXPECT_LE (leftmost, 23) << text.what;
        EXPECT_TRUE (coloursMatch (strongest, text.colour, 40)) << text.what;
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

        delete opened;
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
        EXPECT_TRUE (probe.detached);
    }
}
