#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include "support/WindowManagerAtoms.h"

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // The Standalone's window test opens a top-level window on the display.
    WindowManagerAtoms atoms;

    // Parameter attachments, timers and editors need the message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
