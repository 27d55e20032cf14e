#include "ZephVoice.h"
#include "support/SynthFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace
{
constexpr double rate = 48000.0;

struct VoiceFixture : testing::Test
{
    ZephProcessor processor; // owner of the parameters the voice reads
    juce::SynthesiserSound::Ptr sound { new ZephSound() };
    ZephVoice voice { processor.rawParams };
    juce::AudioBuffer<float> buffer { 2, 4096 };

    VoiceFixture() { voice.prepare (rate); }

    void start (int note, float velocity = 1.0f, int wheel = 8192) { voice.startNote (note, velocity, sound.get(), wheel); }

    /** Renders numSamples into a cleared buffer; returns the peak of channel 0. */
    float render (int numSamples)
    {
        float peak = 0.0f;
        while (numSamples > 0)
        {
            const int n = std::min (numSamples, 480);
            buffer.clear();
            voice.renderNextBlock (buffer, 0, n);
            peak = std::max (peak, buffer.getMagnitude (0, 0, n));
            numSamples -= n;
        }
        return peak;
    }

    int samples (double seconds) const { return (int) std::lround (seconds * rate); }
};
} // namespace

TEST_F (VoiceFixture, PitchFollowsNoteBendAndDetune)
{
    struct Case
    {
        int note, wheel;
        float detune;
        double centreHz, centsApart;
    };

    const Case cases[] = {
        { 69, 8192, 0.0f, 440.0, 0.0 },
        { 81, 8192, 0.0f, 880.0, 0.0 },
        { 69, 0, 0.0f, 440.0 * std::pow (2.0, -2.0 / 12.0), 0.0 },
        { 69, 16383, 0.0f, 440.0 * std::pow (2.0, 2.0 * 8191.0 / 8192.0 / 12.0), 0.0 },
        { 69, 8192, 1.0f, 440.0, 12.0 }, // full detune: 6 cents either side
        { 60, 8192, 0.5f, 261.6255653005986, 6.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "note " << c.note << " wheel " << c.wheel << " detune " << c.detune);
        setParam (processor, "detune", c.detune);
        start (c.note, 1.0f, c.wheel);
        render (1);

        const double f1 = voice.getOsc1().increment * rate;
        const double f2 = voice.getOsc2().increment * rate;
        EXPECT_NEAR (std::sqrt (f1 * f2), c.centreHz, 1.0e-9 * c.centreHz);
        EXPECT_NEAR (1200.0 * std::log2 (f2 / f1), c.centsApart, 1.0e-6);
    }
}

TEST_F (VoiceFixture, BendMovesASoundingNoteFromTheNextBlock)
{
    setParam (processor, "detune", 0.0f);
    start (69);
    render (16);
    voice.pitchWheelMoved (0);
    EXPECT_DOUBLE_EQ (voice.getBendSemitones(), -2.0);
    render (16);
    EXPECT_NEAR (voice.getOsc1().increment * rate, 440.0 * std::pow (2.0, -2.0 / 12.0), 1.0e-9);
}

TEST_F (VoiceFixture, StartPhasesAreAFixedFunctionOfTheNote)
{
    struct Case
    {
        int note;
        double phase1, phase2;
    };

    const Case cases[] = {
        { 69, 0.020020218333229423, 0.6162438821047544 },
        { 60, 0.060887146508321166, 0.9707753837574273 },
        { 0, 0.0, 0.0009853944648057222 },
    };

    for (const auto& c : cases)
    {
        render (100); // whatever ran before, a new note starts at the same phases
        start (c.note);
        EXPECT_DOUBLE_EQ (voice.getOsc1().phase, c.phase1) << c.note;
        EXPECT_DOUBLE_EQ (voice.getOsc2().phase, c.phase2) << c.note;
    }
}

TEST_F (VoiceFixture, VelocitySetsAGainFromAQuarterToOne)
{
    const std::pair<float, float> cases[] = { { 0.0f, 0.25f }, { 0.5f, 0.625f }, { 1.0f, 1.0f } };
    for (const auto& [velocity, gain] : cases)
    {
        start (60, velocity);
        EXPECT_FLOAT_EQ (voice.getVelocityGain(), gain);
    }
}

TEST_F (VoiceFixture, LfoSweepsTheMorphPositionAndTheClampComesBeforeScaling)
{
    setParam (processor, "lforate", 4.8f); // one LFO cycle in 10000 samples
    setParam (processor, "lfoamt", 1.0f);

    struct Case
    {
        float morph;
        float expectedMin, expectedMax;
        double fractionAtSquare;
    };

    // morph 0.9 +- 0.5 is clamped at 1 whenever sin >= 0.2: that part of each cycle sits on the square.
    const double clampedFraction = (M_PI - 2.0 * std::asin (0.2)) / (2.0 * M_PI);
    const Case cases[] = { { 0.5f, 0.0f, 3.0f, 0.0001 }, { 0.9f, 1.2f, 3.0f, clampedFraction } };

    for (const auto& c : cases)
    {
        setParam (processor, "morph", c.morph);
        start (60);

        float lowest = 3.0f, highest = 0.0f;
        int atSquare = 0;
        const int cycle = 10000;
        for (int i = 0; i < cycle; ++i)
        {
            render (1);
            const float p = voice.getOsc1().position;
            EXPECT_EQ (p, voice.getOsc2().position);
            lowest = std::min (lowest, p);
            highest = std::max (highest, p);
            atSquare += p == 3.0f ? 1 : 0;
        }
        EXPECT_NEAR (lowest, c.expectedMin, 1.0e-3f) << c.morph;
        EXPECT_NEAR (highest, c.expectedMax, 1.0e-3f) << c.morph;
        EXPECT_NEAR ((double) atSquare / cycle, c.fractionAtSquare, 2.0e-3) << c.morph;
    }
}

TEST_F (VoiceFixture, AddsIntoChannelsZeroAndOneOnly)
{
    juce::AudioBuffer<float> wide (3, 256);
    wide.clear();
    wide.setSample (2, 10, 0.5f);
    start (60);
    voice.renderNextBlock (wide, 0, 256);

    EXPECT_GT (wide.getMagnitude (0, 0, 256), 0.0f);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ (wide.getSample (0, i), wide.getSample (1, i));
    EXPECT_EQ (wide.getSample (2, 10), 0.5f);
    EXPECT_EQ (wide.getMagnitude (2, 0, 256), 0.5f);

    juce::AudioBuffer<float> mono (1, 256);
    mono.clear();
    voice.renderNextBlock (mono, 0, 256);
    EXPECT_GT (mono.getMagnitude (0, 0, 256), 0.0f);
}

TEST_F (VoiceFixture, AReleaseRunsFromTheLevelAtNoteOffForTheReleaseTime)
{
    // Without care, juce::ADSR re-derives the release slope from the sustain
    // level whenever its parameters are set: with sustain 0 the note was cut
    // at once, with sustain above 0 a release from below it ran too fast.
    struct Case
    {
        const char* what;
        float attack, decay, sustain, release;
        double noteOffAfter;
    };

    const Case cases[] = {
        { "released during decay, sustain 0", 0.001f, 1.0f, 0.0f, 0.5f, 0.1 },
        { "released during attack at 0.3, sustain 0.75", 1.0f, 0.4f, 0.75f, 0.5f, 0.3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setParam (processor, "attack", c.attack);
        setParam (processor, "decay", c.decay);
        setParam (processor, "sustain", c.sustain);
        setParam (processor, "release", c.release);

        start (60);
        render (samples (c.noteOffAfter));
        voice.stopNote (0.0f, true);

        EXPECT_GT (render (480), 0.0f);
        render (samples (0.9 * c.release) - 480);
        EXPECT_TRUE (voice.isEnvelopeActive());
        render (samples (0.15 * c.release));
        EXPECT_FALSE (voice.isEnvelopeActive());

        // A release that ran out leaves a clean filter for the next note.
        EXPECT_EQ (voice.getFilter().ic1eq, 0.0f);
        EXPECT_EQ (voice.getFilter().ic2eq, 0.0f);
    }
}

TEST_F (VoiceFixture, EnvelopeEditsStillActOnSoundingNotes)
{
    setParam (processor, "sustain", 0.75f);
    setParam (processor, "release", 4.0f);
    start (60);
    render (samples (0.6));
    voice.stopNote (0.0f, true);
    render (samples (0.1));
    ASSERT_TRUE (voice.isEnvelopeActive());

    setParam (processor, "release", 0.01f);
    render (samples (0.02));
    EXPECT_FALSE (voice.isEnvelopeActive());
}

TEST_F (VoiceFixture, StopWithoutTailOffFreesTheVoiceAtOnce)
{
    start (60);
    render (512);
    voice.stopNote (0.0f, false);
    EXPECT_FALSE (voice.isEnvelopeActive());
    EXPECT_EQ (render (512), 0.0f);
}

TEST_F (VoiceFixture, AStolenVoiceKeepsItsFilterStateForTheNextNote)
{
    // A voice stopped without a tail (stolen, or all sound cut) leaves its
    // filter's integrators as they were; only a release that runs out clears
    // them. The next note on that voice starts from them, unlike a fresh voice.
    start (45);
    render (1000);
    const auto before = voice.getFilter();
    ASSERT_NE (before.ic1eq, 0.0f);
    ASSERT_NE (before.ic2eq, 0.0f);

    voice.stopNote (0.0f, false);
    render (64);
    EXPECT_EQ (voice.getFilter().ic1eq, before.ic1eq);
    EXPECT_EQ (voice.getFilter().ic2eq, before.ic2eq);

    ZephVoice fresh { processor.rawParams };
    fresh.prepare (rate);
    juce::AudioBuffer<float> freshBuffer (2, 16);
    freshBuffer.clear();
    buffer.clear();
    start (60);
    fresh.startNote (60, 1.0f, sound.get(), 8192);
    voice.renderNextBlock (buffer, 0, 16);
    fresh.renderNextBlock (freshBuffer, 0, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_NE (buffer.getSample (0, i), freshBuffer.getSample (0, i)) << "sample " << i;
}

TEST_F (VoiceFixture, AVoiceReusedAfterANoteThatRanOutSoundsExactlyLikeAFreshOne)
{
    // Every note starts its LFO at phase 0 and its oscillators at the note's
    // fixed phases, however long the note before it ran. The earlier notes
    // here run a whole number of 16-sample coefficient periods, so the pace
    // (which runs over the voice's whole life, see the next test) lines up.
    setParam (processor, "lforate", 9.0f);
    setParam (processor, "lfoamt", 0.8f);
    setParam (processor, "envamt", 0.9f);
    setParam (processor, "attack", 0.02f);
    setParam (processor, "release", 0.01f);

    struct Case
    {
        const char* what;
        int earlierNote, earlierBlockSize, earlierHeldBlocks;
    };

    const Case cases[] = {
        { "a lower note before", 40, 48, 50 },
        { "the same note before", 64, 112, 7 },
    };

    constexpr int note = 64, blockSize = 77, length = 9000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZephVoice reused { processor.rawParams }, fresh { processor.rawParams };
        reused.prepare (rate);
        fresh.prepare (rate);

        juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
        reused.startNote (c.earlierNote, 0.7f, sound.get(), 8192);
        for (int block = 0; reused.isEnvelopeActive(); ++block)
        {
            if (block == c.earlierHeldBlocks)
                reused.stopNote (0.0f, true);
            reused.renderNextBlock (buffer, 0, c.earlierBlockSize);
        }

        reused.startNote (note, 0.9f, sound.get(), 8192);
        fresh.startNote (note, 0.9f, sound.get(), 8192);
        for (int done = 0; done < length; done += blockSize)
        {
            a.clear();
            b.clear();
            reused.renderNextBlock (a, 0, blockSize);
            fresh.renderNextBlock (b, 0, blockSize);
            ASSERT_GT (b.getMagnitude (0, 0, blockSize), 0.0f);
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << "sample " << done + i;
        }
    }
}

TEST_F (VoiceFixture, TheFilterUpdatePaceRunsOverTheVoicesWholeLife)
{
    // The cutoff is worked out every 16 samples of the voice's life, not of
    // the note's: a new note on a voice that has run 37 samples keeps the
    // coefficients it finds until its 11th sample; a new voice updates on its
    // first.
    setParam (processor, "envamt", 0.9f);
    setParam (processor, "attack", 0.02f);

    const auto samplesUntilTheFirstUpdate = [&] (ZephVoice& v)
    {
        juce::AudioBuffer<float> one (2, 1);
        const auto before = v.getFilter().g;
        v.startNote (72, 0.9f, sound.get(), 8192);
        for (int i = 0; i < 32; ++i)
        {
            v.renderNextBlock (one, 0, 1);
            if (v.getFilter().g != before)
                return i;
        }
        return -1;
    };

    ZephVoice fresh { processor.rawParams };
    fresh.prepare (rate);
    EXPECT_EQ (samplesUntilTheFirstUpdate (fresh), 0);

    ZephVoice used { processor.rawParams };
    used.prepare (rate);
    used.startNote (40, 0.7f, sound.get(), 8192);
    used.renderNextBlock (buffer, 0, 37);
    EXPECT_EQ (samplesUntilTheFirstUpdate (used), 11);
}

namespace
{
/** One note built by hand from the parts, as plainly as the signal chain
    reads: LFO-swept morph, two detuned oscillators, a low-pass whose cutoff
    the envelope raises (coefficients every 16 samples), the framework's own
    envelope, and the velocity gain. */
struct ReferenceNote
{
    kolt::syn::WavetableOsc lower, upper;
    kolt::syn::SvfLowpass filter;
    juce::ADSR envelope;
    double lfoPhase = 0.0, lfoIncrement = 0.0;
    float velocityGain = 0.0f;
    unsigned samplesRendered = 0;

    float morph, lfoAmount, cutoffHz, envelopeAmount, damping;

    ReferenceNote (ZephProcessor& p, double sampleRate, int note, float velocity)
        : morph (getParam (p, "morph")),
          lfoAmount (getParam (p, "lfoamt")),
          cutoffHz (getParam (p, "cutoff")),
          envelopeAmount (getParam (p, "envamt"))
    {
        const float q = 24.0f * (getParam (p, "reso") * getParam (p, "reso")) + 0.5f;
        damping = 1.0f / q;

        const double noteHz = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        const float cents = 12.0f * getParam (p, "detune");
        for (auto* osc : { &lower, &upper })
            osc->sampleRate = sampleRate;
        lower.setFrequency (noteHz * std::exp2 (-cents / 2400.0));
        upper.setFrequency (noteHz * std::exp2 (cents / 2400.0));
        std::tie (lower.phase, upper.phase) = ZephVoice::startPhasesForNote (note);

        filter.prepare (sampleRate);
        lfoIncrement = getParam (p, "lforate") / sampleRate;
        velocityGain = 0.75f * velocity + 0.25f;

        envelope.setSampleRate (sampleRate);
        envelope.setParameters ({ getParam (p, "attack"), getParam (p, "decay"), getParam (p, "sustain"), getParam (p, "release") });
        envelope.noteOn();
    }

    float next()
    {
        lfoPhase += lfoIncrement;
        if (lfoPhase >= 1.0)
            lfoPhase -= 1.0;
        const auto lfo = (float) std::sin (6.28318530718 * lfoPhase);
        lower.position = upper.position = juce::jlimit (0.0f, 1.0f, morph + 0.5f * lfoAmount * lfo) * 3.0f;

        const float level = envelope.getNextSample();
        const float first = lower.next();
        const float mix = (first + upper.next()) * 0.5f;

        if (samplesRendered++ % 16 == 0)
            filter.setCutoff (cutoffHz * exp2f (level * envelopeAmount * 4.0f), damping);

        return level * filter.processSample (mix) * velocityGain;
    }
};
} // namespace

TEST_F (VoiceFixture, SoundsExactlyAsItsPartsPutTogether)
{
    // Every value distinct and away from its default, so that a swapped or
    // dropped parameter, gain or stage changes the samples.
    const std::pair<const char*, float> settings[] = {
        { "morph", 0.3f },
        { "lfoamt", 0.5f },
        { "lforate", 3.0f },
        { "detune", 0.4f },
        { "cutoff", 800.0f },
        { "reso", 0.7f },
        { "envamt", 0.8f },
        { "attack", 0.05f },
        { "decay", 0.2f },
        { "sustain", 0.5f },
        { "release", 0.3f },
    };
    for (const auto& [id, value] : settings)
        setParam (processor, id, value);

    constexpr int note = 57;
    constexpr float velocity = 0.6f;
    ReferenceNote reference (processor, rate, note, velocity);
    start (note, velocity);

    // Odd block sizes, so the 16-sample coefficient pace runs across blocks.
    const int blockSizes[] = { 100, 37, 512, 1, 16, 333 };
    int rendered = 0, block = 0;
    const int noteOffAt = samples (0.5), end = samples (0.9);
    bool released = false;

    while (rendered < end)
    {
        if (! released && rendered >= noteOffAt)
        {
            voice.stopNote (0.0f, true);
            reference.envelope.noteOff();
            released = true;
        }

        const int n = blockSizes[block++ % 6];
        buffer.clear();
        voice.renderNextBlock (buffer, 0, n);
        for (int i = 0; i < n; ++i)
        {
            const float expected = reference.envelope.isActive() ? reference.next() : 0.0f;
            ASSERT_EQ (buffer.getSample (0, i), expected) << "sample " << rendered + i;
        }
        rendered += n;
    }

    EXPECT_FALSE (voice.isVoiceActive());
}

TEST_F (VoiceFixture, FilterFollowsANewSampleRateDuringASustainedNote)
{
    // Held in sustain nothing the coefficients depend on moves, so they are
    // kept from one refresh to the next; a new rate must still replace them.
    start (60);
    render (samples (1.0)); // well into sustain

    voice.prepare (96000.0);
    render (64);

    const auto& p = processor.rawParams;
    kolt::syn::SvfLowpass expected;
    expected.prepare (96000.0);
    const float damping = 1.0f / (24.0f * (p.reso->load() * p.reso->load()) + 0.5f);
    expected.setCutoff (p.cutoff->load() * exp2f (p.sustain->load() * p.envamt->load() * 4.0f), damping);

    EXPECT_EQ (voice.getFilter().g, expected.g);
    EXPECT_EQ (voice.getFilter().a1, expected.a1);
}
