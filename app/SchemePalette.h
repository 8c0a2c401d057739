#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The window scheme's colours for one colour mode: the main block of 55 entries (0 to 31 the
    same in both modes), a few further roles, and the two 16-colour lists (clip colours and drum
    pad colours). A plain value: the scheme rebuilds it on the message thread. */
class SchemePalette
{
public:
    enum ColourMode { darkMode = 0, lightMode = 1 };
    static constexpr int mainBlockSize = 55;
    static constexpr int listSize = 16;
    /** The icon darkening factor of the light mode. */
    static constexpr float lightModeIconDarkening = 0.5f;

    explicit SchemePalette (int colourMode = darkMode);

    /** Any mode other than 1 is the dark mode. */
    void SetColourMode (int colourMode);

    int GetColourMode() const noexcept { return dark ? darkMode : lightMode; }
    bool IsDarkMode() const noexcept { return dark; }
    /** Panels and lines glow in the dark mode only. */
    bool IsGlowOn() const noexcept { return glow; }
    float GetIconDarkening() const noexcept { return dark ? 0.0f : lightModeIconDarkening; }

    /** An entry of the main block; transparent black outside it. */
    juce::Colour GetColour (int index) const noexcept;

    juce::Colour GetLearnOverlayColour() const noexcept { return learnOverlay; }
    juce::Colour GetLiveControlColour() const noexcept { return liveControl; }
    /** The two miniature-pattern colours (the option draw_mini_pattern_color picks one). */
    juce::Colour GetMiniPatternColour (int which) const noexcept { return which == 1 ? miniPatternDark : miniPatternLight; }

    const std::array<juce::Colour, listSize>& GetClipColours() const noexcept { return clipColours; }
    const std::array<juce::Colour, listSize>& GetDrumPadColours() const noexcept { return drumPadColours; }
    /** The clip colour's index in the list, -1 when it is not in it. */
    int FindClipColourIndex (juce::Colour colour) const noexcept;
    /** The drum pad's colour: the entry at its index modulo 16. */
    juce::Colour GetDrumPadColour (int padIndex) const noexcept;

    /** The light mode's form of a dark-mode colour: brighter by the amount, then its
        saturation multiplied by 1.5 (limited to 1). */
    static juce::Colour LightModeTransform (juce::Colour colour, float amount) noexcept;

private:
    std::array<juce::Colour, mainBlockSize> colours;
    std::array<juce::Colour, listSize> clipColours, drumPadColours;
    juce::Colour learnOverlay, liveControl, miniPatternLight, miniPatternDark;
    bool dark = true, glow = true;
};
