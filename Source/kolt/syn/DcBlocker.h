#pragma once

#include <cmath>

namespace kolt::syn
{

/** One-pole DC blocker, w[n] = s[n] - s[n-1] + R w[n-1], in double precision.

    The biased drive curve is asymmetric, so a note carries a DC level of a few
    hundredths of full scale; this takes it out with a corner low enough
    (5 Hz) to leave a 40 Hz fundamental practically untouched. Silence in gives
    exact zeros out from the first sample, and the tail a note leaves ends in
    exact zeros too (processSilentSample()).
*/
struct DcBlocker
{
    static constexpr double cornerHz = 5.0;

    /** A tail below this is let go. After the +6 dB of the loudest volume it
        is still under a five-hundredth of a 24-bit output's step (2^-23), and a
        tail shrinks by e in 1 / (2 pi 5 Hz) = 32 ms at any rate: even from
        the drive's full swing of about 2 it is gone in 0.76 s. */
    static constexpr double negligibleLevel = 1.0e-10;

    double pole = poleFor (44100.0); ///< R
    double prevInput = 0.0;          ///< s[n-1]
    double prevOutput = 0.0;         ///< w[n-1]

    [[nodiscard]] static double poleFor (double sampleRate) noexcept
    {
        constexpr double twoPi = 6.283185307179586;
        return std::exp (-twoPi * cornerHz / sampleRate);
    }

    /** Sets the corner for a rate and clears the history. */
    void prepare (double sampleRate) noexcept
    {
        pole = poleFor (sampleRate);
        reset();
    }

    void reset() noexcept
    {
        prevInput = 0.0;
        prevOutput = 0.0;
    }

    /** True when both histories are zero: silence in then gives zeros out. */
    [[nodiscard]] bool isAtRest() const noexcept { return prevInput == 0.0 && prevOutput == 0.0; }

    [[nodiscard]] float processSample (float s) noexcept
    {
        const double input = (double) s;
        const double output = input - prevInput + pole * prevOutput;
        prevInput = input;
        prevOutput = output;
        return (float) output;
    }

    /** processSample (0.0f) for silence in, bit for bit, until the tail has
        died below negligibleLevel: then it gives exactly zero and leaves the
        history at rest. Left alone the tail would run on for seconds, never
        quite zero, and keep the output from counting as silent. */
    [[nodiscard]] float processSilentSample() noexcept
    {
        const float output = processSample (0.0f);
        if (! (std::abs (prevOutput) < negligibleLevel))
            return output;

        reset();
        return 0.0f;
    }
};

} // namespace kolt::syn
