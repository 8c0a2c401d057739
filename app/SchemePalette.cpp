/*
 * Fills a palette for one colour mode and answers lookups in it. The constructor and a later mode
 * change both go through SetColourMode, which writes the 55 main entries first, then the two
 * 16-colour lists, then a few single colours, and ends with SetRoles, which copies entries into
 * the named roles. The roles are copies, so they follow a changed entry only when SetRoles runs
 * again. The getters read what the last SetColourMode stored and change nothing.
 */
#include "app/SchemePalette.h"

namespace
{
juce::Colour Rgb (int r, int g, int b) { return juce::Colour ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b); }

const juce::Colour darkClipColours[SchemePalette::listSize] = {
    Rgb (40, 122, 60),  Rgb (37, 92, 90),   Rgb (77, 30, 102),  Rgb (82, 0, 21),
    Rgb (112, 123, 12), Rgb (49, 90, 127),  Rgb (46, 40, 105),  Rgb (105, 54, 110),
    Rgb (104, 20, 70),  Rgb (87, 147, 59),  Rgb (52, 149, 198), Rgb (96, 125, 139),
    Rgb (183, 88, 24),  Rgb (193, 76, 104), Rgb (161, 109, 173), Rgb (2, 131, 137)
};

// Colours repeat in this list, for example (224, 205, 64) at 4 and 8, so a pad's colour does not
// tell its index.
const juce::Colour darkDrumPadColours[SchemePalette::listSize] = {
    Rgb (35, 92, 90),   Rgb (111, 162, 180), Rgb (77, 30, 102),  Rgb (139, 14, 26),
    Rgb (224, 205, 64), Rgb (0, 134, 184),   Rgb (180, 95, 28),  Rgb (173, 55, 121),
    Rgb (224, 205, 64), Rgb (180, 95, 28),   Rgb (0, 134, 184),  Rgb (130, 177, 109),
    Rgb (111, 162, 180), Rgb (139, 14, 26),  Rgb (77, 30, 102),  Rgb (0, 134, 184)
};

constexpr float clipBrightening = 2.0f, drumPadBrightening = 1.0f, entryBrightening = 1.0f;
} // namespace

SchemePalette::SchemePalette (int colourMode)
{
    SetColourMode (colourMode);
}

juce::Colour SchemePalette::LightModeTransform (juce::Colour colour, float amount) noexcept
{
    // Brightening pulls each component towards 255 and washes the colour out, so the saturation is
    // raised afterwards. With an amount of 2 the distance to 255 falls to a third: 40, 122, 60
    // becomes about 183, 210, 190 before the saturation step.
    return colour.brighter (amount).withMultipliedSaturation (1.5f);
}

void SchemePalette::SetColourMode (int colourMode)
{
    dark = colourMode != lightMode;
    glow = dark;

    auto& c = colours;
    c[0] = Rgb (58, 23, 35);    c[1] = Rgb (190, 30, 45);   c[2] = Rgb (222, 117, 38);  c[3] = Rgb (223, 75, 155);
    c[4] = Rgb (254, 230, 75);  c[5] = Rgb (40, 122, 60);   c[6] = Rgb (141, 198, 63);  c[7] = Rgb (112, 123, 12);
    c[8] = Rgb (37, 92, 90);    c[9] = Rgb (15, 64, 62);    c[10] = Rgb (63, 94, 108);  c[11] = Rgb (85, 152, 177);
    c[12] = Rgb (18, 51, 72);   c[13] = Rgb (111, 195, 223); c[14] = Rgb (0, 174, 239); c[15] = juce::Colours::transparentBlack;
    c[16] = Rgb (15, 22, 32);   c[17] = Rgb (49, 90, 127);  c[18] = Rgb (0, 42, 74);    c[19] = Rgb (109, 54, 110);
    c[20] = Rgb (60, 33, 71);   c[21] = Rgb (46, 40, 105);  c[22] = Rgb (36, 17, 59);   c[23] = Rgb (23, 30, 39).brighter (0.05f);
    c[24] = Rgb (65, 64, 66);   c[25] = Rgb (88, 89, 91);   c[26] = Rgb (109, 110, 111); c[27] = Rgb (150, 150, 150);
    c[28] = Rgb (133, 133, 133); c[29] = Rgb (200, 200, 200); c[30] = Rgb (82, 0, 21);  c[31] = Rgb (104, 20, 70);

    // Each entry may copy one set before it, so the order of the lines matters.
    if (dark)
    {
        c[32] = Rgb (180, 95, 28);
        c[33] = Rgb (173, 55, 121);
        c[34] = juce::Colours::black;
        c[35] = c[23];
        c[36] = Rgb (13, 21, 32);
        // darker divides each component by 1 plus the amount, so 18, 51, 72 becomes 12, 34, 48.
        c[37] = c[12].darker (0.5f);
        c[38] = c[6];
        c[39] = Rgb (33, 96, 127);
        c[40] = c[11];
        c[41] = c[17];
        c[42] = Rgb (25, 25, 25);
        c[43] = c[29];
        c[44] = c[43].withAlpha (0.3f);
        c[45] = c[34].withAlpha (0.75f);
        c[46] = juce::Colours::black;
        c[47] = c[11];
        c[48] = c[35];
        c[49] = c[1];
        c[50] = c[12].darker (0.66f);
        c[51] = juce::Colours::transparentBlack;
        c[52] = juce::Colours::black;
        c[53] = c[24];
        c[54] = c[23];
    }
    else
    {
        // This branch has to set the same entries 32 to 54 as the dark one: a mode change reuses
        // the array, so an entry left out would keep the colour of the previous mode.
        c[32] = LightModeTransform (Rgb (180, 95, 28), entryBrightening);
        c[33] = LightModeTransform (Rgb (173, 55, 121), entryBrightening);
        c[34] = juce::Colours::white;
        c[35] = c[23].brighter (2.0f);
        c[36] = Rgb (13, 21, 32);
        c[37] = Rgb (235, 235, 235);
        // The factor is the one GetIconDarkening returns in this mode, so the accent and that
        // getter change together: 141, 198, 63 becomes 94, 132, 42.
        c[38] = c[6].darker (lightModeIconDarkening);
        c[39] = c[6].brighter (2.0f);
        c[40] = c[11];
        c[41] = c[17];
        c[42] = c[24];
        c[43] = juce::Colours::black;
        c[44] = c[29];
        c[45] = Rgb (150, 150, 150).withAlpha (0.75f);
        c[46] = juce::Colours::white;
        c[47] = c[11];
        c[48] = c[24].brighter (1.0f);
        c[49] = c[1];
        c[50] = c[34];
        c[51] = juce::Colours::transparentBlack;
        c[52] = juce::Colours::white;
        c[53] = c[24];
        c[54] = c[25];
    }

    for (int i = 0; i < listSize; ++i)
    {
        clipColours[(size_t) i] = dark ? darkClipColours[i] : LightModeTransform (darkClipColours[i], clipBrightening);
        drumPadColours[(size_t) i] = dark ? darkDrumPadColours[i] : LightModeTransform (darkDrumPadColours[i], drumPadBrightening);
    }

    // These four come from entries below 32, so they are the same in both modes.
    learnOverlay = c[30].withAlpha (0.3f);
    liveControl = c[11];
    miniPatternLight = c[29];
    miniPatternDark = c[16];
    SetRoles();
}

void SchemePalette::SetRoles()
{
    const auto& c = colours;
    auto& r = roles;
    r.text = c[43];
    r.lightGrey = c[29];
    r.button = r.knobBody = r.textField = r.scrollButton = r.meterBackground = r.message = r.background = c[34];
    r.buttonOff = c[42];
    r.orange = c[2];
    r.green = c[5];
    r.pink = c[3];
    r.yellow = c[4];
    r.icon = c[41];
    r.accent = c[38];
    r.tab = c[39];
    r.menuBackground = c[37];
    // Reads the role set on the line above, so it must follow it; contrasting blends white into a
    // dark background and black into a light one.
    r.menuOutline = r.menuBackground.contrasting (0.2f);
    r.tickBox = c[46];
    r.fieldBackground = c[52];
    r.fieldOutline = c[35];
    r.textFieldOutline = c[47];
    r.knobFill = c[40];
    r.dialogFrame = c[11];
    r.knobOutline = juce::Colour (0xff007293);
    r.sliderTrack = c[27];
    r.deepBackground = dark ? c[16] : c[37];
    r.scrollArrow = r.scrollThumb = c[25];
    r.scrollThumbOutline = juce::Colours::transparentBlack;
    r.wave = dark ? juce::Colour (0xffeff6f9) : c[24];
    r.overlay = juce::Colours::black.withAlpha (0.5f);
    r.learnBadge = c[8];
    r.record = c[1];
    r.highlight = c[40];
    r.shade = c[24];
    r.outline = c[53];
    r.popupFill = r.menuBackground;
    r.popupOutline = c[47];
    r.addButtonFill = c[48];
    r.panelTitle = c[43];
    r.gridLine = dark ? c[29] : c[24];
    r.meterGradientTop = c[2];
    r.meterGradientMiddle = c[4];
    r.meterGradientBottom = c[6];
    r.spectrum = { c[14], c[13], c[6], c[4], c[2], c[1], c[3] };
    r.spectrumBackground = c[36];
}

juce::Colour SchemePalette::GetColour (int index) const noexcept
{
    // One test rejects negative indices and those from 55 up. Transparent black is also the real
    // value of entries 15 and 51, so getting it does not prove a bad index.
    return juce::isPositiveAndBelow (index, mainBlockSize) ? colours[(size_t) index] : juce::Colours::transparentBlack;
}

int SchemePalette::FindClipColourIndex (juce::Colour colour) const noexcept
{
    for (int i = 0; i < listSize; ++i)
        if (clipColours[(size_t) i] == colour)
            return i;
    return -1;
}

juce::Colour SchemePalette::GetDrumPadColour (int padIndex) const noexcept
{
    // The remainder of a negative number is negative or zero in C++, so 16 is added before the
    // second modulo: -1 stays -1, then becomes 15, while 17 gives 1, then 17, then 1.
    const int i = ((padIndex % listSize) + listSize) % listSize;
    return drumPadColours[(size_t) i];
}
