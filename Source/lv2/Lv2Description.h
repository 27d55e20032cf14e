#pragma once

#include "Params.h"

/** The bundle's description in Turtle, made from the parameter table and the
    factory programs, so that a range, a default or a program's value is never
    written down twice. */
namespace zeph::lv2
{
/** Where hosts look first: the plug-in, its UI and its presets, and the files
    that describe them. */
juce::String manifestTtl (const juce::String& binaryFileName);

/** The plug-in: its ports, features and extensions, and its UI. */
juce::String pluginTtl();

/** The factory programs as presets that set exactly the ports each program
    names. */
juce::String presetsTtl();

/** Whether a parameter's control is best moved logarithmically: a range that
    starts above zero and spans more than two decades, where a linear slider
    would spend nearly all its travel on the top decade. */
bool isLogarithmic (const Params::Spec& spec);

/** The LV2 unit a parameter's value is in, or nothing for plain 0..1 amounts
    (a percent unit on a 0..1 range reads as "0.6 %" in hosts). */
const char* unitOf (const Params::Spec& spec);

/** A float as the shortest text that reads back as the same float. */
juce::String floatText (float value);
} // namespace zeph::lv2
