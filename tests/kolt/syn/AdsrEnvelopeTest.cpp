#include "kolt/syn/AdsrEnvelope.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
constexpr double rate = 48000.0;

struct Pair
{
    kolt::syn::AdsrEnvelope ours;
    juce::ADSR framework;

    Pair()
    {
        ours.setSampleRate (rate);
        framework.setSampleRate (rate);
    }

    void set (float attack, float decay, float sustain, float release)
    {
        ours.setParameters ({ attack, decay, sustain, release });
        framework.setParameters ({ attack, decay, sustain, release });
    }
};

int samplesUntilIdle (kolt::syn::AdsrEnvelope& envelope, int limit)
{
    for (int n = 0; n < limit; ++n)
    {
        (void) envelope.getNextSample();
        if (! envelope.isActive())
            return n + 1;
    }
    return limit;
}
} // namespace

TEST (AdsrEnvelope, MovesExactlyAsTheFrameworkEnvelopeWhenNoReleaseIsEdited)
{
    // Random gates, retriggers, resets and parameter edits (including sustain
    // 0 and edits during attack, decay and sustain); edits are held back only
    // while a release runs, where the two are meant to differ.
    std::mt19937 random (20261213);
    std::uniform_real_distribution<float> time (0.0005f, 0.03f), level (0.0f, 1.0f), unit (0.0f, 1.0f);

    Pair pair;
    pair.set (0.01f, 0.02f, 0.5f, 0.01f);

    int releasesSeen = 0;
    for (int n = 0; n < 400000; ++n)
    {
        const float action = unit (random);
        if (action < 0.0004f)
            pair.ours.noteOn(), pair.framework.noteOn();
        else if (action < 0.0008f)
            pair.ours.noteOff(), pair.framework.noteOff(), ++releasesSeen;
        else if (action < 0.00085f)
            pair.ours.reset(), pair.framework.reset();
        else if (action < 0.0012f && ! pair.ours.isReleasing())
            pair.set (time (random), time (random), unit (random) < 0.3f ? 0.0f : level (random), time (random));

        const float expected = pair.framework.getNextSample();
        ASSERT_EQ (pair.ours.getNextSample(), expected) << "sample " << n;
        ASSERT_EQ (pair.ours.isActive(), pair.framework.isActive()) << "sample " << n;
    }

    EXPECT_GT (releasesSeen, 100);
}

TEST (AdsrEnvelope, RunsGiveTheLevelsOfOneSampleAtATime)
{
    // Gates, resets and edits (sustain among them) between runs of random
    // length, as a voice meets them between blocks.
    std::mt19937 random (1213);
    std::uniform_real_distribution<float> time (0.0005f, 0.01f), unit (0.0f, 1.0f);
    std::uniform_int_distribution<int> length (1, 48);

    kolt::syn::AdsrEnvelope byRun, bySample;
    for (auto* envelope : { &byRun, &bySample })
        envelope->setSampleRate (rate);

    int sustainedRuns = 0;
    for (int run = 0; run < 20000; ++run)
    {
        const float action = unit (random);
        const kolt::syn::AdsrEnvelope::Parameters edit { time (random), time (random), unit (random) < 0.2f ? 0.0f : unit (random), time (random) };
        for (auto* envelope : { &byRun, &bySample })
        {
            if (action < 0.04f)
                envelope->noteOn();
            else if (action < 0.07f)
                envelope->noteOff();
            else if (action < 0.075f)
                envelope->reset();
            else if (action < 0.15f)
                envelope->setParameters (edit);
        }

        float levels[48];
        const int n = length (random);
        byRun.process (levels, n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (levels[i], bySample.getNextSample()) << "run " << run << ", sample " << i;
        ASSERT_EQ (byRun.isActive(), bySample.isActive()) << "run " << run;
        ASSERT_EQ (byRun.isReleasing(), bySample.isReleasing()) << "run " << run;

        sustainedRuns += levels[n - 1] == byRun.getParameters().sustain && byRun.isActive() && ! byRun.isReleasing() ? 1 : 0;
    }

    EXPECT_GT (sustainedRuns, 1000);
}

TEST (AdsrEnvelope, AnEditDuringAReleaseGoesOnFromThePresentLevelOverTheReleaseTime)
{
    struct Case
    {
        const char* what;
        float attack, decay, sustain, release;
    };

    // With sustain 0 the framework envelope ends the release at once for any
    // edit; with sustain above 0 it restarts the slope from the sustain level.
    const Case edits[] = {
        { "attack edited", 0.2f, 0.05f, 0.0f, 0.1f },
        { "decay edited", 0.001f, 0.3f, 0.0f, 0.1f },
        { "sustain edited", 0.001f, 0.05f, 0.4f, 0.1f },
        { "release edited", 0.001f, 0.05f, 0.0f, 0.25f },
    };

    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.what);
        Pair pair;
        pair.set (0.001f, 0.05f, 0.0f, 0.1f);
        pair.ours.noteOn();
        pair.framework.noteOn();
        for (int n = 0; n < 1000; ++n) // into the decay, at about 0.6
            (void) pair.ours.getNextSample(), (void) pair.framework.getNextSample();
        pair.ours.noteOff();
        pair.framework.noteOff();

        float level = 0.0f;
        for (int n = 0; n < 500; ++n)
            level = pair.ours.getNextSample(), (void) pair.framework.getNextSample();
        ASSERT_GT (level, 0.3f);

        pair.set (edit.attack, edit.decay, edit.sustain, edit.release);

        const float next = pair.ours.getNextSample();
        const auto releaseSamples = edit.release * rate;
        EXPECT_NEAR (next, level - level / releaseSamples, 1.0e-6f);
        EXPECT_NEAR (samplesUntilIdle (pair.ours, 1 << 20) + 1, releaseSamples, 2.0);

        // Where the framework envelope breaks: it leaves the release at once
        // (sustain 0) or falls at the sustain level's slope, here 35 % slower.
        int frameworkSamples = 0;
        do
            (void) pair.framework.getNextSample();
        while (pair.framework.isActive() && ++frameworkSamples < (1 << 20));
        EXPECT_GT (std::abs (frameworkSamples - releaseSamples), 0.2 * releaseSamples) << frameworkSamples;
    }
}

TEST (AdsrEnvelope, ALevelThatIsNotANumberStillEnds)
{
    // A sustain level that is not a number makes the level NaN; the release
    // must still end the note rather than hold the voice for ever.
    kolt::syn::AdsrEnvelope envelope;
    envelope.setParameters ({ 0.001f, 0.01f, std::numeric_limits<float>::quiet_NaN(), 0.1f });
    envelope.noteOn();
    for (int n = 0; n < 2000; ++n)
        (void) envelope.getNextSample();

    envelope.noteOff();
    EXPECT_LT (samplesUntilIdle (envelope, 100000), 100000);
}
