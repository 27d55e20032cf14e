/*
 * Checks ZephProcessor's parameters against the `expectedParams` table: the order, ranges, skews
 * and defaults the host sees, the atomic raw values the processor reads, and text conversion in
 * both directions. A row's index in the table is also the parameter's index in the host list. The
 * first eleven rows line up with the `rawParams` pointers. The text tests go through `floatParam`,
 * which finds each parameter by id in the processor's `apvts`.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// One expected parameter: its id and display name, its plain-unit range, default and skew, and the
// text the host should show at the default.
struct ParamRow
{
    const char* id;
    const char* name;
    float min, max, defaultValue, skew;
    const char* defaultText;
};

// Every value of this table is the instrument's published parameter set.
const ParamRow expectedParams[] = {
    { "morph", "Morph", 0.0f, 1.0f, 0.6f, 1.0f, "60 %" },
    { "lfoamt", "LFO Amt", 0.0f, 1.0f, 0.2f, 1.0f, "20 %" },
    { "lforate", "LFO Rate", 0.02f, 12.0f, 0.7f, 0.35f, "0.70 Hz" },
    { "detune", "Detune", 0.0f, 1.0f, 0.3f, 1.0f, "30 %" },
    { "cutoff", "Cutoff", 20.0f, 20000.0f, 10000.0f, 0.28f, "10.00 kHz" },
    { "reso", "Resonance", 0.0f, 1.0f, 0.15f, 1.0f, "15 %" },
    { "envamt", "Env Amount", 0.0f, 1.0f, 0.3f, 1.0f, "30 %" },
    { "attack", "Attack", 0.001f, 5.0f, 0.01f, 0.3f, "10 ms" },
    { "decay", "Decay", 0.001f, 5.0f, 0.4f, 0.3f, "400 ms" },
    { "sustain", "Sustain", 0.0f, 1.0f, 0.75f, 1.0f, "75 %" },
    { "release", "Release", 0.001f, 8.0f, 0.35f, 0.3f, "350 ms" },
    { "drive", "Drive", 0.0f, 1.0f, 0.15f, 1.0f, "15 %" },
    { "volume", "Volume", -60.0f, 6.0f, -9.0f, 2.5f, "-9.0 dB" },
};

// Looks the id up in the processor's state, reporting a missing id as a test failure that names
// the id.
juce::RangedAudioParameter& floatParam (ZephProcessor& p, const char* id)
{
    auto* param = p.apvts.getParameter (id);
    EXPECT_NE (param, nullptr) << id;
    return *param;
}
} // namespace

// Any extra, missing or reordered parameter fails here, because row i of the table is compared
// with host parameter i.
TEST (Params, HostSeesThirteenFloatParametersInTableOrder)
{
    ZephProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 13);

    for (int i = 0; i < 13; ++i)
    {
        const auto& row = expectedParams[i];
        SCOPED_TRACE (row.id);
        // A parameter that is not an `AudioParameterFloat` ends this test at the first such index.
        auto* param = dynamic_cast<juce::AudioParameterFloat*> (params[i]);
        ASSERT_NE (param, nullptr);

        EXPECT_EQ (param->paramID, row.id);
        // The limit of 100 characters is long enough that every name in the table comes back
        // whole.
        EXPECT_EQ (param->getName (100), row.name);
        EXPECT_EQ (param->getVersionHint(), 1);
        EXPECT_EQ (param->range.start, row.min);
        EXPECT_EQ (param->range.end, row.max);
        // Each parameter is expected to snap to steps of 0.0001 in its own units, whatever its
        // span.
        EXPECT_EQ (param->range.interval, 0.0001f);
        EXPECT_EQ (param->range.skew, row.skew);
        EXPECT_FALSE (param->range.symmetricSkew);
        // Values snap to 0.0001 steps in single precision: 10000 Hz is held as 9999.999.
        const float tolerance = 1.0e-4f + 1.0e-6f * std::abs (row.defaultValue);
        EXPECT_NEAR (param->get(), row.defaultValue, tolerance);
        // Reads the default back as a normalised value through the base-class interface and maps
        // it back to plain units, so the stored default must survive that round trip.
        EXPECT_NEAR (param->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (param)->getDefaultValue()), row.defaultValue, tolerance);
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_FALSE (param->isMetaParameter());
        EXPECT_FALSE (param->isOrientationInverted());
        EXPECT_EQ (param->getLabel(), "");
        EXPECT_EQ (param->getCurrentValueAsText(), row.defaultText);
    }
}

TEST (Params, RawValuesStartAtDefaults)
{
    ZephProcessor processor;
    // Drive and volume have no entry here, so both loops stop at eleven rows.
    const std::atomic<float>* raw[] = { processor.rawParams.morph, processor.rawParams.lfoamt, processor.rawParams.lforate,
                                        processor.rawParams.detune, processor.rawParams.cutoff, processor.rawParams.reso,
                                        processor.rawParams.envamt, processor.rawParams.attack, processor.rawParams.decay,
                                        processor.rawParams.sustain, processor.rawParams.release };

    for (int i = 0; i < 11; ++i)
    {
        ASSERT_NE (raw[i], nullptr);
        const float expected = expectedParams[i].defaultValue;
        EXPECT_NEAR (raw[i]->load(), expected, 1.0e-4f + 1.0e-6f * std::abs (expected)) << expectedParams[i].id;
    }

    // Several defaults are equal (detune and env amount are both 0.3): a
    // pointer wired to the wrong parameter shows only with distinct values.
    for (int i = 0; i < 11; ++i)
    {
        auto* param = processor.apvts.getParameter (expectedParams[i].id);
        // Gives parameter i the normalised value 0.05 + 0.08·i, so 0.05, 0.13 … 0.85, all
        // different and inside 0..1.
        param->setValueNotifyingHost (0.05f + 0.08f * (float) i);
    }
    for (int i = 0; i < 11; ++i)
    {
        auto* param = processor.apvts.getParameter (expectedParams[i].id);
        // Exact equality: the raw atomic must hold the same plain value that the parameter's own
        // normalised-to-plain conversion gives.
        EXPECT_EQ (raw[i]->load(), param->convertFrom0to1 (param->getValue())) << expectedParams[i].id;
    }
}

TEST (Params, ValueTextsTruncateAndSwitchUnits)
{
    ZephProcessor processor;

    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };

    // The cases cover the range ends and each unit switch. Values below a switch are truncated,
    // not rounded: 0.9995 s shows as "999 ms" and 999.9 Hz as "999 Hz", while 1000 Hz becomes
    // "1.00 kHz".
    const Case cases[] = {
        { "release", 0.9995f, "999 ms" }, // truncation, not rounding to 1.00 s
        { "release", 1.0f, "1.00 s" },
        { "release", 8.0f, "8.00 s" },
        { "release", 0.001f, "1 ms" },
        { "decay", 0.35f, "350 ms" },
        { "lfoamt", 0.3f, "30 %" },
        { "attack", 0.2f, "200 ms" },
        { "cutoff", 999.9f, "999 Hz" },
        { "cutoff", 1000.0f, "1.00 kHz" },
        { "cutoff", 20000.0f, "20.00 kHz" },
        { "cutoff", 20.0f, "20 Hz" },
        { "morph", 0.0f, "0 %" },
        { "morph", 1.0f, "100 %" },
        { "morph", 0.999f, "99 %" },
        { "reso", 0.15f, "15 %" },
        { "volume", -60.0f, "-60.0 dB" },
        { "volume", 6.0f, "6.0 dB" },
        { "lforate", 12.0f, "12.00 Hz" },
        { "lforate", 0.02f, "0.02 Hz" },
    };

    for (const auto& c : cases)
    {
        auto& param = floatParam (processor, c.id);
        // `getText` takes a normalised value, so each plain value is converted first.
        EXPECT_EQ (param.getText (param.convertTo0to1 (c.value), 0), c.text) << c.id << " " << c.value;
    }
}

TEST (Params, EveryShownTextReadsBackAsItself)
{
    ZephProcessor processor;

    // The value-to-text rules' own examples, at the ends of each range, at
    // each unit switch and just below it, and every default.
    const std::pair<const char*, const char*> cases[] = {
        { "release", "999 ms" },
        { "release", "1.00 s" },
        { "release", "8.00 s" },
        { "release", "1 ms" },
        { "release", "350 ms" },
        { "decay", "400 ms" },
        { "attack", "10 ms" },
        { "attack", "1.20 s" },
        { "attack", "5.00 s" },
        { "cutoff", "999 Hz" },
        { "cutoff", "1.00 kHz" },
        { "cutoff", "20.00 kHz" },
        { "cutoff", "20 Hz" },
        { "cutoff", "2.50 kHz" },
        { "cutoff", "10.00 kHz" },
        { "morph", "0 %" },
        { "morph", "100 %" },
        { "morph", "99 %" },
        { "morph", "60 %" },
        { "reso", "15 %" },
        { "lfoamt", "20 %" },
        { "detune", "30 %" },
        { "envamt", "30 %" },
        { "sustain", "75 %" },
        { "drive", "15 %" },
        { "volume", "-60.0 dB" },
        { "volume", "6.0 dB" },
        { "volume", "-9.0 dB" },
        { "volume", "0.0 dB" },
        { "lforate", "12.00 Hz" },
        { "lforate", "0.02 Hz" },
        { "lforate", "0.70 Hz" },
    };

    for (const auto& [id, text] : cases)
    {
        auto& param = floatParam (processor, id);
        // Text is parsed to a normalised value and formatted again; the result must match the
        // original string character for character.
        EXPECT_EQ (param.getText (param.getValueForText (text), 0), text) << id;
    }
}

TEST (Params, TypedTextIsReadInTheUnitsTheKnobShows)
{
    ZephProcessor processor;

    struct Case
    {
        const char* id;
        const char* text;
        float expected;
    };

    // The suffix is matched in any letter case, with or without spaces. A bare number is read in
    // the unit the knob shows, so decay "400" means 400 ms, or 0.4. Out-of-range input is clamped,
    // so morph "150 %" gives 1.0.
    const Case cases[] = {
        { "morph", "50 %", 0.5f },
        { "morph", "50", 0.5f },
        { "morph", " 50% ", 0.5f },
        { "morph", "150 %", 1.0f }, // clamped to the range
        { "cutoff", "2.5 kHz", 2500.0f },
        { "cutoff", "2.5k", 2500.0f },
        { "cutoff", "2.5KHZ", 2500.0f },
        { "cutoff", "2500", 2500.0f },
        { "cutoff", "440 hz", 440.0f },
        { "lforate", "0.7", 0.7f },
        { "lforate", "5Hz", 5.0f },
        { "decay", "400 ms", 0.4f },
        { "decay", "400", 0.4f },
        { "decay", "0.4 s", 0.4f },
        { "release", "1.2S", 1.2f },
        { "release", "2 sec", 2.0f },
        { "volume", "-12.5 dB", -12.5f },
        { "volume", "-6db", -6.0f },
        { "volume", "- 6 dB", -6.0f },
        { "volume", "\xe2\x88\x92"
                    "6 dB",
          -6.0f }, // typographic minus
        { "volume", "+3", 3.0f },
        { "volume", ".5", 0.5f },
    };

    for (const auto& c : cases)
    {
        auto& param = floatParam (processor, c.id);
        // Decoding as UTF-8 turns the multi-byte minus sign into a single character instead of
        // separate bytes.
        const auto text = juce::String::fromUTF8 (c.text);
        // Parsed values are compared in plain units with an absolute slack of 0.001.
        EXPECT_NEAR (param.convertFrom0to1 (param.getValueForText (text)), c.expected, 1.0e-3f) << c.id << " " << c.text;
    }
}

TEST (Params, UnreadableTextKeepsTheCurrentValue)
{
    ZephProcessor processor;

    // Each parameter away from its default and from either end, so that a
    // fallback to the default or to an extreme shows.
    const std::pair<const char*, const char*> cases[] = {
        { "morph", "" },
        { "morph", "abc" },
        { "morph", "50 Hz" },
        { "morph", "%" },
        { "morph", "-" },
        { "cutoff", "2.5 kHzz" },
        { "cutoff", "2.5 ms" },
        { "cutoff", "k" },
        { "cutoff", "1..5k" },
        { "decay", "400 Hz" },
        { "decay", "fast" },
        { "decay", "1.2.3 s" },
        { "volume", "-6 dBFS" },
        { "volume", "loud" },
        { "volume", "1e3" },
        { "lforate", "0.7 kHz Hz" },
        { "release", "ms" },
        { "sustain", "nan" },
        { "sustain", "inf %" },
    };

    for (const auto& [id, text] : cases)
    {
        auto& param = floatParam (processor, id);
        // The normalised value 0.37 keeps each parameter away from both ends and from its default.
        param.setValueNotifyingHost (0.37f);
        const float before = param.getValue();
        // Exact equality: unreadable text must give back the current normalised value unchanged.
        EXPECT_EQ (param.getValueForText (text), before) << id << " '" << text << "'";
    }
}
