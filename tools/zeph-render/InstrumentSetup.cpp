/*
 * Applies a run's starting state, factory program and --set values to an instrument, checks
 * saved-state files before they are used, and builds the parameter and program listings.
 * Parameters are found by a loose key compared with both their ID and their display name. Each
 * --set value is read in its parameter's unit and checked against the range before anything is
 * changed. applySetup works in the order state, program, then settings, so each later step
 * overrides what came before it.
 */
#include "InstrumentSetup.h"

#include "Params.h"
#include "StateDecoder.h"

namespace ZephRender
{
namespace
{
    /** What is left of a parameter's ID or name for matching: lower-case
        letters and digits, so "Env Amount", "env-amount" and "ENVAMOUNT" agree. */
    juce::String matchingKey (const juce::String& text)
    {
        juce::String key;
        for (const auto c : text.toLowerCase())
            if (juce::CharacterFunctions::isLetterOrDigit (c))
                key << juce::String::charToString (c);
        return key;
    }

    juce::String rangeText (const juce::RangedAudioParameter& parameter)
    {
        // The ends of the normalised range, 0 and 1, shown in the parameter's own text.
        return parameter.getText (0.0f, 0) + " to " + parameter.getText (1.0f, 0);
    }

    /** The default as one shell word: "cutoff=10.00kHz". */
    juce::String exampleSetting (const juce::RangedAudioParameter& parameter)
    {
        // Spaces are removed so that the default can be pasted back as one --set word.
        return parameter.paramID + "=" + parameter.getText (parameter.getDefaultValue(), 0).removeCharacters (" ");
    }

    juce::Result applySetting (juce::AudioProcessor& processor, const Setting& setting)
    {
        const auto& [id, text] = setting;
        const auto shown = "--set " + id + "=" + text + ": ";

        auto* parameter = findParameter (processor, id);
        // A parameter that Params gives no unit is reported the same way as an unknown ID.
        const auto unit = parameter != nullptr ? Params::unitOf (parameter->paramID) : std::nullopt;

        if (parameter == nullptr || ! unit.has_value())
        {
            // The listed IDs are limited to ranged parameters, the only kind that findParameter
            // can return.
            juce::StringArray ids;
            for (auto* p : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                    ids.add (ranged->paramID);

            return juce::Result::fail (shown + "no parameter '" + id + "'; the IDs are " + ids.joinIntoString (", ")
                                       + " (the names in --list-params work too)");
        }

        const auto value = Params::valueFromText (*unit, text);
        const auto range = parameter->getNormalisableRange();

        // The range is compared in the parameter's real units, before any conversion to the 0-to-1
        // scale.
        if (! value.has_value() || *value < range.start || *value > range.end)
        {
            const auto problem = value.has_value() ? "this lies outside its range" : "this does not read as a value";
            return juce::Result::fail (shown + problem + "; " + parameter->getName (100) + " takes " + rangeText (*parameter)
                                       + ", for example --set " + exampleSetting (*parameter));
        }

        // Only a value already checked against the range reaches here, converted to the normalised
        // form the parameter stores.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (*value));
        return juce::Result::ok();
    }
} // namespace

// Both the ID and the display name are reduced to a key. The first parameter whose key matches
// either one is returned, and an empty key matches nothing.
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& idOrName)
{
    // The ID is what a script writes and the name what the knob shows; a
    // user copying either should not have to know which one is wanted.
    const auto wanted = matchingKey (idOrName);
    if (wanted.isEmpty())
        return nullptr;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (matchingKey (ranged->paramID) == wanted || matchingKey (ranged->getName (100)) == wanted)
                return ranged;

    return nullptr;
}

juce::Result loadStateFile (const juce::File& file, juce::MemoryBlock& state)
{
    const auto fail = [&file] (const juce::String& reason)
    { return juce::Result::fail ("cannot use state file " + file.getFullPathName() + ": " + reason); };

    // Reset first, so state is empty after every failure. applySetup treats an empty block as no
    // state to load.
    state.reset();

    if (file.isDirectory())
        return fail ("it is a directory");

    if (! file.existsAsFile())
        return fail ("no such file");

    // The size is checked before reading, so an oversized file is never loaded into memory.
    if (file.getSize() > (juce::int64) StateDecoder::maxBlockSize)
        return fail ("it is far larger than a saved state");

    if (! file.loadFileAsData (state))
        return fail ("it cannot be read");

    // The file is decoded only to check it is valid; the result is thrown away and the raw bytes
    // are kept.
    if (! StateDecoder::decode (state.getData(), state.getSize()).has_value())
    {
        state.reset();
        return fail ("it is not a saved KOLT ZEPH state, or it is damaged");
    }

    return juce::Result::ok();
}

juce::Result applySetup (juce::AudioProcessor& processor,
                         const juce::MemoryBlock& state,
                         std::optional<int> program,
                         const std::vector<Setting>& settings)
{
    // An empty block leaves the instrument's current state untouched.
    if (! state.isEmpty())
        processor.setStateInformation (state.getData(), (int) state.getSize());

    if (program.has_value())
        processor.setCurrentProgram (*program);

    // The first failing setting returns its reason. Settings applied before it stay in effect.
    for (const auto& setting : settings)
        if (const auto applied = applySetting (processor, setting); applied.failed())
            return applied;

    return juce::Result::ok();
}

juce::String describeParameters (juce::AudioProcessor& processor)
{
    juce::String text;
    const auto row = [&text] (const juce::String& id, const juce::String& name, const juce::String& range, const juce::String& defaultText)
    {
        // Columns are padded to 10, 12 and 24 characters. paddedRight never shortens a longer
        // value, so a long name pushes the rest of its row to the right.
        text << id.paddedRight (' ', 10) << name.paddedRight (' ', 12) << range.paddedRight (' ', 24) << defaultText << "\n";
    };

    row ("ID", "Name", "Range", "Default");

    for (auto* p : processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
            row (parameter->paramID, parameter->getName (100), rangeText (*parameter), parameter->getText (parameter->getDefaultValue(), 0));

    text << "\nValues are typed as shown (\"2.50 kHz\", \"350 ms\", \"-9.0 dB\", \"60 %\") or as a bare\n"
            "number in %, Hz, ms or dB; 2.5k is 2500 Hz, 1.2s is 1200 ms.\n";
    return text;
}

juce::String describePrograms (juce::AudioProcessor& processor)
{
    juce::String text;
    // Indices are padded to two places, so rows up to 99 line up.
    for (int index = 0; index < processor.getNumPrograms(); ++index)
        text << juce::String (index).paddedLeft (' ', 2) << "  " << processor.getProgramName (index) << "\n";
    return text;
}
} // namespace ZephRender
