// The palette of both colour modes against values worked out here from the listed RGB and the
// documented colour operations, the light-mode transform of the two colour lists, and the
// colour-index lookup, also as other threads read it through the scheme.

#include "app/WindowScheme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// ARGB with 8 bits a channel, worked out without JUCE's colour class.
struct Argb
{
    // Plain ints make each helper below state where it truncates or rounds.
    int a, r, g, b;
};

Argb Rgb (int r, int g, int b) { return { 255, r, g, b }; }

// brighter (x): each channel moves 1 - 1 / (1 + x) of the way to 255, truncated.
Argb Brighter (Argb c, float amount)
{
    // With amount 1, f is 0.5: channel 180 becomes 255 - 0.5 x 75 = 217.5, cut to 217. 255 stays
    // 255, and alpha is not touched.
    const float f = 1.0f / (1.0f + amount);
    auto ch = [f] (int v) { return (int) (255 - f * (255 - v)); };
    return { c.a, ch (c.r), ch (c.g), ch (c.b) };
}

// darker (x): each channel times 1 / (1 + x), truncated.
Argb Darker (Argb c, float amount)
{
    // With amount 0.66, f is about 0.602, so (18, 51, 72) becomes (10, 30, 43) from 10.8, 30.7 and
    // 43.4.
    const float f = 1.0f / (1.0f + amount);
    auto ch = [f] (int v) { return (int) (f * v); };
    return { c.a, ch (c.r), ch (c.g), ch (c.b) };
}

// Replaces the alpha and does not multiply the old one: 0.75 gives 191.25, rounded to 191.
Argb WithAlpha (Argb c, float alpha) { return { (int) std::lround (alpha * 255.0f), c.r, c.g, c.b }; }

// Saturation in the HSB (HSV) model multiplied, limited to 1; hue and brightness kept.
Argb WithMultipliedSaturation (Argb c, double factor)
{
    // Goes from RGB to hue, saturation and brightness and back in doubles, and rounds once at the
    // end. The hue h is counted in sixths of the colour circle, from 0 up to but not including 6.
    const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
    const double hi = std::max ({ r, g, b }), lo = std::min ({ r, g, b });
    const double v = hi;
    // Black has no largest channel to divide by, so its saturation is set to 0.
    double s = hi > 0.0 ? (hi - lo) / hi : 0.0;
    double h = 0.0;
    // A grey has equal channels and no hue; skipping it avoids a division by zero. Its saturation
    // is 0, so the way back returns the same grey.
    if (hi > lo)
    {
        // Adding 6 before the remainder keeps the hue from going negative when red leads and blue
        // exceeds green: -0.5 becomes 5.5.
        if (hi == r)
            h = std::fmod ((g - b) / (hi - lo) + 6.0, 6.0);
        else if (hi == g)
            h = (b - r) / (hi - lo) + 2.0;
        else
            h = (r - g) / (hi - lo) + 4.0;
    }
    // Without the limit the smallest channel, v - v x s, would fall below 0.
    s = std::min (1.0, s * factor);

    // chroma is the span between largest and smallest channel, x the middle channel's part of it,
    // and m the amount added to all three so that the largest comes back to v.
    const double chroma = v * s, x = chroma * (1.0 - std::abs (std::fmod (h, 2.0) - 1.0)), m = v - chroma;
    double rr = 0, gg = 0, bb = 0;
    // The whole part of the hue names the sector, which tells which channel is largest, which is
    // in the middle and which stays at 0 before m is added.
    switch ((int) h % 6)
    {
        case 0: rr = chroma; gg = x; break;
        case 1: rr = x; gg = chroma; break;
        case 2: gg = chroma; bb = x; break;
        case 3: gg = x; bb = chroma; break;
        case 4: rr = x; bb = chroma; break;
        default: rr = chroma; bb = x; break;
    }
    auto ch = [m] (double v2) { return (int) std::lround ((v2 + m) * 255.0); };
    return { c.a, ch (rr), ch (gg), ch (bb) };
}

// Brightening comes first, since it lowers the saturation that the second step raises. (180, 95,
// 28) with amount 1 becomes (217, 175, 141); then each channel's distance from 217 grows by half,
// which gives (217, 154, 103).
Argb Light (Argb c, float amount) { return WithMultipliedSaturation (Brighter (c, amount), 1.5); }

const Argb black = Rgb (0, 0, 0), white = Rgb (255, 255, 255), clear = { 0, 0, 0, 0 };

// Rounding of the saturation step may differ by one in a channel.
void ExpectColour (juce::Colour actual, Argb expected, int tolerance, const juce::String& what)
{
    // Alpha may always differ by one, because 0.3 x 255 = 76.5 falls between two values.
    EXPECT_NEAR (actual.getAlpha(), expected.a, 1) << what;
    EXPECT_NEAR (actual.getRed(), expected.r, tolerance) << what;
    EXPECT_NEAR (actual.getGreen(), expected.g, tolerance) << what;
    EXPECT_NEAR (actual.getBlue(), expected.b, tolerance) << what;
}

// Entries 0 to 31, which are the same in both modes. Their order is the palette index, so the
// later entries can refer to them by number.
std::vector<Argb> SharedEntries()
{
    return { Rgb (58, 23, 35),   Rgb (190, 30, 45),  Rgb (222, 117, 38), Rgb (223, 75, 155), Rgb (254, 230, 75),
             Rgb (40, 122, 60),  Rgb (141, 198, 63), Rgb (112, 123, 12), Rgb (37, 92, 90),   Rgb (15, 64, 62),
             Rgb (63, 94, 108),  Rgb (85, 152, 177), Rgb (18, 51, 72),   Rgb (111, 195, 223), Rgb (0, 174, 239),
             clear,              Rgb (15, 22, 32),   Rgb (49, 90, 127),  Rgb (0, 42, 74),    Rgb (109, 54, 110),
             Rgb (60, 33, 71),   Rgb (46, 40, 105),  Rgb (36, 17, 59),   Rgb (34, 40, 49),   Rgb (65, 64, 66),
             Rgb (88, 89, 91),   Rgb (109, 110, 111), Rgb (150, 150, 150), Rgb (133, 133, 133), Rgb (200, 200, 200),
             Rgb (82, 0, 21),    Rgb (104, 20, 70) };
}

std::vector<Argb> Entries (bool dark)
{
    auto e = SharedEntries();
    // Makes room for entries 32 to 54, which both branches fill completely. Some are copied from
    // entries set just before them, such as 44 from 43 and 48 from 35 in the dark mode, so the
    // order of the assignments matters.
    e.resize (55);
    if (dark)
    {
        e[32] = Rgb (180, 95, 28);   e[33] = Rgb (173, 55, 121);  e[34] = black;             e[35] = e[23];
        e[36] = Rgb (13, 21, 32);    e[37] = Darker (e[12], 0.5f); e[38] = e[6];             e[39] = Rgb (33, 96, 127);
        e[40] = e[11];               e[41] = e[17];               e[42] = Rgb (25, 25, 25);  e[43] = e[29];
        e[44] = WithAlpha (e[43], 0.3f); e[45] = WithAlpha (e[34], 0.75f); e[46] = black;   e[47] = e[11];
        e[48] = e[35];               e[49] = e[1];                e[50] = Darker (e[12], 0.66f); e[51] = clear;
        e[52] = black;               e[53] = e[24];               e[54] = e[23];
    }
    else
    {
        // Entries 32 and 33 pass through the saturation step, the reason they alone get a
        // tolerance of 1 in the comparison. Entries 36, 40, 41, 47, 49, 51 and 53 equal those of
        // the dark mode.
        e[32] = Light (Rgb (180, 95, 28), 1.0f); e[33] = Light (Rgb (173, 55, 121), 1.0f); e[34] = white;
        e[35] = Brighter (e[23], 2.0f); e[36] = Rgb (13, 21, 32); e[37] = Rgb (235, 235, 235);
        e[38] = Darker (e[6], 0.5f);  e[39] = Brighter (e[6], 2.0f); e[40] = e[11];          e[41] = e[17];
        e[42] = e[24];               e[43] = black;               e[44] = e[29];
        e[45] = WithAlpha (Rgb (150, 150, 150), 0.75f);          e[46] = white;             e[47] = e[11];
        e[48] = Brighter (e[24], 1.0f); e[49] = e[1];             e[50] = e[34];             e[51] = clear;
        e[52] = white;               e[53] = e[24];               e[54] = e[25];
    }
    return e;
}

// The dark mode's list as it stands; the light mode's is worked out from it. The 16 colours all
// differ, which the lookup from colour to index depends on.
const Argb clipColours[16] = { Rgb (40, 122, 60), Rgb (37, 92, 90), Rgb (77, 30, 102), Rgb (82, 0, 21),
                               Rgb (112, 123, 12), Rgb (49, 90, 127), Rgb (46, 40, 105), Rgb (105, 54, 110),
                               Rgb (104, 20, 70), Rgb (87, 147, 59), Rgb (52, 149, 198), Rgb (96, 125, 139),
                               Rgb (183, 88, 24), Rgb (193, 76, 104), Rgb (161, 109, 173), Rgb (2, 131, 137) };

// Colours repeat here, for example entries 4 and 8, so a colour does not identify one pad.
const Argb drumPadColours[16] = { Rgb (35, 92, 90), Rgb (111, 162, 180), Rgb (77, 30, 102), Rgb (139, 14, 26),
                                  Rgb (224, 205, 64), Rgb (0, 134, 184), Rgb (180, 95, 28), Rgb (173, 55, 121),
                                  Rgb (224, 205, 64), Rgb (180, 95, 28), Rgb (0, 134, 184), Rgb (130, 177, 109),
                                  Rgb (111, 162, 180), Rgb (139, 14, 26), Rgb (77, 30, 102), Rgb (0, 134, 184) };
} // namespace

TEST (SchemePalette, MainBlockOfBothModes)
{
    for (const bool dark : { true, false })
    {
        const SchemePalette palette (dark ? SchemePalette::darkMode : SchemePalette::lightMode);
        const auto expected = Entries (dark);
        // Entries are compared exactly except 32 and 33, so a wrong truncation in brighter or
        // darker shows up.
        for (int i = 0; i < SchemePalette::mainBlockSize; ++i)
            ExpectColour (palette.GetColour (i), expected[(size_t) i], (i == 32 || i == 33) ? 1 : 0,
                          juce::String (dark ? "dark " : "light ") + "entry " + juce::String (i));

        EXPECT_EQ (palette.IsDarkMode(), dark);
        EXPECT_EQ (palette.IsGlowOn(), dark) << "panels glow in the dark mode only";
        EXPECT_EQ (palette.GetIconDarkening(), dark ? 0.0f : 0.5f);
        ExpectColour (palette.GetLearnOverlayColour(), WithAlpha (Rgb (82, 0, 21), 0.3f), 0, "learn overlay");
        // 54 is the last entry. An index past either end gives transparent black and is neither
        // wrapped nor limited.
        EXPECT_EQ (palette.GetColour (55), juce::Colours::transparentBlack);
        EXPECT_EQ (palette.GetColour (-1), juce::Colours::transparentBlack);
    }
    EXPECT_EQ (SchemePalette (SchemePalette::darkMode).GetColour (23), juce::Colour (34, 40, 49)) << "the listed result of brighter (0.05)";
}

TEST (SchemePalette, ColourListsAndTheirLightModeTransform)
{
    const SchemePalette dark (SchemePalette::darkMode), light (SchemePalette::lightMode);
    for (int i = 0; i < 16; ++i)
    {
        const auto what = "list entry " + juce::String (i);
        ExpectColour (dark.GetClipColours()[(size_t) i], clipColours[i], 0, "dark clip " + what);
        ExpectColour (dark.GetDrumPadColours()[(size_t) i], drumPadColours[i], 0, "dark drum pad " + what);
        // Clip colours are brightened by 2, two thirds of the way to 255, and drum pads by 1, half
        // of the way. Both then get the same saturation step.
        ExpectColour (light.GetClipColours()[(size_t) i], Light (clipColours[i], 2.0f), 1, "light clip " + what);
        ExpectColour (light.GetDrumPadColours()[(size_t) i], Light (drumPadColours[i], 1.0f), 1, "light drum pad " + what);
        EXPECT_TRUE (light.GetClipColours()[(size_t) i].isOpaque());
    }

    // Saturation is limited to 1: pure red, not brightened, stays pure red.
    EXPECT_EQ (SchemePalette::LightModeTransform (juce::Colours::red, 0.0f), juce::Colours::red);

    EXPECT_EQ (dark.GetDrumPadColour (16), dark.GetDrumPadColours()[0]) << "index modulo 16";
    // 27 - 16 = 11.
    EXPECT_EQ (dark.GetDrumPadColour (27), dark.GetDrumPadColours()[11]);
}

TEST (SchemePalette, ClipColourIndexLookup)
{
    // Mode 0 is dark and mode 1 is light. In each, a colour read from the list must lead back to
    // its own index.
    for (const int mode : { 0, 1 })
    {
        const SchemePalette palette (mode);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (palette.FindClipColourIndex (palette.GetClipColours()[(size_t) i]), i) << "mode " << mode;
        EXPECT_EQ (palette.FindClipColourIndex (juce::Colours::red), -1);
        // The RGB values match entry 3, but the lookup compares the whole colour and finds
        // nothing.
        EXPECT_EQ (palette.FindClipColourIndex (palette.GetClipColours()[3].withAlpha (0.5f)), -1) << "alpha counts";
    }
    const SchemePalette dark (0), light (1);
    EXPECT_EQ (dark.FindClipColourIndex (light.GetClipColours()[0]), -1) << "a light-mode colour is not a dark-mode one";
}

TEST (SchemePalette, OtherThreadsReadTheCurrentSchemesColours)
{
    const SchemePalette dark (0), light (1);
    // The first scheme made becomes the global one, so one left over from an earlier test would
    // spoil the checks below.
    ASSERT_EQ (WindowScheme::GetInstance(), nullptr);
    EXPECT_EQ (WindowScheme::GetCurrentClipColour (4), dark.GetClipColours()[4]) << "without a scheme, the dark colours";

    {
        // The inner block ends the scheme's life before the last check, which expects no global
        // scheme any more.
        WindowScheme scheme;
        EXPECT_EQ (WindowScheme::GetInstance(), &scheme);
        scheme.SetColourMode (1);
        EXPECT_EQ (WindowScheme::GetCurrentClipColour (4), light.GetClipColours()[4]);
        // The lookup follows the mode set above: the light colour of entry 9 is found, and its
        // dark counterpart is not.
        EXPECT_EQ (WindowScheme::FindCurrentClipColourIndex (light.GetClipColours()[9]), 9);
        EXPECT_EQ (WindowScheme::FindCurrentClipColourIndex (dark.GetClipColours()[9]), -1);
        // Unlike the drum pad lookup, this index is not taken modulo 16, so 16 is out of range.
        EXPECT_EQ (WindowScheme::GetCurrentClipColour (16), juce::Colours::transparentBlack);

        WindowScheme second;
        EXPECT_EQ (WindowScheme::GetInstance(), &scheme) << "the first scheme stays the global one";
    }
    // The second scheme was destroyed first, then the global one; the pointer is cleared and the
    // second was never put in its place.
    EXPECT_EQ (WindowScheme::GetInstance(), nullptr);
}
