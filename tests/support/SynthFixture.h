/*
 * Helpers for synth tests that set and read parameters by ID through apvts and check rendered
 * buffers for non-finite samples.
 */
#pragma once

#include "PluginProcessor.h"

#include <gtest/gtest.h>

/** Sets a parameter by ID in real units, as the host would. */
inline void setParam (ZephProcessor& processor, const char* id, float value)
{
    auto* param = processor.apvts.getParameter (id);
    /* On failure, ASSERT_NE returns from this function and names the ID. */
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

inline float getParam (ZephProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}
