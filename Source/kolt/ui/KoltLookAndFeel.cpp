#include "KoltLookAndFeel.h"

#include "Theme.h"

namespace kolt::ui
{
namespace
{
    // Glows and highlights let a quarter of the colour through.
    constexpr juce::uint8 translucentAlpha = 0x40;
} // namespace

KoltLookAndFeel::KoltLookAndFeel()
{
    const auto& theme = mutableTheme();

    setColour (juce::ResizableWindow::backgroundColourId, theme.background);
    setColour (juce::Slider::textBoxTextColourId, theme.text);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, theme.text);
    setColour (juce::ComboBox::backgroundColourId, theme.background);
    setColour (juce::ComboBox::textColourId, theme.text);
    setColour (juce::ComboBox::outlineColourId, theme.outline);
    setColour (juce::ComboBox::arrowColourId, theme.accent);
    setColour (juce::PopupMenu::backgroundColourId, theme.panel);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, theme.accent.withAlpha (translucentAlpha));
    setColour (juce::TextButton::buttonColourId, theme.panel);
    setColour (juce::TextButton::buttonOnColourId, theme.accent);
    setColour (juce::TextButton::textColourOffId, theme.textDim);
    setColour (juce::TextButton::textColourOnId, theme.background);
}

void KoltLookAndFeel::drawRotarySlider (juce::Graphics& g,
                                        int x,
                                        int y,
                                        int width,
                                        int height,
                                        float sliderPos,
                                        float rotaryStartAngle,
                                        float rotaryEndAngle,
                                        juce::Slider&)
{
    const auto& theme = mutableTheme();

    // The inset leaves room for the glow, which reaches half a line beyond the radius.
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (6.0f);
    const float radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f;
    const auto centre = bounds.getCentre();
    const float lineW = theme.knobArcRatio * radius;
    const float arcRadius = radius - lineW * 0.5f; // the stroke's outer edge touches the radius
    const float toAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    const auto strokeOfWidth = [] (float strokeWidth)
    {
        return juce::PathStrokeType (strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    };

    juce::Path trackArc;
    trackArc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (theme.track);
    g.strokePath (trackArc, strokeOfWidth (lineW));

    // The value always grows from the start of the travel, even for bipolar parameters.
    juce::Path valueArc;
    valueArc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, toAngle, true);
    g.setColour (theme.accent.withAlpha (translucentAlpha));
    g.strokePath (valueArc, strokeOfWidth (2.0f * lineW));
    g.setColour (theme.accent);
    g.strokePath (valueArc, strokeOfWidth (lineW));

    // The glow's inner edge lies at radius - 1.5 lineW; stopping the body 0.2 lineW
    // short of it leaves a thin dark ring that sets the body off from the arc.
    const float knobRadius = radius - 1.7f * lineW;
    const juce::Rectangle<float> body (centre.x - knobRadius, centre.y - knobRadius, 2.0f * knobRadius, 2.0f * knobRadius);
    g.setColour (theme.surface.brighter (0.1f));
    g.fillEllipse (body);
    g.setColour (theme.outline);
    g.drawEllipse (body, 1.0f);

    // Built pointing up from the origin, then turned and moved onto the knob. Its
    // corners are half its width, so both ends are half-circles.
    const float pointerReach = 0.88f * knobRadius;
    const float halfWidth = 0.32f * lineW;
    juce::Path pointer;
    pointer.addRoundedRectangle (-halfWidth,
                                 -pointerReach,
                                 2.0f * halfWidth,
                                 0.55f * pointerReach,
                                 halfWidth,
                                 halfWidth,
                                 true,
                                 true,
                                 true,
                                 true);
    pointer.applyTransform (juce::AffineTransform::rotation (toAngle).translated (centre.x, centre.y));
    g.setColour (theme.accentBright);
    g.fillPath (pointer);
}
} // namespace kolt::ui
