#include "kolt/syn/DcBlocker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

TEST (DcBlocker, RemovesAConstantAndKeepsFortyHertz)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        kolt::syn::DcBlocker blocker;
        blocker.prepare (rate);

        // A held offset has decayed to e^-1 after one time constant, 1 / (2 pi 5 Hz).
        const int timeConstant = (int) std::lround (rate / (2.0 * M_PI * 5.0));
        float out = 0.0f;
        for (int n = 0; n <= timeConstant; ++n)
            out = blocker.processSample (0.5f);
        EXPECT_NEAR (out, 0.5 * std::exp (-1.0), 2.0e-3);
        for (int n = 0; n < 20 * timeConstant; ++n)
            out = blocker.processSample (0.5f);
        EXPECT_LT (std::abs (out), 1.0e-8f);

        // A 40 Hz sine on top of an offset: the steady amplitude loses under 0.1 dB.
        blocker.reset();
        double peak = 0.0;
        const int settle = 20 * timeConstant;
        for (int n = 0; n < settle + (int) rate; ++n)
        {
            const auto y = blocker.processSample ((float) (0.3 + 0.5 * std::sin (2.0 * M_PI * 40.0 * n / rate)));
            if (n >= settle)
                peak = std::max (peak, std::abs ((double) y));
        }
        EXPECT_LT (-20.0 * std::log10 (peak / 0.5), 0.1);
        EXPECT_GT (-20.0 * std::log10 (peak / 0.5), 0.0);
    }
}

TEST (DcBlocker, SilenceGivesExactZerosAndPrepareClearsTheHistory)
{
    kolt::syn::DcBlocker blocker;
    for (int n = 0; n < 100; ++n)
        ASSERT_EQ (blocker.processSample (0.0f), 0.0f);

    (void) blocker.processSample (1.0f);
    blocker.prepare (48000.0);
    EXPECT_EQ (blocker.processSample (0.0f), 0.0f);
    EXPECT_EQ (blocker.pole, std::exp (-2.0 * M_PI * 5.0 / 48000.0));
    EXPECT_EQ (kolt::syn::DcBlocker().pole, std::exp (-2.0 * M_PI * 5.0 / 44100.0));
}

TEST (DcBlocker, ATailInSilenceEndsInExactZerosOnceItIsNegligible)
{
    // No tail the drive can leave is larger than its full swing, about 2.04
    // (-1.29 .. +0.75). Silence in, it shrinks as R^n and falls below the
    // negligible level after ln (2.04 / 1e-10) / (2 pi 5 Hz) = 0.756 s at any
    // rate; until then the silent path is the plain one, bit for bit.
    constexpr double swing = 2.04;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        kolt::syn::DcBlocker blocker, plain;
        for (auto* b : { &blocker, &plain })
        {
            b->prepare (rate);
            b->prevInput = 0.0;
            b->prevOutput = -swing;
        }

        const double expectedSeconds = std::log (swing / kolt::syn::DcBlocker::negligibleLevel) / (2.0 * M_PI * 5.0);
        int n = 0;
        for (;; ++n)
        {
            const float expected = plain.processSample (0.0f);
            const float actual = blocker.processSilentSample();
            if (std::abs (plain.prevOutput) < kolt::syn::DcBlocker::negligibleLevel)
                break;
            ASSERT_EQ (std::memcmp (&actual, &expected, sizeof actual), 0) << "sample " << n;
            ASSERT_FALSE (blocker.isAtRest());
        }

        EXPECT_NEAR (n / rate, expectedSeconds, 2.0 / rate);
        EXPECT_LT (n / rate, 0.76);
        EXPECT_TRUE (blocker.isAtRest());

        // Plus zeros from here on, as from a blocker that never sounded.
        for (int i = 0; i < 1000; ++i)
        {
            const float y = blocker.processSilentSample();
            ASSERT_EQ (std::signbit (y), false);
            ASSERT_EQ (y, 0.0f);
        }
    }
}
