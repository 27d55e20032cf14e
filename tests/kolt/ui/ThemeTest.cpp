/*
 * Tests the theme record, a plain aggregate of sixteen colours followed by eight float metrics,
 * along with the shared mutable instance and the mono and sans font helpers. Tables of pointers to
 * members pair each field with its shipped value, so one loop checks a whole palette, and the same
 * tables fix the order in which fields are declared. The font tests check the typeface name, the
 * height and the bold flag, and that text measures with a nonzero width.
 */
#include "kolt/ui/Theme.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
using kolt::ui::Theme;

// A pointer to member names a field once and reads it from any Theme with theme.*field.
struct ColourEntry
{
    juce::Colour Theme::*field;
    // The expected colour as 32-bit ARGB, alpha in the top byte, compared against getARGB().
    juce::uint32 argb;
};

struct MetricEntry
{
    float Theme::*field;
    float value;
};

// The shipped palette, in field order.
const std::array<ColourEntry, 16> obsidianColours { {
    { &Theme::background, 0xff0c0c0e },
    { &Theme::panel, 0xff141417 },
    { &Theme::surface, 0xff1a1a1e },
    { &Theme::track, 0xff26262b },
    { &Theme::outline, 0xff34343b },
    { &Theme::accent, 0xffe8b24c },
    { &Theme::accentBright, 0xfff3d38a },
    { &Theme::accentDeep, 0xffc9922f },
    { &Theme::brick, 0xff8a2f1c },
    { &Theme::accentAlt, 0xff37b9a8 },
    { &Theme::accentAltBright, 0xff7fe6d6 },
    { &Theme::text, 0xffeceae6 },
    { &Theme::textDim, 0xffa6988a },
    { &Theme::textFaint, 0xff6f6357 },
    { &Theme::danger, 0xffff5c4d },
    { &Theme::success, 0xff8fcb6e },
} };

// These are compared with exact float equality, since each is a literal copied into the record.
const std::array<MetricEntry, 8> obsidianMetrics { {
    { &Theme::spareA, 12.0f },
    { &Theme::knobArcRatio, 0.16f },
    { &Theme::spareB, 6.0f },
    { &Theme::titleSize, 22.0f },
    { &Theme::spareC, 15.0f },
    { &Theme::labelSize, 12.0f },
    { &Theme::spareD, 11.0f },
    { &Theme::smallSize, 10.0f },
} };

// Used for both obsidianTheme() and mutableTheme(), so the two must hold identical values.
void expectObsidian (const Theme& theme)
{
    for (const auto& entry : obsidianColours)
        EXPECT_EQ ((theme.*entry.field).getARGB(), entry.argb);

    for (const auto& entry : obsidianMetrics)
        EXPECT_EQ (theme.*entry.field, entry.value);
}
} // namespace

// If two fields were declared in swapped order, say accent and accentBright, accent would read 7
// instead of 6 and fail.
TEST (Theme, FieldsAreSixteenColoursThenEightMetricsInOrder)
{
    // Positional initialisation puts value k into the k-th field; the tables
    // above list the fields in the order the aggregate must declare them.
    const Theme theme { juce::Colour (1u), juce::Colour (2u), juce::Colour (3u), juce::Colour (4u),
                        juce::Colour (5u), juce::Colour (6u), juce::Colour (7u), juce::Colour (8u),
                        juce::Colour (9u), juce::Colour (10u), juce::Colour (11u), juce::Colour (12u),
                        juce::Colour (13u), juce::Colour (14u), juce::Colour (15u), juce::Colour (16u),
                        17.0f, 18.0f, 19.0f, 20.0f, 21.0f, 22.0f, 23.0f, 24.0f };

    // Colour table entry i must read i + 1.
    for (size_t i = 0; i < obsidianColours.size(); ++i)
        EXPECT_EQ ((theme.*obsidianColours[i].field).getARGB(), (juce::uint32) i + 1);

    // Metric table entry i must read i + 17, following the sixteen colours.
    for (size_t i = 0; i < obsidianMetrics.size(); ++i)
        EXPECT_EQ (theme.*obsidianMetrics[i].field, (float) (i + 17));
}

TEST (Theme, ObsidianHoldsThePalette)
{
    expectObsidian (kolt::ui::obsidianTheme());
}

TEST (Theme, SharedRecordIsOneObjectHoldingThePreset)
{
    auto& first = kolt::ui::mutableTheme();
    // Equal addresses show that every call returns the same object.
    EXPECT_EQ (&first, &kolt::ui::mutableTheme());
    expectObsidian (first);
}

TEST (Theme, MonoFontIsTheDefaultMonospacedBoldWhateverTheFlag)
{
    for (const bool bold : { false, true })
    {
        const auto font = kolt::ui::monoFont (12.0f, bold);
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
        EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);
        // The style is Bold even when bold is false: monoFont ignores its flag.
        EXPECT_EQ (font.getTypefaceStyle(), "Bold");
        EXPECT_TRUE (font.isBold());
    }
}

TEST (Theme, SansFontIsTheDefaultSansSerifAtThePixelHeight)
{
    struct Case
    {
        float size;
        bool bold;
    };

    for (const auto c : { Case { 22.0f, true }, Case { 11.0f, false } })
    {
        const auto font = kolt::ui::sansFont (c.size, c.bold);
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        EXPECT_FLOAT_EQ (font.getHeight(), c.size);
        // Unlike monoFont, sansFont follows the bold flag.
        EXPECT_EQ (font.isBold(), c.bold);
    }
}

TEST (Theme, FontsResolveToRealTypefacesThatDrawText)
{
    // Without a resolvable typeface the framework draws nothing and measures
    // every string as zero wide, so a width is the proof that captions show.
    const auto mono = kolt::ui::monoFont (12.0f, true);
    const auto sans = kolt::ui::sansFont (22.0f, true);

    for (const auto& font : { mono, sans })
    {
        ASSERT_NE (font.getTypefacePtr(), nullptr);
        EXPECT_FALSE (font.getTypefacePtr()->getName().isEmpty());
        EXPECT_GT (kolt::ui::compat::stringWidth (font, "LFO RATE"), 0.0f);
    }

    // A monospaced face gives every glyph the same advance; a proportional one does not.
    EXPECT_FLOAT_EQ (kolt::ui::compat::stringWidth (mono, "iiii"), kolt::ui::compat::stringWidth (mono, "WWWW"));
    // The sans face is checked the other way: narrow glyphs must measure less than wide ones.
    EXPECT_LT (kolt::ui::compat::stringWidth (sans, "iiii"), kolt::ui::compat::stringWidth (sans, "WWWW"));
}
