#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Which audio system the Standalone starts with.

    Linux musicians usually run a JACK server (or PipeWire's JACK); while one
    runs, ALSA's devices are taken or routed through it, so the app starts on
    JACK. A user who picked another type in the settings keeps it: the choice
    is remembered when the app quits with a type other than the one it started
    with. */
namespace AudioStartup
{
inline constexpr const char* jackTypeName = "JACK";

/** The property holding the device manager's saved setup (the framework's
    Standalone window reads and writes it). */
inline constexpr const char* audioSetupKey = "audioSetup";

/** The property holding the device type the user chose, if any. */
inline constexpr const char* chosenTypeKey = "audioDeviceTypeChosenByUser";

/** The setup to start with, or nullptr to start from the saved one.
    @param savedSetup          the saved setup, or nullptr
    @param typeChosenByUser    empty when the user never chose
    @param jackOutputDevice    the running JACK server's default output
                               device, empty when no server runs */
[[nodiscard]] std::unique_ptr<juce::XmlElement> chooseSetup (const juce::XmlElement* savedSetup,
                                                             const juce::String& typeChosenByUser,
                                                             const juce::String& jackOutputDevice);

/** The default output device of a JACK server that is running now, or an
    empty string. Never starts a server. */
[[nodiscard]] juce::String findRunningJackOutputDevice();

/** Writes the chosen setup into the settings before the window reads them. */
void prepareSettings (juce::PropertySet& settings, const juce::String& jackOutputDevice);

/** Remembers the type the user switched to while the app ran. */
void rememberChoice (juce::PropertySet& settings, const juce::String& typeAtStart, const juce::String& typeAtQuit);
} // namespace AudioStartup
