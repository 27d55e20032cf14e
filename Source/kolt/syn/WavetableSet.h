#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

namespace kolt::syn
{

/** The shared bank of band-limited single-cycle waves: four shapes (sine,
    triangle, saw, square), each at nine band-limit levels. Level L holds the
    first 256 >> L harmonics, so an oscillator can always pick a table whose
    highest harmonic stays below Nyquist.

    Built once per process on first use and read-only afterwards. Building it
    allocates and evaluates about half a million sines, so the processor touches it
    from prepareToPlay, never from the audio thread.
*/
class WavetableSet
{
public:
    static constexpr int numShapes = 4;
    static constexpr int numLevels = 9;
    static constexpr int tableSize = 2048;
    static constexpr int tableMask = tableSize - 1;
    static constexpr std::size_t totalSize = (std::size_t) numShapes * numLevels * tableSize;

    enum Shape
    {
        sine = 0,
        triangle,
        saw,
        square
    };

    /** The one bank of the process; the first call builds it. */
    static const WavetableSet& instance()
    {
        static const WavetableSet bank;
        return bank;
    }

    /** Number of harmonics held at a band-limit level. */
    static constexpr int harmonicsAtLevel (int level) noexcept { return 256 >> level; }

    /** First sample of the table for a shape and level. */
    const float* table (int shape, int level) const noexcept
    {
        return data.get() + (std::size_t) (shape * numLevels + level) * tableSize;
    }

    /** All tables, shape after shape, nine levels each. */
    const std::unique_ptr<float[]> data;

    /** Computes the whole bank into totalSize floats (zeroed by the caller):
        what the one instance holds; public so that a benchmark can time it. */
    static void fill (float* destination) noexcept;

    /** The Fourier amplitude of harmonic k (from 1) of a shape, before the
        table is scaled to a peak of 1. */
    [[nodiscard]] static double harmonicAmplitude (int shape, int k) noexcept;

private:
    WavetableSet();
};

inline WavetableSet::WavetableSet()
    : data (new float[totalSize]())
{
    fill (data.get());
}

inline double WavetableSet::harmonicAmplitude (int shape, int k) noexcept
{
    const bool odd = (k % 2) == 1;

    switch (shape)
    {
        case sine: return k == 1 ? 1.0 : 0.0;
        case triangle: return odd ? (((k - 1) / 2) % 2 == 0 ? 1.0 : -1.0) / ((double) k * k) : 0.0;
        case saw: return 1.0 / k;
        case square: return odd ? 1.0 / k : 0.0;
        default: return 0.0;
    }
}

inline void WavetableSet::fill (float* destination) noexcept
{
    constexpr double twoPi = 6.283185307179586;

    const auto tableAt = [destination] (int shape, int level)
    { return destination + (std::size_t) (shape * numLevels + level) * tableSize; };

    // Each table is the sum of its harmonics taken in order 1, 2, 3 ..., so a
    // level is a stage of one running sum per shape (kept in the level-0
    // table, which holds all 256), copied out when its last harmonic is in.
    // And harmonic k's sine at sample n is one number for every shape that
    // has k. Every sine is so evaluated once, with the same argument, and
    // every sum added in the same order as one table at a time would: the
    // same floats, from a quarter of the sines.
    const int maxHarmonics = harmonicsAtLevel (0);
    double sines[tableSize];

    for (int k = 1; k <= maxHarmonics; ++k)
    {
        const double radiansPerCycle = k * twoPi;

        for (int n = 0; n < tableSize; ++n)
            sines[n] = std::sin (n * radiansPerCycle / tableSize);

        for (int shape = 0; shape < numShapes; ++shape)
        {
            const double amplitude = harmonicAmplitude (shape, k);
            auto* sum = tableAt (shape, 0);

            if (amplitude != 0.0)
                for (int n = 0; n < tableSize; ++n)
                    sum[n] += (float) (amplitude * sines[n]);

            for (int level = 1; level < numLevels; ++level)
                if (harmonicsAtLevel (level) == k)
                    std::copy (sum, sum + tableSize, tableAt (shape, level));
        }
    }

    for (std::size_t t = 0; t < (std::size_t) numShapes * numLevels; ++t)
    {
        auto* samples = destination + t * tableSize;

        double peak = 0.0;
        for (int n = 0; n < tableSize; ++n)
            peak = std::max (peak, std::abs ((double) samples[n]));

        if (peak > 0.0)
            for (int n = 0; n < tableSize; ++n)
                samples[n] = (float) (samples[n] / peak);
    }
}

} // namespace kolt::syn
