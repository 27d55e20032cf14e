#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kolt::ui
{
/** Height of the caption strip at the top of every captioned control. */
inline constexpr int captionStripHeight = 16;

/** Gives a caption label the theme's caption font and colour. Shared by every
    captioned control so that they all read alike. */
void applyCaptionStyle (juce::Label& caption);

/** A rotary knob with a caption above it, bound by ID to one parameter of the
    processor's state: dragging it sets the parameter (with host gestures), and
    automation or program changes move it. The value box below the dial shows the
    parameter's own text and accepts typed values. */
class LabeledKnob : public juce::Component
{
public:
    /** A parameter ID that `state` does not hold leaves the knob shown but unbound. */
    LabeledKnob (juce::AudioProcessorValueTreeState& state, const juce::String& paramID, const juce::String& caption);
    ~LabeledKnob() override;

    /** Re-applies the caption style, which a change of look-and-feel would otherwise reset. */
    void lookAndFeelChanged() override;
    void resized() override;

    /** Lets the slider rebuild its value box once the knob sits in a window:
        JUCE sends no look-and-feel change on reparenting, and the box takes its
        outline and text colours from the look-and-feel in effect when built. */
    void parentHierarchyChanged() override;

private:
    juce::Slider slider;
    juce::Label label;
    // Declared last so that it is destroyed first, while the slider and the
    // parameter it listens to still exist.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledKnob)
};
} // namespace kolt::ui
