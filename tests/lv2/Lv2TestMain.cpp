#include "lv2/Lv2TestHost.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstring>

#include "support/WindowManagerAtoms.h"

//   zeph-lv2-tests --bundle=<KOLT ZEPH.lv2> --fixtures=<tests/lv2/fixtures> [gtest options]
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp (argv[i], "--bundle=", 9) == 0)
            zeph::lv2::test::Paths::bundle() = argv[i] + 9;
        else if (std::strncmp (argv[i], "--fixtures=", 11) == 0)
            zeph::lv2::test::Paths::fixtures() = argv[i] + 11;
    }

    // The UI's window is made without a window manager.
    WindowManagerAtoms atoms;

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
