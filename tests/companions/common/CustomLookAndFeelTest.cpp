// The skinned button body drawn into an image, probed against the skin's colour rules computed
// here with plain formulas.

#include "companions/common/ButtonControl.h"
#include "companions/common/CustomLookAndFeel.h"
#include "companions/common/SkinSettings.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Companions;

namespace
{
// The framework's brighter(amount): each channel moves towards 255 by 1 - 1 / (1 + amount).
juce::uint32 Brighter (juce::uint32 argb, double amount)
{
    const double keep = 1.0 / (1.0 + amount);
    auto channel = [&] (int shift)
    {
        const double c = (double) ((argb >> shift) & 0xff);
        return (juce::uint32) (255.0 - keep * (255.0 - c)) << shift;
    };
    return 0xff000000u | channel (16) | channel (8) | channel (0);
}

juce::Image DrawButton (bool over, bool down, bool toggled)
{
    juce::Image image (juce::Image::ARGB, 80, 50, true);
    juce::Graphics g (image);
    CustomLookAndFeel laf;
    ButtonControl button ("OK");
    button.setToggleState (toggled, juce::dontSendNotification);
    laf.drawButtonBackground (g, button, GetSkinSettings().buttonBackground, over, down);
    return image;
}

int ChannelDistance (juce::Colour a, juce::uint32 b)
{
    const juce::Colour c (b);
    return std::max ({ std::abs (a.getRed() - c.getRed()), std::abs (a.getGreen() - c.getGreen()),
                       std::abs (a.getBlue() - c.getBlue()), std::abs (a.getAlpha() - c.getAlpha()) });
}
} // namespace

TEST (CompanionButton, ADarkButtonIsItsColourBrightenedTheSameUnderTheMouseAndPressed)
{
    GetSkinSettings() = SkinSettings {};
    const juce::uint32 bg = 0xff0e1520;
    const double brightness = 0x20 / 255.0; // the largest channel
    const double amount = (0.35 - brightness) / 0.35 * 0.17 + 0.1;
    EXPECT_NEAR (amount, 0.209, 0.001);
    const auto expected = Brighter (bg, amount);

    for (auto [over, down] : { std::pair { false, false }, { true, false }, { false, true }, { true, true } })
    {
        const auto image = DrawButton (over, down, false);
        EXPECT_LE (ChannelDistance (image.getPixelAt (40, 25), expected), 1) << over << down;

        // The body is at (3, 7), 74 × 36: beyond its outline nothing is drawn, inside it is the body.
        for (auto [x, y] : { std::pair { 1, 25 }, { 78, 25 }, { 40, 5 }, { 40, 44 } })
            EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
        for (auto [x, y] : { std::pair { 5, 25 }, { 74, 25 }, { 40, 9 }, { 40, 40 } })
            EXPECT_LE (ChannelDistance (image.getPixelAt (x, y), expected), 1) << x << "," << y;

        // Corner size 6: the corner pixel itself stays clear.
        EXPECT_LT (image.getPixelAt (3, 7).getAlpha(), 128);
    }
}

TEST (CompanionButton, ToggledSwapsTheTwoColours)
{
    GetSkinSettings() = SkinSettings {};
    // Toggled: a = bg brightened by 0.3, the fill is the second colour, which is a itself.
    const auto a = Brighter (0xff0e1520, 0.3);
    EXPECT_LE (ChannelDistance (DrawButton (false, false, true).getPixelAt (40, 25), a), 1);
    // Pressed and toggled: the second colour is a brightened by 0.1.
    EXPECT_LE (ChannelDistance (DrawButton (false, true, true).getPixelAt (40, 25), Brighter (a, 0.1)), 1);
}

TEST (CompanionButton, ALightButtonDarkensWhenPressed)
{
    GetSkinSettings() = SkinSettings {};
    GetSkinSettings().buttonBackground = juce::Colour (0xff808080);
    GetSkinSettings().outlineWidth = 0.0f;

    const auto up = DrawButton (false, false, false).getPixelAt (40, 25);
    EXPECT_LE (ChannelDistance (up, 0xff808080), 1) << "neither pressed nor toggled: the colour itself";
    const auto pressed = DrawButton (false, true, false).getPixelAt (40, 25);
    EXPECT_LT (pressed.getBrightness(), up.getBrightness() * 0.7f);
    const auto over = DrawButton (true, false, false).getPixelAt (40, 25);
    EXPECT_GT (over.getBrightness(), up.getBrightness()) << "a light button brightens under the mouse";

    GetSkinSettings() = SkinSettings {};
}
