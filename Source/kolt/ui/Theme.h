#pragma once

#include "FontCompat.h"

#include <juce_graphics/juce_graphics.h>

namespace kolt::ui
{
/** The look shared by every component of the editor: a palette and a few
    sizes. Colours are opaque ARGB; sizes are pixels except knobArcRatio.
    Some entries belong to the palette without being drawn by anything yet. */
struct Theme
{
    juce::Colour background;   ///< window, combo boxes, text of a button that is on
    juce::Colour panel;        ///< popup menus, button bodies
    juce::Colour surface;      ///< knob body, brightened when drawn
    juce::Colour track;        ///< knob track, meter well
    juce::Colour outline;      ///< combo-box outline, knob rim
    juce::Colour accent;       ///< logo, value arc, highlights, meter fill
    juce::Colour accentBright; ///< knob pointer
    juce::Colour accentDeep;   ///< meter fill for linear amounts
    juce::Colour brick;
    juce::Colour accentAlt; ///< header glow, meter fill for the spare level
    juce::Colour accentAltBright;
    juce::Colour text;      ///< title and control texts
    juce::Colour textDim;   ///< captions, text of a button that is off
    juce::Colour textFaint; ///< subtitle, meter caption
    juce::Colour danger;    ///< meter close to full scale
    juce::Colour success;
    float spareA;
    float knobArcRatio; ///< knob arc thickness as a fraction of the knob radius
    float spareB;
    float titleSize; ///< title font height
    float spareC;
    float labelSize; ///< caption font height
    float spareD;
    float smallSize; ///< meter caption height; logo and subtitle use one more
};

/** The dark, amber-accented palette the instrument ships with. */
inline Theme obsidianTheme()
{
    return {
        juce::Colour (0xff0c0c0e),
        juce::Colour (0xff141417),
        juce::Colour (0xff1a1a1e),
        juce::Colour (0xff26262b),
        juce::Colour (0xff34343b),
        juce::Colour (0xffe8b24c),
        juce::Colour (0xfff3d38a),
        juce::Colour (0xffc9922f),
        juce::Colour (0xff8a2f1c),
        juce::Colour (0xff37b9a8),
        juce::Colour (0xff7fe6d6),
        juce::Colour (0xffeceae6),
        juce::Colour (0xffa6988a),
        juce::Colour (0xff6f6357),
        juce::Colour (0xffff5c4d),
        juce::Colour (0xff8fcb6e),
        12.0f,
        0.16f,
        6.0f,
        22.0f,
        15.0f,
        12.0f,
        11.0f,
        10.0f,
    };
}

/** The process-wide theme that components read when they paint or configure
    themselves. Built from obsidianTheme() on first use; a function-local
    static, so whichever component asks first, it is initialised exactly once. */
inline Theme& mutableTheme()
{
    static Theme theme = obsidianTheme();
    return theme;
}

/** The platform's default monospaced typeface, `size` pixels high. Always
    bold: the captions and the logo all want the heavy cut, so `bold` is
    accepted for symmetry with sansFont() and ignored. */
inline juce::Font monoFont (float size, bool bold)
{
    juce::ignoreUnused (bold);
    return compat::namedFont (juce::Font::getDefaultMonospacedFontName(), size, "Bold");
}

/** The platform's default sans-serif typeface, `size` pixels high. */
inline juce::Font sansFont (float size, bool bold)
{
    return compat::defaultFont (size, bold ? juce::Font::bold : juce::Font::plain);
}
} // namespace kolt::ui
