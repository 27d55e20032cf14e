#include "kolt/syn/DcBlocker.h"

#include <gtest/gtest.h>

#include <cmath>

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
