#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/** The factory presets offered as the plug-in's programs. */
namespace Presets
{
/** A named partial setting: the listed parameters are written in order, every
    other parameter keeps its value. */
struct Preset
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values; ///< parameter ID, value in real units
};

/** The read-only factory list; a preset's position is its program index. */
const std::vector<Preset>& getFactoryPresets();
} // namespace Presets
