#pragma once

#include "CpuFeatures.h"

#include <cmath>
#include <cstring>

#if defined(KOLT_SYN_HAVE_LIBMVEC) && KOLT_SYN_HAVE_AVX2_PATH
// glibc's vector sine (libmvec), two lanes, and four with AVX2; within 4 ulp
// of the true value.
extern "C" __m128d _ZGVbN2v_sin (__m128d);
// Declared as AVX2 code: it takes its argument in a 256-bit register, which
// only AVX2 callers may pass.
extern "C" __attribute__ ((target ("avx2"))) __m256d _ZGVdN4v_sin (__m256d);
#define KOLT_SYN_VECTOR_SINE 1
#else
#define KOLT_SYN_VECTOR_SINE 0
#endif

namespace kolt::syn
{

/** The LFO's sine in single precision for a run of phases, exactly as
    (float) std::sin (radiansPerCycle * phase) gives it, but two samples per
    call of glibc's vector sine where there is one.

    The vector sine may differ from the scalar one in the last bits of the
    double. Its float is taken only when every number within 2^-36 (relative)
    of it rounds to that same float: the scalar sine, a few ulp from the same
    true value, then rounds there too. Otherwise (about one sample in several
    thousand), near the zeros of the sine, where a relative bound says little,
    and for a value that is not a number, the scalar sine is asked.
*/
struct LfoSine
{
    /** The LFO's 2 pi, as the voice has always written it. */
    static constexpr double radiansPerCycle = 6.28318530718;

    /** True when y and every number within 2^-36 of it (relative) round to
        the same float, and y is not near zero; false for not a number. */
    [[nodiscard]] static bool roundsToFloatSurely (double y) noexcept
    {
        constexpr double margin = 1.0 / 68719476736.0; // 2^-36
        const double spread = std::abs (y) * margin;
        return std::abs (y) >= 1.0e-5 && (float) (y - spread) == (float) (y + spread);
    }

    /** sines[i] = (float) std::sin (radiansPerCycle * phases[i]), bit for bit. */
    static void process (const double* phases, float* sines, int numSamples) noexcept
    {
        int i = 0;

#if KOLT_SYN_VECTOR_SINE
        // The counts are worked out here rather than taken from the calls,
        // so that the compiler sees the tail's bounds.
        if (hasAvx2)
        {
            i = numSamples & ~3;
            processFour (phases, sines, i);
        }

        const int pairs = (numSamples - i) & ~1;
        processTwo (phases + i, sines + i, pairs);
        i += pairs;
#endif

        for (; i < numSamples; ++i)
            sines[i] = (float) std::sin (radiansPerCycle * phases[i]);
    }

#if KOLT_SYN_VECTOR_SINE
    /** process() two samples per call of the vector sine, for as many whole
        pairs as there are; returns how many samples it did. */
    static int processTwo (const double* phases, float* sines, int numSamples) noexcept
    {
        int i = 0;
        for (; i + 1 < numSamples; i += 2)
        {
            const __m128d x = _mm_mul_pd (_mm_loadu_pd (phases + i), _mm_set1_pd (radiansPerCycle));
            double y[2];
            _mm_storeu_pd (y, _ZGVbN2v_sin (x));

            for (int lane = 0; lane < 2; ++lane)
                sines[i + lane] = roundsToFloatSurely (y[lane]) ? (float) y[lane] : (float) std::sin (radiansPerCycle * phases[i + lane]);
        }
        return i;
    }
#endif

#if KOLT_SYN_VECTOR_SINE
    /** process() four samples per call of the vector sine, for as many whole
        groups of four as there are; returns how many samples it did. Only for
        a processor with AVX2. roundsToFloatSurely() is worked out for the
        four lanes at once, with the same operations in the same order, so each
        float is decided exactly as in the two-lane loop and the result is the
        same whichever sine gave it. */
    __attribute__ ((target ("avx2"))) static int processFour (const double* phases, float* sines, int numSamples) noexcept
    {
        const __m256d signBit = _mm256_set1_pd (-0.0);
        const __m256d margin = _mm256_set1_pd (1.0 / 68719476736.0); // 2^-36
        const __m256d nearZero = _mm256_set1_pd (1.0e-5);

        int i = 0;
        for (; i + 3 < numSamples; i += 4)
        {
            const __m256d x = _mm256_mul_pd (_mm256_loadu_pd (phases + i), _mm256_set1_pd (radiansPerCycle));
            const __m256d y = _ZGVdN4v_sin (x);

            const __m256d magnitude = _mm256_andnot_pd (signBit, y);
            const __m256d spread = _mm256_mul_pd (magnitude, margin);
            const __m128 below = _mm256_cvtpd_ps (_mm256_sub_pd (y, spread));
            const __m128 above = _mm256_cvtpd_ps (_mm256_add_pd (y, spread));
            const int sure = _mm_movemask_ps (_mm_cmpeq_ps (below, above))
                             & _mm256_movemask_pd (_mm256_cmp_pd (magnitude, nearZero, _CMP_GE_OQ));

            _mm_storeu_ps (sines + i, _mm256_cvtpd_ps (y));

            if (sure != 0xf)
                for (int lane = 0; lane < 4; ++lane)
                    if ((sure & (1 << lane)) == 0)
                        sines[i + lane] = (float) std::sin (radiansPerCycle * phases[i + lane]);
        }
        return i;
    }
#endif
};

} // namespace kolt::syn
