#include "kolt/syn/WavetableOsc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using kolt::syn::WavetableOsc;
using kolt::syn::WavetableSet;

TEST (WavetableOsc, PicksTheTableWithTheMostHarmonicsBelowNyquist)
{
    struct Case
    {
        double harmonicsThatFit; // r = 0.5 / increment
        int level;
    };

    const Case cases[] = {
        { 1000.0, 0 },
        { 256.0, 0 },
        { 255.9, 1 },
        { 128.0, 1 },
        { 64.0, 2 },
        { 40.0, 3 },
        { 16.0, 4 },
        { 8.0, 5 },
        { 4.0, 6 },
        { 2.0, 7 },
        { 1.99, 8 },
        { 0.6, 8 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WavetableOsc::levelForIncrement (0.5 / c.harmonicsThatFit), c.level) << c.harmonicsThatFit;

    // A zero or negative increment is guarded, never a division by zero.
    EXPECT_EQ (WavetableOsc::levelForIncrement (0.0), 0);
    EXPECT_EQ (WavetableOsc::levelForIncrement (-0.1), 0);
}

TEST (WavetableOsc, CrossfadesBetweenNeighbouringShapes)
{
    const auto& bank = WavetableSet::instance();

    struct Case
    {
        float position;
        int lower, upper;
        float weightOfUpper;
    };

    const Case cases[] = {
        { 0.0f, 0, 1, 0.0f }, // pure sine
        { 1.5f, 1, 2, 0.5f }, // triangle and saw in equal parts
        { 2.25f, 2, 3, 0.25f },
        { 3.0f, 3, 3, 0.0f }, // pure square, no read beyond the bank
    };

    for (const auto& c : cases)
    {
        WavetableOsc osc;
        osc.sampleRate = 48000.0;
        osc.setFrequency (100.0); // 240 harmonics fit: level 1
        osc.position = c.position;
        osc.phase = 0.3;

        const float out = osc.next();

        // 0.3 of a cycle is index 614.4: interpolate 40 % of the way to 615.
        const auto read = [&] (int shape)
        {
            const float* t = bank.table (shape, 1);
            return t[614] + (t[615] - t[614]) * 0.4f;
        };
        const float expected = (1.0f - c.weightOfUpper) * read (c.lower) + c.weightOfUpper * read (c.upper);
        EXPECT_NEAR (out, expected, 1.0e-5f) << c.position;
        EXPECT_NEAR (osc.phase, 0.3 + 100.0 / 48000.0, 1.0e-12);
    }
}

TEST (WavetableOsc, PhaseWrapsAndIndicesStayInsideTheTable)
{
    // 0.4 is an ordinary note; 1.57 is note 127 at 8 kHz, above the sample
    // rate, where subtracting 1 once per sample let the phase grow for ever.
    for (double increment : { 0.4, 1.5678, 7.25 })
    {
        WavetableOsc osc;
        osc.increment = increment;
        osc.phase = 0.9;
        osc.position = 3.0f;

        for (int i = 0; i < 10000; ++i)
        {
            ASSERT_TRUE (std::isfinite (osc.next()));
            ASSERT_GE (osc.phase, 0.0) << increment;
            ASSERT_LT (osc.phase, 1.0) << increment;
        }
    }
}

TEST (WavetableOsc, APositionOutsideTheShapesPlaysTheNearestShape)
{
    const auto firstSamples = [] (float position, double phase)
    {
        WavetableOsc osc;
        osc.increment = 0.01;
        osc.phase = phase;
        osc.position = position;
        std::vector<float> samples;
        for (int i = 0; i < 64; ++i)
            samples.push_back (osc.next());
        return samples;
    };

    EXPECT_EQ (firstSamples (7.5f, 0.2), firstSamples (3.0f, 0.2));
    EXPECT_EQ (firstSamples (-2.0f, 0.2), firstSamples (0.0f, 0.2));
    EXPECT_EQ (firstSamples (std::numeric_limits<float>::quiet_NaN(), 0.2), firstSamples (0.0f, 0.2));
    EXPECT_EQ (firstSamples (std::numeric_limits<float>::infinity(), 0.2), firstSamples (3.0f, 0.2));

    // A phase that is not a number reads the start of the table, not memory far outside it.
    for (float sample : firstSamples (1.5f, std::numeric_limits<double>::quiet_NaN()))
        EXPECT_TRUE (std::isfinite (sample));
}

TEST (WavetableOsc, RunsAtTheRequestedFrequency)
{
    WavetableOsc osc;
    osc.sampleRate = 44100.0;
    osc.setFrequency (441.0);
    osc.position = 0.0f;

    // A sine at 441 Hz crosses zero upwards exactly once every 100 samples.
    int upwardCrossings = 0;
    float previous = osc.next();
    for (int i = 1; i < 4410; ++i)
    {
        const float current = osc.next();
        upwardCrossings += (previous < 0.0f && current >= 0.0f) ? 1 : 0;
        previous = current;
    }
    EXPECT_EQ (upwardCrossings, 44);
}
