// The Standalone app: the framework's plug-in window, started on JACK when a
// server runs, with every MIDI input opened and a notice when no audio output
// could be opened.

#include "AudioOutputNotice.h"
#include "AudioStartup.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
class ZephStandaloneWindow final : public juce::StandaloneFilterWindow,
                                   private juce::ChangeListener
{
public:
    ZephStandaloneWindow (const juce::String& title, juce::PropertySet* settings)
        : juce::StandaloneFilterWindow (title,
                                        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                        settings,
                                        false,
                                        {},
                                        nullptr,
                                        {},
                                        // A synth is played from a keyboard: every MIDI input is
                                        // opened, and those plugged in later too.
                                        true)
    {
        notice.onOpenSettings = [this]
        { pluginHolder->showAudioSettingsDialog(); };
        // Kept in front of the editor, which the window may replace.
        notice.setAlwaysOnTop (true);
        juce::Component::addChildComponent (notice);

        getDeviceManager().addChangeListener (this);
        updateNotice();
    }

    ~ZephStandaloneWindow() override
    {
        getDeviceManager().removeChangeListener (this);
    }

    void resized() override
    {
        juce::StandaloneFilterWindow::resized();

        // Over the top of the editor, where only the title would be hidden.
        if (auto* content = getContentComponent())
            notice.setBounds (content->getBounds().withHeight (AudioOutputNotice::height));
    }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { updateNotice(); }

    void updateNotice()
    {
        notice.setVisible (! AudioOutputNotice::hasOpenOutput (getDeviceManager()));
    }

    AudioOutputNotice notice;
};

class ZephStandaloneApp final : public juce::JUCEApplication
{
public:
    ZephStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        options.osxLibrarySubFolder = "Application Support";
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        auto* settings = appProperties.getUserSettings();
        AudioStartup::prepareSettings (*settings, AudioStartup::findRunningJackOutputDevice());

        mainWindow = std::make_unique<ZephStandaloneWindow> (getApplicationName(), settings);
        deviceTypeAtStart = mainWindow->getDeviceManager().getCurrentAudioDeviceType();
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        if (mainWindow != nullptr)
            AudioStartup::rememberChoice (*appProperties.getUserSettings(),
                                          deviceTypeAtStart,
                                          mainWindow->getDeviceManager().getCurrentAudioDeviceType());
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        // An open dialog is closed first; quitting waits until it has gone.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit(); });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<ZephStandaloneWindow> mainWindow;
    juce::String deviceTypeAtStart;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new ZephStandaloneApp();
}
