#pragma once

#include <cmath>

namespace kolt::syn
{

/** Two-pole resonant low-pass: the topology-preserving (trapezoidal)
    state-variable filter of A. Simper, "Linear Trapezoidal Integrated SVF"
    (Cytomic, 2013). k = 1/Q is the damping.
*/
struct SvfLowpass
{
    double sampleRate = 44100.0;
    float g = 0.0f, k = 1.0f;
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float ic1eq = 0.0f, ic2eq = 0.0f;

    /** Stores the sample rate and clears the integrators. */
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
    }

    /** Clears the integrators. */
    void reset() noexcept
    {
        ic1eq = 0.0f;
        ic2eq = 0.0f;
    }

    /** Clamps the cutoff to 20 Hz .. min(20 kHz, 0.49 fs) and recomputes the
        coefficients; the 0.49 fs ceiling keeps tan() away from its pole. */
    void setCutoff (float cutoffHz, float damping) noexcept
    {
        float cutoff = cutoffHz < 20.0f ? 20.0f : (cutoffHz > 20000.0f ? 20000.0f : cutoffHz);
        const auto ceiling = (float) (0.49 * sampleRate);
        if (cutoff > ceiling)
            cutoff = ceiling;

        constexpr double pi = 3.141592653589793;
        g = (float) std::tan (pi * cutoff / sampleRate);
        k = damping;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    /** Runs one sample through the filter and returns the low-pass output. */
    [[nodiscard]] float processSample (float x) noexcept
    {
        const float d = x - ic2eq;
        const float bp = a1 * ic1eq + a2 * d;
        const float lp = ic2eq + a2 * ic1eq + a3 * d;
        ic1eq = 2.0f * bp - ic1eq;
        ic2eq = 2.0f * lp - ic2eq;
        return lp;
    }
};

} // namespace kolt::syn
