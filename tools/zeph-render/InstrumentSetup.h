#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <utility>
#include <vector>

namespace ZephRender
{
/** One --set: the parameter ID and the value text as typed. */
using Setting = std::pair<juce::String, juce::String>;

/** Reads a saved state (as --save-state or a host writes it) and checks that
    the instrument can read it. A missing, empty, oversized or damaged file
    fails with a one-line reason naming it; it never passes for defaults. */
[[nodiscard]] juce::Result loadStateFile (const juce::File& file, juce::MemoryBlock& state);

/** The parameter whose ID or name (as the knob's caption shows it) is
    idOrName, ignoring case, spaces and punctuation: "envamt", "ENVAMT",
    "Env Amount" and "env amount" all find the envelope amount. */
[[nodiscard]] juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& idOrName);

/** Brings processor to the requested sound, in this order: the saved state
    (if not empty), the factory program (if any), then each setting in order.
    A setting names its parameter as findParameter() reads it; its value is
    read by its parameter's own text-to-value rule and
    must lie in its range; an unknown ID or a value that does not read or lies
    outside fails with one line naming the parameter, its range and an
    example. */
[[nodiscard]] juce::Result applySetup (juce::AudioProcessor& processor,
                                       const juce::MemoryBlock& state,
                                       std::optional<int> program,
                                       const std::vector<Setting>& settings);

/** "ID  name  range  default", one line per parameter, under a heading. */
[[nodiscard]] juce::String describeParameters (juce::AudioProcessor& processor);

/** "N  name", one line per factory program. */
[[nodiscard]] juce::String describePrograms (juce::AudioProcessor& processor);
} // namespace ZephRender
