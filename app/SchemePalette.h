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

    /** The colours the toolkit and the editors read by role. Each is one entry of the main
        block (so the light mode follows it), or a fixed value where no entry matches. In the
        dark mode (the values the toolkit's drawing assumes):
        | role                 | source                      | dark value |
        | text, lightGrey      | entry 43, entry 29          | FFC8C8C8   |
        | button, knobBody, textField, scrollButton, meterBackground, message | entry 34 | FF000000 |
        | buttonOff            | entry 42                    | FF191919   |
        | orange, green, pink, yellow | entries 2, 5, 3, 4   | FFDE7526, FF287A3C, FFDF4B9B, FFFEE64B |
        | icon                 | entry 41                    | FF315A7F   |
        | accent               | entry 38                    | FF8DC63F   |
        | tab                  | entry 39                    | FF21607F   |
        | menuBackground       | entry 37                    | FF0C2230   |
        | menuOutline          | menu background contrasting by 0.2 |     |
        | tickBox, fieldBackground | entries 46, 52          | FF000000   |
        | fieldOutline         | entry 35                    | FF222831   |
        | textFieldOutline, knobFill, dialogFrame | entries 47, 40, 11 | FF5598B1 |
        | knobOutline          | fixed                       | FF007293   |
        | sliderTrack          | entry 27                    | FF969696   |
        | deepBackground       | entry 16 (light: entry 37)  | FF0F1620   |
        | scrollArrow, scrollThumb | entry 25                | FF58595B   |
        | scrollThumbOutline   | transparent                 | 00000000   |
        | wave                 | fixed (light: entry 24)     | FFEFF6F9   |
        | overlay              | black at alpha 0.5, both modes | 80000000 |
        | learnBadge           | entry 8, both modes         | FF255C5A   |
        | record               | entry 1                     | FFBE1E2D   |
        | highlight            | entry 40                    | FF5598B1   |
        | shade                | entry 24                    | FF414042   |
        | outline              | entry 53                    | FF414042   |
        | popupFill, popupOutline | menu background, entry 47 |           |
        | spectrum (7), spectrumBackground | entries 14, 13, 6, 4, 2, 1, 3; entry 36 | |
        | background           | entry 34                    | FF000000   |
        | addButtonFill        | entry 48                    |            |
        | panelTitle           | entry 43                    |            |
        | gridLine             | entry 29 (light: entry 24)  |            |
        | meterGradientTop/Middle/Bottom | entries 2, 4, 6   |            | */
    struct Roles
    {
        juce::Colour text, lightGrey, button, buttonOff, orange, green, pink, yellow, icon, accent, tab;
        juce::Colour menuBackground, menuOutline, tickBox, fieldBackground, fieldOutline, textField, textFieldOutline;
        juce::Colour knobFill, knobOutline, knobBody, sliderTrack, deepBackground, scrollButton, scrollArrow;
        juce::Colour scrollThumb, scrollThumbOutline, meterBackground, wave, message, dialogFrame, overlay, learnBadge;
        juce::Colour record, highlight, shade, outline, popupFill, popupOutline, background, addButtonFill, panelTitle;
        juce::Colour gridLine, meterGradientTop, meterGradientMiddle, meterGradientBottom, spectrumBackground;
        std::array<juce::Colour, 7> spectrum;
    };

    explicit SchemePalette (int colourMode = darkMode);

    const Roles& GetRoles() const noexcept { return roles; }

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
    void SetRoles();

    Roles roles;
    std::array<juce::Colour, mainBlockSize> colours;
    std::array<juce::Colour, listSize> clipColours, drumPadColours;
    juce::Colour learnOverlay, liveControl, miniPatternLight, miniPatternDark;
    bool dark = true, glow = true;
};
