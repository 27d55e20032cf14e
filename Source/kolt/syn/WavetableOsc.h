#pragma once

#include "WavetableSet.h"

#include <algorithm>
#include <cmath>

namespace kolt::syn
{

/** One oscillator reading the shared bank, crossfading between two neighbouring
    shapes by `position` (0 sine, 1 triangle, 2 saw, 3 square).
*/
struct WavetableOsc
{
    double sampleRate = 44100.0; ///< Hz
    double phase = 0.0;          ///< position in the cycle, 0 <= phase < 1
    double increment = 0.0;      ///< cycles per sample
    float position = 2.0f;       ///< morph position, 0 to 3

    /** Sets the increment for a frequency at the current sample rate. */
    void setFrequency (double hz) noexcept { increment = hz / sampleRate; }

    /** Picks the level whose harmonic count is the largest that fits below
        Nyquist: r is how many harmonics of this pitch fit below half the rate. */
    [[nodiscard]] static int levelForIncrement (double cyclesPerSample) noexcept
    {
        const double r = 0.5 / std::max (cyclesPerSample, 1.0e-6);

        for (int level = 0; level < WavetableSet::numLevels - 1; ++level)
            if (r >= (double) WavetableSet::harmonicsAtLevel (level))
                return level;

        return WavetableSet::numLevels - 1;
    }

    /** The two neighbouring shapes a morph position falls between, and how
        far it is from the lower one (0 to 1). */
    struct Crossfade
    {
        int lowerShape = 0;
        int upperShape = 1;
        float amount = 0.0f;

        [[nodiscard]] static Crossfade at (float position) noexcept
        {
            // Written so that a value that is not a number lands on the first
            // table instead of far outside the bank.
            const float shapePosition = position >= 0.0f ? std::min (position, 3.0f) : 0.0f;
            const int lower = (int) shapePosition;
            return { lower, std::min (lower, 2) + 1, shapePosition - (float) lower };
        }
    };

    /** Returns the current sample and advances the phase. */
    [[nodiscard]] float next() noexcept
    {
        const auto& bank = WavetableSet::instance();
        const int level = levelForIncrement (increment);
        const auto crossfade = Crossfade::at (position);
        return nextFrom (bank.table (crossfade.lowerShape, level), bank.table (crossfade.upperShape, level), crossfade.amount);
    }

    /** next() with the work that changes only with the increment or the
        position done by the caller: lower and upper are the tables of the
        crossfade's shapes at the level for this increment. */
    [[nodiscard]] float nextFrom (const float* lower, const float* upper, float amount) noexcept
    {
        const float sample = readAt (phase, lower, upper, amount);
        advance();
        return sample;
    }

    /** The phases the next n calls of nextFrom() would read, advancing as they
        would: the phase's chain of additions is run on its own, and the reads,
        which do not depend on one another, can then go several at a time. */
    void takePhases (double* phases, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            phases[i] = phase;
            advance();
        }
    }

    /** The sample at a phase, between the tables lower and upper. */
    [[nodiscard]] static float readAt (double atPhase, const float* lower, const float* upper, float amount) noexcept
    {
        // Written so that a phase that is not a number lands on the first
        // sample instead of far outside the table.
        const double rawX = WavetableSet::tableSize * atPhase;
        const double x = rawX >= 0.0 && rawX < (double) WavetableSet::tableSize ? rawX : 0.0;

        // x is never negative, so truncation is its floor.
        const int whole = (int) x;
        const int i0 = whole & WavetableSet::tableMask;
        const int i1 = (whole + 1) & WavetableSet::tableMask;
        const float t = (float) (x - (double) whole);

        const float a = lower[i0] + (lower[i1] - lower[i0]) * t;
        const float b = upper[i0] + (upper[i1] - upper[i0]) * t;
        return amount * b + (1.0f - amount) * a;
    }

    /** Moves the phase on by one sample. */
    void advance() noexcept
    {
        // floor() rather than one subtraction: a note above the sample rate
        // (high notes at 8 kHz) has an increment above 1, and the phase must
        // still come back into the cycle. For increments below 1 both agree.
        phase += increment;
        if (phase >= 1.0)
            phase -= std::floor (phase);
    }
};

} // namespace kolt::syn
