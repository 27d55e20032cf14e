/*
 * Tests the notice shown when no audio output is open. The first test follows the check through a
 * device manager as it opens a device, loses every output and closes. The second test checks that
 * the strip names the problem and that its button reaches onOpenSettings. The third test checks
 * the standalone window: the strip sits beside the editor without covering or resizing it, and the
 * window gives back exactly the strip's height once an output opens.
 */
#include "standalone/AudioOutputNotice.h"
#include "standalone/ZephStandaloneWindow.h"

#include "common/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
/** A device type offering one silent output device that opens on request, so
    that a device manager can be taken from "nothing open" to "output open"
    without a sound card. */
class FakeDevice final : public juce::AudioIODevice
{
public:
    // The device name "Fake Out" must match the name FakeDeviceType lists and accepts in
    // createDevice, or the manager would never open this device.
    FakeDevice()
        : juce::AudioIODevice ("Fake Out", "Fake")
    {}

    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }

    // Records whichever output bits the manager asks for and returns an empty error, which means
    // success. getActiveOutputChannels hands those bits back, which is how clearing the outputs
    // becomes visible to hasOpenOutput.
    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override
    {
        activeOutputs = outputs;
        isOpenNow = true;
        return {};
    }
    void close() override { isOpenNow = false; }
    bool isOpen() override { return isOpenNow; }
    // Nothing is ever started, so no audio callback runs during the tests.
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    // Empty until open is called.
    juce::BigInteger activeOutputs;
    bool isOpenNow = false;
};

class FakeDeviceType final : public juce::AudioIODeviceType
{
public:
    FakeDeviceType()
        : juce::AudioIODeviceType ("Fake")
    {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        // Lists outputs only; with no input names the manager opens the device for output alone.
        return wantInputNames ? juce::StringArray() : juce::StringArray ("Fake Out");
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    // -1 for input because the device offers no inputs.
    int getIndexOfDevice (juce::AudioIODevice*, bool asInput) const override { return asInput ? -1 : 0; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        // Any other name yields no device.
        return outputName == "Fake Out" ? new FakeDevice() : nullptr;
    }
};
} // namespace

TEST (AudioOutputNotice, TellsWhetherAnOutputIsOpenAsTheDeviceChanges)
{
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<FakeDeviceType>());
    // A fresh manager with only the fake type added has opened nothing.
    EXPECT_FALSE (AudioOutputNotice::hasOpenOutput (manager)) << "nothing opened yet";

    // Choosing the type opens its default device with its default outputs.
    manager.setCurrentAudioDeviceType ("Fake", true);
    EXPECT_TRUE (AudioOutputNotice::hasOpenOutput (manager));

    auto setup = manager.getAudioDeviceSetup();
    // Turning off the default outputs is what makes the manager honour the cleared set below
    // instead of picking the device's default channels again.
    setup.useDefaultOutputChannels = false;
    // A device open with every output switched off plays nothing either.
    setup.outputChannels.clear();
    // An empty string means the setup was applied; asserting here stops the test before the next
    // check could pass for the wrong reason.
    ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), "");
    EXPECT_FALSE (AudioOutputNotice::hasOpenOutput (manager));

    manager.closeAudioDevice();
    EXPECT_FALSE (AudioOutputNotice::hasOpenOutput (manager));
}

TEST (AudioOutputNotice, SaysWhatIsWrongAndItsButtonOpensTheSettings)
{
    AudioOutputNotice notice;
    // The height comes from the class itself; the width only has to leave room for the button to
    // be laid out.
    notice.setSize (720, AudioOutputNotice::height);
    EXPECT_TRUE (notice.getText().containsIgnoreCase ("no audio output"));
    EXPECT_TRUE (notice.settingsButton.isVisible());
    // A positive width shows the layout actually placed the button and did not just add it.
    EXPECT_GT (notice.settingsButton.getWidth(), 0);

    // Counts the callbacks so a double delivery would also fail.
    int opened = 0;
    notice.onOpenSettings = [&]
    { ++opened; };
    notice.settingsButton.triggerClick();
    // triggerClick delivers the click through the message loop.
    kolt::pumpMessagesFor (100);
    EXPECT_EQ (opened, 1);
}

TEST (AudioOutputNotice, HasAStripOfItsOwnAboveTheEditorInTheStandaloneWindow)
{
    juce::PropertySet settings;
    // The empty property set gives the window no saved device setup to restore.
    ZephStandaloneWindow window ("KOLT ZEPH", &settings);
    auto* editor = window.pluginHolder->processor->getActiveEditor();
    ASSERT_NE (editor, nullptr);
    // The editor's size before any notice, compared after each change to show it is never
    // squeezed.
    const auto editorSize = editor->getLocalBounds();
    // Recomputed on every call because the editor's position in the window moves when the strip
    // appears or goes.
    const auto editorBounds = [&]
    { return window.getLocalArea (editor, editor->getLocalBounds()); };

    auto& devices = window.getDeviceManager();
    devices.closeAudioDevice();
    // updateNotice is called by hand after each device change, so the strip's state follows the
    // change within the test.
    window.updateNotice();

    ASSERT_TRUE (window.getNotice().isVisible());
    const auto noticeBounds = window.getLocalArea (&window.getNotice(), window.getNotice().getLocalBounds());
    // The strip needs room of its own, so it must not overlap the editor.
    EXPECT_FALSE (noticeBounds.intersects (editorBounds())) << noticeBounds.toString() << " covers the editor at " << editorBounds().toString();
    EXPECT_TRUE (window.getLocalBounds().contains (editorBounds())) << editorBounds().toString();
    EXPECT_TRUE (window.getLocalBounds().contains (noticeBounds)) << noticeBounds.toString();
    // The window grows to make room for the strip rather than shrinking the editor.
    EXPECT_EQ (editor->getLocalBounds(), editorSize);
    const auto heightWithNotice = window.getHeight();

    // An output opened: the strip goes and the window shrinks back around the editor.
    devices.addAudioDeviceType (std::make_unique<FakeDeviceType>());
    devices.setCurrentAudioDeviceType ("Fake", true);
    window.updateNotice();
    EXPECT_FALSE (window.getNotice().isVisible());
    // The window loses exactly the strip's height, so nothing else in the layout changed.
    EXPECT_EQ (window.getHeight(), heightWithNotice - AudioOutputNotice::height);
    EXPECT_TRUE (window.getLocalBounds().contains (editorBounds()));
    EXPECT_EQ (editor->getLocalBounds(), editorSize);
}
