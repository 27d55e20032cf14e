// The Standalone app: the framework's plug-in window, started on JACK when a
// server runs, with every MIDI input opened and a notice when no audio output
// could be opened.

#include "AudioStartup.h"
#include "ZephStandaloneWindow.h"
#if ZEPH_JACK_MIDI_INPUT
#include "JackMidiInput.h"
#endif

namespace
{
class ZephStandaloneApp final : public juce::JUCEApplication
{
public:
    ZephStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
#if JUCE_WINDOWS
        // %APPDATA%\KOLT ZEPH\; the Linux folder's name would be taken
        // literally there, as a folder "~\.config" inside %APPDATA%.
        options.folderName = JucePlugin_Name;
#else
        options.folderName = "~/.config";
#endif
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

#if ZEPH_JACK_MIDI_INPUT
        // A JACK sequencer plays the app through this port, next to JUCE's
        // JACK client that carries the audio.
        jackMidiInput = std::make_unique<JackMidiInput> (getApplicationName() + " MIDI", mainWindow->pluginHolder->player);
        mainWindow->getDeviceManager().addAudioCallback (jackMidiInput.get());
#endif
    }

    void shutdown() override
    {
        if (mainWindow != nullptr)
            AudioStartup::rememberChoice (*appProperties.getUserSettings(),
                                          deviceTypeAtStart,
                                          mainWindow->getDeviceManager().getCurrentAudioDeviceType());
#if ZEPH_JACK_MIDI_INPUT
        if (mainWindow != nullptr && jackMidiInput != nullptr)
            mainWindow->getDeviceManager().removeAudioCallback (jackMidiInput.get());
        jackMidiInput = nullptr;
#endif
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
#if ZEPH_JACK_MIDI_INPUT
    std::unique_ptr<JackMidiInput> jackMidiInput;
#endif
    juce::String deviceTypeAtStart;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new ZephStandaloneApp();
}
