#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "MeterLevels.h"

namespace kolt::ui
{
/** A small vertical level meter that polls one field of the processor's
    MeterLevels about thirty times a second. The bar rises at once and falls by
    a fifth of the remaining distance per tick, so peaks stay readable.

    Modes: 0 shows spareLevel in dB, 2 shows spareAmount / 18 linearly, and any
    other value shows outputPeak in dB. The dB modes span -60 dB (empty) to
    0 dB (full). */
class MeterComponent : public juce::Component,
                       public juce::Timer
{
public:
    /** `levels` is not owned and must outlive the meter. Starts polling at once. */
    MeterComponent (const MeterLevels& levels, int mode, juce::String caption);
    ~MeterComponent() override;

    void paint (juce::Graphics& g) override;

    /** One polling step: read the source, apply the ballistics, repaint. */
    void timerCallback() override;

    /** The level on screen, 0 (empty) to 1 (full). */
    [[nodiscard]] float getDisplayLevel() const noexcept { return displayLevel; }

private:
    const MeterLevels* levels;
    int mode;
    juce::String caption;
    float displayLevel = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
};
} // namespace kolt::ui
