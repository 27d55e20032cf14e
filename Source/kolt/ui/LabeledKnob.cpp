#include "LabeledKnob.h"

#include "Theme.h"

namespace kolt::ui
{
namespace
{
    constexpr int valueBoxWidth = 72;
    constexpr int valueBoxHeight = 16;
} // namespace

void applyCaptionStyle (juce::Label& caption)
{
    const auto& theme = mutableTheme();
    caption.setFont (monoFont (theme.labelSize, true));
    caption.setColour (juce::Label::textColourId, theme.textDim);
}

LabeledKnob::LabeledKnob (juce::AudioProcessorValueTreeState& state, const juce::String& paramID, const juce::String& caption)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, valueBoxWidth, valueBoxHeight);
    addAndMakeVisible (slider);

    label.setText (caption, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    applyCaptionStyle (label);
    addAndMakeVisible (label);

    // The attachment gives the slider the parameter's range, skew, value texts and
    // default (for double-click), so none of that is set here. A knob for an ID
    // the state does not have stays unbound.
    if (state.getParameter (paramID) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, paramID, slider);
}

LabeledKnob::~LabeledKnob() = default;

void LabeledKnob::lookAndFeelChanged()
{
    applyCaptionStyle (label);
}

void LabeledKnob::parentHierarchyChanged()
{
    slider.lookAndFeelChanged();
}

void LabeledKnob::resized()
{
    auto area = getLocalBounds();
    label.setBounds (area.removeFromTop (captionStripHeight));
    slider.setBounds (area);
}
} // namespace kolt::ui
