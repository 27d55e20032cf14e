#include "ZephVoice.h"

#include "kolt/syn/LfoSine.h"
#include "kolt/syn/OscillatorPair.h"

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
    filterInputs = {};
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

    // The increments hold for the block, and so do the band-limit levels.
    const int level1 = kolt::syn::WavetableOsc::levelForIncrement (osc1.increment);
    const int level2 = kolt::syn::WavetableOsc::levelForIncrement (osc2.increment);
    float position = osc1.position;

    // The LFO, the envelope and the rest depend only on themselves from
    // sample to sample, so each runs through a chunk of samples in a loop of
    // its own (the LFO's sines several at a time); every sample is computed
    // exactly as in one loop over everything.
    constexpr int chunkSize = 32;
    double lfoPhases[chunkSize], phases1[chunkSize], phases2[chunkSize];
    int lowerShapes[chunkSize], upperShapes[chunkSize];
    float lfoValues[chunkSize], amounts[chunkSize], envelopes[chunkSize], mixes[chunkSize], out[chunkSize];
    const kolt::syn::OscillatorPair::Chunk oscillators { phases1, phases2, lowerShapes, upperShapes, amounts, level1, level2 };

    // Working copies, kept in registers rather than stored and loaded again
    // at every sample.
    auto oscillator1 = osc1;
    auto oscillator2 = osc2;
    auto lowpass = filter;
    auto counter = sampleCounter;

    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += chunkSize)
    {
        const int n = std::min (chunkSize, numSamples - chunkStart);

        // The three phases are chains of additions, independent of one
        // another: stepped side by side they overlap.
        for (int i = 0; i < n; ++i)
        {
            lfoPhase += lfoIncrement;
            if (lfoPhase >= 1.0)
                lfoPhase -= 1.0;
            lfoPhases[i] = lfoPhase;

            phases1[i] = oscillator1.phase;
            oscillator1.advance();
            phases2[i] = oscillator2.phase;
            oscillator2.advance();
        }

        kolt::syn::LfoSine::process (lfoPhases, lfoValues, n);

        // Both oscillators sit at the same morph position.
        for (int i = 0; i < n; ++i)
        {
            position = juce::jlimit (0.0f, 1.0f, morph + 0.5f * lfoAmount * lfoValues[i]) * 3.0f;
            const auto crossfade = kolt::syn::WavetableOsc::Crossfade::at (position);
            lowerShapes[i] = crossfade.lowerShape;
            upperShapes[i] = crossfade.upperShape;
            amounts[i] = crossfade.amount;
        }

        adsr.process (envelopes, n);

        // The table reads are independent of one another and go several at
        // a time.
        kolt::syn::OscillatorPair::mix (oscillators, mixes, n);

        for (int i = 0; i < n; ++i)
        {
            const float mix = mixes[i];
            const float envelope = envelopes[i];

            // Coefficients are refreshed every 16 samples; the envelope sweeps
            // the cutoff by up to four octaves. While nothing they depend on
            // moves (a held note in sustain) they are kept as they are.
            if (counter % 16u == 0u)
            {
                const FilterInputs inputs { cutoffHz, envelope, envelopeAmount, damping };
                if (! (inputs == filterInputs))
                {
                    lowpass.setCutoff (cutoffHz * exp2f (envelope * envelopeAmount * 4.0f), damping);
                    filterInputs = inputs;
                }
            }
            ++counter;

            out[i] = envelope * lowpass.processSample (mix) * velocityGain;
        }

        if (left != nullptr)
            for (int i = 0; i < n; ++i)
                left[startSample + chunkStart + i] += out[i];
        if (right != nullptr)
            for (int i = 0; i < n; ++i)
                right[startSample + chunkStart + i] += out[i];
    }

    osc1 = oscillator1;
    osc2 = oscillator2;
    filter = lowpass;
    sampleCounter = counter;
    osc1.position = position;
    osc2.position = position;

    if (! adsr.isActive())
    {
        clearCurrentNote();
        filter.reset();
    }
}
