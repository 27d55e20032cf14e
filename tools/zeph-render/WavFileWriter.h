#pragma once

#include "OutputTarget.h"
#include "SampleFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace ZephRender
{
/** Writes a stereo WAV file that appears complete or not at all.

    The bytes go through an OutputTarget: a regular file is written as a
    temporary file beside it and renamed into place by commit(); a device, a
    FIFO or standard output is written into once the file is complete. A
    writer destroyed without a successful commit() leaves any existing target
    untouched. */
class WavFileWriter
{
public:
    WavFileWriter() = default;
    ~WavFileWriter();

    /** Checks that the target can be written and starts the file. */
    [[nodiscard]] juce::Result open (const juce::File& target, double sampleRate, SampleFormat format = SampleFormat::int24);

    /** As open(), with "-" for standard output. */
    [[nodiscard]] juce::Result open (const juce::String& path, double sampleRate, SampleFormat format);

    /** Appends the first numSamples frames of channels 0 and 1; false once writing has failed. */
    [[nodiscard]] bool write (const juce::AudioBuffer<float>& block, int numSamples);

    /** Finishes the file and reads its header back to confirm the length,
        leaving it out of place: after this only commit() can fail, and only
        as a rename or a write into a stream can. */
    [[nodiscard]] juce::Result finish();

    /** finish() if it has not been called, then puts the file in place. */
    [[nodiscard]] juce::Result commit();

    /** The size of a finished file of numFrames frames at this rate and format. */
    [[nodiscard]] static juce::int64 fileBytes (juce::int64 numFrames, double sampleRate, SampleFormat format);

private:
    juce::Result fail (const juce::String& reason) const;
    void discard();
    bool writeDithered16 (const juce::AudioBuffer<float>& block, int numSamples);

    OutputTarget output;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    SampleFormat format = SampleFormat::int24;
    juce::int64 samplesWritten = 0;
    bool writeFailed = false;
    bool finished = false;

    // Seeded the same for every file, so that a render is repeatable to the byte.
    juce::Random ditherNoise { 0x2e9f };
    juce::HeapBlock<int> ditheredSamples;
    int ditheredCapacity = 0;

    JUCE_DECLARE_NON_COPYABLE (WavFileWriter)
};
} // namespace ZephRender
