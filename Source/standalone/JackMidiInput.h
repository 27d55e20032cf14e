#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <memory>

/** A JACK MIDI input for the Standalone app.

    JUCE's JACK device registers audio ports only, so a JACK sequencer had no
    way to play the app. This opens a JACK client of its own beside it, with
    one MIDI input port. JACK's process thread only copies each well-formed
    channel message into a lock-free queue; the app's audio callback drains
    the queue into the MIDI callback it was given (the app's player), as a
    hardware MIDI input would feed it. While no audio device runs, nothing is
    drained and what does not fit the queue is dropped.

    libjack is loaded at run time, as JUCE loads it, so the app still starts
    on a machine without JACK; and no server is ever started for it. */
class JackMidiInput final : public juce::AudioIODeviceCallback
{
public:
    static constexpr const char* portShortName = "midi_in";

    /** Opens the client and its port when a JACK server is running; stays
        closed otherwise. */
    JackMidiInput (const juce::String& clientName, juce::MidiInputCallback& target);
    ~JackMidiInput() override;

    /** Hands the queued messages on; to be called once per audio block. */
    void deliverQueuedMessages();

    /** Queues one message as JACK's thread does; false when it is not a
        complete channel message or the queue is full. */
    bool queue (const juce::uint8* data, size_t size, double timeStampSeconds) noexcept;

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        deliverQueuedMessages();
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

private:
    struct QueuedMessage
    {
        std::array<juce::uint8, 3> bytes {};
        int size = 0;
        double timeStampSeconds = 0.0;
    };

    juce::MidiInputCallback& target;
    static constexpr int queueSize = 1024;
    juce::AbstractFifo fifo { queueSize };
    std::array<QueuedMessage, queueSize> messages;

    struct Client;
    std::unique_ptr<Client> client;

    JUCE_DECLARE_NON_COPYABLE (JackMidiInput)
};
