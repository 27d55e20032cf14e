#pragma once

#include "CpuFeatures.h"
#include "WavetableOsc.h"
#include "WavetableSet.h"

namespace kolt::syn
{

/** A voice's two oscillators through a chunk of samples, mixed half and half.
    The phases come first, as WavetableOsc::takePhases() gives them: chains of
    additions. The table reads that follow do not depend on one another, so on
    a processor with AVX2 they go eight samples at a time through its gathers.
    Every lane does exactly the operations of WavetableOsc::readAt(), in the
    same order and precision (no fused multiply-add is enabled for it), so the
    samples are the same bit for bit whichever way they are computed.
*/
namespace OscillatorPair
{
    /** Per sample: each oscillator's phase, the crossfade's two shapes and
        its amount (both oscillators sit at the same morph position); and the
        band-limit level of each oscillator for the chunk. */
    struct Chunk
    {
        const double* phases1;
        const double* phases2;
        const int* lowerShapes;
        const int* upperShapes;
        const float* amounts;
        int level1, level2;
    };

    /** mixes[i] for from <= i < to, one sample at a time. */
    inline void mixScalar (const Chunk& c, float* mixes, int from, int to) noexcept
    {
        const auto& bank = WavetableSet::instance();
        for (int i = from; i < to; ++i)
        {
            const float first = WavetableOsc::readAt (c.phases1[i], bank.table (c.lowerShapes[i], c.level1), bank.table (c.upperShapes[i], c.level1), c.amounts[i]);
            const float second = WavetableOsc::readAt (c.phases2[i], bank.table (c.lowerShapes[i], c.level2), bank.table (c.upperShapes[i], c.level2), c.amounts[i]);
            mixes[i] = (first + second) * 0.5f;
        }
    }

#if KOLT_SYN_HAVE_AVX2_PATH
#define KOLT_SYN_AVX2 __attribute__ ((target ("avx2")))

    /** Index and fraction of eight phases, as WavetableOsc::readAt() finds them. */
    KOLT_SYN_AVX2 inline void tablePositions (const double* phases, __m256i& whole, __m256& t) noexcept
    {
        const __m256d size = _mm256_set1_pd ((double) WavetableSet::tableSize);
        __m128i wholes[2];
        __m128 fractions[2];
        for (int half = 0; half < 2; ++half)
        {
            const __m256d rawX = _mm256_mul_pd (size, _mm256_loadu_pd (phases + 4 * half));
            // Not a number, or outside the table: the first sample, as in readAt().
            const __m256d inside = _mm256_and_pd (_mm256_cmp_pd (rawX, _mm256_setzero_pd(), _CMP_GE_OQ), _mm256_cmp_pd (rawX, size, _CMP_LT_OQ));
            const __m256d x = _mm256_and_pd (rawX, inside);
            wholes[half] = _mm256_cvttpd_epi32 (x);
            fractions[half] = _mm256_cvtpd_ps (_mm256_sub_pd (x, _mm256_cvtepi32_pd (wholes[half])));
        }
        whole = _mm256_set_m128i (wholes[1], wholes[0]);
        t = _mm256_set_m128 (fractions[1], fractions[0]);
    }

    /** Eight samples of one oscillator: lowerStart and upperStart are where
        each sample's two tables begin in the bank. */
    KOLT_SYN_AVX2 inline __m256 readEight (const float* bankStart, const double* phases, __m256i lowerStart, __m256i upperStart, __m256 amount, __m256 rest) noexcept
    {
        const __m256i mask = _mm256_set1_epi32 (WavetableSet::tableMask);
        __m256i whole;
        __m256 t;
        tablePositions (phases, whole, t);
        const __m256i i0 = _mm256_and_si256 (whole, mask);
        const __m256i i1 = _mm256_and_si256 (_mm256_add_epi32 (whole, _mm256_set1_epi32 (1)), mask);
        const __m256 lower0 = _mm256_i32gather_ps (bankStart, _mm256_add_epi32 (lowerStart, i0), 4);
        const __m256 lower1 = _mm256_i32gather_ps (bankStart, _mm256_add_epi32 (lowerStart, i1), 4);
        const __m256 upper0 = _mm256_i32gather_ps (bankStart, _mm256_add_epi32 (upperStart, i0), 4);
        const __m256 upper1 = _mm256_i32gather_ps (bankStart, _mm256_add_epi32 (upperStart, i1), 4);
        const __m256 a = _mm256_add_ps (lower0, _mm256_mul_ps (_mm256_sub_ps (lower1, lower0), t));
        const __m256 b = _mm256_add_ps (upper0, _mm256_mul_ps (_mm256_sub_ps (upper1, upper0), t));
        return _mm256_add_ps (_mm256_mul_ps (amount, b), _mm256_mul_ps (rest, a));
    }

    /** mixScalar() eight samples at a time, for as many whole groups of eight
        as there are in n; returns how many samples it did. Only for a
        processor with AVX2 (see kolt::syn::hasAvx2). */
    KOLT_SYN_AVX2 inline int mixAvx2 (const Chunk& c, float* mixes, int n) noexcept
    {
        const float* bankStart = WavetableSet::instance().table (0, 0);
        const __m256i shapeStride = _mm256_set1_epi32 (WavetableSet::numLevels * WavetableSet::tableSize);
        const __m256i levelOffset1 = _mm256_set1_epi32 (c.level1 * WavetableSet::tableSize);
        const __m256i levelOffset2 = _mm256_set1_epi32 (c.level2 * WavetableSet::tableSize);

        int i = 0;
        for (; i + 8 <= n; i += 8)
        {
            const __m256i lowerShape = _mm256_mullo_epi32 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (c.lowerShapes + i)), shapeStride);
            const __m256i upperShape = _mm256_mullo_epi32 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (c.upperShapes + i)), shapeStride);
            const __m256 amount = _mm256_loadu_ps (c.amounts + i);
            const __m256 rest = _mm256_sub_ps (_mm256_set1_ps (1.0f), amount);
            const __m256 first = readEight (bankStart, c.phases1 + i, _mm256_add_epi32 (lowerShape, levelOffset1), _mm256_add_epi32 (upperShape, levelOffset1), amount, rest);
            const __m256 second = readEight (bankStart, c.phases2 + i, _mm256_add_epi32 (lowerShape, levelOffset2), _mm256_add_epi32 (upperShape, levelOffset2), amount, rest);
            _mm256_storeu_ps (mixes + i, _mm256_mul_ps (_mm256_add_ps (first, second), _mm256_set1_ps (0.5f)));
        }
        return i;
    }

#else
    inline int mixAvx2 (const Chunk&, float*, int) noexcept
    {
        return 0;
    }
#endif

    /** mixes[i] for 0 <= i < n, eight at a time where the processor can. */
    inline void mix (const Chunk& c, float* mixes, int n) noexcept
    {
        const int done = hasAvx2 ? mixAvx2 (c, mixes, n) : 0;
        mixScalar (c, mixes, done, n);
    }
} // namespace OscillatorPair

} // namespace kolt::syn
