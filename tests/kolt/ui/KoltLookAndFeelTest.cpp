#include "kolt/ui/KoltLookAndFeel.h"
#include "kolt/ui/Theme.h"
#include "support/PixelAssertions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The framework's default knob travel, which the instrument's knobs keep.
constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;

// The knob is drawn at its logical size into an image sixteen times larger, so
// that its thinnest feature (the 0.27-pixel dark ring between rim and glow at the
// 80 x 60 geometry) spans several whole pixels and every probe below lies at
// least a pixel away from any anti-aliased edge.
constexpr int scale = 16;
const juce::Colour backdrop { 0xff000000 };

// Geometry of the 80 x 60 area: bounds (6, 6, 68, 48), radius 24, centre
// (40, 30), lineW 3.84, arcRadius 22.08, knobRadius 17.472; the glow spans
// 18.24 .. 25.92 from the centre, the rim (1 px stroke) 16.972 .. 17.972, the
// pointer 6.919 .. 15.375 with half-width 1.2288.
constexpr float centreX = 40.0f;
constexpr float centreY = 30.0f;
constexpr float arcRadius = 22.08f;
constexpr float knobRadius = 17.472f;

juce::Image drawKnob (int width, int height, float sliderPos, juce::Slider& slider)
{
    juce::Image image (juce::Image::ARGB, width * scale, height * scale, true);
    juce::Graphics g (image);
    g.fillAll (backdrop);
    g.addTransform (juce::AffineTransform::scale ((float) scale));

    kolt::ui::KoltLookAndFeel lookAndFeel;
    lookAndFeel.drawRotarySlider (g, 0, 0, width, height, sliderPos, startAngle, endAngle, slider);
    return image;
}

/** The pixel under a point given in the knob's own (unscaled) coordinates. */
juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt ((int) std::floor (p.x * scale), (int) std::floor (p.y * scale));
}

/** A point at `radius` from the centre in the direction `angle` (0 = up, clockwise). */
juce::Point<float> polar (float angle, float radius)
{
    return { centreX + radius * std::sin (angle), centreY - radius * std::cos (angle) };
}

/** `colour` at `alpha` (0..255) over an opaque `base`, by straight alpha blending. */
juce::Colour over (juce::Colour colour, int alpha, juce::Colour base)
{
    const auto mix = [alpha] (int top, int bottom)
    { return (juce::uint8) std::lround ((top * alpha + bottom * (255 - alpha)) / 255.0); };
    return juce::Colour (mix (colour.getRed(), base.getRed()), mix (colour.getGreen(), base.getGreen()), mix (colour.getBlue(), base.getBlue()));
}
} // namespace

TEST (KoltLookAndFeel, SetsTheColourTableFromTheTheme)
{
    const auto& theme = kolt::ui::mutableTheme();
    const kolt::ui::KoltLookAndFeel lookAndFeel;

    const struct
    {
        int colourId;
        juce::Colour expected;
    } table[] = {
        { juce::ResizableWindow::backgroundColourId, theme.background },
        { juce::Slider::textBoxTextColourId, theme.text },
        { juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack },
        { juce::Label::textColourId, theme.text },
        { juce::ComboBox::backgroundColourId, theme.background },
        { juce::ComboBox::textColourId, theme.text },
        { juce::ComboBox::outlineColourId, theme.outline },
        { juce::ComboBox::arrowColourId, theme.accent },
        { juce::PopupMenu::backgroundColourId, theme.panel },
        { juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x40e8b24c) },
        { juce::TextButton::buttonColourId, theme.panel },
        { juce::TextButton::buttonOnColourId, theme.accent },
        { juce::TextButton::textColourOffId, theme.textDim },
        { juce::TextButton::textColourOnId, theme.background },
    };

    for (const auto& row : table)
        EXPECT_EQ (lookAndFeel.findColour (row.colourId).getARGB(), row.expected.getARGB()) << "colour id 0x" << juce::String::toHexString (row.colourId);
}

TEST (KoltLookAndFeel, LeavesTheSliderColourIdsAtTheBaseDefaults)
{
    const kolt::ui::KoltLookAndFeel lookAndFeel;
    const juce::LookAndFeel_V4 base;

    for (const int colourId : { (int) juce::Slider::rotarySliderFillColourId,
                                (int) juce::Slider::rotarySliderOutlineColourId,
                                (int) juce::Slider::thumbColourId,
                                (int) juce::Slider::trackColourId })
        EXPECT_EQ (lookAndFeel.findColour (colourId), base.findColour (colourId));
}

TEST (KoltLookAndFeel, KnobShowsTrackValueArcGlowGapAndBody)
{
    const auto& theme = kolt::ui::mutableTheme();
    juce::Slider slider;

    // At a quarter of the travel the value arc runs from 1.2 pi to 1.6 pi, so it
    // passes 1.5 pi (nine o'clock, where the radial direction is horizontal) and
    // stops well short of the end of travel at 2.8 pi.
    const auto image = drawKnob (80, 60, 0.25f, slider);
    const float nineOClock = juce::MathConstants<float>::pi * 1.5f;

    const struct
    {
        const char* what;
        juce::Point<float> where;
        juce::Colour expected;
        int tolerance;
    } probes[] = {
        { "track at the end of travel", polar (endAngle, arcRadius), theme.track, 0 },
        { "no glow beyond the track where there is no value", polar (endAngle, arcRadius + 0.75f * 3.84f), backdrop, 0 },
        { "value arc", polar (nineOClock, arcRadius), theme.accent, 0 },
        // Between the track's outer edge (24) and the glow's (25.92) only the glow covers the backdrop.
        { "glow outside the track", polar (nineOClock, 24.96f), over (theme.accent, 0x40, backdrop), 2 },
        // Between the rim's outer edge (17.972) and the glow's inner edge (18.24).
        { "dark ring between body and glow", polar (nineOClock, 18.106f), backdrop, 0 },
        { "rim", polar (juce::MathConstants<float>::halfPi, knobRadius), theme.outline, 0 },
        { "body, brightened surface", polar (juce::MathConstants<float>::halfPi, 8.0f), juce::Colour (0xff2e2e32), 0 },
    };

    for (const auto& probe : probes)
        EXPECT_TRUE (coloursMatch (pixelAt (image, probe.where), probe.expected, probe.tolerance)) << probe.what;
}

TEST (KoltLookAndFeel, PointerFollowsTheValueAcrossTheTravel)
{
    const auto& theme = kolt::ui::mutableTheme();
    const auto body = theme.surface.brighter (0.1f);
    juce::Slider slider;

    const struct
    {
        float sliderPos;
        float angle;
    } cases[] = {
        { 0.0f, startAngle },
        { 0.5f, juce::MathConstants<float>::twoPi }, // twelve o'clock
        { 1.0f, endAngle },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sliderPos);
        const auto image = drawKnob (80, 60, c.sliderPos, slider);

        // The pointer covers 6.919 .. 15.375 along its angle and 1.2288 either side of it.
        EXPECT_TRUE (coloursMatch (pixelAt (image, polar (c.angle, 14.5f)), theme.accentBright)) << "near the tip";
        EXPECT_TRUE (coloursMatch (pixelAt (image, polar (c.angle, 8.0f)), theme.accentBright)) << "near the inner end";
        EXPECT_TRUE (coloursMatch (pixelAt (image, polar (c.angle, 16.3f)), body)) << "beyond the tip";
        EXPECT_TRUE (coloursMatch (pixelAt (image, polar (c.angle, 5.5f)), body)) << "short of the inner end";
        EXPECT_TRUE (coloursMatch (pixelAt (image, polar (c.angle + 0.2f, 11.0f)), body)) << "beside it";
        EXPECT_TRUE (coloursMatch (pixelAt (image, polar (c.angle + juce::MathConstants<float>::pi, 11.0f)), body)) << "opposite";
    }
}

TEST (KoltLookAndFeel, FullTravelValueArcCoversTheWholeTrack)
{
    const auto& theme = kolt::ui::mutableTheme();
    juce::Slider slider;
    const auto image = drawKnob (80, 60, 1.0f, slider);

    for (const float angle : { startAngle, juce::MathConstants<float>::twoPi, endAngle })
        EXPECT_TRUE (coloursMatch (pixelAt (image, polar (angle, arcRadius)), theme.accent)) << angle;
}

TEST (KoltLookAndFeel, KnobIgnoresTheSlidersOwnColours)
{
    juce::Slider plain;
    juce::Slider recoloured;
    recoloured.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::red);
    recoloured.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::blue);
    recoloured.setColour (juce::Slider::thumbColourId, juce::Colours::green);

    const auto expected = drawKnob (80, 60, 0.4f, plain);
    const auto actual = drawKnob (80, 60, 0.4f, recoloured);

    int differing = 0;
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
            differing += expected.getPixelAt (x, y) != actual.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (differing, 0);
}

TEST (KoltLookAndFeel, AreaWithinTheInsetCollapsesOntoItsCentre)
{
    // 12 x 12 leaves bounds of zero size at (6, 6): every radius and stroke is
    // zero; only the 1-pixel rim stroke can still touch the centre's neighbourhood.
    juce::Slider slider;
    const auto image = drawKnob (12, 12, 0.7f, slider);

    int touchedAway = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto distance = juce::Point<float> ((x + 0.5f) / scale, (y + 0.5f) / scale).getDistanceFrom ({ 6.0f, 6.0f });
            if (distance > 1.0f && image.getPixelAt (x, y) != backdrop)
                ++touchedAway;
        }

    EXPECT_EQ (touchedAway, 0);
}
