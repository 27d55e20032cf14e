#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** A JACK MIDI input for the Standalone app.

    JUCE's JACK device registers audio ports only, so a JACK sequencer had no
    way to play the app. This opens a JACK client of its own beside it, with
    one MIDI input port, and hands each channel message that arrives to a MIDI
    callback (the app's player), as a hardware MIDI input would.

    libjack is loaded at run time, as JUCE loads it, so the app still starts
    on a machine without JACK; and no server is ever started for it. */
class JackMidiInput final
{
public:
    static constexpr const char* portShortName = "midi_in";

    /** Opens the client and its port when a JACK server is running; stays
        closed otherwise. */
    JackMidiInput (const juce::String& clientName, juce::MidiInputCallback& target);
    ~JackMidiInput();

    [[nodiscard]] bool isOpen() const noexcept;

    /** The port's full name ("client:midi_in"), or empty when closed. */
    [[nodiscard]] juce::String getPortName() const;

private:
    struct Client;
    std::unique_ptr<Client> client;

    JUCE_DECLARE_NON_COPYABLE (JackMidiInput)
};
