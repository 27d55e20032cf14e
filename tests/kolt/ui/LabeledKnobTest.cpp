/*
 * Tests a knob component that pairs a caption label with a rotary slider bound by id to one of the
 * processor's parameters. The fixture builds a processor and a knob bound to "cutoff". Helpers
 * reach the slider and caption as the knob's children 0 and 1, and find the slider's value box as
 * its first Label child. The cases check layout across sizes, binding in both directions
 * (including an update from another thread that is pumped back), typed text, double-click reset,
 * restyling when the look-and-feel changes, and an unknown id that leaves the slider unbound.
 */
#include "kolt/ui/LabeledKnob.h"

#include "PluginProcessor.h"
#include "common/MessagePump.h"
#include "kolt/ui/KoltLookAndFeel.h"
#include "kolt/ui/Theme.h"
#include "support/SynthFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using kolt::ui::LabeledKnob;

// The knob's inner parts are reached as its children, in the order it adds them.
juce::Slider& sliderOf (LabeledKnob& knob)
{
    // A dynamic_cast to a reference throws std::bad_cast when child 0 is not a Slider, so a change
    // in the order children are added fails loudly.
    return dynamic_cast<juce::Slider&> (*knob.getChildComponent (0));
}

juce::Label& captionOf (LabeledKnob& knob)
{
    return dynamic_cast<juce::Label&> (*knob.getChildComponent (1));
}

juce::Label* valueBoxOf (juce::Slider& slider)
{
    // The text box is a Label the slider owns. The first Label child is taken, and nullptr comes
    // back when there is none, which callers assert against.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

void pumpMessages()
{
    // Fifty milliseconds lets updates queued to the message thread run before a test reads the
    // slider.
    kolt::pumpMessagesFor (50);
}

class LabeledKnobTest : public testing::Test
{
protected:
    // Members are built in declaration order, so the processor exists before the knob is built
    // from its apvts and is destroyed after the knob.
    ZephProcessor processor;
    LabeledKnob knob { processor.apvts, "cutoff", "CUTOFF" };
};
} // namespace

TEST_F (LabeledKnobTest, IsACaptionAboveAnEditableRotarySlider)
{
    const auto& theme = kolt::ui::mutableTheme();
    auto& slider = sliderOf (knob);
    auto& caption = captionOf (knob);

    EXPECT_EQ (knob.getNumChildComponents(), 2);
    EXPECT_TRUE (slider.isVisible());
    EXPECT_TRUE (caption.isVisible());

    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (slider.isTextBoxEditable());
    EXPECT_EQ (slider.getTextBoxWidth(), 72);
    EXPECT_EQ (slider.getTextBoxHeight(), 16);

    // The knob keeps the framework's travel, which the knob drawing's geometry assumes.
    const auto rotary = slider.getRotaryParameters();
    // From 1.2π to 2.8π is a 1.6π (288°) sweep centred on 2π, straight up, leaving a 72° gap at
    // the bottom.
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, juce::MathConstants<float>::pi * 1.2f);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, juce::MathConstants<float>::pi * 2.8f);

    EXPECT_EQ (caption.getText(), "CUTOFF");
    EXPECT_EQ (caption.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (caption.getFont(), kolt::ui::monoFont (12.0f, true));
    EXPECT_EQ (caption.findColour (juce::Label::textColourId), theme.textDim);
}

TEST_F (LabeledKnobTest, CaptionStripOnTopSliderBelow)
{
    // Each row gives a knob size and the expected bounds. The caption is a strip up to 16 pixels
    // tall at the top, and the slider takes the remaining height: 90 high gives the slider y 16
    // and height 74.
    const struct
    {
        int width, height;
        juce::Rectangle<int> caption, slider;
    } cases[] = {
        { 86, 90, { 0, 0, 86, 16 }, { 0, 16, 86, 74 } },
        { 86, 16, { 0, 0, 86, 16 }, { 0, 16, 86, 0 } },
        { 86, 10, { 0, 0, 86, 10 }, { 0, 10, 86, 0 } }, // the caption takes all; the slider sits at y = h
        { 0, 0, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        knob.setSize (c.width, c.height);
        EXPECT_EQ (captionOf (knob).getBounds(), c.caption) << c.width << " x " << c.height;
        EXPECT_EQ (sliderOf (knob).getBounds(), c.slider) << c.width << " x " << c.height;
    }
}

TEST_F (LabeledKnobTest, TakesRangeAndValueFromTheParameter)
{
    auto& slider = sliderOf (knob);

    EXPECT_DOUBLE_EQ (slider.getMinimum(), 20.0);
    EXPECT_DOUBLE_EQ (slider.getMaximum(), 20000.0);
    // The tolerance allows for rounding when the value is rebuilt from the parameter's normalised
    // float.
    EXPECT_NEAR (slider.getValue(), 10000.0, 0.01); // via the normalised float

    auto* valueBox = valueBoxOf (slider);
    ASSERT_NE (valueBox, nullptr);
    // The box shows the parameter's own text, here in kHz to two decimals, not the slider's plain
    // number.
    EXPECT_EQ (valueBox->getText(), "10.00 kHz");
}

TEST_F (LabeledKnobTest, MovingTheSliderSetsTheParameter)
{
    // sendNotificationSync runs the slider's listeners before setValue returns, so the parameter
    // can be read straight away.
    sliderOf (knob).setValue (2500.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (getParam (processor, "cutoff"), 2500.0f);
}

TEST_F (LabeledKnobTest, ParameterChangedOnAnotherThreadMovesTheSlider)
{
    // Automation arrives on the host's threads; the attachment hands it to the message thread.
    std::thread host ([this]
                      { setParam (processor, "cutoff", 4000.0f); });
    // Joining first guarantees the value is set. The slider moves only when the queued update runs
    // on this thread inside pumpMessages.
    host.join();
    pumpMessages();

    EXPECT_NEAR (sliderOf (knob).getValue(), 4000.0, 0.01);
}

TEST_F (LabeledKnobTest, TypedTextGoesThroughTheParametersParser)
{
    auto* valueBox = valueBoxOf (sliderOf (knob));
    ASSERT_NE (valueBox, nullptr);

    // What the box does when typing ends: the slider reads the new text.
    valueBox->setText ("2500 Hz", juce::sendNotificationSync);

    // The parameter reads the leading number in its own units.
    EXPECT_FLOAT_EQ (getParam (processor, "cutoff"), 2500.0f);
}

TEST_F (LabeledKnobTest, DoubleClickReturnsToTheDefault)
{
    auto& slider = sliderOf (knob);
    setParam (processor, "cutoff", 300.0f);
    // Set from this thread, the slider already reads 300 without pumping.
    ASSERT_NEAR (slider.getValue(), 300.0, 0.01);

    const auto now = juce::Time::getCurrentTime();
    // A synthetic event with a click count of 2 at (10, 10), with the slider as both source and
    // target component.
    const juce::MouseEvent doubleClick (juce::Desktop::getInstance().getMainMouseSource(),
                                        { 10.0f, 10.0f },
                                        juce::ModifierKeys(),
                                        juce::MouseInputSource::defaultPressure,
                                        juce::MouseInputSource::defaultOrientation,
                                        juce::MouseInputSource::defaultRotation,
                                        juce::MouseInputSource::defaultTiltX,
                                        juce::MouseInputSource::defaultTiltY,
                                        &slider,
                                        &slider,
                                        now,
                                        { 10.0f, 10.0f },
                                        now,
                                        2,
                                        false);
    // Calling the handler directly skips real mouse input. The expected result is the parameter's
    // default, the 10000 seen earlier.
    slider.mouseDoubleClick (doubleClick);

    EXPECT_FLOAT_EQ (getParam (processor, "cutoff"), 10000.0f);
}

TEST_F (LabeledKnobTest, LookAndFeelChangeRestoresTheCaptionStyle)
{
    const auto& theme = kolt::ui::mutableTheme();
    auto& caption = captionOf (knob);
    // The caption is given a different font and colour first, so only a restyle can bring back the
    // theme's values.
    caption.setFont (kolt::ui::compat::defaultFont (30.0f, juce::Font::plain));
    caption.setColour (juce::Label::textColourId, juce::Colours::red);

    kolt::ui::KoltLookAndFeel lookAndFeel;
    knob.setLookAndFeel (&lookAndFeel);

    EXPECT_EQ (caption.getFont(), kolt::ui::monoFont (12.0f, true));
    EXPECT_EQ (caption.findColour (juce::Label::textColourId), theme.textDim);

    // This detaches the look-and-feel before the local one is destroyed, so no component is left
    // pointing at it.
    knob.setLookAndFeel (nullptr);
}

TEST (LabeledKnob, UnknownParameterLeavesAnUnboundKnobWithItsCaption)
{
    ZephProcessor processor;
    LabeledKnob knob (processor.apvts, "nosuchparam", "GHOST");
    auto& slider = sliderOf (knob);

    EXPECT_EQ (captionOf (knob).getText(), "GHOST");
    // The slider still has juce::Slider's own 0 to 10 range, so nothing set it from a parameter.
    EXPECT_DOUBLE_EQ (slider.getMinimum(), 0.0); // the framework's default range
    EXPECT_DOUBLE_EQ (slider.getMaximum(), 10.0);

    // Moving it reaches no parameter.
    const auto before = processor.apvts.copyState().toXmlString();
    slider.setValue (7.0, juce::sendNotificationSync);
    // The whole state is compared as XML, so any parameter change would show.
    EXPECT_EQ (processor.apvts.copyState().toXmlString(), before);
}
