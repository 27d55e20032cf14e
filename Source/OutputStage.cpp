#include "OutputStage.h"

#include <cmath>
#include <cstdint>
#include <cstring>

void OutputStage::reset (double sampleRate) noexcept
{
    // Hosts prepare again whenever the block size changes; at the same rate
    // that must not cut a ramp or drop the shaper and blocker history under a
    // sounding note.
    if (sampleRate == preparedSampleRate)
        return;

    preparedSampleRate = sampleRate;
    driveSmoother.reset (sampleRate, smoothingSeconds);
    volumeSmoother.reset (sampleRate, smoothingSeconds);

    for (auto& shaper : shapers)
        shaper.reset();

    for (auto& blocker : dcBlockers)
        blocker.prepare (sampleRate);
}

void OutputStage::restHistory() noexcept
{
    for (auto& shaper : shapers)
        shaper.reset();

    for (auto& blocker : dcBlockers)
        blocker.reset();
}

namespace
{
/** True when every sample is +0 or -0 (a not-a-number is not silence). */
bool isSilent (const float* samples, int numSamples) noexcept
{
    std::uint32_t bits = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t sampleBits;
        std::memcpy (&sampleBits, samples + i, sizeof sampleBits);
        bits |= sampleBits & 0x7fffffffu;
    }
    return bits == 0;
}
} // namespace

void OutputStage::process (juce::AudioBuffer<float>& buffer, float drive, float volumeDb, int numOutputChannels) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    driveSmoother.setTargetValue (driveGainFor (drive));
    volumeSmoother.setTargetValue (juce::Decibels::decibelsToGain (volumeDb));

    bool silentOut = false;

    if (numChannels >= 1 && numSamples >= 1)
    {
        float* const* data = buffer.getArrayOfWritePointers();

        const size_t numSlots = slotsUsedBy (numChannels);
        bool silentIn = true;
        for (size_t slot = 0; slot < numSlots; ++slot)
            silentIn = silentIn && shapers[slot].isAtRest();
        for (int c = 0; c < numChannels && silentIn; ++c)
            silentIn = isSilent (data[c], numSamples);

        if (silentIn)
            silentOut = processSilence (data, numChannels, numSamples);
        else
            shape (data, numChannels, numSamples);
    }

    const int numScaled = juce::jmin (numOutputChannels, numChannels);

    // Zeros scaled stay zeros; only the ramp has to move on.
    if (silentOut || numScaled <= 0)
    {
        if (volumeSmoother.isSmoothing())
            for (int i = 0; i < numSamples; ++i)
                volumeSmoother.getNextValue();
        return;
    }

    if (! volumeSmoother.isSmoothing())
    {
        const float h = volumeSmoother.getTargetValue();
        for (int c = 0; c < numScaled; ++c)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (c), h, numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float h = volumeSmoother.getNextValue();
        for (int c = 0; c < numScaled; ++c)
            buffer.getWritePointer (c)[i] *= h;
    }
}

void OutputStage::shape (float* const* data, int numChannels, int numSamples) noexcept
{
    const double tanhOfBias = kolt::syn::BiasedTanhShaper::tanhOfBias();

    if (numChannels > 2)
    {
        shapeSharingSlot (data, numChannels, numSamples, tanhOfBias);
        return;
    }

    // Each channel has a shaper and a blocker of its own, so a channel's run
    // can be shaped whole before the next; both get the same drive value at
    // a given sample index.
    constexpr int runLength = kolt::syn::BiasedTanhShaper::maxRunLength;
    float gains[runLength];
    float makeUps[runLength];

    for (int start = 0; start < numSamples; start += runLength)
    {
        const int length = juce::jmin (runLength, numSamples - start);

        for (int i = 0; i < length; ++i)
        {
            gains[i] = nextDriveGain();
            makeUps[i] = makeUp;
        }

        for (int c = 0; c < numChannels; ++c)
        {
            float* samples = data[c] + start;
            shapers[(size_t) c].processRun (samples, gains, makeUps, length, tanhOfBias);

            auto& blocker = dcBlockers[(size_t) c];
            for (int i = 0; i < length; ++i)
                samples[i] = blocker.processSample (samples[i]);
        }
    }
}

void OutputStage::shapeSharingSlot (float* const* data, int numChannels, int numSamples, double tanhOfBias) noexcept
{
    // Channels past the first share slot 1, so they take turns sample by
    // sample.
    for (int i = 0; i < numSamples; ++i)
    {
        const float g = nextDriveGain();

        for (int c = 0; c < numChannels; ++c)
        {
            const auto slot = slotFor (c);
            data[c][i] = dcBlockers[slot].processSample (shapers[slot].processSample (data[c][i], g, tanhOfBias, makeUp));
        }
    }
}

float OutputStage::nextDriveGain() noexcept
{
    const float g = driveSmoother.getNextValue();
    if (! (g == makeUpDrive))
    {
        makeUp = kolt::syn::BiasedTanhShaper::makeUpFor (g);
        makeUpDrive = g;
    }
    return g;
}

bool OutputStage::processSilence (float* const* data, int numChannels, int numSamples) noexcept
{
    // With the shapers at rest a silent block shapes to exact zeros and leaves
    // their history as it was, whatever the drive: only the drive ramp moves
    // on, and the DC blockers, which may still be letting a tail die away
    // until it is too small to matter.
    if (driveSmoother.isSmoothing())
        for (int i = 0; i < numSamples; ++i)
            driveSmoother.getNextValue();

    // The shaper gives +0 for -0 as well.
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::clear (data[c], numSamples);

    const size_t numSlots = slotsUsedBy (numChannels);
    bool atRest = true;
    for (size_t slot = 0; slot < numSlots; ++slot)
        atRest = atRest && dcBlockers[slot].isAtRest();

    if (atRest)
    {
        // What a zero sample would leave behind, signs of zero included.
        for (size_t slot = 0; slot < numSlots; ++slot)
            dcBlockers[slot].reset();
        return true;
    }

    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < numChannels; ++c)
            data[c][i] = dcBlockers[slotFor (c)].processSilentSample();

    return false;
}
