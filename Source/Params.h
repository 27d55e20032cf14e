#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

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

/** Builds the thirteen float parameters, in the order hosts list them. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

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
