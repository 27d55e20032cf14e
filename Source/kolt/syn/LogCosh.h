#pragma once

#include "CpuFeatures.h"

#include <cmath>

#if defined(KOLT_SYN_HAVE_LIBMVEC_COSH) && KOLT_SYN_HAVE_AVX2_PATH
// glibc's vector cosh and log (libmvec, glibc 2.35 and later), two lanes, and
// four with AVX2; each within 4 ulp of the true value.
extern "C" __m128d _ZGVbN2v_cosh (__m128d);
extern "C" __m128d _ZGVbN2v_log (__m128d);
// Declared as AVX2 code: they take their argument in a 256-bit register,
// which only AVX2 callers may pass.
extern "C" __attribute__ ((target ("avx2"))) __m256d _ZGVdN4v_cosh (__m256d);
extern "C" __attribute__ ((target ("avx2"))) __m256d _ZGVdN4v_log (__m256d);
#define KOLT_SYN_VECTOR_LOG_COSH 1
#else
#define KOLT_SYN_VECTOR_LOG_COSH 0
#endif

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

/** logCosh() for a run of arguments at once: two or four per call of glibc's
    vector cosh and log where they are there, one at a time elsewhere.

    The vector path is not bit-identical to logCosh(). Callers that need
    logCosh()'s exact bits check a result against tolerance() and ask
    logCosh() where that leaves the outcome in doubt.
*/
struct LogCoshRun
{
    /** How far a value of this run may be from logCosh() of the same
        argument. logCosh() and the vector path each give log of a cosh within
        a few ulp (relative) of the true one, which is an absolute error of a
        few 2^-52 in the log, then a log within a few ulp of its own value:
        by the documented bounds both together stay under 6 * 2^-52 (1 + |I|).
        The margin allowed here, 2^-46 (1 + |I|), is ten times that. */
    [[nodiscard]] static double tolerance (double integral) noexcept
    {
        constexpr double margin = 1.0 / 70368744177664.0; // 2^-46
        return margin * (1.0 + std::abs (integral));
    }

    /** out[i] = logCosh (u[i]) within tolerance (out[i]); exactly logCosh()
        where |u| >= 20 or u is not a number. */
    static void process (const double* u, double* out, int numValues) noexcept
    {
        int i = 0;

#if KOLT_SYN_VECTOR_LOG_COSH
        // The counts are worked out here rather than taken from the calls,
        // so that the compiler sees the tail's bounds.
        if (hasAvx2)
        {
            i = numValues & ~3;
            processFour (u, out, i);
        }

        const int pairs = (numValues - i) & ~1;
        processTwo (u + i, out + i, pairs);
        i += pairs;
#endif

        for (; i < numValues; ++i)
            out[i] = logCosh (u[i]);
    }

#if KOLT_SYN_VECTOR_LOG_COSH
    /** process() two values per call, for as many whole pairs as there are;
        returns how many values it did. */
    static int processTwo (const double* u, double* out, int numValues) noexcept
    {
        const __m128d limit = _mm_set1_pd (20.0);
        const __m128d signBit = _mm_set1_pd (-0.0);

        int i = 0;
        for (; i + 1 < numValues; i += 2)
        {
            const __m128d x = _mm_loadu_pd (u + i);
            _mm_storeu_pd (out + i, _ZGVbN2v_log (_ZGVbN2v_cosh (x)));

            // Ordered compare: a lane that is not a number fails it too.
            if (_mm_movemask_pd (_mm_cmplt_pd (_mm_andnot_pd (signBit, x), limit)) != 0x3)
                for (int lane = 0; lane < 2; ++lane)
                    if (! (std::abs (u[i + lane]) < 20.0))
                        out[i + lane] = logCosh (u[i + lane]);
        }
        return i;
    }
#endif

#if KOLT_SYN_VECTOR_LOG_COSH
    /** process() four values per call, for as many whole groups of four as
        there are; returns how many values it did. Only for a processor with
        AVX2. */
    __attribute__ ((target ("avx2"))) static int processFour (const double* u, double* out, int numValues) noexcept
    {
        const __m256d limit = _mm256_set1_pd (20.0);
        const __m256d signBit = _mm256_set1_pd (-0.0);

        int i = 0;
        for (; i + 3 < numValues; i += 4)
        {
            const __m256d x = _mm256_loadu_pd (u + i);
            _mm256_storeu_pd (out + i, _ZGVdN4v_log (_ZGVdN4v_cosh (x)));

            if (_mm256_movemask_pd (_mm256_cmp_pd (_mm256_andnot_pd (signBit, x), limit, _CMP_LT_OQ)) != 0xf)
                for (int lane = 0; lane < 4; ++lane)
                    if (! (std::abs (u[i + lane]) < 20.0))
                        out[i + lane] = logCosh (u[i + lane]);
        }
        return i;
    }
#endif
};

} // namespace kolt::syn
