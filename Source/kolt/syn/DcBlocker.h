#pragma once

#include <cmath>

namespace kolt::syn
{

/** One-pole DC blocker, w[n] = s[n] - s[n-1] + R w[n-1], in double precision.

    The biased drive curve is asymmetric, so a note carries a DC level of a few
    hundredths of full scale; this takes it out with a corner low enough
    (5 Hz) to leave a 40 Hz fundamental practically untouched. Silence in gives
    exact zeros out from the first sample.
*/
struct DcBlocker
{
    static constexpr double cornerHz = 5.0;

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
};

} // namespace kolt::syn
