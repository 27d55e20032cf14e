#pragma once

#include "kolt/syn/BiasedTanhShaper.h"
#include "kolt/syn/DcBlocker.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <limits>

/** What follows the voices: the anti-aliased biased tanh drive, a DC blocker,
    then the volume gain; drive and volume are smoothed over 20 ms. Runs in
    place on the audio thread. */
class OutputStage
{
public:
    static constexpr double smoothingSeconds = 0.02;

    /** Drive 0..1 to a gain of 1..24, in this order of operations so that the
        default 0.15 gives exactly 4.45f. */
    [[nodiscard]] static float driveGainFor (float drive) noexcept { return ((drive * 100.0f) / 100.0f) * 23.0f + 1.0f; }

    /** Sets the ramp lengths and the DC blocker's corner for a rate, ends
        running ramps and rests the shaper and blocker history at silence.
        Does nothing at the rate already in use. */
    void reset (double sampleRate) noexcept;

    /** Rests the shaper and blocker history at silence, keeping the rate and
        the gains: what a note left behind decays no further once it is cut. */
    void restHistory() noexcept;

    /** Shapes and scales the block in place. `drive` is 0..1, `volumeDb` in
        decibels; only the first numOutputChannels channels are scaled. */
    void process (juce::AudioBuffer<float>& buffer, float drive, float volumeDb, int numOutputChannels) noexcept;

    const juce::SmoothedValue<float>& getDriveSmoother() const noexcept { return driveSmoother; }
    const juce::SmoothedValue<float>& getVolumeSmoother() const noexcept { return volumeSmoother; }

private:
    void shape (float* const* data, int numChannels, int numSamples) noexcept;
    void shapeSharingSlot (float* const* data, int numChannels, int numSamples, double tanhOfBias) noexcept;

    /** The drive ramp's next gain, with makeUp brought up to date for it. */
    float nextDriveGain() noexcept;

    /** Runs a silent block with the shapers at rest; true if it came out
        entirely silent. */
    bool processSilence (float* const* data, int numChannels, int numSamples) noexcept;

    // Both start at unity: the first block after construction ramps to the
    // parameters' gains.
    juce::SmoothedValue<float> driveSmoother { 1.0f };
    juce::SmoothedValue<float> volumeSmoother { 1.0f };

    // Slot 0 serves channel 0, slot 1 every further channel. Slot 1 is used
    // only with a second channel: a layout gone from stereo to mono leaves
    // its history aside, neither checked nor touched.
    static size_t slotFor (int channel) noexcept { return channel == 0 ? 0 : 1; }
    static size_t slotsUsedBy (int numChannels) noexcept { return numChannels > 1 ? 2 : 1; }

    std::array<kolt::syn::BiasedTanhShaper, 2> shapers;
    std::array<kolt::syn::DcBlocker, 2> dcBlockers;
    double preparedSampleRate = 0.0;

    // The make-up gain for the drive gain it was last worked out for; not a
    // number at first, so the first sample computes it.
    float makeUpDrive = std::numeric_limits<float>::quiet_NaN();
    float makeUp = 1.0f;
};
