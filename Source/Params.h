#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <iterator>
#include <optional>

/** The thirteen parameters: IDs, layout and value texts. */
namespace Params
{
namespace ID
{
    inline constexpr const char* morph = "morph";
    inline constexpr const char* lfoamt = "lfoamt";
    inline constexpr const char* lforate = "lforate";
    inline constexpr const char* detune = "detune";
    inline constexpr const char* cutoff = "cutoff";
    inline constexpr const char* reso = "reso";
    inline constexpr const char* envamt = "envamt";
    inline constexpr const char* attack = "attack";
    inline constexpr const char* decay = "decay";
    inline constexpr const char* sustain = "sustain";
    inline constexpr const char* release = "release";
    inline constexpr const char* drive = "drive";
    inline constexpr const char* volume = "volume";
} // namespace ID

/** The values a new instance starts with, in real units. */
namespace Default
{
    inline constexpr float morph = 0.6f;
    inline constexpr float lfoamt = 0.2f;
    inline constexpr float lforate = 0.7f;
    inline constexpr float detune = 0.3f;
    inline constexpr float cutoff = 10000.0f;
    inline constexpr float reso = 0.15f;
    inline constexpr float envamt = 0.3f;
    inline constexpr float attack = 0.01f;
    inline constexpr float decay = 0.4f;
    inline constexpr float sustain = 0.75f;
    inline constexpr float release = 0.35f;
    inline constexpr float drive = 0.15f;
    inline constexpr float volume = -9.0f;
} // namespace Default

/** Reads a live value on the audio thread. Hosts can write NaN into a
    parameter (the format wrappers pass automation on unchecked), and one such
    value in a filter or an envelope would poison it for good; a value that is
    not finite reads as the parameter's default instead. */
[[nodiscard]] inline float readFinite (const std::atomic<float>& value, float fallback) noexcept
{
    const float v = value.load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : fallback;
}

/** The unit a parameter's value is shown in, which also says how typed text is read. */
enum class Unit
{
    percent,   ///< "60 %"; a bare number is in percent
    rate,      ///< "0.70 Hz"
    frequency, ///< "999 Hz", "2.50 kHz"; a bare number is in hertz, "2.5k" in kilohertz
    time,      ///< "350 ms", "1.20 s"; a bare number is in milliseconds
    decibels,  ///< "-9.0 dB"
};

/** One parameter as every front end describes it: the editor, the host
    formats and the LV2 bundle's description are all made from this table. */
struct Spec
{
    const char* id;
    const char* name;
    float min, max, defaultValue, skew;
    Unit unit;
};

// clang-format off
inline constexpr Spec specs[] = {
    { ID::morph,   "Morph",      0.0f,   1.0f,     Default::morph,   1.0f,  Unit::percent },
    { ID::lfoamt,  "LFO Amt",    0.0f,   1.0f,     Default::lfoamt,  1.0f,  Unit::percent },
    { ID::lforate, "LFO Rate",   0.02f,  12.0f,    Default::lforate, 0.35f, Unit::rate },
    { ID::detune,  "Detune",     0.0f,   1.0f,     Default::detune,  1.0f,  Unit::percent },
    { ID::cutoff,  "Cutoff",     20.0f,  20000.0f, Default::cutoff,  0.28f, Unit::frequency },
    { ID::reso,    "Resonance",  0.0f,   1.0f,     Default::reso,    1.0f,  Unit::percent },
    { ID::envamt,  "Env Amount", 0.0f,   1.0f,     Default::envamt,  1.0f,  Unit::percent },
    { ID::attack,  "Attack",     0.001f, 5.0f,     Default::attack,  0.3f,  Unit::time },
    { ID::decay,   "Decay",      0.001f, 5.0f,     Default::decay,   0.3f,  Unit::time },
    { ID::sustain, "Sustain",    0.0f,   1.0f,     Default::sustain, 1.0f,  Unit::percent },
    { ID::release, "Release",    0.001f, 8.0f,     Default::release, 0.3f,  Unit::time },
    { ID::drive,   "Drive",      0.0f,   1.0f,     Default::drive,   1.0f,  Unit::percent },
    { ID::volume,  "Volume",     -60.0f, 6.0f,     Default::volume,  2.5f,  Unit::decibels },
};
// clang-format on

inline constexpr int numParameters = (int) std::size (specs);

/** Builds the thirteen float parameters, in the order hosts list them. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

/** The unit of the parameter with this ID; nothing for an unknown ID. */
std::optional<Unit> unitOf (const juce::String& paramID);

/** Text-to-value rule, the inverse of the value-to-text rules below: reads
    what a parameter shows ("2.50 kHz"), the bare number in the unit it shows
    for small values ("2500"), and the unit variants Hz/kHz/k, ms/s/sec, dB and
    %, in any case and with or without spaces. The result is in real units and
    not clamped to any range; text that is not a number in this unit gives
    nothing, so that a caller can keep the current value rather than guess. */
std::optional<float> valueFromText (Unit unit, const juce::String& text);

/** Value-to-text rules. The second argument (a maximum length) is ignored:
    texts are never shortened. */
juce::String formatPercent (float value, int);
juce::String formatRate (float value, int);
juce::String formatFrequency (float value, int);
juce::String formatTime (float value, int);
juce::String formatDecibels (float value, int);
} // namespace Params

/** Live values that the voices read on the audio thread, in real units. The
    pointers belong to the processor's parameter state and never change after
    construction. */
struct RawParams
{
    std::atomic<float>* morph = nullptr;
    std::atomic<float>* lfoamt = nullptr;
    std::atomic<float>* lforate = nullptr;
    std::atomic<float>* detune = nullptr;
    std::atomic<float>* cutoff = nullptr;
    std::atomic<float>* reso = nullptr;
    std::atomic<float>* envamt = nullptr;
    std::atomic<float>* attack = nullptr;
    std::atomic<float>* decay = nullptr;
    std::atomic<float>* sustain = nullptr;
    std::atomic<float>* release = nullptr;
};
