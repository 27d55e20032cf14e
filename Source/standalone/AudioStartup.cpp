/*
 * Decides at launch whether to point the saved audio setup at JACK. findRunningJackOutputDevice
 * probes for a server. prepareSettings passes its answer and the stored properties to chooseSetup
 * and, only when that returns a setup, overwrites the saved one; this has to happen before the
 * window reads the settings. At quit, rememberChoice records a type the user switched to, so that
 * later launches leave that type alone.
 */
#include "AudioStartup.h"

namespace AudioStartup
{
std::unique_ptr<juce::XmlElement> chooseSetup (const juce::XmlElement* savedSetup,
                                               const juce::String& typeChosenByUser,
                                               const juce::String& jackOutputDevice)
{
    if (jackOutputDevice.isEmpty())
        return nullptr;

    if (typeChosenByUser.isNotEmpty() && typeChosenByUser != jackTypeName)
        return nullptr;

    // A saved JACK setup keeps the user's buffer size and channels.
    if (savedSetup != nullptr && savedSetup->getStringAttribute ("deviceType") == jackTypeName)
        return nullptr;

    // The device manager opens nothing for a setup without a device name.
    auto setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    setup->setAttribute ("deviceType", jackTypeName);
    setup->setAttribute ("audioOutputDeviceName", jackOutputDevice);
    return setup;
}

juce::String findRunningJackOutputDevice()
{
    std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    if (jack == nullptr)
        return {};

    jack->scanForDevices();
    const auto outputs = jack->getDeviceNames (false);
    // A default index of -1 is clamped to the first name, and with no names at all the
    // out-of-range index yields an empty string.
    return outputs[juce::jmax (0, jack->getDefaultDeviceIndex (false))];
}

void prepareSettings (juce::PropertySet& settings, const juce::String& jackOutputDevice)
{
    const auto saved = settings.getXmlValue (audioSetupKey);
    if (const auto setup = chooseSetup (saved.get(), settings.getValue (chosenTypeKey), jackOutputDevice))
        settings.setValue (audioSetupKey, setup.get());
}

void rememberChoice (juce::PropertySet& settings, const juce::String& typeAtStart, const juce::String& typeAtQuit)
{
    if (typeAtQuit.isNotEmpty() && typeAtQuit != typeAtStart)
        settings.setValue (chosenTypeKey, typeAtQuit);
}
} // namespace AudioStartup
