#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolt::ui
{
/** Dark, amber-accented colours for the framework's widgets and a knob of our
    own: track, glowing value arc, raised body and a rounded pointer. Everything
    else is drawn by LookAndFeel_V4. Colours are read from the theme whenever
    they are needed, so the class keeps no state. */
class KoltLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KoltLookAndFeel();
    ~KoltLookAndFeel() override = default;

    /** Draws the knob from the area, position and angles alone; the slider's
        own colour settings are deliberately not consulted. */
    void drawRotarySlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPosProportional,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KoltLookAndFeel)
};
} // namespace kolt::ui
