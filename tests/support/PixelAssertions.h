#pragma once

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>

/** Passes when every ARGB channel of `actual` is within `tolerance` of
    `expected`; anti-aliased and blended pixels need a little slack, solid
    fills none. Fails with both colours in hex. */
inline testing::AssertionResult coloursMatch (juce::Colour actual, juce::Colour expected, int tolerance = 0)
{
    const auto near = [tolerance] (juce::uint8 a, juce::uint8 b)
    { return std::abs ((int) a - (int) b) <= tolerance; };

    if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
        && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "got 0x" << actual.toString() << ", expected 0x" << expected.toString();
}
