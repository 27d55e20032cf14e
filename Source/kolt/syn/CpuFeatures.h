#pragma once

// Where AVX2 code can be compiled beside the baseline (x86-64 with GCC's
// target attribute, which clang has too), so that a part may have an AVX2 path
// chosen at run time.
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KOLT_SYN_HAVE_AVX2_PATH 1
#else
#define KOLT_SYN_HAVE_AVX2_PATH 0
#endif

namespace kolt::syn
{

#if KOLT_SYN_HAVE_AVX2_PATH
/** Whether this processor (and its operating system) runs AVX2 code: parts
    with a path of their own for it take that path only when this is true. */
inline const bool hasAvx2 = []
{
    // This may run before the library's own constructors have asked the
    // processor.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
#else
inline constexpr bool hasAvx2 = false;
#endif

} // namespace kolt::syn
