#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A strip across the Standalone's window saying that no audio output is
    open, with a button that opens the audio settings. Without it the app would
    just stay silent on a machine whose sound goes through a server it did not
    find, and the user would not know where to look. */
class AudioOutputNotice final : public juce::Component
{
public:
    static constexpr int height = 30;

    AudioOutputNotice();

    /** True when the device manager has a device open with at least one
        output channel running. */
    [[nodiscard]] static bool hasOpenOutput (juce::AudioDeviceManager& deviceManager);

    /** Called when the user asks for the audio settings. */
    std::function<void()> onOpenSettings;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The text shown; exposed so that tests can read it. */
    [[nodiscard]] juce::String getText() const { return message.getText(); }

    juce::TextButton settingsButton { "Audio Settings..." };

private:
    juce::Label message;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioOutputNotice)
};
