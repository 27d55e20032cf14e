#include "kolt/ui/MeterComponent.h"

#include "PluginProcessor.h"
#include "kolt/ui/Theme.h"
#include "support/PixelAssertions.h"
#include "common/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using kolt::ui::MeterComponent;

void setLevels (MeterLevels& levels, float spareLevel, float outputPeak, float spareAmount)
{
    levels.spareLevel = spareLevel;
    levels.outputPeak = outputPeak;
    levels.spareAmount = spareAmount;
}

juce::Image snapshot (MeterComponent& meter, int width, int height)
{
    meter.setSize (width, height);
    return meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
}

/** The colour in the middle of the bar, just above the bottom of the well of a 52 x 44 meter. */
juce::Colour barColour (MeterComponent& meter)
{
    return snapshot (meter, 52, 44).getPixelAt (26, 25);
}

int countPixels (const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y) == colour ? 1 : 0;
    return count;
}
} // namespace

TEST (MeterComponent, FirstTickShowsTheSourceOfItsModeInItsColour)
{
    const auto& theme = kolt::ui::mutableTheme();

    // The fields the mode does not read hold decoys, so reading the wrong one shows.
    const struct
    {
        int mode;
        float spareLevel, outputPeak, spareAmount;
        float expectedLevel;
        juce::Colour expectedColour;
    } cases[] = {
        { 1, 0.2f, 1.0f, 3.0f, 1.0f, theme.danger },        // 0 dB is full scale
        { 1, 0.2f, 0.6f, 3.0f, 0.92605f, theme.danger },    // -4.437 dB
        { 1, 0.2f, 0.5f, 3.0f, 0.89966f, theme.accent },    // -6.021 dB
        { 1, 0.2f, 0.1f, 3.0f, 2.0f / 3.0f, theme.accent }, // -20 dB
        { 1, 0.2f, 2.0f, 3.0f, 1.0f, theme.danger },        // above full scale is clamped
        { 1, 0.2f, 0.0f, 3.0f, 0.0f, theme.track },         // silence: no bar, the well shows
        { 1, 0.2f, -0.5f, 3.0f, 0.0f, theme.track },
        { 1, 0.2f, 0.0005f, 3.0f, 0.0f, theme.track }, // -66 dB is below the floor
        { 0, 0.1f, 0.9f, 3.0f, 2.0f / 3.0f, theme.accentAlt },
        { 0, 1.0f, 0.1f, 3.0f, 1.0f, theme.danger },
        { 2, 0.2f, 0.9f, 9.0f, 0.5f, theme.accentDeep },  // linear: 9 / 18
        { 2, 0.2f, 0.9f, 18.0f, 1.0f, theme.accentDeep }, // full, yet never danger
        { 2, 0.2f, 0.9f, 40.0f, 1.0f, theme.accentDeep },
        { 7, 0.9f, 0.1f, 3.0f, 2.0f / 3.0f, theme.accent }, // unknown modes behave as mode 1
        { -1, 0.9f, 0.1f, 3.0f, 2.0f / 3.0f, theme.accent },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << ", levels " << c.spareLevel << " / " << c.outputPeak << " / " << c.spareAmount);
        MeterLevels levels;
        setLevels (levels, c.spareLevel, c.outputPeak, c.spareAmount);
        MeterComponent meter (levels, c.mode, "OUT");

        EXPECT_EQ (meter.getDisplayLevel(), 0.0f);
        meter.timerCallback();
        EXPECT_NEAR (meter.getDisplayLevel(), c.expectedLevel, 1.0e-5f);
        EXPECT_EQ (barColour (meter), c.expectedColour);
    }
}

TEST (MeterComponent, RisesAtOnceAndFallsByAFifthOfTheRemainderPerTick)
{
    MeterLevels levels;
    MeterComponent meter (levels, 1, "OUT");

    levels.outputPeak = 1.0f;
    meter.timerCallback();
    ASSERT_EQ (meter.getDisplayLevel(), 1.0f);

    levels.outputPeak = 0.0f;
    for (int tick = 1; tick <= 11; ++tick)
    {
        meter.timerCallback();
        EXPECT_NEAR (meter.getDisplayLevel(), std::pow (0.8f, (float) tick), 1.0e-5f) << "tick " << tick;
    }

    // 0.8^10 = 0.107 and 0.8^11 = 0.086: below a tenth after eleven ticks, about 0.36 s.
    EXPECT_LT (meter.getDisplayLevel(), 0.1f);

    levels.outputPeak = 0.1f;
    meter.timerCallback();
    EXPECT_NEAR (meter.getDisplayLevel(), 2.0f / 3.0f, 1.0e-5f);
}

TEST (MeterComponent, ExactlyTheDangerThresholdKeepsTheNormalColour)
{
    const auto& theme = kolt::ui::mutableTheme();

    // 0.92 of the -60..0 dB span is -4.8 dB, a source of 10^(-0.24). Walk the
    // floats around it to one that the meter shows as exactly 0.92.
    MeterLevels levels;
    float source = std::pow (10.0f, -0.24f) * 0.9999f;
    bool found = false;

    for (int step = 0; step < 10000 && ! found; ++step, source = std::nextafter (source, 1.0f))
    {
        levels.outputPeak = source;
        MeterComponent probe (levels, 1, "OUT");
        probe.timerCallback();
        found = probe.getDisplayLevel() == 0.92f;
    }

    ASSERT_TRUE (found);
    MeterComponent meter (levels, 1, "OUT");
    meter.timerCallback();
    EXPECT_EQ (barColour (meter), theme.accent);

    levels.outputPeak = levels.outputPeak.load() * 1.001f; // a hundredth of a dB louder
    meter.timerCallback();
    EXPECT_EQ (barColour (meter), theme.danger);
}

TEST (MeterComponent, PaintsCaptionWellAndHalfFillAt52By44)
{
    const auto& theme = kolt::ui::mutableTheme();

    // A source of -30 dB shows half the span: caption (0, 29, 52, 15), well
    // (2, 2, 48, 25), fill (2, 14.5, 48, 12.5).
    MeterLevels levels;
    levels.outputPeak = std::pow (10.0f, -1.5f);
    MeterComponent meter (levels, 1, "OUT");
    meter.timerCallback();
    ASSERT_NEAR (meter.getDisplayLevel(), 0.5f, 1.0e-5f);

    const auto image = snapshot (meter, 52, 44);
    const juce::Colour clear;

    // Along the middle column: above the well, the well, the fill's half-covered top
    // row, the fill, and the strip between well and caption.
    EXPECT_EQ (image.getPixelAt (26, 1), clear);
    EXPECT_EQ (image.getPixelAt (26, 2), theme.track);
    EXPECT_EQ (image.getPixelAt (26, 13), theme.track);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (26, 14), theme.track.interpolatedWith (theme.accent, 0.5f), 2));
    EXPECT_EQ (image.getPixelAt (26, 15), theme.accent);
    EXPECT_EQ (image.getPixelAt (26, 26), theme.accent);
    EXPECT_EQ (image.getPixelAt (26, 27), clear);
    EXPECT_EQ (image.getPixelAt (26, 28), clear);

    // Across the fill, clear of the rounded corners: columns 2 to 49.
    EXPECT_EQ (image.getPixelAt (1, 20), clear);
    EXPECT_EQ (image.getPixelAt (2, 20), theme.accent);
    EXPECT_EQ (image.getPixelAt (49, 20), theme.accent);
    EXPECT_EQ (image.getPixelAt (50, 20), clear);

    // The caption's ink lies in its strip, centred on the meter.
    juce::Rectangle<int> ink;
    for (int y = 27; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

    ASSERT_FALSE (ink.isEmpty());
    EXPECT_GE (ink.getY(), 29);
    EXPECT_LE (ink.getBottom(), 44);
    EXPECT_NEAR (ink.getCentreX(), 26, 2);
    EXPECT_GT (countPixels (image.getClippedImage (ink), theme.textFaint), 0);
}

TEST (MeterComponent, TooSmallForAWellPaintsOnlyTheCaption)
{
    const auto& theme = kolt::ui::mutableTheme();
    MeterLevels levels;
    levels.outputPeak = 1.0f;
    MeterComponent meter (levels, 1, "OUT");
    meter.timerCallback();

    // Under 15 pixels high the caption takes everything; under 4 wide the well has no width.
    for (const auto size : { juce::Point<int> (40, 12), juce::Point<int> (3, 40) })
    {
        const auto image = snapshot (meter, size.x, size.y);
        EXPECT_EQ (countPixels (image, theme.track), 0) << size.toString();
        EXPECT_EQ (countPixels (image, theme.danger), 0) << size.toString();
    }
}

TEST (MeterComponent, PollsByItselfWhileTheMessageLoopRuns)
{
    MeterLevels levels;
    levels.outputPeak = 1.0f;
    MeterComponent meter (levels, 1, "OUT");

    // Several 33 ms periods.
    kolt::pumpMessagesFor (200);
    EXPECT_EQ (meter.getDisplayLevel(), 1.0f);
}
