#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#if JUCE_LINUX
#include "support/WindowManagerAtoms.h"
#endif

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

#if JUCE_LINUX
    // The Standalone's window test opens a top-level window on the display.
    WindowManagerAtoms atoms;
#endif

    // Parameter attachments, timers and editors need the message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
