#pragma once

#include <cmath>

namespace kolt::syn
{

/** log(cosh(u)), the antiderivative of tanh, without overflow: beyond |u| = 20
    cosh would lose nothing but eventually overflow, while |u| - ln 2 is exact
    to double precision there. */
[[nodiscard]] inline double logCosh (double u) noexcept
{
    const double magnitude = std::abs (u);
    if (magnitude < 20.0)
        return std::log (std::cosh (u));

    return magnitude - 0.6931471805599453 + std::log1p (std::exp (-2.0 * magnitude));
}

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

    /** Shapes one sample at drive gain g; tanhOfBias is tanh(bias), computed
        once per block, and makeUp is makeUpFor (g). */
    [[nodiscard]] float processSample (float x, float g, double tanhOfBias, float makeUp) noexcept
    {
        const double u = (double) x * (double) g + bias;
        const double integral = logCosh (u);
        const double delta = u - prevShaperIn;

        const double y = std::abs (delta) < 1.0e-6 ? std::tanh ((prevShaperIn + u) * 0.5)
                                                   : (integral - prevShaperIntegral) / delta;

        prevShaperIn = u;
        prevShaperIntegral = integral;

        const auto centred = (float) (y - tanhOfBias);
        return makeUp * centred;
    }

    /** Shapes one sample at drive gain g, working out the make-up gain itself. */
    [[nodiscard]] float processSample (float x, float g, double tanhOfBias) noexcept
    {
        return processSample (x, g, tanhOfBias, makeUpFor (g));
    }
};

} // namespace kolt::syn
