#include "Params.h"

#include <algorithm>
#include <limits>

namespace Params
{
namespace
{
    /** Values snap to 0.0001 steps held in single precision, so a value a
        musician reads as 0.6 is stored as 0.59999996. Truncating that would
        show "59 %"; a value this close below a whole display step counts as
        the step, while 0.9995 s still shows 999 ms. */
    constexpr float displayStepTolerance = 1.0e-3f;

    int truncateToDisplayStep (float scaled)
    {
        return (int) (scaled + displayStepTolerance);
    }


    juce::String formatValue (Unit unit, float value)
    {
        switch (unit)
        {
            case Unit::percent:
                return formatPercent (value, 0);
            case Unit::rate:
                return formatRate (value, 0);
            case Unit::frequency:
                return formatFrequency (value, 0);
            case Unit::time:
                return formatTime (value, 0);
            case Unit::decibels:
                return formatDecibels (value, 0);
        }
        return {};
    }

    /** The scale that turns a number followed by suffix into real units, for
        the suffixes this unit accepts. Suffixes arrive lower-cased, without spaces. */
    std::optional<double> scaleForSuffix (Unit unit, const juce::String& suffix)
    {
        const auto isAnyOf = [&suffix] (std::initializer_list<const char*> names)
        {
            return std::any_of (names.begin(), names.end(), [&suffix] (const char* name)
                                { return suffix == name; });
        };

        switch (unit)
        {
            case Unit::percent:
                return isAnyOf ({ "", "%" }) ? std::optional (0.01) : std::nullopt;
            case Unit::rate:
            case Unit::frequency:
                if (isAnyOf ({ "", "hz" }))
                    return 1.0;
                return isAnyOf ({ "k", "khz" }) ? std::optional (1000.0) : std::nullopt;
            case Unit::time:
                if (isAnyOf ({ "", "ms", "msec" }))
                    return 0.001;
                return isAnyOf ({ "s", "sec" }) ? std::optional (1.0) : std::nullopt;
            case Unit::decibels:
                return isAnyOf ({ "", "db" }) ? std::optional (1.0) : std::nullopt;
        }
        return std::nullopt;
    }

    /** The length of the decimal number text starts with: an optional sign,
        digits with at most one decimal point, at least one digit. 0 if none. */
    int lengthOfLeadingNumber (const juce::String& text)
    {
        int length = 0;
        int digits = 0;
        bool seenPoint = false;

        if (text[0] == '-' || text[0] == '+')
            ++length;

        for (; length < text.length(); ++length)
        {
            const auto c = text[length];
            if (c >= '0' && c <= '9')
                ++digits;
            else if (c == '.' && ! seenPoint)
                seenPoint = true;
            else
                break;
        }

        return digits > 0 ? length : 0;
    }

    /** A float parameter that shows and reads its value in its unit. Text
        that does not read keeps the parameter where it is. */
    class UnitFloatParameter final : public juce::AudioParameterFloat
    {
    public:
        explicit UnitFloatParameter (const Spec& spec)
            : AudioParameterFloat (juce::ParameterID { spec.id, 1 },
                                   spec.name,
                                   juce::NormalisableRange<float> (spec.min, spec.max, 0.0001f, spec.skew),
                                   spec.defaultValue,
                                   juce::AudioParameterFloatAttributes().withStringFromValueFunction ([unit = spec.unit] (float shown, int)
                                                                                                      { return formatValue (unit, shown); })),
              unit (spec.unit)
        {
        }

    private:
        float getValueForText (const juce::String& text) const override
        {
            if (const auto typed = valueFromText (unit, text))
                return convertTo0to1 (*typed);
            return convertTo0to1 (get());
        }

        const Unit unit;
    };

    void addFloat (std::vector<std::unique_ptr<juce::RangedAudioParameter>>& params, const Spec& spec)
    {
        params.push_back (std::make_unique<UnitFloatParameter> (spec));
    }
} // namespace

juce::String formatPercent (float value, int)
{
    return juce::String (truncateToDisplayStep (value * 100.0f)) + " %";
}

juce::String formatRate (float value, int)
{
    return juce::String ((double) value, 2) + " Hz";
}

juce::String formatFrequency (float value, int)
{
    const int hz = truncateToDisplayStep (value);
    if (hz < 1000)
        return juce::String (hz) + " Hz";

    return juce::String ((double) (value / 1000.0f), 2) + " kHz";
}

juce::String formatTime (float value, int)
{
    // 1 s is held as 0.99999994 after snapping: it switches unit with the step it shows as.
    const int ms = truncateToDisplayStep (value * 1000.0f);
    if (ms < 1000)
        return juce::String (ms) + " ms";

    return juce::String ((double) value, 2) + " s";
}

juce::String formatDecibels (float value, int)
{
    return juce::String ((double) value, 1) + " dB";
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    for (const auto& spec : specs)
        addFloat (params, spec);

    return { params.begin(), params.end() };
}

std::optional<Unit> unitOf (const juce::String& paramID)
{
    for (const auto& spec : specs)
        if (paramID == spec.id)
            return spec.unit;

    return std::nullopt;
}

std::optional<float> valueFromText (Unit unit, const juce::String& text)
{
    // Spaces anywhere are ignored ("2.5 kHz", " - 6 dB"), and a typographic
    // minus reads as a minus: it is what a pasted "−6 dB" carries.
    const auto compact = text.replaceCharacter ((juce::juce_wchar) 0x2212, '-')
                             .replaceCharacter ((juce::juce_wchar) 0x00a0, ' ')
                             .removeCharacters (" \t")
                             .toLowerCase();

    const int numberLength = lengthOfLeadingNumber (compact);
    if (numberLength == 0)
        return std::nullopt;

    const auto scale = scaleForSuffix (unit, compact.substring (numberLength));
    if (! scale.has_value())
        return std::nullopt;

    const double value = compact.substring (0, numberLength).getDoubleValue() * *scale;
    if (! std::isfinite (value) || std::abs (value) > std::numeric_limits<float>::max())
        return std::nullopt;

    return (float) value;
}
} // namespace Params
