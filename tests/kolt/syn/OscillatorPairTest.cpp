#include "kolt/syn/OscillatorPair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using kolt::syn::WavetableOsc;
using kolt::syn::WavetableSet;
namespace OscillatorPair = kolt::syn::OscillatorPair;

namespace
{
/** A chunk's worth of inputs: phases of two oscillators and a crossfade per
    sample, with the awkward cases mixed in among ordinary ones. */
struct ChunkInputs
{
    std::vector<double> phases1, phases2;
    std::vector<int> lowerShapes, upperShapes;
    std::vector<float> amounts;

    explicit ChunkInputs (int n, unsigned seed)
    {
        std::mt19937_64 random (seed);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        std::uniform_real_distribution<float> morph (-0.2f, 3.2f);
        const double awkward[] = { 0.0,
                                   -0.0,
                                   std::nextafter (1.0, 0.0),
                                   1.0,
                                   -1.0e-9,
                                   7.5,
                                   std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity(),
                                   0.5 / WavetableSet::tableSize,
                                   1.0 - 0.5 / WavetableSet::tableSize };
        for (int i = 0; i < n; ++i)
        {
            phases1.push_back (i % 5 == 3 ? awkward[(size_t) (i / 5) % std::size (awkward)] : unit (random));
            phases2.push_back (i % 7 == 2 ? awkward[(size_t) (i / 7) % std::size (awkward)] : unit (random));
            const float position = i % 11 == 0 ? 3.0f : morph (random);
            const auto crossfade = WavetableOsc::Crossfade::at (position);
            lowerShapes.push_back (crossfade.lowerShape);
            upperShapes.push_back (crossfade.upperShape);
            amounts.push_back (crossfade.amount);
        }
    }

    OscillatorPair::Chunk chunk (int level1, int level2) const
    {
        return { phases1.data(), phases2.data(), lowerShapes.data(), upperShapes.data(), amounts.data(), level1, level2 };
    }
};

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}
} // namespace

// The voice mixes its oscillators a chunk at a time; every sample must be the
// one the oscillators give one call of nextFrom() after another, and the eight
// at a time reads of a processor with AVX2 must not differ from the one at a
// time reads in a single bit (on a processor without AVX2 both are the same
// code, and only the first part means anything), at any level, with phases outside the cycle or
// not a number, and for the samples left over after the groups of eight.
TEST (OscillatorPair, ChunkMixIsTheSameBitForBitAsOneSampleAtATime)
{
    const auto& bank = WavetableSet::instance();

    for (int level1 = 0; level1 < WavetableSet::numLevels; ++level1)
    {
        const int level2 = (level1 + 3) % WavetableSet::numLevels;
        const int n = 8 * 12 + 5;
        const ChunkInputs inputs (n, 1234u + (unsigned) level1);
        const auto chunk = inputs.chunk (level1, level2);

        std::vector<float> oneAtATime ((size_t) n), chunked ((size_t) n);
        OscillatorPair::mixScalar (chunk, oneAtATime.data(), 0, n);
        OscillatorPair::mix (chunk, chunked.data(), n);

        for (int i = 0; i < n; ++i)
            ASSERT_TRUE (sameBits (oneAtATime[(size_t) i], chunked[(size_t) i]))
                << "level " << level1 << ", sample " << i << ": " << oneAtATime[(size_t) i] << " vs " << chunked[(size_t) i];
    }

    // Two oscillators walking their phases, with an increment above one cycle
    // per sample among them, as a voice renders them.
    for (const double increment : { 0.0123456789, 1.37 })
    {
        WavetableOsc a, b;
        a.increment = increment;
        b.increment = increment * 1.007;
        auto stepByStep1 = a;
        auto stepByStep2 = b;

        const int n = 29;
        const ChunkInputs shapes (n, 99u);
        std::vector<double> phases1 ((size_t) n), phases2 ((size_t) n);
        a.takePhases (phases1.data(), n);
        b.takePhases (phases2.data(), n);
        const int level = WavetableOsc::levelForIncrement (increment);
        const OscillatorPair::Chunk chunk { phases1.data(), phases2.data(), shapes.lowerShapes.data(), shapes.upperShapes.data(), shapes.amounts.data(), level, level };
        std::vector<float> mixes ((size_t) n);
        OscillatorPair::mix (chunk, mixes.data(), n);

        for (int i = 0; i < n; ++i)
        {
            const auto lower = bank.table (shapes.lowerShapes[(size_t) i], level);
            const auto upper = bank.table (shapes.upperShapes[(size_t) i], level);
            const float first = stepByStep1.nextFrom (lower, upper, shapes.amounts[(size_t) i]);
            const float second = stepByStep2.nextFrom (lower, upper, shapes.amounts[(size_t) i]);
            ASSERT_TRUE (sameBits ((first + second) * 0.5f, mixes[(size_t) i])) << "increment " << increment << ", sample " << i;
        }
        EXPECT_EQ (a.phase, stepByStep1.phase);
        EXPECT_EQ (b.phase, stepByStep2.phase);
    }
}
