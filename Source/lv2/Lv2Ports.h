#pragma once

#include "Params.h"

#include <cstdint>

/** The LV2 plug-in's ports and identifiers, shared by the plug-in, its UI and
    the tool that writes the bundle's description. */
namespace zeph::lv2
{
inline constexpr const char* pluginUri = ZEPH_LV2_URI;
inline constexpr const char* uiUri = ZEPH_LV2_URI ":UI";

/** The state as the processor saves it, an atom:Chunk. */
inline constexpr const char* stateKey = ZEPH_LV2_URI "#state";

/** What the framework's LV2 wrapper stored, still read so that sessions and
    presets saved with earlier builds open unchanged: the saved state as
    framework base-64 text, and a factory program's index. */
inline constexpr const char* frameworkStateKey = ZEPH_LV2_URI ":StateString";
inline constexpr const char* frameworkProgramKey = ZEPH_LV2_URI ":Program";

inline constexpr uint32_t audioOutLeftPort = 0;
inline constexpr uint32_t audioOutRightPort = 1;
inline constexpr uint32_t midiInPort = 2;

/** One input control port per parameter follows, in the parameter table's order. */
inline constexpr uint32_t firstControlPort = 3;
inline constexpr uint32_t numPorts = firstControlPort + (uint32_t) Params::numParameters;

[[nodiscard]] constexpr bool isControlPort (uint32_t port) noexcept
{
    return port >= firstControlPort && port < numPorts;
}

/** A factory program's preset; the same addresses the framework's wrapper
    gave them, so that a host's memory of the last preset still finds it. */
[[nodiscard]] inline juce::String presetUri (int programIndex)
{
    return juce::String (pluginUri) + ":preset" + juce::String (programIndex + 1);
}
} // namespace zeph::lv2
