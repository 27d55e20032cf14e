#pragma once

namespace kolt::syn
{

#if defined(__x86_64__) && defined(__GNUC__)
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
