#pragma once

#include "LogCosh.h"

#include <cassert>
#include <cmath>

namespace kolt::syn
{

/** A biased tanh drive with first-order antiderivative anti-aliasing
    (Parker, Zavalishin, Le Bivic, "Reducing the aliasing of nonlinear
    waveshaping using continuous-time convolution", DAFx 2016).

    Each output is the mean of tanh over the interval between the previous and
    the present argument. The bias makes the curve asymmetric (even harmonics);
    tanh(bias) is subtracted so that silence stays silent. One instance holds
    the history of one channel.
*/
struct BiasedTanhShaper
{
    /** 0.3 as the single-precision value widened to double. */
    static constexpr double bias = (double) 0.3f;

    double prevShaperIn = bias;                 ///< argument of the previous sample
    double prevShaperIntegral = logCosh (bias); ///< log(cosh()) of that argument

    /** tanh(bias), to be computed once per block. It goes through the same
        library tanh as the samples do: a compile-time folded value can differ in
        the last bit and would leave a residue of about 1e-17 on silence. */
    [[nodiscard]] static double tanhOfBias() noexcept
    {
        volatile double argument = bias;
        return std::tanh (argument);
    }

    /** Starts from the resting point of silence, so no step is heard. */
    void reset() noexcept
    {
        prevShaperIn = bias;
        prevShaperIntegral = logCosh (bias);
    }

    /** The make-up gain 1 / tanh(g) in single precision. Dividing by tanh(g)
        keeps a full-scale input within about -1.29 .. +0.75 at any drive. It
        changes only with g, which is constant outside a drive ramp, so callers
        compute it when g changes rather than per sample. */
    [[nodiscard]] static float makeUpFor (float g) noexcept { return (float) (1.0 / std::tanh ((double) g)); }

    /** True while the history is that of silence. A zero input then gives
        exactly zero out and leaves the history as it is. */
    [[nodiscard]] bool isAtRest() const noexcept { return prevShaperIn == bias; }

    /** Below this step between two arguments the difference quotient of the
        log-cosh loses too much to cancellation; tanh of the midpoint is used. */
    static constexpr double minStep = 1.0e-6;

    /** The mean of tanh between two arguments, from their log-cosh values
        (fromIntegral = logCosh (from), toIntegral = logCosh (to)). */
    [[nodiscard]] static double meanOfTanh (double from, double to, double fromIntegral, double toIntegral) noexcept
    {
        const double delta = to - from;
        return std::abs (delta) < minStep ? std::tanh ((from + to) * 0.5) : (toIntegral - fromIntegral) / delta;
    }

    /** Shapes one sample at drive gain g; tanhOfBias is tanh(bias), computed
        once per block, and makeUp is makeUpFor (g). */
    [[nodiscard]] float processSample (float x, float g, double tanhOfBias, float makeUp) noexcept
    {
        const double u = (double) x * (double) g + bias;
        const double integral = logCosh (u);
        const double y = meanOfTanh (prevShaperIn, u, prevShaperIntegral, integral);

        prevShaperIn = u;
        prevShaperIntegral = integral;

        const auto centred = (float) (y - tanhOfBias);
        return makeUp * centred;
    }

    /** The longest run processRun() takes. */
    static constexpr int maxRunLength = 64;

    /** processSample() for each sample of a run in turn, in place, bit for
        bit, with the drive gain and make-up gain of each sample given.

        The log-cosh of the whole run is taken ahead, several at a time
        (LogCoshRun), a little off logCosh()'s last bits. A sample's float is
        kept only when everything that slip can move its double result by
        rounds to that same float; otherwise (about one sample in four
        hundred in the factory programs' renders, more for very slow signals)
        that sample is worked out again from logCosh() itself. The history
        left behind is processSample()'s own. numSamples is at most
        maxRunLength. */
    void processRun (float* samples, const float* gains, const float* makeUps, int numSamples, double tanhOfBias) noexcept
    {
        assert (numSamples <= maxRunLength);

        double u[maxRunLength + 1];
        double integral[maxRunLength + 1];

        u[0] = prevShaperIn;
        integral[0] = prevShaperIntegral;
        for (int i = 0; i < numSamples; ++i)
            u[i + 1] = (double) samples[i] * (double) gains[i] + bias;

        LogCoshRun::process (u + 1, integral + 1, numSamples);

        // A loop without branches, so that it can go several samples at a
        // time; the doubtful samples are marked, then worked out again.
        int sure[maxRunLength];
        for (int i = 0; i < numSamples; ++i)
        {
            const double delta = u[i + 1] - u[i];
            const double y = (integral[i + 1] - integral[i]) / delta;

            // The run's values each within tolerance of logCosh()'s, and the
            // roundings of the subtractions and the division, bound how far
            // logCosh()'s own result can be from this one.
            const double centred = y - tanhOfBias;
            const double slip = (LogCoshRun::tolerance (integral[i + 1]) + LogCoshRun::tolerance (integral[i])) / std::abs (delta)
                                + 0x1p-49 * (std::abs (y) + std::abs (centred) + 1.0);

            // Steps too small for the difference quotient take the other
            // formula, as do values that are not numbers.
            sure[i] = (int) (std::abs (delta) >= minStep) & (int) ((float) (centred - slip) == (float) (centred + slip));
            samples[i] = makeUps[i] * (float) centred;
        }

        // The first sample starts from the stored history, exactly as
        // processSample() would; the others from logCosh() again, since the
        // run's own values are not its bits.
        for (int i = 0; i < numSamples; ++i)
            if (sure[i] == 0)
                samples[i] = makeUps[i] * (float) (meanOfTanh (u[i], u[i + 1], i == 0 ? integral[0] : logCosh (u[i]), logCosh (u[i + 1])) - tanhOfBias);

        prevShaperIn = u[numSamples];
        prevShaperIntegral = logCosh (u[numSamples]);
    }
};

} // namespace kolt::syn
