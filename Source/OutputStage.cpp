#include "OutputStage.h"

#include <cmath>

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

void OutputStage::process (juce::AudioBuffer<float>& buffer, float drive, float volumeDb, int numOutputChannels) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    driveSmoother.setTargetValue (driveGainFor (drive));

    if (numChannels >= 1 && numSamples >= 1)
    {
        float* const* data = buffer.getArrayOfWritePointers();
        const double tanhOfBias = kolt::syn::BiasedTanhShaper::tanhOfBias();

        // Every channel gets the same drive value at a given sample index.
        for (int i = 0; i < numSamples; ++i)
        {
            const float g = driveSmoother.getNextValue();

            for (int c = 0; c < numChannels; ++c)
            {
                const auto slot = (size_t) (c == 0 ? 0 : 1);
                data[c][i] = dcBlockers[slot].processSample (shapers[slot].processSample (data[c][i], g, tanhOfBias));
            }
        }
    }

    volumeSmoother.setTargetValue (juce::Decibels::decibelsToGain (volumeDb));

    const int numScaled = juce::jmin (numOutputChannels, numChannels);
    for (int i = 0; i < numSamples; ++i)
    {
        const float h = volumeSmoother.getNextValue();
        for (int c = 0; c < numScaled; ++c)
            buffer.getWritePointer (c)[i] *= h;
    }
}
