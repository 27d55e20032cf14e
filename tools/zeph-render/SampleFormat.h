#pragma once

namespace ZephRender
{
/** How each sample is stored in the output file. */
enum class SampleFormat
{
    int16,   ///< 16-bit integers, with triangular (TPDF) dither
    int24,   ///< 24-bit integers, the default
    float32, ///< 32-bit IEEE floats: nothing clips
};

[[nodiscard]] constexpr int bitsPerSample (SampleFormat format) noexcept
{
    return format == SampleFormat::int16 ? 16 : format == SampleFormat::int24 ? 24
                                                                              : 32;
}
} // namespace ZephRender
