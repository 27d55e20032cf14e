#include "MeterComponent.h"

#include "Theme.h"

#include <cmath>

namespace kolt::ui
{
namespace
{
    constexpr int pollIntervalMs = 33;
    constexpr float floorDb = -60.0f;
    // Mode 2 shows an amount whose useful range is 0..18.
    constexpr float amountFullScale = 18.0f;
    // Each tick closes this fraction of the distance to a lower target.
    constexpr float fallPerTick = 0.2f;
    // About -0.7 dB: the last few dB before clipping are drawn as a warning.
    constexpr float dangerLevel = 0.92f;
    constexpr float cornerSize = 3.0f;
    constexpr int captionHeight = 15;
    constexpr int wellInset = 2;
} // namespace

MeterComponent::MeterComponent (const MeterLevels& levelsToShow, int modeToUse, juce::String captionText)
    : levels (&levelsToShow),
      mode (modeToUse),
      caption (std::move (captionText))
{
    startTimer (pollIntervalMs);
}

MeterComponent::~MeterComponent()
{
    stopTimer();
}

void MeterComponent::timerCallback()
{
    float level = 0.0f;

    if (mode == 2)
    {
        level = levels->spareAmount.load (std::memory_order_relaxed) / amountFullScale;
    }
    else
    {
        const auto& field = mode == 0 ? levels->spareLevel : levels->outputPeak;
        const float source = field.load (std::memory_order_relaxed);

        if (source > 0.0f)
            level = (juce::jmax (20.0f * std::log10 (source), floorDb) - floorDb) / -floorDb;
    }

    const float target = juce::jlimit (0.0f, 1.0f, level);

    if (target > displayLevel)
        displayLevel = target;
    else
        displayLevel += (target - displayLevel) * fallPerTick;

    repaint();
}

void MeterComponent::paint (juce::Graphics& g)
{
    const auto& theme = mutableTheme();
    const int w = getWidth();
    const int h = getHeight();

    const int captionH = juce::jmin (h, captionHeight);
    g.setColour (theme.textFaint);
    g.setFont (monoFont (theme.smallSize, true));
    g.drawText (caption, 0, h - captionH, w, captionH, juce::Justification::centred, true);

    const auto barW = (float) juce::jmax (0, w - 2 * wellInset);
    const auto barH = (float) juce::jmax (0, h - captionH - 2 * wellInset);
    const juce::Rectangle<float> well ((float) wellInset, (float) wellInset, barW, barH);
    g.setColour (theme.track);
    g.fillRoundedRectangle (well, cornerSize);

    // Mode 2 is an amount, not a level near clipping, so it never shows danger.
    const auto fillColour = mode == 2                    ? theme.accentDeep
                            : displayLevel > dangerLevel ? theme.danger
                            : mode == 0                  ? theme.accentAlt
                                                         : theme.accent;
    g.setColour (fillColour);
    g.fillRoundedRectangle (well.withTop (well.getBottom() - displayLevel * barH), cornerSize);
}
} // namespace kolt::ui
