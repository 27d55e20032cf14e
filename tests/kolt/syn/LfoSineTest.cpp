#include "kolt/syn/LfoSine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using kolt::syn::LfoSine;

namespace
{
/** Phases as an LFO walks through them at rates from very slow to fast, and
    the places where rounding is most delicate: around the zeros and peaks of
    the sine and the ends of the cycle. */
std::vector<double> testPhases()
{
    std::vector<double> phases;

    for (double increment : { 0.01 / 48000.0, 0.7 / 44100.0, 20.0 / 22050.0, 1.0 / 1024.0 })
    {
        double phase = 0.0;
        for (int i = 0; i < 400000; ++i)
        {
            phase += increment;
            if (phase >= 1.0)
                phase -= 1.0;
            phases.push_back (phase);
        }
    }

    for (double special : { 0.0, 0.25, 0.5, 0.75, 1.0 })
    {
        double below = special, above = special;
        for (int i = 0; i < 2000; ++i)
        {
            below = std::nextafter (below, -1.0);
            above = std::nextafter (above, 2.0);
            phases.push_back (below);
            phases.push_back (above);
        }
    }

    // Two phases, found by a search of two billion, whose vector sine lands
    // exactly on a tie between two floats and whose scalar sine lies one
    // double below it: taking the vector's float would be a bit off. Each at
    // every lane of a group of four.
    for (double tie : { 0x1.4623cca05ac88p-1, 0x1.95c933b1e1bf8p-3 })
        for (int lane = 0; lane < 4; ++lane)
            phases.push_back (tie);

    return phases;
}

using SineRun = void (*) (const double* phases, float* sines, int numSamples);

#if KOLT_SYN_VECTOR_SINE
/** The path a processor without AVX2 takes. */
void twoLanesOnly (const double* phases, float* sines, int numSamples)
{
    for (int i = LfoSine::processTwo (phases, sines, numSamples); i < numSamples; ++i)
        sines[i] = (float) std::sin (LfoSine::radiansPerCycle * phases[i]);
}
#endif

size_t countDifferences (const std::vector<double>& phases, SineRun run = LfoSine::process)
{
    std::vector<float> sines (phases.size());
    run (phases.data(), sines.data(), (int) phases.size());

    size_t differing = 0;
    for (size_t i = 0; i < phases.size(); ++i)
    {
        const auto expected = (float) std::sin (LfoSine::radiansPerCycle * phases[i]);
        if (std::memcmp (&expected, &sines[i], sizeof (float)) != 0)
            ++differing;
    }
    return differing;
}
} // namespace

TEST (LfoSine, GivesExactlyTheScalarSineRoundedToFloat)
{
    EXPECT_EQ (countDifferences (testPhases()), 0u);
#if KOLT_SYN_VECTOR_SINE
    EXPECT_EQ (countDifferences (testPhases(), twoLanesOnly), 0u);
#endif

    // Odd lengths end on a sample of their own; values that are not numbers,
    // negative and far outside the cycle take whatever path they take.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ (countDifferences ({ 0.1 }), 0u);
    EXPECT_EQ (countDifferences ({ nan, 0.3, -0.25, 3.75, 1.0e9, -0.0, 0.6 }), 0u);
}

#if KOLT_SYN_VECTOR_SINE
TEST (LfoSine, VectorSineIsFarInsideTheMarginItIsTrustedWith)
{
    // Exactness rests on the vector and the scalar sine being within 2^-36
    // (relative) of each other wherever the vector's float is taken; they are
    // within 2^-48 here, a long way inside that.
    const auto phases = testPhases();
    double worst = 0.0;
    for (size_t i = 0; i + 1 < phases.size(); i += 2)
    {
        double y[2];
        _mm_storeu_pd (y, _ZGVbN2v_sin (_mm_mul_pd (_mm_loadu_pd (phases.data() + i), _mm_set1_pd (LfoSine::radiansPerCycle))));
        for (int lane = 0; lane < 2; ++lane)
        {
            const double expected = std::sin (LfoSine::radiansPerCycle * phases[i + (size_t) lane]);
            if (std::abs (expected) >= 1.0e-5)
                worst = std::max (worst, std::abs (y[lane] - expected) / std::abs (expected));
        }
    }
    EXPECT_LT (worst, std::ldexp (1.0, -48));
}
#endif

TEST (LfoSine, TrustsAFloatOnlyFarFromARoundingBoundary)
{
    // Halfway between 1 and the next float up is where rounding flips.
    const double halfway = 1.0 + std::ldexp (1.0, -24);

    const struct
    {
        double y;
        bool sure;
    } cases[] = {
        { 0.5, true },
        { -0.731, true },
        { halfway, false },
        { halfway * (1.0 + std::ldexp (1.0, -40)), false },
        { halfway * (1.0 - std::ldexp (1.0, -40)), false },
        { halfway * (1.0 + std::ldexp (1.0, -30)), true },
        { -halfway, false },
        { 1.0e-6, false }, // near a zero of the sine
        { std::numeric_limits<double>::quiet_NaN(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LfoSine::roundsToFloatSurely (c.y), c.sure) << c.y;
}
