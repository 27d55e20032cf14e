#include "ZephVoice.h"

#include <cmath>

namespace
{
// Until the host has prepared us the synthesiser reports a rate of 0; the
// oscillators, filter and envelope all start from this rate, so the voice does
// too rather than divide by zero.
constexpr double fallbackSampleRate = 44100.0;

bool sameEnvelope (const kolt::syn::AdsrEnvelope::Parameters& a, const kolt::syn::AdsrEnvelope::Parameters& b) noexcept
{
    return a.attack == b.attack && a.decay == b.decay && a.sustain == b.sustain && a.release == b.release;
}
} // namespace

ZephVoice::ZephVoice (RawParams& rawParams)
    : params (&rawParams)
{
}

void ZephVoice::prepare (double sampleRate)
{
    setCurrentPlaybackSampleRate (sampleRate);

    if (sampleRate == preparedSampleRate)
        return;

    preparedSampleRate = sampleRate;
    osc1.sampleRate = sampleRate;
    osc2.sampleRate = sampleRate;
    filter.prepare (sampleRate);
    adsr.setSampleRate (sampleRate);

    // The envelope's rates are per-sample; they must be recomputed for the new rate.
    envelopeNeedsUpdate = true;
}

bool ZephVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<ZephSound*> (sound) != nullptr;
}

std::pair<double, double> ZephVoice::startPhasesForNote (int midiNoteNumber) noexcept
{
    // Two steps of the 48-bit LCG of POSIX drand48, seeded from the note.
    constexpr std::uint64_t multiplier = 0x5DEECE66DULL;
    constexpr std::uint64_t addend = 0xBULL;

    constexpr std::uint64_t noteSpread = 6151;
    const std::uint64_t s0 = (std::uint64_t) midiNoteNumber * noteSpread;
    const std::uint64_t s1 = s0 * multiplier + addend;
    const std::uint64_t s2 = s1 * multiplier + addend;

    const auto toPhase = [] (std::uint64_t s)
    { return (double) (std::uint32_t) (s >> 16) / 4294967296.0; };
    return { toPhase (s1), toPhase (s2) };
}

kolt::syn::AdsrEnvelope::Parameters ZephVoice::readEnvelopeParameters() const noexcept
{
    return { Params::readFinite (*params->attack, Params::Default::attack),
             Params::readFinite (*params->decay, Params::Default::decay),
             Params::readFinite (*params->sustain, Params::Default::sustain),
             Params::readFinite (*params->release, Params::Default::release) };
}

void ZephVoice::applyEnvelopeIfChanged() noexcept
{
    const auto current = readEnvelopeParameters();

    if (envelopeNeedsUpdate || ! sameEnvelope (current, appliedEnvelope))
    {
        adsr.setParameters (current);
        appliedEnvelope = current;
        envelopeNeedsUpdate = false;
    }
}

double ZephVoice::effectiveSampleRate() const noexcept
{
    const auto rate = getSampleRate();
    return rate > 0.0 ? rate : fallbackSampleRate;
}

void ZephVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition)
{
    velocityGain = 0.75f * velocity + 0.25f;
    bendSemitones = bendForWheel (currentPitchWheelPosition);
    noteHz = 440.0 * std::exp2 ((midiNoteNumber - 69) / 12.0);

    const auto [phase1, phase2] = startPhasesForNote (midiNoteNumber);
    osc1.phase = phase1;
    osc2.phase = phase2;
    lfoPhase = 0.0;

    appliedEnvelope = readEnvelopeParameters();
    adsr.setParameters (appliedEnvelope);
    envelopeNeedsUpdate = false;
    adsr.noteOn();
}

void ZephVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        adsr.noteOff();
        return;
    }

    adsr.reset();
    clearCurrentNote();
}

void ZephVoice::pitchWheelMoved (int newValue)
{
    bendSemitones = bendForWheel (newValue);
}

void ZephVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (! adsr.isActive())
    {
        // An idle envelope means the note is over, however it got there.
        if (isVoiceActive())
            clearCurrentNote();
        return;
    }

    applyEnvelopeIfChanged();

    const float morph = Params::readFinite (*params->morph, Params::Default::morph);
    const float lfoAmount = Params::readFinite (*params->lfoamt, Params::Default::lfoamt);
    const float lfoRateHz = Params::readFinite (*params->lforate, Params::Default::lforate);
    const float detune = Params::readFinite (*params->detune, Params::Default::detune);
    const float cutoffHz = Params::readFinite (*params->cutoff, Params::Default::cutoff);
    const float resonance = Params::readFinite (*params->reso, Params::Default::reso);
    const float envelopeAmount = Params::readFinite (*params->envamt, Params::Default::envamt);

    // At full detune the oscillators sit 6 cents either side of the note.
    const double noteWithBendHz = noteHz * std::exp2 (bendSemitones / 12.0);
    const float detuneCents = 12.0f * detune;
    osc1.setFrequency (noteWithBendHz * std::exp2 (-detuneCents / 2400.0));
    osc2.setFrequency (noteWithBendHz * std::exp2 (detuneCents / 2400.0));

    const double lfoIncrement = lfoRateHz / effectiveSampleRate();

    // Q from 0.5 at no resonance to 24.5 at full resonance.
    const float damping = 1.0f / (24.0f * (resonance * resonance) + 0.5f);

    const int numChannels = outputBuffer.getNumChannels();
    float* left = numChannels > 0 ? outputBuffer.getWritePointer (0) : nullptr;
    float* right = numChannels > 1 ? outputBuffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        lfoPhase += lfoIncrement;
        if (lfoPhase >= 1.0)
            lfoPhase -= 1.0;

        const auto lfo = (float) std::sin (6.28318530718 * lfoPhase);
        const float position = juce::jlimit (0.0f, 1.0f, morph + 0.5f * lfoAmount * lfo) * 3.0f;
        osc1.position = position;
        osc2.position = position;

        const float envelope = adsr.getNextSample();

        const float first = osc1.next();
        const float mix = (first + osc2.next()) * 0.5f;

        // Coefficients are refreshed every 16 samples; the envelope sweeps the
        // cutoff by up to four octaves.
        if (sampleCounter % 16u == 0u)
            filter.setCutoff (cutoffHz * exp2f (envelope * envelopeAmount * 4.0f), damping);
        ++sampleCounter;

        const float out = envelope * filter.processSample (mix) * velocityGain;

        if (left != nullptr)
            left[startSample + i] += out;
        if (right != nullptr)
            right[startSample + i] += out;
    }

    if (! adsr.isActive())
    {
        clearCurrentNote();
        filter.reset();
    }
}
