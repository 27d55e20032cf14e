#pragma once

#include "PluginProcessor.h"
#include "kolt/ui/KoltLookAndFeel.h"
#include "kolt/ui/MeterComponent.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>
#include <vector>

/** A combo box with a caption above it, bound by ID to one parameter. A choice
    parameter fills the box with its choices; item ID = choice index + 1, the
    mapping the framework's combo-box attachment expects. */
class LabeledCombo : public juce::Component
{
public:
    /** An unknown ID, or a parameter that is not a choice, leaves the box empty. */
    LabeledCombo (juce::AudioProcessorValueTreeState& state, const juce::String& paramID, const juce::String& caption);
    ~LabeledCombo() override;

    void resized() override;

private:
    juce::Label label;
    juce::ComboBox combo;
    // Declared last so that it is destroyed first, while the box and the
    // parameter it listens to still exist.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledCombo)
};

/** The plug-in window: a painted header with the output meter and the preset
    selector, a grid of captioned knobs, one per parameter, and an on-screen
    keyboard that plays the instrument. Fixed at 720 x 400. */
class ZephEditor : public juce::AudioProcessorEditor,
                   private juce::Timer
{
public:
    explicit ZephEditor (ZephProcessor& processorToEdit);
    ~ZephEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** One control of the grid. */
    struct Cell
    {
        juce::String paramID; ///< the parameter to bind
        juce::String caption; ///< the editor's short label, shown above the control
        bool isCombo = false; ///< a LabeledCombo rather than a knob
    };

private:
    /** Repaints the window and makes the preset box show the processor's current
        program, which the host or a restored state may have changed meanwhile. */
    void timerCallback() override;

    // The order matters for teardown: the controls are declared before the
    // look-and-feel so that they outlive it, and the destructor detaches the
    // look-and-feel from every component before any member is destroyed.
    std::vector<Cell> cells;
    juce::OwnedArray<juce::Component> controls;
    ZephProcessor& zephProcessor;
    kolt::ui::KoltLookAndFeel lookAndFeel;
    juce::ComboBox presetBox;
    kolt::ui::MeterComponent meter;
    juce::MidiKeyboardComponent keyboard;

    // The program the timer last saw. The box is brought into line only when
    // the program itself changes: a pick in the box notifies asynchronously,
    // and re-selecting whenever box and program merely differ could undo it.
    int lastSeenProgram = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephEditor)
};
