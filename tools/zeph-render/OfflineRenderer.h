#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

namespace ZephRender
{
/** How loud the rendered audio came out. */
struct RenderStats
{
    juce::int64 numSamples = 0; ///< per channel
    double seconds = 0.0;
    float peak = 0.0f; ///< largest absolute sample of either channel, linear
    float rms = 0.0f;  ///< root mean square over both channels, linear
};

/** Takes the first numSamples frames of channels 0 and 1 of block, in order;
    returns false to stop the render (a failed write, for instance). */
using AudioSink = std::function<bool (const juce::AudioBuffer<float>& block, int numSamples)>;

/** The tail counts as over once the output has stayed below this for silenceHoldSeconds. */
constexpr float silenceThreshold = 1.0e-5f; // -100 dBFS, below a 24-bit file's noise floor
constexpr double silenceHoldSeconds = 0.25;

/** The most frames renderTo delivers for a sequence whose last event is at
    endSeconds, played by a processor with this tail: the performance, then
    tailSeconds + 1 s. Known before rendering, so the output's size can be
    checked first. */
[[nodiscard]] juce::int64 longestRenderSamples (double endSeconds, double tailSeconds, double sampleRate);

/** Plays sequence (timestamps in seconds) through processor as a host would,
    in blocks of at most blockSize samples, with every event at its own sample
    offset. The processor is prepared first and released at the end.

    At the time of the last event every channel gets sustain and sostenuto
    pedal up and all-notes-off, so no note is left hanging; rendering then goes
    on until the output has been silent for silenceHoldSeconds, and stops after
    getTailLengthSeconds() + 1 s of tail in any case. A mono processor's output
    is copied to both channels.

    A Program Change on any channel selects that program of the processor
    between blocks, at the change's own sample; one the processor does not
    have is ignored.

    Returns what was delivered, or nothing if the sink stopped the render. */
[[nodiscard]] std::optional<RenderStats> renderTo (juce::AudioProcessor& processor,
                                                   const juce::MidiMessageSequence& sequence,
                                                   double sampleRate,
                                                   int blockSize,
                                                   const AudioSink& sink);

struct RenderedAudio
{
    juce::AudioBuffer<float> audio; ///< stereo
    RenderStats stats;
};

/** renderTo, collected into one buffer. */
[[nodiscard]] RenderedAudio render (juce::AudioProcessor& processor,
                                    const juce::MidiMessageSequence& sequence,
                                    double sampleRate,
                                    int blockSize);
} // namespace ZephRender
