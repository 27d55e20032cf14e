#include "WavFileWriter.h"

#include <cmath>

namespace ZephRender
{
namespace
{
    constexpr unsigned int numChannels = 2;

    bool readsBackWhole (juce::InputStream* stream, juce::int64 expectedSamples, SampleFormat format)
    {
        if (stream == nullptr)
            return false;

        const auto totalBytes = stream->getTotalLength();
        juce::WavAudioFormat wav;
        const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream, true));
        const auto dataBytes = expectedSamples * (juce::int64) numChannels * (bitsPerSample (format) / 8);

        return reader != nullptr
               && reader->lengthInSamples == expectedSamples
               && reader->numChannels == numChannels
               && reader->bitsPerSample == (unsigned int) bitsPerSample (format)
               && reader->usesFloatingPointData == (format == SampleFormat::float32)
               && totalBytes >= dataBytes;
    }

    /** The one way this writer starts a WAV file; on success the writer owns stream. */
    juce::AudioFormatWriter* createWavWriter (juce::OutputStream* stream, double sampleRate, SampleFormat format)
    {
        juce::WavAudioFormat wav;
        return wav.createWriterFor (stream, sampleRate, numChannels, bitsPerSample (format), {}, 0);
    }
} // namespace

juce::int64 WavFileWriter::fileBytes (juce::int64 numFrames, double sampleRate, SampleFormat format)
{
    // The header is measured rather than counted: it is whatever the WAV
    // writer puts there, and it keeps one size as a file grows into RF64.
    juce::MemoryBlock header;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (header, false);
        const std::unique_ptr<juce::AudioFormatWriter> empty (createWavWriter (stream.get(), sampleRate, format));
        if (empty != nullptr)
            stream.release();
    }

    const auto headerBytes = (juce::int64) header.getSize();
    const auto dataBytes = numFrames * (juce::int64) numChannels * (bitsPerSample (format) / 8);
    return headerBytes + dataBytes + (dataBytes & 1);
}

WavFileWriter::~WavFileWriter()
{
    discard();
}

juce::Result WavFileWriter::fail (const juce::String& reason) const
{
    return juce::Result::fail ("cannot write " + output.getDisplayName() + ": " + reason);
}

void WavFileWriter::discard()
{
    // The writer owns the open stream; it must be closed before the file can go.
    writer.reset();
    output.abandon();
    finished = false;
}

juce::Result WavFileWriter::open (const juce::File& target, double sampleRate, SampleFormat sampleFormat)
{
    return open (target.getFullPathName(), sampleRate, sampleFormat);
}

juce::Result WavFileWriter::open (const juce::String& path, double sampleRate, SampleFormat sampleFormat)
{
    discard();
    format = sampleFormat;
    samplesWritten = 0;
    writeFailed = false;
    finished = false;
    ditherNoise.setSeed (0x2e9f);

    if (const auto opened = output.open (path); opened.failed())
        return opened;

    auto stream = output.createStream();
    if (stream == nullptr)
    {
        discard();
        return fail ("the file cannot be created");
    }

    writer.reset (createWavWriter (stream.get(), sampleRate, format));

    if (writer == nullptr)
    {
        stream.reset();
        discard();
        return fail ("no WAV writer for " + juce::String (sampleRate) + " Hz");
    }

    // The writer now owns the stream.
    stream.release();
    return juce::Result::ok();
}

bool WavFileWriter::writeDithered16 (const juce::AudioBuffer<float>& block, int numSamples)
{
    // Two uniform values of one step each add up to triangular noise of +-1
    // step, which makes the rounding error independent of the signal; the
    // result is rounded to 16 bits here and handed on left-justified, as the
    // writer expects integers.
    constexpr float fullScale = 32768.0f;

    if (ditheredCapacity < numSamples)
    {
        ditheredSamples.malloc ((size_t) numSamples * numChannels);
        ditheredCapacity = numSamples;
    }

    const int* channels[numChannels + 1] = {};

    for (unsigned int channel = 0; channel < numChannels; ++channel)
    {
        const float* in = block.getReadPointer ((int) channel);
        int* out = ditheredSamples.get() + (size_t) channel * (size_t) ditheredCapacity;

        for (int i = 0; i < numSamples; ++i)
        {
            const float noise = ditherNoise.nextFloat() - ditherNoise.nextFloat();
            const auto rounded = (int) std::lround (in[i] * fullScale + noise);
            out[i] = juce::jlimit (-32768, 32767, rounded) * 65536;
        }

        channels[channel] = out;
    }

    return writer->write (channels, numSamples);
}

bool WavFileWriter::write (const juce::AudioBuffer<float>& block, int numSamples)
{
    jassert (block.getNumChannels() >= (int) numChannels && numSamples <= block.getNumSamples());

    if (writer == nullptr || writeFailed)
        return false;

    const float* const channels[] = { block.getReadPointer (0), block.getReadPointer (1) };
    const bool written = format == SampleFormat::int16 ? writeDithered16 (block, numSamples)
                                                       : writer->writeFromFloatArrays (channels, (int) numChannels, numSamples);
    if (! written)
    {
        writeFailed = true;
        return false;
    }

    samplesWritten += numSamples;
    return true;
}

juce::Result WavFileWriter::finish()
{
    if (finished)
        return juce::Result::ok();

    if (writer == nullptr)
        return fail ("the file was never opened");

    if (writeFailed)
    {
        discard();
        return fail ("writing failed (is the disk full?)");
    }

    // Closing writes the final header; the stream reports no error at that
    // point, so the finished file is read back instead.
    writer.reset();

    if (! readsBackWhole (output.createReaderOfWrittenBytes().release(), samplesWritten, format))
    {
        discard();
        return fail ("the finished file does not read back whole (is the disk full?)");
    }

    finished = true;
    return juce::Result::ok();
}

juce::Result WavFileWriter::commit()
{
    if (const auto done = finish(); done.failed())
        return done;

    const auto committed = output.commit();
    discard();
    return committed;
}

} // namespace ZephRender
