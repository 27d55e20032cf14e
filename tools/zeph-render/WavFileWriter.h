#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace ZephRender
{
/** Writes a 24-bit stereo WAV file that appears complete or not at all.

    The audio goes to a hidden temporary file in the target's folder, so that
    the final rename stays on one file system; commit() puts it in place of the
    target. A writer destroyed without a successful commit() deletes the
    temporary file and leaves any existing target untouched. */
class WavFileWriter
{
public:
    WavFileWriter() = default;
    ~WavFileWriter();

    /** Checks that target can be written and starts the temporary file. */
    [[nodiscard]] juce::Result open (const juce::File& target, double sampleRate);

    /** Appends the first numSamples frames of channels 0 and 1; false once writing has failed. */
    [[nodiscard]] bool write (const juce::AudioBuffer<float>& block, int numSamples);

    /** Finishes the file, reads its header back to confirm the length and
        moves it over the target. */
    [[nodiscard]] juce::Result commit();

    static constexpr int bitsPerSample = 24;

private:
    juce::Result fail (const juce::String& reason) const;
    void discard();

    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::int64 samplesWritten = 0;
    bool writeFailed = false;

    JUCE_DECLARE_NON_COPYABLE (WavFileWriter)
};
} // namespace ZephRender
