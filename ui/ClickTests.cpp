/*
 * Classifies mouse and touch presses as gestures from JUCE's button and modifier state plus flags
 * read from the server. The press tests look at the event they are given, while the key tests read
 * JUCE's current modifiers and so work without a press. IsLeftClick reads the forced right click
 * and IsRightClick uses it up, so a caller should ask IsRightClick once per press and keep the
 * answer. A second call, or a later IsLeftClick, may see the flag already cleared.
 */
#include "ui/ClickTests.h"

#include "app/AppState.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/UiClock.h"

namespace
{
bool AskDirect (int target, int function)
{
    return CallServerDirect (target, function).GetBool();
}

// Edit modes are held separately for the song and the pattern editor. The target is looked up anew
// for each question, so an answer follows whichever editor is showing at that moment.
int EditModeTarget()
{
    return AskDirect (DT_PATTERN, DF_SHOW_PATTERN_EDITOR) ? DT_PATTERN : DT_SONG;
}

bool EditModeOn (int function)
{
    return AskDirect (EditModeTarget(), function);
}

bool ForcedRightClick()
{
    return AskDirect (DT_GLOBAL, DF_FORCE_RIGHT_CLICK);
}

// Modifier tests on keys alone; the buttons do not count.
bool Only (const juce::ModifierKeys& mods, bool shift, bool ctrl, bool alt)
{
    // All three keys must match exactly: Shift+Ctrl+Alt is neither a Shift+Ctrl click nor a
    // Shift+Alt click.
    return mods.isShiftDown() == shift && mods.isCtrlDown() == ctrl && mods.isAltDown() == alt;
}

bool PaintKeys (const juce::ModifierKeys& mods) { return mods.isCtrlDown() && ! mods.isShiftDown() && ! mods.isAltDown(); }
bool MultiSelectKeys (const juce::ModifierKeys& mods) { return mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown(); }
}

bool IsLeftClick (const juce::MouseEvent& press)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (ForcedRightClick())
        return false;
    return press.mods.isLeftButtonDown();
}

bool IsRightClick (const juce::MouseEvent& press)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (press.mods.isRightButtonDown() && press.source.isMouse())
        return true;
    // A mouse's own right button has returned above and leaves the flag set. Here any button,
    // which includes a touch, uses the flag up, so the next press is ordinary again.
    if (press.mods.isAnyMouseButtonDown() && ForcedRightClick())
    {
        CallServer (DT_GLOBAL, DF_FORCE_RIGHT_CLICK, {}, ServerValue::FromBool (false));
        return true;
    }
    return false;
}

bool IsDoubleClick (const juce::MouseEvent& press, LastClickRecord& record)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const int distance = (int) (50.0 * GetInterfaceScale());
    // This comes first so that a forced right click neither completes a double click nor gets
    // recorded as the first half of one.
    if (! IsLeftClick (press))
        return false;
    if (press.getNumberOfClicks() > 1 && press.source.isMouse())
        return true;

    const auto now = GetUiMilliseconds();
    const int x = press.x, y = press.y;
    // The component is compared by address only, and null marks an empty record, which never
    // matches. Each axis is tested separately and strictly: at a scale of 1.5 the distance is 75,
    // so a shift of 74 passes and 75 does not.
    if (record.component != nullptr && record.component == press.eventComponent
        && record.sourceIndex == press.source.getIndex()
        && ElapsedSince (record.time, now) < (juce::uint32) juce::MouseEvent::getDoubleClickTimeout()
        && std::abs (record.x - x) < distance && std::abs (record.y - y) < distance)
        return true;

    // Only a press that did not complete a double click is stored, as the possible first half of
    // the next.
    record = { now, x, y, press.eventComponent, press.source.getIndex() };
    return false;
}

bool IsLeftDoubleClick (const juce::MouseEvent& press)
{
    return IsLeftClick (press) && press.getNumberOfClicks() > 1;
}

bool IsPaintClick (const juce::MouseEvent& press)
{
    // The server is asked only when the keys do not decide. Paint mode is read from the pattern
    // whichever editor shows, unlike the modes that go through EditModeOn.
    return PaintKeys (press.mods) || AskDirect (DT_PATTERN, DF_PAINT_MODE);
}

bool IsPaintKeyDown()
{
    return PaintKeys (juce::ModifierKeys::currentModifiers) || AskDirect (DT_PATTERN, DF_PAINT_MODE);
}

bool IsShiftCtrlClick (const juce::MouseEvent& press)
{
    return Only (press.mods, true, true, false);
}

bool IsShiftAltClick (const juce::MouseEvent& press)
{
    return Only (press.mods, true, false, true);
}

bool IsSelectModeActive() { return EditModeOn (DF_SELECT_MODE); }

bool IsMultiSelectClick (const juce::MouseEvent& press)
{
    return MultiSelectKeys (press.mods) || EditModeOn (DF_MULTI_SELECT_MODE);
}

bool IsMultiSelectKeyDown()
{
    return MultiSelectKeys (juce::ModifierKeys::currentModifiers) || EditModeOn (DF_MULTI_SELECT_MODE);
}

bool IsPasteModeActive() { return EditModeOn (DF_PASTE_MODE); }
bool IsGlueModeActive() { return EditModeOn (DF_GLUE_MODE); }
bool IsSplitModeActive() { return EditModeOn (DF_SPLIT_MODE); }

bool IsScrollClick (const juce::MouseEvent& press)
{
    return Only (press.mods, false, false, true) || EditModeOn (DF_SCROLL_MODE);
}

bool IsScrollKeyDown()
{
    // Alt counts here even with other keys held, whereas IsScrollClick wants Alt alone: Alt+Shift
    // passes this key test but not that one.
    return juce::ModifierKeys::currentModifiers.isAltDown() || EditModeOn (DF_SCROLL_MODE);
}

bool TogglesOnRelease (int function)
{
    // A function not listed falls to the default and acts on the release, so one that must act at
    // once has to be added here.
    switch (function)
    {
        case 0:
        case DF_LEARN:
        case DF_LIVE_MODE:
        case DF_SHOW_PATTERN_EDITOR:
        case DF_SHOW_PLUGIN_EDITOR:
        case DF_SHOW_EDITOR_PREFERENCE:
        case DF_CLOSE:
        case DF_SHOW_SET_LIST:
        case DF_SHOW_SIGNAL_CHAINS_INLINE:
        case DF_SHOW_TRACKS:
        case DF_SHOW_LIVE_CONTROLS:
        case DF_BACK:
        case DF_MENU:
            return false;
        default:
            return true;
    }
}
