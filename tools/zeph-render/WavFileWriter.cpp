#include "WavFileWriter.h"

namespace ZephRender
{
namespace
{
    constexpr unsigned int numChannels = 2;

    bool readsBackWhole (const juce::File& file, juce::int64 expectedSamples)
    {
        auto stream = file.createInputStream();
        if (stream == nullptr)
            return false;

        juce::WavAudioFormat wav;
        const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
        const auto dataBytes = expectedSamples * (juce::int64) numChannels * (WavFileWriter::bitsPerSample / 8);

        return reader != nullptr
               && reader->lengthInSamples == expectedSamples
               && reader->numChannels == numChannels
               && reader->bitsPerSample == (unsigned int) WavFileWriter::bitsPerSample
               && file.getSize() >= dataBytes;
    }
} // namespace

WavFileWriter::~WavFileWriter()
{
    discard();
}

juce::Result WavFileWriter::fail (const juce::String& reason) const
{
    return juce::Result::fail ("cannot write " + target.getFullPathName() + ": " + reason);
}

void WavFileWriter::discard()
{
    // The writer owns the open stream; it must be closed before the file can go.
    writer.reset();
    if (temporary != nullptr)
        temporary->deleteTemporaryFile();
    temporary.reset();
}

juce::Result WavFileWriter::open (const juce::File& targetFile, double sampleRate)
{
    discard();
    target = targetFile;
    samplesWritten = 0;
    writeFailed = false;

    const auto folder = target.getParentDirectory();

    if (target.isDirectory())
        return fail ("it is a directory");

    if (! folder.isDirectory())
        return fail ("the folder " + folder.getFullPathName() + " does not exist");

    if (target.existsAsFile() && ! target.hasWriteAccess())
        return fail ("the file is read-only");

    temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
    auto stream = temporary->getFile().createOutputStream();

    if (stream == nullptr || stream->failedToOpen())
    {
        const auto reason = stream != nullptr ? stream->getStatus().getErrorMessage() : juce::String ("the file cannot be created");
        stream.reset();
        discard();
        return fail (reason);
    }

    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, numChannels, bitsPerSample, {}, 0));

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

bool WavFileWriter::write (const juce::AudioBuffer<float>& block, int numSamples)
{
    jassert (block.getNumChannels() >= (int) numChannels && numSamples <= block.getNumSamples());

    if (writer == nullptr || writeFailed)
        return false;

    const float* const channels[] = { block.getReadPointer (0), block.getReadPointer (1) };

    if (! writer->writeFromFloatArrays (channels, (int) numChannels, numSamples))
    {
        writeFailed = true;
        return false;
    }

    samplesWritten += numSamples;
    return true;
}

juce::Result WavFileWriter::commit()
{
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

    if (! readsBackWhole (temporary->getFile(), samplesWritten))
    {
        discard();
        return fail ("the finished file does not read back whole (is the disk full?)");
    }

    if (! temporary->overwriteTargetFileWithTemporary())
    {
        discard();
        return fail ("the finished file could not be moved into place");
    }

    temporary.reset();
    return juce::Result::ok();
}
} // namespace ZephRender
