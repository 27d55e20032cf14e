#pragma once

#include <lv2/core/lv2.h>

#include <cstdint>
#include <cstring>

/** Small things the plug-in and its UI both need from the LV2 interface. */
namespace zeph::lv2
{
/** The data of the host's feature with this URI, or nothing. */
template <typename Data>
[[nodiscard]] Data featureData (const LV2_Feature* const* features, const char* uri) noexcept
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return static_cast<Data> ((*feature)->data);
    return nullptr;
}

/** A float's bits: values compared as stored, so that a port holding a NaN
    is not taken for a new value at every run. */
[[nodiscard]] inline uint32_t bitsOf (float value) noexcept
{
    uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}
} // namespace zeph::lv2
