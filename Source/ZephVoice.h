#pragma once

#include "Params.h"
#include "kolt/syn/AdsrEnvelope.h"
#include "kolt/syn/SvfLowpass.h"
#include "kolt/syn/WavetableOsc.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <limits>

/** The instrument's one sound: every voice plays it, on every note and channel. */
class ZephSound final : public juce::SynthesiserSound
{
public:
    ~ZephSound() override = default;
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

/** One note: two detuned morphing oscillators, an envelope-swept low-pass, the
    envelope and a velocity gain, added into channels 0 and 1. */
class ZephVoice final : public juce::SynthesiserVoice
{
public:
    explicit ZephVoice (RawParams& rawParams);
    ~ZephVoice() override = default;

    /** Sets the sample rate of the voice and its parts; phases and envelope
        state keep their values. At the rate already in use it changes nothing
        at all: hosts prepare again whenever the block size changes, and that
        must not touch a sounding or releasing note. */
    void prepare (double sampleRate);

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newValue) override;
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    /** Fixed start phases of the two oscillators for a note: the same note
        always starts the same way, different notes decorrelate. */
    static std::pair<double, double> startPhasesForNote (int midiNoteNumber) noexcept;

    /** Pitch-bend in semitones for a 14-bit wheel position (+-2 semitones). */
    static double bendForWheel (int wheelPosition) noexcept { return 2.0 * (wheelPosition - 8192) / 8192.0; }

    // Read-only views for tests and tools.
    const kolt::syn::WavetableOsc& getOsc1() const noexcept { return osc1; }
    const kolt::syn::WavetableOsc& getOsc2() const noexcept { return osc2; }
    const kolt::syn::SvfLowpass& getFilter() const noexcept { return filter; }
    float getVelocityGain() const noexcept { return velocityGain; }
    double getBendSemitones() const noexcept { return bendSemitones; }
    double getNoteHz() const noexcept { return noteHz; }
    bool isEnvelopeActive() const noexcept { return adsr.isActive(); }

private:
    kolt::syn::AdsrEnvelope::Parameters readEnvelopeParameters() const noexcept;
    void applyEnvelopeIfChanged() noexcept;
    double effectiveSampleRate() const noexcept;

    RawParams* params;
    kolt::syn::WavetableOsc osc1;
    kolt::syn::WavetableOsc osc2;
    kolt::syn::SvfLowpass filter;
    kolt::syn::AdsrEnvelope adsr;
    float velocityGain = 1.0f;
    double bendSemitones = 0.0;
    double noteHz = 440.0;
    double lfoPhase = 0.0;
    std::uint32_t sampleCounter = 0;
    double preparedSampleRate = 0.0;

    // The envelope values last handed to adsr. Every setParameters call during
    // a release restarts the release time from the present level, so values
    // are re-applied only when one of them has changed.
    kolt::syn::AdsrEnvelope::Parameters appliedEnvelope;
    bool envelopeNeedsUpdate = true;

    /** What the filter's coefficients were last worked out from (with the
        filter's rate); not numbers until then, so they never match at first. */
    struct FilterInputs
    {
        float cutoffHz = std::numeric_limits<float>::quiet_NaN();
        float envelope = 0.0f, envelopeAmount = 0.0f, damping = 0.0f;

        bool operator== (const FilterInputs& other) const noexcept
        {
            return cutoffHz == other.cutoffHz && envelope == other.envelope
                   && envelopeAmount == other.envelopeAmount && damping == other.damping;
        }
    };
    FilterInputs filterInputs;
};
