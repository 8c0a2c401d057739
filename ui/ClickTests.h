#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What a press means: the buttons and modifier keys decide first, and where they do not, the
    server's edit modes do, so touch users reach every gesture through modes. The only write is
    switching the server's one-shot forced right click off. Message thread. */

/** The last counted press of one view, for IsDoubleClick. */
struct LastClickRecord
{
    juce::uint32 time = 0;
    int x = 0, y = 0;
    const juce::Component* component = nullptr;
    int sourceIndex = -1;
};

bool IsLeftClick (const juce::MouseEvent& press);
bool IsRightClick (const juce::MouseEvent& press);
bool IsDoubleClick (const juce::MouseEvent& press, LastClickRecord& record);
bool IsLeftDoubleClick (const juce::MouseEvent& press);
bool IsPaintClick (const juce::MouseEvent& press);
bool IsPaintKeyDown();
bool IsShiftCtrlClick (const juce::MouseEvent& press);
bool IsShiftAltClick (const juce::MouseEvent& press);
bool IsSelectModeActive();
bool IsMultiSelectClick (const juce::MouseEvent& press);
bool IsMultiSelectKeyDown();
bool IsPasteModeActive();
bool IsGlueModeActive();
bool IsSplitModeActive();
bool IsScrollClick (const juce::MouseEvent& press);
bool IsScrollKeyDown();

/** Whether an on/off switch addressed with this function leaves the press alone and acts on
    the release (false for the functions that act at once). */
bool TogglesOnRelease (int function);
