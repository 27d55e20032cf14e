#include "kolt/syn/SvfLowpass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using kolt::syn::SvfLowpass;

namespace
{
/** |H| of the trapezoidal SVF low-pass: the analogue prototype 1 / (s^2 + k s + 1)
    under the bilinear transform with the cutoff prewarped into g. */
double analyticGain (double g, double k, double frequency, double sampleRate)
{
    const auto z = std::polar (1.0, 2.0 * M_PI * frequency / sampleRate);
    const auto s = (z - 1.0) / (g * (z + 1.0));
    return std::abs (1.0 / (s * s + k * s + 1.0));
}

/** Steady-state gain for a sine, by correlating one second of output (a whole
    number of cycles for integer frequencies) with sine and cosine after the
    transient has died away. */
double measuredGain (SvfLowpass& filter, double frequency, double sampleRate)
{
    filter.reset();
    const int settle = (int) sampleRate;
    const int measure = (int) sampleRate;
    double inPhase = 0.0, quadrature = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const double w = 2.0 * M_PI * frequency * n / sampleRate;
        const auto y = (double) filter.processSample ((float) std::sin (w));
        if (n >= settle)
        {
            inPhase += y * std::sin (w);
            quadrature += y * std::cos (w);
        }
    }
    return 2.0 * std::hypot (inPhase, quadrature) / measure;
}
} // namespace

TEST (SvfLowpass, MatchesTheAnalyticResponse)
{
    const double rate = 48000.0;
    struct Case
    {
        float cutoff, k;
        double frequency;
    };

    const Case cases[] = {
        { 1000.0f, std::sqrt (2.0f), 1000.0 }, // Butterworth: -3.01 dB at the cutoff
        { 1000.0f, std::sqrt (2.0f), 4000.0 },
        { 1000.0f, std::sqrt (2.0f), 200.0 },
        { 2000.0f, 1.0f / 24.5f, 2000.0 }, // full resonance: a peak of Q = 24.5
        { 5000.0f, 2.0f, 12000.0 },
    };

    for (const auto& c : cases)
    {
        SvfLowpass filter;
        filter.prepare (rate);
        filter.setCutoff (c.cutoff, c.k);
        const double expected = analyticGain (filter.g, c.k, c.frequency, rate);
        // Float state and coefficients: agreement to 0.2 %.
        EXPECT_NEAR (measuredGain (filter, c.frequency, rate) / expected, 1.0, 2.0e-3) << c.cutoff << " " << c.frequency;
    }

    SvfLowpass butterworth;
    butterworth.prepare (rate);
    butterworth.setCutoff (1000.0f, std::sqrt (2.0f));
    EXPECT_NEAR (20.0 * std::log10 (measuredGain (butterworth, 1000.0, rate)), -3.01, 0.02);

    SvfLowpass resonant;
    resonant.prepare (rate);
    resonant.setCutoff (2000.0f, 1.0f / 24.5f);
    EXPECT_NEAR (measuredGain (resonant, 2000.0, rate), 24.5, 0.1);
}

TEST (SvfLowpass, ClampsTheCutoffToTheAudibleBandAndBelowNyquist)
{
    struct Case
    {
        double rate;
        float requested, held;
    };

    const Case cases[] = {
        { 44100.0, 30000.0f, 20000.0f },
        { 32000.0, 20000.0f, 15680.0f }, // 0.49 of the rate
        { 48000.0, 5.0f, 20.0f },
        { 48000.0, 1000.0f, 1000.0f },
    };

    for (const auto& c : cases)
    {
        SvfLowpass filter;
        filter.prepare (c.rate);
        filter.setCutoff (c.requested, 1.0f);
        EXPECT_FLOAT_EQ (filter.g, (float) std::tan (M_PI * c.held / c.rate)) << c.rate << " " << c.requested;
        EXPECT_FLOAT_EQ (filter.a1, 1.0f / (1.0f + filter.g * (filter.g + 1.0f)));
        EXPECT_FLOAT_EQ (filter.a2, filter.g * filter.a1);
        EXPECT_FLOAT_EQ (filter.a3, filter.g * filter.a2);
    }
}

TEST (SvfLowpass, PassesDcAndResetClearsTheIntegrators)
{
    SvfLowpass filter;
    filter.prepare (48000.0);
    filter.setCutoff (500.0f, 1.0f);

    float y = 0.0f;
    for (int n = 0; n < 48000; ++n)
        y = filter.processSample (1.0f);
    EXPECT_NEAR (y, 1.0f, 1.0e-4f);

    filter.reset();
    EXPECT_EQ (filter.ic1eq, 0.0f);
    EXPECT_EQ (filter.ic2eq, 0.0f);
    EXPECT_EQ (filter.processSample (0.0f), 0.0f);
}
