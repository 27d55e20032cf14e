/*
 * Tests JackMidiInput's queue, which the tests call directly as JACK's thread would. The first
 * test checks that only complete channel messages are accepted and that queue returns whether it
 * took each one. Nothing reaches the player until deliverQueuedMessages runs, and then messages
 * arrive in order with their time stamps. The second test checks that with no draining the queue
 * refuses messages past a bound and accepts them again once drained.
 */
#include "standalone/JackMidiInput.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Recorder final : juce::MidiInputCallback
{
    // Keeps every delivered message in arrival order.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override { received.push_back (message); }
    std::vector<juce::MidiMessage> received;
};
} // namespace

TEST (JackMidiInput, PassesOnCompleteChannelMessagesInOrderAndNothingElse)
{
    Recorder player;
    JackMidiInput input ("zeph-test-midi", player);

    const struct
    {
        std::vector<juce::uint8> bytes;
        bool played;
    } events[] = {
        { { 0x90, 60, 100 }, true },  // note on
        { { 0x90 }, false },          // cut off after the status byte
        { { 0x90, 60 }, false },      // one data byte short
        { { 0x90, 0x80, 1 }, false }, // a status byte where data belongs
        { { 0xc0, 5 }, true },        // program change: two bytes
        { { 0xb0, 64, 127 }, true },  // sustain pedal
        { { 0xf8 }, false },          // clock: not a channel message
        { { 0xf0, 1, 2 }, false },    // the start of a system exclusive
        { { 0x80, 60, 0 }, true },    // note off
    };

    // Each event gets its own time, 1 ms after the last, so a reordered message or a lost time
    // stamp shows up in the comparison.
    double time = 100.0;
    std::vector<juce::MidiMessage> expected;
    for (const auto& event : events)
    {
        time += 0.001;
        EXPECT_EQ (input.queue (event.bytes.data(), event.bytes.size(), time), event.played) << juce::String::toHexString (event.bytes.data(), (int) event.bytes.size());
        if (event.played)
            expected.emplace_back (event.bytes.data(), (int) event.bytes.size(), time);
    }

    // Queuing alone must deliver nothing; delivery waits for deliverQueuedMessages.
    EXPECT_TRUE (player.received.empty()) << "JACK's thread must not call the player";
    input.deliverQueuedMessages();

    ASSERT_EQ (player.received.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // The description covers status and data bytes, so with the time stamp check it compares
        // the whole message.
        EXPECT_EQ (player.received[i].getDescription(), expected[i].getDescription());
        EXPECT_EQ (player.received[i].getTimeStamp(), expected[i].getTimeStamp());
    }
}

TEST (JackMidiInput, WithNobodyDrainingItTheQueueStaysBoundedAndDropsTheRest)
{
    Recorder player;
    JackMidiInput input ("zeph-test-midi", player);

    const juce::uint8 noteOn[] = { 0x90, 60, 100 };
    int queued = 0;
    // 5000 note-ons with no drain in between, far more than the queue is meant to hold.
    for (int i = 0; i < 5000; ++i)
        queued += input.queue (noteOn, sizeof noteOn, 1.0 + i) ? 1 : 0;

    // Loose bounds: the queue must hold a fair number but not everything, whatever its exact
    // capacity.
    EXPECT_GT (queued, 500);
    EXPECT_LT (queued, 5000);

    input.deliverQueuedMessages();
    // Exactly the accepted messages come out; refused ones are gone, not held back.
    EXPECT_EQ ((int) player.received.size(), queued);
    EXPECT_TRUE (input.queue (noteOn, sizeof noteOn, 9999.0)) << "drained, the queue takes messages again";
}
