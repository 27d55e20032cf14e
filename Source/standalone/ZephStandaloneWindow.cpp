#include "ZephStandaloneWindow.h"

ZephStandaloneWindow::ZephStandaloneWindow (const juce::String& title, juce::PropertySet* settings)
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
    juce::Component::addChildComponent (notice);

    getDeviceManager().addChangeListener (this);
    updateNotice();
}

ZephStandaloneWindow::~ZephStandaloneWindow()
{
    getDeviceManager().removeChangeListener (this);
}

// The notice has a strip of its own above the editor, and the window grows by
// it, so that it hides nothing of the editor.
juce::BorderSize<int> ZephStandaloneWindow::getContentComponentBorder()
{
    auto border = juce::StandaloneFilterWindow::getContentComponentBorder();
    if (notice.isVisible())
        border.setTop (border.getTop() + AudioOutputNotice::height);
    return border;
}

void ZephStandaloneWindow::resized()
{
    juce::StandaloneFilterWindow::resized();

    if (auto* content = getContentComponent())
        notice.setBounds (content->getX(), content->getY() - AudioOutputNotice::height, content->getWidth(), AudioOutputNotice::height);
}

void ZephStandaloneWindow::updateNotice()
{
    const bool show = ! AudioOutputNotice::hasOpenOutput (getDeviceManager());
    if (show == notice.isVisible())
        return;

    notice.setVisible (show);
    if (auto* content = getContentComponent())
        setContentComponentSize (content->getWidth(), content->getHeight());
}
