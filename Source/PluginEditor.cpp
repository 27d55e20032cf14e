/*
 * Builds the plug-in window. Each grid cell becomes a captioned control bound to the processor's
 * parameter state, and the preset box lists the factory presets with item ID equal to program
 * index plus one. Layout happens in resized, which the final setSize in the constructor triggers
 * once all children exist. A 15 Hz timer repaints the window and pulls the processor's current
 * program into the box without notification, while a user pick travels the other way through
 * setCurrentProgram. The look-and-feel is set in the constructor and detached in the destructor.
 */
#include "PluginEditor.h"

#include "Params.h"
#include "Presets.h"
#include "kolt/ui/LabeledKnob.h"
#include "kolt/ui/Theme.h"

namespace
{
// The window never changes size; the layout arithmetic in resized is worked out for exactly these
// dimensions.
constexpr int editorWidth = 720;
constexpr int editorHeight = 400;
constexpr int repaintHz = 15;
// Passed to the meter along with the processor's MeterLevels; modes 0 and 2 would show the levels
// that are never written.
constexpr int outputPeakMeterMode = 1;

constexpr int outerMargin = 18;
constexpr int headerHeight = 56;
constexpr int headerTextWidth = 250;
constexpr int presetBoxWidth = 160;
constexpr int meterWidth = 60;
constexpr int keyboardHeight = 74;
constexpr int gridGap = 6;
// The cell width sets the column count: the 684-pixel inner width holds 7 cells of 86.
constexpr int cellWidth = 86;
constexpr int cellHeight = 90;

constexpr float keyWidth = 20.0f;
constexpr int lowestVisibleKey = 36; // two octaves below middle C: the playable range starts in the bass

// The combo box sits this far below the caption strip and leaves 8 pixels free under it.
constexpr int comboTopGap = 18;
constexpr int comboBottomGap = 8;
constexpr int comboSideInset = 2;
} // namespace

// The caption goes on top and the box below it; the box is bound only when the ID resolves to a
// parameter.
LabeledCombo::LabeledCombo (juce::AudioProcessorValueTreeState& state, const juce::String& paramID, const juce::String& caption)
{
    label.setText (caption, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    kolt::ui::applyCaptionStyle (label);
    addAndMakeVisible (label);
    addAndMakeVisible (combo);

    auto* parameter = state.getParameter (paramID);
    // Choices are added from ID 1, which matches the index-plus-one mapping the attachment uses.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        combo.addItemList (choice->choices, 1);

    // Created after the items exist, so the attachment's initial selection finds a matching item.
    if (parameter != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, paramID, combo);
}

LabeledCombo::~LabeledCombo() = default;

void LabeledCombo::resized()
{
    // Clamped so that a component shorter than the caption strip gives the label all of its height
    // and the box zero height, never a negative one.
    const int captionHeight = juce::jmin (kolt::ui::captionStripHeight, getHeight());
    label.setBounds (0, 0, getWidth(), captionHeight);
    combo.setBounds (comboSideInset,
                     captionHeight + comboTopGap,
                     juce::jmax (0, getWidth() - 2 * comboSideInset),
                     juce::jmax (0, getHeight() - captionHeight - comboTopGap - comboBottomGap));
}

ZephEditor::ZephEditor (ZephProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      zephProcessor (processorToEdit),
      meter (processorToEdit.meterLevels, outputPeakMeterMode, "OUT"),
      keyboard (processorToEdit.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    setLookAndFeel (&lookAndFeel);

    // Every cell here is a knob; isCombo is what would switch one to a LabeledCombo.
    cells = {
        { Params::ID::morph, "MORPH", false },
        { Params::ID::lfoamt, "LFO AMT", false },
        { Params::ID::lforate, "LFO RATE", false },
        { Params::ID::detune, "DETUNE", false },
        { Params::ID::cutoff, "CUTOFF", false },
        { Params::ID::reso, "RESO", false },
        { Params::ID::envamt, "ENV", false },
        { Params::ID::attack, "ATK", false },
        { Params::ID::decay, "DEC", false },
        { Params::ID::sustain, "SUS", false },
        { Params::ID::release, "REL", false },
        { Params::ID::drive, "DRIVE", false },
        { Params::ID::volume, "VOLUME", false },
    };

    for (const auto& cell : cells)
    {
        std::unique_ptr<juce::Component> control;

        if (cell.isCombo)
            control = std::make_unique<LabeledCombo> (zephProcessor.apvts, cell.paramID, cell.caption);
        else
            control = std::make_unique<kolt::ui::LabeledKnob> (zephProcessor.apvts, cell.paramID, cell.caption);

        // Made visible before ownership moves into controls, whose index order resized uses to
        // place cells left to right, then top to bottom.
        addAndMakeVisible (*control);
        controls.add (control.release());
    }

    addAndMakeVisible (presetBox);
    presetBox.clear (juce::dontSendNotification);

    int itemId = 1;
    for (const auto& preset : Presets::getFactoryPresets())
        presetBox.addItem (preset.name, itemId++);

    // The box starts on the processor's program, without notification, so that opening the editor
    // does not apply a preset.
    lastSeenProgram = zephProcessor.getCurrentProgram();
    presetBox.setSelectedId (lastSeenProgram + 1, juce::dontSendNotification);

    // Fires on a user pick; an ID of 0 means nothing is selected and leaves the program alone.
    presetBox.onChange = [this]
    {
        const int selectedId = presetBox.getSelectedId();
        if (selectedId >= 1)
            zephProcessor.setCurrentProgram (selectedId - 1);
    };

    addAndMakeVisible (meter);

    keyboard.setKeyWidth (keyWidth);
    keyboard.setLowestVisibleKey (lowestVisibleKey);
    addAndMakeVisible (keyboard);

    // setSize comes last so that the resized it triggers finds every child already created.
    startTimerHz (repaintHz);
    setSize (editorWidth, editorHeight);
}

ZephEditor::~ZephEditor()
{
    stopTimer();
    // Detaching here, before any member is destroyed, keeps child components from holding a
    // look-and-feel that is about to go.
    setLookAndFeel (nullptr);
}

void ZephEditor::paint (juce::Graphics& g)
{
    const auto& theme = kolt::ui::mutableTheme();
    const auto centreX = (float) getWidth() * 0.5f;

    g.fillAll (theme.background);

    // A faint teal glow behind the header, fading out 270 pixels from its centre.
    g.setGradientFill (juce::ColourGradient (theme.accentAlt.withAlpha ((juce::uint8) 0x1a),
                                             centreX,
                                             110.0f,
                                             theme.background.withAlpha ((juce::uint8) 0),
                                             centreX,
                                             380.0f,
                                             true));
    g.fillRect (getLocalBounds());

    g.setColour (theme.accent);
    g.setFont (kolt::ui::monoFont (theme.smallSize + 1.0f, true));
    g.drawText ("KOLT", juce::Rectangle<float> (20.0f, 16.0f, 60.0f, 14.0f), juce::Justification::left, true);

    g.setColour (theme.text);
    g.setFont (kolt::ui::sansFont (theme.titleSize, true));
    g.drawText ("ZEPH", juce::Rectangle<float> (20.0f, 28.0f, 380.0f, 30.0f), juce::Justification::left, true);

    g.setColour (theme.textFaint);
    g.setFont (kolt::ui::sansFont (theme.smallSize + 1.0f, false));
    g.drawText ("Morphing wavetable synth", juce::Rectangle<float> (20.0f, 58.0f, 380.0f, 16.0f), juce::Justification::left, true);
}

void ZephEditor::resized()
{
    auto area = getLocalBounds().reduced (outerMargin);

    auto header = area.removeFromTop (headerHeight);
    header.removeFromLeft (headerTextWidth);
    // The preset box takes the right end of the header and the meter sits just left of it; the
    // first 250 pixels stay free for the painted title.
    presetBox.setBounds (header.removeFromRight (presetBoxWidth).reduced (4, 14));
    meter.setBounds (header.removeFromRight (meterWidth).reduced (4, 6));

    // Taken before the grid so the keyboard keeps its height: 400 - 36 - 56 - 74 - 6 leaves 228
    // pixels, enough for two 90-pixel rows.
    keyboard.setBounds (area.removeFromBottom (keyboardHeight).reduced (0, 6));
    area.removeFromTop (gridGap);

    // The grid ignores the height left over: at the fixed window size two rows fit.
    const int columns = juce::jmax (1, area.getWidth() / cellWidth);
    // With 684 pixels, 684 / 86 = 7 columns, so the 13 controls fill a row of 7 and a row of 6;
    // jmax keeps at least one column in a narrower area.
    for (int i = 0; i < controls.size(); ++i)
        controls[i]->setBounds (area.getX() + (i % columns) * cellWidth, area.getY() + (i / columns) * cellHeight, cellWidth, cellHeight);
}

void ZephEditor::timerCallback()
{
    // Without notification, so that following the processor never applies a preset again.
    const int program = zephProcessor.getCurrentProgram();
    if (program != lastSeenProgram)
    {
        lastSeenProgram = program;
        // Also compared with the box, so a pick the user already made is not selected a second
        // time.
        if (presetBox.getSelectedId() != program + 1)
            presetBox.setSelectedId (program + 1, juce::dontSendNotification);
    }

    // Repainting at the timer rate keeps the meter following the published levels.
    repaint();
}
