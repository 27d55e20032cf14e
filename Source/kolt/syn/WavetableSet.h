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
    allocates and evaluates about two million sines, so the processor touches it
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
        what the one instance holds, for benchmarks and tests. */
    static void fill (float* destination) noexcept;

private:
    WavetableSet();
};

inline WavetableSet::WavetableSet()
    : data (new float[totalSize]())
{
    fill (data.get());
}

inline void WavetableSet::fill (float* destination) noexcept
{
    constexpr double twoPi = 6.283185307179586;

    for (int shape = 0; shape < numShapes; ++shape)
    {
        for (int level = 0; level < numLevels; ++level)
        {
            auto* samples = destination + (std::size_t) (shape * numLevels + level) * tableSize;
            const int harmonics = harmonicsAtLevel (level);

            for (int k = 1; k <= harmonics; ++k)
            {
                const bool odd = (k % 2) == 1;
                double amplitude = 0.0;

                switch (shape)
                {
                    case sine: amplitude = k == 1 ? 1.0 : 0.0; break;
                    case triangle: amplitude = odd ? (((k - 1) / 2) % 2 == 0 ? 1.0 : -1.0) / ((double) k * k) : 0.0; break;
                    case saw: amplitude = 1.0 / k; break;
                    case square: amplitude = odd ? 1.0 / k : 0.0; break;
                    default: break;
                }

                if (amplitude == 0.0)
                    continue;

                const double radiansPerCycle = k * twoPi;

                for (int n = 0; n < tableSize; ++n)
                    samples[n] += (float) (amplitude * std::sin (n * radiansPerCycle / tableSize));
            }

            double peak = 0.0;
            for (int n = 0; n < tableSize; ++n)
                peak = std::max (peak, std::abs ((double) samples[n]));

            if (peak > 0.0)
                for (int n = 0; n < tableSize; ++n)
                    samples[n] = (float) (samples[n] / peak);
        }
    }
}

} // namespace kolt::syn
