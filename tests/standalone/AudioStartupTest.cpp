/*
 * Tests how the standalone picks its audio setup at start. chooseSetup returns a fresh JACK setup
 * naming the server's output only when a server reports one, no JACK setup is already saved and
 * the user has not chosen another type; otherwise it returns null. prepareSettings writes that
 * choice into the settings, and rememberChoice stores a chosen type only when the type at quit
 * differs from the type at start.
 */
#include "standalone/AudioStartup.h"

#include <gtest/gtest.h>

namespace
{
// Builds the XML a device manager saves. The output device is "system" for JACK and "default" for
// any other type.
std::unique_ptr<juce::XmlElement> savedSetupOfType (const juce::String& type)
{
    auto setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    setup->setAttribute ("deviceType", type);
    setup->setAttribute ("audioOutputDeviceName", type == "JACK" ? "system" : "default");
    setup->setAttribute ("audioDeviceBufferSize", 256);
    return setup;
}
} // namespace

TEST (AudioStartup, StartsOnJackWhileAServerRunsUnlessTheUserChoseOtherwise)
{
    // A saved type or JACK output given as an empty string means none; startsOnFreshJackSetup is
    // whether chooseSetup should return a new setup.
    struct Case
    {
        const char* name;
        const char* savedType; // "" = no saved setup
        const char* chosenType;
        const char* jackOutput; // "" = no server
        bool startsOnFreshJackSetup;
    };

    const Case cases[] = {
        { "first start, server running", "", "", "system", true },
        { "first start, no server", "", "", "", false },
        { "ALSA saved, never chosen, server running", "ALSA", "", "system", true },
        { "ALSA saved, never chosen, no server", "ALSA", "", "", false },
        { "ALSA chosen by the user, server running", "ALSA", "ALSA", "system", false },
        { "JACK saved keeps its buffer size", "JACK", "", "system", false },
        { "JACK chosen, ALSA saved while no server ran", "ALSA", "JACK", "system", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // An empty saved type becomes a null XML element, just as when nothing was ever saved.
        const auto saved = juce::String (c.savedType).isEmpty() ? nullptr : savedSetupOfType (c.savedType);
        const auto setup = AudioStartup::chooseSetup (saved.get(), c.chosenType, c.jackOutput);

        // A non-null result is exactly the case of starting on a fresh JACK setup; null leaves the
        // saved setup in force.
        ASSERT_EQ (setup != nullptr, c.startsOnFreshJackSetup);
        if (setup != nullptr)
        {
            EXPECT_EQ (setup->getStringAttribute ("deviceType"), "JACK");
            // Without a device name the device manager would open nothing.
            EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), c.jackOutput);
        }
    }
}

TEST (AudioStartup, TheSettingsCarryTheChoiceToTheWindowAndRememberAUserSwitch)
{
    juce::PropertySet settings;
    const auto alsa = savedSetupOfType ("ALSA");
    // Settings start with an ALSA setup and no chosen type.
    settings.setValue (AudioStartup::audioSetupKey, alsa.get());

    // A non-empty JACK output means a server runs, so the saved ALSA setup with no user choice is
    // replaced by JACK.
    AudioStartup::prepareSettings (settings, "system");
    EXPECT_EQ (settings.getXmlValue (AudioStartup::audioSetupKey)->getStringAttribute ("deviceType"), "JACK");

    // Quitting on the type it started with records no choice.
    AudioStartup::rememberChoice (settings, "JACK", "JACK");
    EXPECT_FALSE (settings.containsKey (AudioStartup::chosenTypeKey));

    // The user switched to ALSA: the next start stays there.
    AudioStartup::rememberChoice (settings, "JACK", "ALSA");
    // Puts back the ALSA setup the window would have saved after the switch; the recorded choice
    // now keeps prepareSettings from replacing it.
    settings.setValue (AudioStartup::audioSetupKey, alsa.get());
    AudioStartup::prepareSettings (settings, "system");
    EXPECT_EQ (settings.getXmlValue (AudioStartup::audioSetupKey)->getStringAttribute ("deviceType"), "ALSA");
}
