/*
 * Builds the no-output warning strip: a message and a settings button on an accent fill, with the
 * text in the theme's background colour so it stands out against that fill. The button only
 * forwards to onOpenSettings, which is left unset here. The static hasOpenOutput lets the owner
 * decide when the strip belongs on screen.
 */
#include "AudioOutputNotice.h"

#include "kolt/ui/Theme.h"

AudioOutputNotice::AudioOutputNotice()
{
    const auto& theme = kolt::ui::mutableTheme();

    message.setText ("No audio output is open, so nothing can be heard. Choose a device in the audio settings.",
                     juce::dontSendNotification);
    message.setFont (kolt::ui::sansFont (13.0f, true));
    message.setColour (juce::Label::textColourId, theme.background);
    message.setMinimumHorizontalScale (0.8f);
    addAndMakeVisible (message);

    settingsButton.onClick = [this]
    {
        if (onOpenSettings != nullptr)
            onOpenSettings();
    };
    addAndMakeVisible (settingsButton);

    setOpaque (true);
}

bool AudioOutputNotice::hasOpenOutput (juce::AudioDeviceManager& deviceManager)
{
    // The manager's setup, not the device, tells whether outputs were switched
    // off: the manager then stops the device but leaves it open as it was.
    auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && ! deviceManager.getAudioDeviceSetup().outputChannels.isZero();
}

void AudioOutputNotice::paint (juce::Graphics& g)
{
    g.fillAll (kolt::ui::mutableTheme().accent);
}

void AudioOutputNotice::resized()
{
    auto area = getLocalBounds().reduced (6, 4);
    // The button keeps a fixed 130 pixels on the right, followed by a 6-pixel gap, and the message
    // takes whatever width is left.
    settingsButton.setBounds (area.removeFromRight (130));
    area.removeFromRight (6);
    message.setBounds (area);
}
