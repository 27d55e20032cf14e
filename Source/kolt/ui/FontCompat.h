#pragma once

#include <juce_graphics/juce_graphics.h>

/** The one place that knows which font API the framework offers. JUCE 8 builds
    fonts from juce::FontOptions; JUCE 7 has no such class, so the same fonts
    (same typeface name, pixel height and style) are built through the older
    juce::Font constructors. */
namespace kolt::ui::compat
{
/** A font in the named typeface, `height` pixels high, with a style name such as "Bold". */
inline juce::Font namedFont (const juce::String& typefaceName, float height, const juce::String& style)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions {}.withName (typefaceName).withHeight (height).withStyle (style));
#else
    return juce::Font (typefaceName, height, juce::Font::plain).withTypefaceStyle (style);
#endif
}

/** A font in the default sans-serif typeface, `height` pixels high, with juce::Font style flags. */
inline juce::Font defaultFont (float height, int styleFlags)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, styleFlags));
#else
    return juce::Font (height, styleFlags);
#endif
}

/** The width in pixels that `text` takes when drawn in `font`. */
inline float stringWidth (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth (font, text);
#else
    return font.getStringWidthFloat (text);
#endif
}
} // namespace kolt::ui::compat
