#pragma once

#include "AudioOutputNotice.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

/** The Standalone's window: the framework's plug-in window with every MIDI
    input opened, and a notice above the editor while no audio output is open. */
class ZephStandaloneWindow final : public juce::StandaloneFilterWindow,
                                   private juce::ChangeListener
{
public:
    ZephStandaloneWindow (const juce::String& title, juce::PropertySet* settings);
    ~ZephStandaloneWindow() override;

    juce::BorderSize<int> getContentComponentBorder() override;
    void resized() override;

    /** Shows or hides the notice as the device manager's outputs say. */
    void updateNotice();

    const AudioOutputNotice& getNotice() const noexcept { return notice; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { updateNotice(); }

    AudioOutputNotice notice;
};
