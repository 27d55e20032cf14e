/*
 * Plays a MIDI sequence through an AudioProcessor offline, block by block, and hands each block to
 * a sink. scheduleEvents turns the timestamps into sample positions and appends the closing
 * pedal-up and all-notes-off messages. renderTo walks those events, splits blocks at program
 * changes, runs processBlock, tracks the last audible sample, and stops once silence has held for
 * silenceHoldSeconds or the tail limit is reached. StatsAccumulator measures only the frames
 * actually delivered. render wraps renderTo in a sink that gathers everything into one stereo
 * buffer.
 */
#include "OfflineRenderer.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace ZephRender
{
namespace
{
    using TimedMessage = std::pair<juce::int64, juce::MidiMessage>; // sample position, message

    juce::int64 toSamples (double seconds, double sampleRate)
    {
        // Rounds to the nearest sample and clamps negative times to 0; 1.5 s at 48000 Hz gives
        // 72000.
        return juce::jmax ((juce::int64) 0, (juce::int64) std::llround (seconds * sampleRate));
    }

    /** The sequence as sample positions, closed by the releases that end every note. */
    std::vector<TimedMessage> scheduleEvents (const juce::MidiMessageSequence& sequence, double sampleRate, juce::int64 endSample)
    {
        std::vector<TimedMessage> events;
        // The extra room covers the three closing messages for each of the 16 channels.
        events.reserve ((size_t) sequence.getNumEvents() + 3 * 16);

        // Meta events (tempo, names, end of track) carry nothing for the instrument.
        for (const auto* holder : sequence)
            if (! holder->message.isMetaEvent())
                events.emplace_back (toSamples (holder->message.getTimeStamp(), sampleRate), holder->message);

        // Controller numbers: 64 is the sustain pedal and 66 the sostenuto pedal.
        constexpr int sustainPedal = 64;
        constexpr int sostenutoPedal = 66;

        // JUCE numbers MIDI channels from 1 to 16.
        for (int channel = 1; channel <= 16; ++channel)
        {
            // Pedals first: all-notes-off leaves notes that a pedal holds sounding.
            events.emplace_back (endSample, juce::MidiMessage::controllerEvent (channel, sustainPedal, 0));
            events.emplace_back (endSample, juce::MidiMessage::controllerEvent (channel, sostenutoPedal, 0));
            // All closing messages sit at endSample, the rounded time of the sequence's last
            // event, and come after its events. The vector therefore stays in time order, which
            // renderTo's single forward pass relies on.
            events.emplace_back (endSample, juce::MidiMessage::allNotesOff (channel));
        }

        return events;
    }

    class StatsAccumulator
    {
    public:
        // Reads only channels 0 and 1, and only the first numFrames frames, so any undelivered
        // part of a block after the end is left out.
        void add (const juce::AudioBuffer<float>& block, int numFrames)
        {
            for (int channel = 0; channel < 2; ++channel)
            {
                const float* samples = block.getReadPointer (channel);
                for (int i = 0; i < numFrames; ++i)
                {
                    peak = std::max (peak, std::abs (samples[i]));
                    sumOfSquares += (double) samples[i] * (double) samples[i];
                }
            }
            totalSamples += numFrames;
        }

        RenderStats result (double sampleRate) const
        {
            RenderStats stats;
            stats.numSamples = totalSamples;
            stats.seconds = (double) totalSamples / sampleRate;
            stats.peak = peak;
            // Squares from both channels go into one sum, hence the division by twice the frame
            // count. An empty render reports 0 rather than dividing by zero.
            stats.rms = totalSamples > 0 ? (float) std::sqrt (sumOfSquares / (2.0 * (double) totalSamples)) : 0.0f;
            return stats;
        }

    private:
        juce::int64 totalSamples = 0;
        float peak = 0.0f;
        double sumOfSquares = 0.0;
    };

    /** Index of the last frame in block at or above the silence threshold, or -1.
        A NaN counts as sound, so a broken render never passes for a finished one. */
    int lastAudibleFrame (const juce::AudioBuffer<float>& block, int numSamples)
    {
        const float* left = block.getReadPointer (0);
        const float* right = block.getReadPointer (1);

        // Scans backwards from the block's end, so the first frame that is not silent on both
        // channels is the last audible one.
        for (int i = numSamples; --i >= 0;)
            if (! (std::abs (left[i]) < silenceThreshold && std::abs (right[i]) < silenceThreshold))
                return i;

        return -1;
    }
} // namespace

juce::int64 longestRenderSamples (double endSeconds, double tailSeconds, double sampleRate)
{
    // For a last event at 10 s and a 2 s tail at 48000 Hz, this gives 480000 + 144000 = 624000
    // frames.
    return toSamples (endSeconds, sampleRate) + toSamples (tailSeconds + 1.0, sampleRate);
}

std::optional<RenderStats> renderTo (juce::AudioProcessor& processor,
                                     const juce::MidiMessageSequence& sequence,
                                     double sampleRate,
                                     int blockSize,
                                     const AudioSink& sink)
{
    jassert (sampleRate > 0.0 && blockSize > 0);

    const juce::int64 endSample = toSamples (sequence.getEndTime(), sampleRate);
    // A hard cap that applies even if the output never falls silent.
    const juce::int64 stopSample = longestRenderSamples (sequence.getEndTime(), processor.getTailLengthSeconds(), sampleRate);
    const juce::int64 holdSamples = toSamples (silenceHoldSeconds, sampleRate);
    const auto events = scheduleEvents (sequence, sampleRate, endSample);

    const int numOutputs = processor.getTotalNumOutputChannels();
    // At least two channels, so a mono processor's output can be copied into channel 1, and enough
    // for any inputs the processor reads.
    const int numChannels = std::max ({ 2, numOutputs, processor.getTotalNumInputChannels() });
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    // The rate and block size are set before prepareToPlay, so the processor is prepared with the
    // values it will run at.
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    StatsAccumulator stats;
    size_t nextEvent = 0;
    juce::int64 position = 0;
    juce::int64 lastAudibleSample = -1;
    bool delivered = true;

    while (position < stopSample)
    {
        // The last block may be shorter than blockSize. Example: a program change at sample 1000,
        // with position 512 and blockSize 1024, cuts this block to 488 frames; the next block
        // starts at 1000 and applies the change before processing.
        int numSamples = (int) std::min ((juce::int64) blockSize, stopSample - position);

        // A program change takes effect between blocks, as a host applies
        // one: the block ends where the next one is due, and every change
        // due by the start of a block is applied before it is processed.
        for (size_t i = nextEvent; i < events.size() && events[i].first < position + numSamples; ++i)
            if (events[i].second.isProgramChange() && events[i].first > position)
                numSamples = (int) (events[i].first - position);

        // Each block gets only the events due before its end, at offsets relative to its first
        // sample; nextEvent carries over, so no event is sent twice.
        midi.clear();
        for (; nextEvent < events.size() && events[nextEvent].first < position + numSamples; ++nextEvent)
        {
            const auto& [when, message] = events[nextEvent];
            if (message.isProgramChange())
            {
                // A program the processor does not have is passed over without effect.
                if (message.getProgramChangeNumber() < processor.getNumPrograms())
                    processor.setCurrentProgram (message.getProgramChangeNumber());
            }
            else
                midi.addEvent (message, (int) (when - position));
        }

        // Shrinks the buffer in place to this block's length without reallocating, so short final
        // or split blocks are cheap.
        block.setSize (numChannels, numSamples, false, false, true);
        processor.processBlock (block, midi);

        // With mono output, channel 0 is copied into channel 1 so both the sink and the stats see
        // stereo.
        if (numOutputs == 1)
            block.copyFrom (1, 0, block, 0, 0, numSamples);

        // Stored as an absolute sample position, so silence is measured across block boundaries.
        if (const int frame = lastAudibleFrame (block, numSamples); frame >= 0)
            lastAudibleSample = position + frame;

        // Once the events are over, the piece ends silenceHoldSeconds after the
        // last audible sample; that point may fall inside this block.
        int numToDeliver = numSamples;
        bool finished = false;
        // Silence counts only from endSample on, so a rest inside the piece never ends it. Example
        // at 48000 Hz (hold 12000): with endSample 48000 and the last sound at 60000, quietFrom is
        // 60001 and rendering stops at frame 72001.
        const juce::int64 quietFrom = std::max (lastAudibleSample + 1, endSample);

        // Because quietFrom only grows and the previous block failed this test, the cut point lies
        // inside this block, giving 0 < numToDeliver ≤ numSamples.
        if (position + numSamples - quietFrom >= holdSamples)
        {
            numToDeliver = (int) (quietFrom + holdSamples - position);
            finished = true;
        }

        // Stats cover exactly what the sink receives, never the discarded frames after the cut.
        stats.add (block, numToDeliver);
        // A sink returning false stops the render; the processor is still released below.
        if (! sink (block, numToDeliver))
        {
            delivered = false;
            break;
        }

        position += numToDeliver;
        if (finished)
            break;
    }

    // Reached on every path out of the loop, including a break caused by the sink.
    processor.releaseResources();

    if (! delivered)
        return std::nullopt;

    return stats.result (sampleRate);
}

RenderedAudio render (juce::AudioProcessor& processor,
                      const juce::MidiMessageSequence& sequence,
                      double sampleRate,
                      int blockSize)
{
    // Grown geometrically: the length is known only once the tail has died away.
    juce::AudioBuffer<float> audio (2, 0);
    // The number of frames collected so far; the buffer's capacity can be larger.
    int length = 0;

    const auto collect = [&audio, &length] (const juce::AudioBuffer<float>& block, int numSamples)
    {
        if (length + numSamples > audio.getNumSamples())
            audio.setSize (2, std::max (length + numSamples, 2 * audio.getNumSamples()), true, false, false);

        for (int channel = 0; channel < 2; ++channel)
            audio.copyFrom (channel, length, block, channel, 0, numSamples);

        length += numSamples;
        return true;
    };

    const auto stats = renderTo (processor, sequence, sampleRate, blockSize, collect);
    // Trims the doubled capacity back to exactly the frames delivered.
    audio.setSize (2, length, true, false, false);
    // collect always returns true, so renderTo always returns stats here.
    return { std::move (audio), stats.value_or (RenderStats {}) };
}
} // namespace ZephRender
