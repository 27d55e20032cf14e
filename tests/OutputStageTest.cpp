#include "OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

namespace
{
const double bias = (double) 0.3f;

/** The shaper's steady response to a constant input x at drive gain g, from
    the curve itself: (tanh(g x + b) - tanh(b)) / tanh(g). */
double steadyCurve (double x, double g)
{
    return (std::tanh (g * x + bias) - std::tanh (bias)) / std::tanh (g);
}

/** The drive curve itself (the stage's DC blocker would take a constant
    away): the shaper's output for a constant input after it has settled. */
float shapeConstant (float x, float drive)
{
    kolt::syn::BiasedTanhShaper shaper;
    const float g = OutputStage::driveGainFor (drive);
    const double tanhOfBias = kolt::syn::BiasedTanhShaper::tanhOfBias();
    float y = 0.0f;
    for (int n = 0; n < 4; ++n)
        y = shaper.processSample (x, g, tanhOfBias, kolt::syn::BiasedTanhShaper::makeUpFor (g));
    return y;
}

} // namespace

TEST (OutputStage, DriveMapsToAGainFromOneToTwentyFour)
{
    EXPECT_EQ (OutputStage::driveGainFor (0.0f), 1.0f);
    EXPECT_EQ (OutputStage::driveGainFor (0.15f), 4.45f);
    EXPECT_EQ (OutputStage::driveGainFor (1.0f), 24.0f);
}

TEST (OutputStage, CurveIsBiasedAndAsymmetric)
{
    struct Case
    {
        float x, drive;
        double expected, publishedValue; // the rounded figure we quote for this curve
    };

    const Case cases[] = {
        { 1.0f, 0.15f, steadyCurve (1.0, 4.45), 0.709 },
        { -1.0f, 0.15f, steadyCurve (-1.0, 4.45), -1.291 },
        { -1.0f, 1.0f, steadyCurve (-1.0, 24.0), -1.291 },
        { 1.0f, 0.0f, steadyCurve (1.0, 1.0), 0.749 },
    };

    for (const auto& c : cases)
    {
        const float y = shapeConstant (c.x, c.drive);
        EXPECT_NEAR (y, c.expected, 1.0e-5) << c.x << " at drive " << c.drive;
        EXPECT_NEAR (y, c.publishedValue, 1.5e-3) << c.x << " at drive " << c.drive;
    }
}

TEST (OutputStage, SmallSignalsAreAmplifiedBySech2OfTheBiasTimesGOverTanhG)
{
    const double sech2 = 1.0 - std::tanh (bias) * std::tanh (bias); // 0.9151

    const std::pair<float, double> cases[] = { { 0.0f, 1.20 }, { 0.15f, 4.07 } };
    for (const auto& [drive, publishedGain] : cases)
    {
        const double g = OutputStage::driveGainFor (drive);
        const double gain = shapeConstant (1.0e-4f, drive) / 1.0e-4;
        EXPECT_NEAR (gain, sech2 * g / std::tanh (g), 2.0e-3 * gain);
        EXPECT_NEAR (gain, publishedGain, 0.01);
    }
}

TEST (OutputStage, SilenceStaysExactlySilentFromTheFirstSample)
{
    for (int channels : { 1, 2 })
    {
        for (bool prepared : { false, true })
        {
            OutputStage stage;
            if (prepared)
                stage.reset (44100.0);

            juce::AudioBuffer<float> buffer (channels, 512);
            buffer.clear();
            stage.process (buffer, 0.15f, -9.0f, channels);
            EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f) << channels << " channels, prepared " << prepared;
        }
    }
}

TEST (OutputStage, ChannelsShareTheGainsButKeepTheirOwnHistory)
{
    // A stereo stage must treat each side exactly as a mono stage would treat
    // it alone: same drive and volume ramps per sample, separate shaper history.
    OutputStage stereo, left, right;
    for (auto* stage : { &stereo, &left, &right })
        stage->reset (48000.0);

    juce::AudioBuffer<float> two (2, 2000), one (1, 2000), other (1, 2000);
    for (int i = 0; i < 2000; ++i)
    {
        const auto l = 0.8f * (float) std::sin (0.05 * i);
        const auto r = -0.6f * (float) std::cos (0.013 * i);
        two.setSample (0, i, l);
        two.setSample (1, i, r);
        one.setSample (0, i, l);
        other.setSample (0, i, r);
    }

    // Drive and volume both ramp through this block.
    stereo.process (two, 0.9f, -3.0f, 2);
    left.process (one, 0.9f, -3.0f, 1);
    right.process (other, 0.9f, -3.0f, 1);

    for (int i = 0; i < 2000; ++i)
    {
        ASSERT_EQ (two.getSample (0, i), one.getSample (0, i)) << i;
        ASSERT_EQ (two.getSample (1, i), other.getSample (0, i)) << i;
    }
}

TEST (OutputStage, RampsLastTwentyMillisecondsAndRetargetFromWhereTheyAre)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        const int rampLength = (int) std::floor (0.02 * rate); // 882 and 960 samples
        OutputStage stage;
        stage.reset (rate);

        const auto step = [&] (int samples, float drive)
        {
            juce::AudioBuffer<float> block (2, samples);
            block.clear();
            stage.process (block, drive, 0.0f, 2);
        };

        step (rampLength, 0.15f); // from unity to the default gain
        EXPECT_EQ (stage.getDriveSmoother().getCurrentValue(), 4.45f);

        step (rampLength - 1, 1.0f);
        EXPECT_TRUE (stage.getDriveSmoother().isSmoothing());
        step (1, 1.0f);
        EXPECT_FALSE (stage.getDriveSmoother().isSmoothing());
        EXPECT_EQ (stage.getDriveSmoother().getCurrentValue(), 24.0f);

        step (rampLength / 2, 0.15f); // half way down...
        const float reached = stage.getDriveSmoother().getCurrentValue();
        EXPECT_NEAR (reached, (24.0f + 4.45f) / 2.0f, 0.05f);

        step (rampLength / 2, 1.0f); // ...and back up from there, over a full ramp
        EXPECT_NEAR (stage.getDriveSmoother().getCurrentValue(), reached + (24.0f - reached) * (float) (rampLength / 2) / (float) rampLength, 0.05f);
    }
}

TEST (OutputStage, VolumeGainAndEmptyBlocks)
{
    const std::pair<float, float> cases[] = { { -60.0f, 0.001f }, { 0.0f, 1.0f }, { 6.0f, 1.9953f }, { -9.0f, 0.35481f } };

    for (const auto& [db, gain] : cases)
    {
        OutputStage stage;
        juce::AudioBuffer<float> empty (2, 0);
        stage.process (empty, 1.0f, db, 2); // no samples, but both targets follow the parameters
        EXPECT_NEAR (stage.getVolumeSmoother().getTargetValue(), gain, 1.0e-4f * gain) << db;
        EXPECT_EQ (stage.getDriveSmoother().getTargetValue(), 24.0f);
    }
}

TEST (OutputStage, HugeInputsStayFiniteAtEverySample)
{
    // Past |u| of about 710, cosh overflows: log(cosh()) must be taken another way.
    OutputStage stage;
    stage.reset (44100.0);
    for (float x : { 1.0e3f, -1.0e6f, 3.0e38f, -3.0e38f, 0.0f })
    {
        juce::AudioBuffer<float> buffer (2, 2048);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), x, 2048);
        stage.process (buffer, 1.0f, 6.0f, 2);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 2048; ++i)
            {
                const float y = buffer.getSample (c, i);
                ASSERT_TRUE (std::isfinite (y)) << x << " sample " << i;
                // A step of at most 2.04 (from -1.29 to +0.75) times +6 dB.
                ASSERT_LT (std::abs (y), 2.04f * 1.9953f + 1.0e-3f) << x << " sample " << i;
            }
    }
}

namespace
{
/** The stage written out as its formulas, in double: linear 20 ms ramps of
    drive gain and volume, the mean of tanh over each step between arguments
    (log cosh as its antiderivative, tanh of the midpoint for tiny steps), the
    make-up gain 1 / tanh(g), the 5 Hz DC blocker and the volume. */
struct ReferenceStage
{
    struct Ramp
    {
        double value = 1.0, start = 1.0, target = 1.0;
        int step = 0, length = 0;

        void retarget (double newTarget)
        {
            if (newTarget == target)
                return;
            start = value;
            target = newTarget;
            step = 0;
        }

        double next()
        {
            if (step < length)
                value = start + (target - start) * (double) ++step / length;
            return value;
        }
    };

    static double logCosh (double u) { return std::abs (u) + std::log1p (std::exp (-2.0 * std::abs (u))) - std::log (2.0); }

    Ramp drive, volume;
    double pole;
    double prevU[2] { bias, bias }, prevS[2] {}, prevW[2] {};

    explicit ReferenceStage (double rate)
        : pole (std::exp (-2.0 * M_PI * 5.0 / rate))
    {
        drive.length = volume.length = (int) std::floor (0.02 * rate);
    }

    void process (juce::AudioBuffer<float>& buffer, float driveParam, float volumeDb)
    {
        drive.retarget (1.0 + 23.0 * driveParam);
        volume.retarget (std::pow (10.0, volumeDb / 20.0));

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double g = drive.next(), h = volume.next();
            for (int c = 0; c < buffer.getNumChannels(); ++c)
            {
                const double u = buffer.getSample (c, i) * g + bias;
                const double delta = u - prevU[c];
                const double y = std::abs (delta) < 1.0e-6 ? std::tanh ((u + prevU[c]) / 2.0) : (logCosh (u) - logCosh (prevU[c])) / delta;
                prevU[c] = u;

                const double s = (y - std::tanh (bias)) / std::tanh (g);
                const double w = s - prevS[c] + pole * prevW[c];
                prevS[c] = s;
                prevW[c] = w;
                buffer.setSample (c, i, (float) (w * h));
            }
        }
    }
};
} // namespace

TEST (OutputStage, FollowsItsFormulasSampleBySample)
{
    // Steps, a slow ramp through full scale and a loud chord-like tone, with
    // drive and volume ramping between blocks and within them.
    struct Segment
    {
        const char* what;
        std::function<float (int)> signal;
        float drive, volumeDb;
    };

    const Segment segments[] = {
        { "silence at default settings", [] (int)
          { return 0.0f; },
          0.15f, -9.0f },
        { "steps", [] (int n)
          { return (n / 150) % 2 == 0 ? 0.8f : -0.6f; },
          0.15f, -9.0f },
        { "a ramp through full scale", [] (int n)
          { return -1.0f + 2.0f * (float) (n % 1200) / 1200.0f; },
          1.0f, 0.0f },
        { "a loud tone", [] (int n)
          { return 0.9f * (float) (std::sin (0.031 * n) + 0.3 * std::sin (0.17 * n)); },
          0.6f, 6.0f },
        { "quiet again", [] (int n)
          { return 0.01f * (float) std::sin (0.05 * n); },
          0.0f, -60.0f },
    };

    constexpr double rate = 48000.0;
    OutputStage stage;
    stage.reset (rate);
    ReferenceStage reference (rate);

    // The stage ramps in single precision, one addition per sample: over a
    // 960-step ramp to 24 its gain drifts by up to about 1e-4 from the exact
    // line, which is all that separates the two here.
    constexpr float tolerance = 2.0e-4f;

    int n = 0;
    for (const auto& segment : segments)
    {
        SCOPED_TRACE (segment.what);
        for (int block = 0; block < 6; ++block)
        {
            juce::AudioBuffer<float> actual (2, 400), expected (2, 400);
            for (int i = 0; i < 400; ++i, ++n)
                for (int c = 0; c < 2; ++c)
                    actual.setSample (c, i, c == 0 ? segment.signal (n) : -0.5f * segment.signal (n + 7));
            expected.makeCopyOf (actual);

            stage.process (actual, segment.drive, segment.volumeDb, 2);
            reference.process (expected, segment.drive, segment.volumeDb);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 400; ++i)
                    ASSERT_NEAR (actual.getSample (c, i), expected.getSample (c, i), tolerance) << "block " << block << " channel " << c << " sample " << i;
        }
    }
}

TEST (OutputStage, IsItsPartsSampleBySampleBitForBitThroughSoundTailsAndSilence)
{
    // The stage skips work on silence and works out the make-up gain only when
    // the drive changes; neither may change a bit. The reference runs the
    // parts one sample at a time: the drive ramp, each channel's shaper and
    // DC blocker, then the volume ramp. A block of silence that finds the
    // shapers at rest lets a DC tail that has died away end in zeros.
    struct Parts
    {
        juce::SmoothedValue<float> drive { 1.0f }, volume { 1.0f };
        kolt::syn::BiasedTanhShaper shapers[2];
        kolt::syn::DcBlocker blockers[2];

        explicit Parts (double rate)
        {
            drive.reset (rate, OutputStage::smoothingSeconds);
            volume.reset (rate, OutputStage::smoothingSeconds);
            for (auto& blocker : blockers)
                blocker.prepare (rate);
        }

        void process (juce::AudioBuffer<float>& buffer, float driveParam, float volumeDb)
        {
            drive.setTargetValue (OutputStage::driveGainFor (driveParam));
            volume.setTargetValue (juce::Decibels::decibelsToGain (volumeDb));
            const double tanhOfBias = kolt::syn::BiasedTanhShaper::tanhOfBias();

            bool silentFromRest = shapers[0].isAtRest() && (buffer.getNumChannels() == 1 || shapers[1].isAtRest());
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    silentFromRest = silentFromRest && buffer.getSample (c, i) == 0.0f;

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float g = drive.getNextValue();
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                {
                    const int slot = c == 0 ? 0 : 1;
                    const float shaped = shapers[slot].processSample (buffer.getSample (c, i), g, tanhOfBias, kolt::syn::BiasedTanhShaper::makeUpFor (g));
                    buffer.setSample (c, i, silentFromRest ? blockers[slot].processSilentSample() : blockers[slot].processSample (shaped));
                }
            }

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float h = volume.getNextValue();
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    buffer.setSample (c, i, buffer.getSample (c, i) * h);
            }
        }
    };

    // Silence and minus zeros from rest, a tone on one channel, a tone on
    // both, its DC tail through silence (and minus zeros) while drive and
    // volume ramp, a lone sample, and a tone again.
    struct Segment
    {
        const char* what;
        int blocks;
        std::function<float (int)> signal;
        float drive, volumeDb;
        bool secondChannelOnly = false;
    };

    const Segment segments[] = {
        { "minus zero at rest", 2, [] (int n)
          { return n % 3 == 0 ? -0.0f : 0.0f; },
          0.4f, -6.0f },
        { "a tone on the second channel only", 4, [] (int n)
          { return 0.8f * (float) std::sin (0.02 * n); },
          0.4f, -6.0f, true },
        { "silence", 4, [] (int)
          { return 0.0f; },
          0.4f, -6.0f },
        { "a loud tone", 8, [] (int n)
          { return 0.9f * (float) std::sin (0.021 * n); },
          0.4f, -6.0f },
        { "its tail through silence, ramps moving", 30, [] (int)
          { return 0.0f; },
          0.9f, -20.0f },
        { "minus zero", 2, [] (int)
          { return -0.0f; },
          0.9f, -20.0f },
        { "a lone sample in silence", 2, [] (int n)
          { return n % 512 == 100 ? 0.25f : 0.0f; },
          0.2f, -3.0f },
        { "long silence", 400, [] (int)
          { return 0.0f; },
          0.2f, -3.0f },
        { "a tone again", 4, [] (int n)
          { return 0.5f * (float) std::sin (0.003 * n); },
          0.2f, -3.0f },
    };

    // Mono, stereo, a layout that goes from stereo to mono (the second
    // slot's history left aside) and back, and channels sharing the second
    // slot.
    const std::vector<int> layouts[] = {
        { 1, 1, 1, 1, 1, 1, 1, 1, 1 },
        { 2, 2, 2, 2, 2, 2, 2, 2, 2 },
        { 2, 2, 1, 2, 2, 2, 1, 1, 2 },
        { 3, 3, 3, 3, 2, 3, 3, 1, 3 },
    };

    for (const auto& channelsPerSegment : layouts)
    {
        ASSERT_EQ (channelsPerSegment.size(), std::size (segments));
        constexpr double rate = 48000.0;
        OutputStage stage;
        stage.reset (rate);
        Parts parts (rate);

        int n = 0;
        for (size_t s = 0; s < std::size (segments); ++s)
        {
            const auto& segment = segments[s];
            const int channels = channelsPerSegment[s];

            for (int block = 0; block < segment.blocks; ++block)
            {
                juce::AudioBuffer<float> actual (channels, 512), expected (channels, 512);
                for (int i = 0; i < 512; ++i, ++n)
                    for (int c = 0; c < channels; ++c)
                        actual.setSample (c, i, (c == 0 ? (segment.secondChannelOnly ? 0.0f : 1.0f) : -0.7f) * segment.signal (n));
                expected.makeCopyOf (actual);

                stage.process (actual, segment.drive, segment.volumeDb, channels);
                parts.process (expected, segment.drive, segment.volumeDb);

                for (int c = 0; c < channels; ++c)
                    ASSERT_EQ (std::memcmp (actual.getReadPointer (c), expected.getReadPointer (c), sizeof (float) * 512), 0)
                        << segment.what << ", block " << block << ", channel " << c << " of " << channels;
            }
        }
    }
}
