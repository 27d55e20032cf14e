/*
 * Checks that BiasedTanhShaper gives the same bits when it processes runs as when it processes one
 * sample at a time. For each signal, with the drive steady or ramping and at several run lengths,
 * one shaper fills the expected outputs through processSample. A second shaper then rewrites the
 * input buffer in place through processRun, one chunk at a time. Both the outputs and the two
 * state fields carried between samples must match bit for bit.
 */
#include "kolt/syn/BiasedTanhShaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using kolt::syn::BiasedTanhShaper;

TEST (BiasedTanhShaper, RunsGiveTheBitsOfOneSampleAtATime)
{
    // Signals from fast to so slow that most samples need logCosh()'s own
    // bits, steps small enough for the near-equal formula, arguments past
    // the log-cosh's change of formula, and samples that are not numbers;
    // the drive steady and ramping through each.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        std::function<float (int)> signal;
    } signals[] = {
        { "a tone", [] (int n)
          { return 0.8f * (float) std::sin (0.0576 * n); } },
        { "a slow tone", [] (int n)
          { return 0.5f * (float) std::sin (0.0003 * n); } },
        { "a very slow quiet tone", [] (int n)
          { return 0.01f * (float) std::sin (0.00002 * n); } },
        { "steps of a few millionths", [] (int n)
          { return 0.2f + 1.0e-6f * (float) (n % 7); } },
        { "a constant", [] (int)
          { return -0.35f; } },
        { "full scale square", [] (int n)
          { return (n / 37) % 2 == 0 ? 1.0f : -1.0f; } },
        { "noise", [] (int n)
          { return (float) ((n * 7919) % 2001 - 1000) / 1000.0f; } },
        { "a gap not a number", [&] (int n)
          { return n % 300 == 150 ? nan : 0.4f * (float) std::sin (0.01 * n); } },
    };

    for (const auto& s : signals)
    {
        for (const bool ramp : { false, true })
            for (int runLength : { 1, 3, 37, BiasedTanhShaper::maxRunLength })
            {
                BiasedTanhShaper byRun, bySample;
                const double tanhOfBias = BiasedTanhShaper::tanhOfBias();

                std::vector<float> samples (6000), gains (samples.size()), makeUps (samples.size()), expected (samples.size());
                for (size_t i = 0; i < samples.size(); ++i)
                {
                    samples[i] = s.signal ((int) i);
                    // A ramping drive climbs from 1 toward 24 across the buffer; at sample 3000 of
                    // 6000 it is 1 + 23 * 0.5 = 12.5.
                    gains[i] = ramp ? 1.0f + 23.0f * (float) i / (float) samples.size() : 17.0f;
                    // Each sample gets the make-up for its own gain, so the run path and the
                    // sample path are fed the same value.
                    makeUps[i] = BiasedTanhShaper::makeUpFor (gains[i]);
                    expected[i] = bySample.processSample (samples[i], gains[i], tanhOfBias, makeUps[i]);
                }

                // The last chunk may be shorter: with runs of 37, 6000 = 162 * 37 + 6, so the
                // final run has 6 samples.
                for (size_t start = 0; start < samples.size(); start += (size_t) runLength)
                {
                    const int length = (int) std::min ((size_t) runLength, samples.size() - start);
                    byRun.processRun (samples.data() + start, gains.data() + start, makeUps.data() + start, length, tanhOfBias);
                }

                // The outputs are compared with memcmp rather than ==, so NaN outputs and the sign
                // of zero must also match.
                for (size_t i = 0; i < samples.size(); ++i)
                    ASSERT_EQ (std::memcmp (&samples[i], &expected[i], sizeof (float)), 0)
                        << s.what << (ramp ? ", drive ramping" : ", drive steady") << ", runs of " << runLength << ", sample " << i << ": " << samples[i] << " against " << expected[i];

                // The state is compared bitwise too, since any difference would change every
                // sample that follows.
                EXPECT_EQ (std::memcmp (&byRun.prevShaperIn, &bySample.prevShaperIn, sizeof (double)), 0) << s.what;
                EXPECT_EQ (std::memcmp (&byRun.prevShaperIntegral, &bySample.prevShaperIntegral, sizeof (double)), 0) << s.what;
            }
    }
}
