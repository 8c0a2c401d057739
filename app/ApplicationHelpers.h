#pragma once

#include <juce_graphics/juce_graphics.h>

class SoundData;

/** Small application helpers that several views share. Message thread. */

/** The image of a track's icon: entry DF_ICON of the scheme's track icon list (the selected
    track's list holds the icons, the unselected track's list their grey copies) when the icon
    number is 0 or more, else the track kind's icon by the type bits (drum, audio, instrument,
    the first that is set); an empty image otherwise. */
juce::Image GetTrackIcon (int trackIndex);

/** (kind, DF_LOAD) with the item's file, the index and the item's secondary name (its template
    type); without an item, empty texts. The call's result as bool. */
bool LoadSoundItem (int kind, SoundData* item, int index);

/** The store's checkout page turns the touch keyboard off while it disables its fields. */
void SetTouchKeyboardAllowed (bool allowed) noexcept;
/** While allowed and the on-screen typing mode is on: starts the system's touch keyboard
    (there is none on Linux, so nothing starts). */
void ShowTouchKeyboard();
/** Unless shutting down, while the on-screen typing mode is on: closes the touch keyboard. */
void HideTouchKeyboard();

/** The extra height of a clip-view track of the default height: control height / 0.62. */
int GetExtraRowHeight();

/** The system title bar's height plus twice the border unit, at the screen's resolution: the
    caption is 22 pixels at 96 dpi. */
int GetSystemTitleBarHeight();
