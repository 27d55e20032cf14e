#include "kolt/syn/WavetableSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

using kolt::syn::WavetableSet;

namespace
{
/** Amplitude of harmonic k in a 2048-sample cycle: a plain DFT bin, scaled so
    a unit sine gives 1. */
double harmonicAmplitude (const float* table, int k)
{
    std::complex<double> sum;
    for (int n = 0; n < WavetableSet::tableSize; ++n)
        sum += (double) table[n] * std::polar (1.0, -2.0 * M_PI * k * n / WavetableSet::tableSize);
    return 2.0 * std::abs (sum) / WavetableSet::tableSize;
}

/** The un-normalised amplitude of harmonic k of each shape, from its Fourier series. */
double theoreticalAmplitude (int shape, int k)
{
    const bool odd = k % 2 == 1;
    switch (shape)
    {
        case WavetableSet::sine: return k == 1 ? 1.0 : 0.0;
        case WavetableSet::triangle: return odd ? 1.0 / (k * k) : 0.0;
        case WavetableSet::saw: return 1.0 / k;
        case WavetableSet::square: return odd ? 1.0 / k : 0.0;
        default: return 0.0;
    }
}
} // namespace

TEST (WavetableSet, HarmonicContentFollowsTheFourierSeriesUpToTheLevelLimit)
{
    const auto& bank = WavetableSet::instance();

    for (int shape = 0; shape < WavetableSet::numShapes; ++shape)
    {
        for (int level : { 0, 3, 6, 8 })
        {
            SCOPED_TRACE (testing::Message() << "shape " << shape << " level " << level);
            const float* table = bank.table (shape, level);
            const int harmonics = WavetableSet::harmonicsAtLevel (level);
            const double fundamental = harmonicAmplitude (table, 1);

            // Ratios to the fundamental are independent of the normalisation;
            // 1e-4 covers the float storage of the samples.
            for (int k = 2; k <= std::min (2 * harmonics + 2, 300); ++k)
            {
                const double expected = k <= harmonics ? theoreticalAmplitude (shape, k) : 0.0;
                EXPECT_NEAR (harmonicAmplitude (table, k) / fundamental, expected, 1.0e-4) << "harmonic " << k;
            }
        }
    }
}

TEST (WavetableSet, EveryTableIsNormalisedToUnitPeak)
{
    const auto& bank = WavetableSet::instance();

    for (int shape = 0; shape < WavetableSet::numShapes; ++shape)
    {
        for (int level = 0; level < WavetableSet::numLevels; ++level)
        {
            const float* table = bank.table (shape, level);
            float peak = 0.0f;
            for (int n = 0; n < WavetableSet::tableSize; ++n)
                peak = std::max (peak, std::abs (table[n]));
            EXPECT_NEAR (peak, 1.0f, 1.0e-6f) << shape << "/" << level;
        }
    }
}

TEST (WavetableSet, LayoutAndSharedTopLevel)
{
    const auto& bank = WavetableSet::instance();
    EXPECT_EQ (&bank, &WavetableSet::instance());
    EXPECT_EQ (WavetableSet::totalSize, 73728u);
    EXPECT_EQ (bank.table (2, 5), bank.data.get() + (2 * 9 + 5) * 2048);

    // With only the fundamental left, all four shapes are the same sine.
    for (int n = 0; n < WavetableSet::tableSize; n += 97)
    {
        const float sine = (float) std::sin (2.0 * M_PI * n / 2048.0);
        for (int shape = 0; shape < 4; ++shape)
            EXPECT_NEAR (bank.table (shape, 8)[n], sine, 1.0e-6f);
    }

    // The triangle's sign pattern (+, -, +, ...) puts its peak at a quarter cycle.
    EXPECT_NEAR (bank.table (WavetableSet::triangle, 0)[512], 1.0f, 1.0e-6f);
}

TEST (WavetableSet, HoldsExactlyTheTablesBuiltOneAtATime)
{
    // The plain way: every table summed on its own from its own sines, in
    // harmonic order, then scaled to its peak. The bank shares sines and
    // partial sums between tables and must not change a single bit.
    std::vector<float> plain (WavetableSet::totalSize, 0.0f);

    for (int shape = 0; shape < WavetableSet::numShapes; ++shape)
    {
        for (int level = 0; level < WavetableSet::numLevels; ++level)
        {
            float* samples = plain.data() + (std::size_t) (shape * WavetableSet::numLevels + level) * WavetableSet::tableSize;

            for (int k = 1; k <= WavetableSet::harmonicsAtLevel (level); ++k)
            {
                const double amplitude = WavetableSet::harmonicAmplitude (shape, k);
                if (amplitude == 0.0)
                    continue;

                const double radiansPerCycle = k * 6.283185307179586;
                for (int n = 0; n < WavetableSet::tableSize; ++n)
                    samples[n] += (float) (amplitude * std::sin (n * radiansPerCycle / WavetableSet::tableSize));
            }

            double peak = 0.0;
            for (int n = 0; n < WavetableSet::tableSize; ++n)
                peak = std::max (peak, std::abs ((double) samples[n]));
            for (int n = 0; n < WavetableSet::tableSize; ++n)
                samples[n] = (float) (samples[n] / peak);
        }
    }

    const float* bank = WavetableSet::instance().data.get();
    size_t differing = 0;
    for (size_t i = 0; i < plain.size(); ++i)
        if (std::memcmp (&plain[i], &bank[i], sizeof (float)) != 0)
            ++differing;

    EXPECT_EQ (differing, 0u);
}
