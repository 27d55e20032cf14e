/*
 * Holds the seven factory programs in a function-local static list. The list is built once, on the
 * first call, and afterwards returned by reference, so callers can index it by program number and
 * keep the reference.
 */
#include "Presets.h"

namespace Presets
{
const std::vector<Preset>& getFactoryPresets()
{
    // Each preset names only some parameters, in real units. The processor's lookup of each ID
    // skips any name that matches no parameter.
    static const std::vector<Preset> presets {
        { "Moving Saw", { { "morph", 0.66f }, { "lfoamt", 0.25f }, { "lforate", 0.5f }, { "detune", 0.35f } } },
        { "Glass Morph", { { "morph", 0.2f }, { "lfoamt", 0.6f }, { "lforate", 0.15f }, { "attack", 0.4f }, { "release", 1.2f } } },
        { "Square Bite", { { "morph", 1.0f }, { "lfoamt", 0.1f }, { "cutoff", 4000.0f }, { "envamt", 0.6f }, { "drive", 0.3f } } },
        { "Wobble", { { "morph", 0.5f }, { "lfoamt", 0.9f }, { "lforate", 5.0f }, { "cutoff", 2500.0f }, { "reso", 0.4f } } },
        { "Vox Morph", { { "morph", 0.35f }, { "lfoamt", 0.4f }, { "lforate", 0.8f }, { "cutoff", 3500.0f }, { "reso", 0.5f }, { "detune", 0.2f } } },
        { "Deep Table", { { "morph", 0.8f }, { "lfoamt", 0.15f }, { "cutoff", 1200.0f }, { "envamt", 0.5f }, { "drive", 0.35f } } },
        { "Air Sine", { { "morph", 0.05f }, { "lfoamt", 0.3f }, { "lforate", 0.2f }, { "attack", 0.6f }, { "release", 2.0f } } },
    };
    return presets;
}
} // namespace Presets
