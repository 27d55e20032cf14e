#include "Params.h"

namespace Params
{
namespace
{
    /** Values snap to 0.0001 steps held in single precision, so a value a
        musician reads as 0.6 is stored as 0.59999996. Truncating that would
        show "59 %"; a value this close below a whole display step counts as
        the step, while 0.9995 s still shows 999 ms. */
    constexpr float displayStepTolerance = 1.0e-3f;

    int truncateToDisplayStep (float scaled)
    {
        return (int) (scaled + displayStepTolerance);
    }

    void addFloat (std::vector<std::unique_ptr<juce::RangedAudioParameter>>& params,
                   const char* id,
                   const char* name,
                   float min,
                   float max,
                   float defaultValue,
                   float skew,
                   std::function<juce::String (float, int)> toText)
    {
        params.push_back (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, 1 },
            name,
            juce::NormalisableRange<float> (min, max, 0.0001f, skew),
            defaultValue,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (std::move (toText))));
    }
} // namespace

juce::String formatPercent (float value, int)
{
    return juce::String (truncateToDisplayStep (value * 100.0f)) + " %";
}

juce::String formatRate (float value, int)
{
    return juce::String ((double) value, 2) + " Hz";
}

juce::String formatFrequency (float value, int)
{
    const int hz = truncateToDisplayStep (value);
    if (hz < 1000)
        return juce::String (hz) + " Hz";

    return juce::String ((double) (value / 1000.0f), 2) + " kHz";
}

juce::String formatTime (float value, int)
{
    // 1 s is held as 0.99999994 after snapping: it switches unit with the step it shows as.
    const int ms = truncateToDisplayStep (value * 1000.0f);
    if (ms < 1000)
        return juce::String (ms) + " ms";

    return juce::String ((double) value, 2) + " s";
}

juce::String formatDecibels (float value, int)
{
    return juce::String ((double) value, 1) + " dB";
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    // clang-format off
    addFloat (params, ID::morph,   "Morph",      0.0f,    1.0f,     Default::morph,   1.0f,  formatPercent);
    addFloat (params, ID::lfoamt,  "LFO Amt",    0.0f,    1.0f,     Default::lfoamt,  1.0f,  formatPercent);
    addFloat (params, ID::lforate, "LFO Rate",   0.02f,   12.0f,    Default::lforate, 0.35f, formatRate);
    addFloat (params, ID::detune,  "Detune",     0.0f,    1.0f,     Default::detune,  1.0f,  formatPercent);
    addFloat (params, ID::cutoff,  "Cutoff",     20.0f,   20000.0f, Default::cutoff,  0.28f, formatFrequency);
    addFloat (params, ID::reso,    "Resonance",  0.0f,    1.0f,     Default::reso,    1.0f,  formatPercent);
    addFloat (params, ID::envamt,  "Env Amount", 0.0f,    1.0f,     Default::envamt,  1.0f,  formatPercent);
    addFloat (params, ID::attack,  "Attack",     0.001f,  5.0f,     Default::attack,  0.3f,  formatTime);
    addFloat (params, ID::decay,   "Decay",      0.001f,  5.0f,     Default::decay,   0.3f,  formatTime);
    addFloat (params, ID::sustain, "Sustain",    0.0f,    1.0f,     Default::sustain, 1.0f,  formatPercent);
    addFloat (params, ID::release, "Release",    0.001f,  8.0f,     Default::release, 0.3f,  formatTime);
    addFloat (params, ID::drive,   "Drive",      0.0f,    1.0f,     Default::drive,   1.0f,  formatPercent);
    addFloat (params, ID::volume,  "Volume",     -60.0f,  6.0f,     Default::volume,  2.5f,  formatDecibels);
    // clang-format on

    return { params.begin(), params.end() };
}
} // namespace Params
