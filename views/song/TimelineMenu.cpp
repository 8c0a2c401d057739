// The timeline's context menu and its results, the paste key and file drops.

#include "views/song/TimelineControl.h"
#include "views/song/CallArguments.h"

#include "app/AudioFormats.h"
#include "app/OptionsData.h"
#include "model/PatternData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ColorPickerDialog.h"
#include "ui/MainWindowContent.h"
#include "ui/CommonDialog.h"
#include "ui/NameDialogs.h"
#include "ui/PopupWindow.h"
#include "ui/SaveDialogs.h"
#include "ui/UiScheme.h"

namespace
{
using namespace CallArguments;

// These ids come back as the result in modalStateFinished, so an entry and its case must use the
// same one. The two print ids are bases of ranges: the base itself stands for all curves and base
// + 1 + i for curve i. Each range is read back over 1000 ids, which leaves room for 999 curves,
// and no single id may fall inside either range.
enum MenuIds
{
    renameItem = 1774,
    deleteItem = 1777,
    cutItem = 1779,
    copyItem = 1780,
    pasteItem = 1781,
    removeAllItem = 1786,
    exportItem = 1795,
    colourItem = 1822,
    activeItem = 1823,
    loopItem = 1824,
    breakupLoopsItem = 1827,
    splitItem = 1828,
    quantizeItem = 1829,
    glueItem = 1830,
    importAudioItem = 1832,
    snapItem = 1839,
    viewportLessonItem = 1898,
    trackRowLessonItem = 1899,
    patternLessonItem = 1900,
    addPresetItem = 1932,
    addSwingPresetItem = 1933,
    loopBrowserItem = 1975,
    printTrackCurvesItem = 40000,
    printPatternCurvesItem = 50000
};

// The icon is the name of a scheme image. An empty name, or one for which the scheme gives no
// valid image, leaves a text-only entry.
void AddItem (juce::PopupMenu& menu, int id, const juce::String& text, const juce::String& icon, bool enabled = true,
              bool ticked = false)
{
    juce::PopupMenu::Item item (text);
    item.itemID = id;
    item.isEnabled = enabled;
    item.isTicked = ticked;
    if (icon.isNotEmpty())
    {
        const auto image = GetSchemeImage (icon);
        if (image.isValid())
        {
            auto drawable = std::make_unique<juce::DrawableImage>();
            drawable->setImage (image);
            item.image = std::move (drawable);
        }
    }
    // Moving the item hands over its drawable; passing a copy would clone it.
    menu.addItem (std::move (item));
}

/** The curves of a kind as a print submenu: "Print All Curves", then one item per curve. */
int TrackOfPattern (SongData& song, const PatternData& pattern)
{
    // Walks the tracks in order and stops at the first one that has the pattern as a child,
    // skipping null tracks. This reads the model itself, so the caller holds the server lock, as
    // HighlightLessonStep does.
    for (int t = 0; t < song.GetCount(); ++t)
        if (auto* track = song.GetTrack (t); track != nullptr && track->IndexOfChild (&pattern) >= 0)
            return t;
    return -1;
}

// Numbers its entries so that modalStateFinished can compute the curve from the id alone. With
// firstId 40000, curve 2 gets 40003, and 40003 - 40000 - 1 gives 2 again.
juce::PopupMenu CurveSubmenu (int curveKind, int firstId)
{
    juce::PopupMenu sub;
    const int count = CallServerDirect (curveKind, DF_LIST_SIZE).GetInt();
    // With no curves this entry stays in the menu but is greyed out, and the loop below adds
    // nothing.
    sub.addItem (firstId, TRANS ("Print All Curves"), count > 0);
    for (int i = 0; i < count; ++i)
        sub.addItem (firstId + 1 + i, CallServerDirect (curveKind, DF_NAME, Int (i)).GetString());
    return sub;
}
}

// Builds the menu from the server's state at the moment it opens: first the commands that suit the
// selected track and patterns, then either the lesson entries or the general ones. Nothing is
// carried out here; modalStateFinished acts on the id that was chosen.
void TimelineControl::ShowContextMenu()
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::PopupMenu menu;
    // A negative index means that no track is selected. The type is then not asked for and stays
    // 0.
    const int track = CallServerDirect (DT_TRACK, DF_SELECT).GetInt();
    const int type = track >= 0 ? CallServerDirect (DT_TRACK, DF_TYPE, Int (track)).GetInt() : 0;
    // Send tracks get none of the pattern commands, so their menu holds just the entries added
    // after this block.
    const bool usable = track >= 0 && (type & TrackData::sendKind) == 0;

    if (usable)
    {
        const bool master = (type & TrackData::masterKind) != 0;
        const bool frozen = CallServerDirect (DT_TRACK, DF_FREEZE, Int (track)).GetBool();
        const bool audio = (type & TrackData::audioKind) != 0;
        const bool anySelected = CallServerDirect (DT_TRACK, DF_ANY_CHILDREN_SELECTED, Int (track)).GetBool();
        const bool canPaste = CallServerDirect (DT_PATTERN, DF_CAN_PASTE).GetBool();
        // Without a selection the type is -1, which also passes a test for "not 3". That is why
        // the conditions below check anySelected as well.
        const int patternType = anySelected ? CallServerDirect (DT_PATTERN, DF_TYPE).GetInt() : -1;

        AddItem (menu, snapItem, TRANS ("Snap"), "quantize_icon.svg", true,
                 CallServerDirect (DT_SONG, DF_SNAP_TO_GRID).GetBool());
        menu.addSeparator();
        if (anySelected && ! master)
        {
            AddItem (menu, cutItem, TRANS ("Cut"), "cut_icon.svg");
            AddItem (menu, copyItem, TRANS ("Copy"), "copy_icon.svg");
            // Paste appears here beside Cut and Copy, or further down when nothing is selected.
            // The two conditions exclude each other, so the menu never holds pasteItem twice.
            if (canPaste)
            {
                AddItem (menu, pasteItem, TRANS ("Paste"), "paste_icon.svg");
                menu.addSeparator();
            }
            AddItem (menu, colourItem, TRANS ("Color"), "color_icon.svg");
            menu.addSeparator();
        }
        if (anySelected && patternType != 3)
        {
            // The loop flag goes into the enabled parameter, not the tick: the entry is greyed out
            // when the pattern does not loop.
            AddItem (menu, breakupLoopsItem, TRANS ("Breakup Loops"), "breakup_loops_icon.svg",
                     CallServerDirect (DT_PATTERN, DF_LOOP).GetBool());
            AddItem (menu, splitItem, TRANS ("Split"), "split_icon.svg");
        }
        // The kinds are bit flags and can be combined, so an instrument track that also carries a
        // drum or drum sampler flag is left out.
        if (anySelected && patternType == 1 && (type & TrackData::instrumentKind) != 0
            && (type & (TrackData::drumKind | TrackData::drumSamplerKind)) == 0)
            AddItem (menu, glueItem, TRANS ("Glue"), {});
        if (anySelected && patternType != 3)
        {
            juce::PopupMenu print;
            print.addSubMenu (TRANS ("Print Track Curve To Pattern"), CurveSubmenu (DT_RACK_AUTOMATION_CURVE, printTrackCurvesItem));
            print.addSubMenu (TRANS ("Print Pattern Curve To Track"),
                              CurveSubmenu (DT_PATTERN_AUTOMATION_CURVE, printPatternCurvesItem));
            menu.addSubMenu (TRANS ("Print Curve"), print);
        }
        if (anySelected)
        {
            menu.addSeparator();
            // Unlike Cut and Copy, Delete does not test for the master track.
            AddItem (menu, deleteItem, TRANS ("Delete"), "delete_icon.svg");
        }
        // Nothing is selected, so these entries bring something new into the track. Master and
        // frozen tracks do not offer them.
        if (! anySelected && ! master && ! frozen)
        {
            if (audio)
            {
                AddItem (menu, loopBrowserItem, TRANS ("Loop Browser..."), {});
                menu.addSeparator();
            }
            if (canPaste)
            {
                // addSeparator does nothing when the last entry is already a separator, so the
                // calls in these optional blocks cannot produce double lines.
                menu.addSeparator();
                AddItem (menu, pasteItem, TRANS ("Paste Pattern"), "paste_icon.svg");
            }
            if (audio)
            {
                menu.addSeparator();
                AddItem (menu, importAudioItem, TRANS ("Import Audio File..."), {});
            }
        }
    }

    // In lesson editor mode the lesson entries take the place of the general ones. Both branches
    // also run when no track is usable.
    if (GetOptions().lesson_editor_mode.load())
    {
        menu.addSeparator();
        menu.addItem (viewportLessonItem, TRANS ("Add Lesson Step for track viewport"));
        if (track >= 0)
            menu.addItem (trackRowLessonItem, TRANS ("Add Lesson Step For Entire Track Row"));
        if (hitIndex >= 0)
            menu.addItem (patternLessonItem, TRANS ("Add Lesson Step For Pattern"));
    }
    else
    {
        AddContextMenuItems (menu);
    }

    // Without a shared popup window the finished menu is dropped and nothing opens.
    if (auto* popup = PopupWindow::GetShared(); popup != nullptr)
        popup->ShowMenu (menu, this, nullptr, PopupWindow::placeAtMouse);
}

// Carries out the chosen menu entry. The print ranges are tested before the switch because their
// ids are computed and have no case labels of their own.
void TimelineControl::modalStateFinished (int result)
{
    JUCE_ASSERT_MESSAGE_THREAD
    BaseGuiControl::modalStateFinished (result);
    if (result >= printPatternCurvesItem && result < printPatternCurvesItem + 1000)
    {
        // The base id sends an empty value for "Print All Curves", any other id the curve's index:
        // 50001 gives index 0 and 50003 gives index 2.
        CallServer (DT_RACK_AUTOMATION_CURVE, DF_PRINT_AUTOMATION,
                    result == printPatternCurvesItem ? ServerValue() : Int (result - printPatternCurvesItem - 1), {}, {});
        return;
    }
    if (result >= printTrackCurvesItem && result < printTrackCurvesItem + 1000)
    {
        CallServer (DT_PATTERN_AUTOMATION_CURVE, DF_PRINT_AUTOMATION,
                    result == printTrackCurvesItem ? ServerValue() : Int (result - printTrackCurvesItem - 1), {}, {});
        return;
    }
    switch (result)
    {
        case deleteItem: CallServer (DT_PATTERN, DF_REMOVE); break;
        case cutItem: CallServer (DT_PATTERN, DF_CUT); break;
        case copyItem: CallServer (DT_PATTERN, DF_COPY); break;
        case pasteItem:
        {
            // A pasteBeat of zero or more wins, so 8.0 pastes at beat 8. A negative one means no
            // beat was set, and the song's paste marker decides. Only the beat is sent here,
            // whereas keyPressed also names the row.
            const double x = pasteBeat >= 0.0 ? pasteBeat : CallServerDirect (DT_SONG, DF_PASTE_MARKER).GetDouble();
            CallServer (DT_PATTERN, DF_PASTE, {}, Real (x), {});
            break;
        }
        case colourItem: ShowDialog (new ColorPickerDialog (DT_PATTERN, -1)); break;
        case breakupLoopsItem: CallServer (DT_PATTERN, DF_SPLIT); break;
        case splitItem: CallServer (DT_SONG, DF_SPLIT, {}, Flag (true), {}); break;
        case glueItem: CallServer (DT_SONG, DF_GLUE, Flag (false), Flag (true), {}); break;
        // The chooser filters by this fixed list, while isInterestedInFileDrag asks the format
        // manager. A newly registered format can therefore be dropped but does not show up here
        // until it is added.
        case importAudioItem:
            ShowLoadFileDialog ("*.mp3;*.ogg;*.flac;*.wav;*.aiff;*.aif", TRANS ("Audio Files"), TRANS ("Import Audio File"),
                                juce::File (GetOptions().user_import_audio_directory.Get()), DT_AUDIO_FILE_SOUND);
            break;
        case snapItem:
            // The flag is read again at this point, so the result is the opposite of the current
            // state and not of the tick drawn when the menu opened.
            CallServer (DT_SONG, DF_SNAP_TO_GRID, {}, Flag (! CallServerDirect (DT_SONG, DF_SNAP_TO_GRID).GetBool()), {});
            break;
        case trackRowLessonItem: CallServer (DT_LESSON_STEP, DF_ADD, Int (DT_TRACK), Int (DF_PROPERTIES), {}); break;
        case patternLessonItem: CallServer (DT_LESSON_STEP, DF_ADD, Int (DT_SONG), Int (DF_SHOW_PATTERN_EDITOR), {}); break;
        case loopBrowserItem: CallServer (DT_SONG, DF_SHOW_AUDIO_FILE_BROWSER, {}, Flag (true), {}); break;
        case renameItem:
            ShowDialog (new RenameDialog (CallServerDirect (DT_PATTERN, DF_NAME).GetString(), TRANS ("Rename"), DT_PATTERN, DF_NAME, -1));
            break;
        case removeAllItem: CallServer (DT_TRACK, DF_REMOVE_ALL); break;
        case exportItem: ShowExportPatternDialog(); break;
        case activeItem:
        case loopItem:
        {
            // Both flags toggle in the same way. The chosen function is used for the read as well
            // as the write, so the two cannot get mixed up.
            const int function = result == activeItem ? DF_ACTIVE : DF_LOOP;
            CallServer (DT_PATTERN, function, {}, Flag (! CallServerDirect (DT_PATTERN, function).GetBool()), {});
            break;
        }
        case quantizeItem: CallServer (DT_SONG, DF_QUANTIZE, {}, Flag (true), {}); break;
        case addPresetItem: ShowDialog (new RenameDialog ({}, TRANS ("Add Preset"), DT_EMBEDDED_PATTERN_PRESET, DF_NAME, -1)); break;
        case addSwingPresetItem: ShowDialog (new RenameDialog ("Swing", TRANS ("Add Swing Preset"), DT_SWING_PRESET, DF_NAME, -1)); break;
        default: break;
    }
}

// Lets the base class try first, then handles the step that opens the pattern editor by framing
// the current pattern. False means that the step is not for this control or that there is no
// pattern to frame.
bool TimelineControl::HighlightLessonStep (const LessonStepAddress& step)
{
    if (BaseGuiControl::HighlightLessonStep (step))
        return true;
    // The pattern entry of the lesson menu records DT_SONG with this function; the same function
    // under DT_PATTERN is accepted too.
    if ((step.dataType != DT_SONG && step.dataType != DT_PATTERN) || step.function != DF_SHOW_PATTERN_EDITOR)
        return false;

    // The rectangle is worked out under the server lock and used after its release. The song and
    // pattern pointers must not leave the inner block.
    juce::Rectangle<int> area;
    {
        const ScopedServerLock sl;
        auto* song = GetSong (-1);
        auto* pattern = song != nullptr ? GetCurrentTimelinePattern() : nullptr;
        // A null song also leaves the pattern null, so the song is not touched in that case. The
        // length test keeps the division below from dividing by zero.
        if (pattern == nullptr || song->GetVisibleRangeLength() <= 0.0)
            return false;
        // S is the first visible beat and P the pixels per beat. With 800 pixels for 16 beats from
        // beat 4, P is 50, and a pattern at beat 6 starts 100 pixels from the left edge.
        const double S = song->GetVisibleRangeStart(), P = getWidth() / song->GetVisibleRangeLength();
        const auto screen = getScreenPosition();
        // A pattern that begins before the visible range is framed from the control's left edge.
        // Vertically, track 5 with firstVisibleRow 3 lies two row heights down.
        area = { screen.x + juce::jmax (0, juce::roundToInt ((pattern->GetStartBeat() - S) * P)),
                 screen.y + rowHeight * (TrackOfPattern (*song, *pattern) - firstVisibleRow),
                 juce::roundToInt (pattern->GetLength() * P) + 2, rowHeight };
    }
    if (auto* content = GetMainWindowContent())
        content->ShowLessonHighlight (area, area.getCentre());
    // The step counts as handled even when there was no main window content to draw the highlight.
    return true;
}

//==============================================================================
bool TimelineControl::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    // The description must match exactly, so the same key with Shift or Alt added is not taken.
    // Returning false leaves the key to other handlers, as does a key press that began in another
    // component.
    if (origin != this || key.getTextDescription() != "ctrl + V" || ! CallServerDirect (DT_PATTERN, DF_CAN_PASTE).GetBool())
        return false;
    // Where the pointer was last seen over the timeline: the key pastes there.
    const auto at = lastPointer;
    CallServer (DT_PATTERN, DF_PASTE, Int (GetTimelineRow (TrackAtY (at.y))), Real (BeatAt (at.x, false, false, false)), {});
    return true;
}

// Accepts the drag only if every file has an extension that the format manager knows: one text
// file among ten recordings refuses them all. Only the names are examined; no file is opened.
bool TimelineControl::isInterestedInFileDrag (const juce::StringArray& files)
{
    auto& formats = GetAudioFormatManager();
    for (const auto& path : files)
        if (formats.findFormatForFileExtension (juce::File (path).getFileExtension()) == nullptr)
            return false;
    // An empty list passes through the loop without a refusal, so it is turned down here.
    return ! files.isEmpty();
}

// A single file dropped on a suitable audio track is loaded into that track. Everything else,
// including a single file dropped elsewhere, gets a new track per file.
void TimelineControl::filesDropped (const juce::StringArray& files, int x, int y)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const double beat = BeatAt (x, false, true, false);
    if (files.size() == 1 && juce::File (files[0]).existsAsFile())
    {
        const int track = TrackAtY (y);
        const int type = CallServerDirect (DT_TRACK, DF_TYPE, Int (track)).GetInt();
        // The track must be an audio track, neither send nor master, and not frozen; otherwise the
        // file goes on to the loop below.
        if ((type & TrackData::audioKind) != 0 && (type & (TrackData::sendKind | TrackData::masterKind)) == 0
            && ! CallServerDirect (DT_TRACK, DF_FREEZE, Int (track)).GetBool())
        {
            // The load request carries only the path. The track and the beat have to be set by the
            // two calls before it, so keep this order.
            CallServer (DT_TRACK, DF_SELECT, Int (track), Flag (true), {});
            CallServer (DT_SONG, DF_PASTE_MARKER, {}, Real (beat), {});
            CallServer (DT_AUDIO_FILE_SOUND, DF_LOAD, ServerValue::FromString (juce::File (files[0]).getFullPathName()), {}, {});
            return;
        }
    }
    for (const auto& path : files)
    {
        const juce::File file (path);
        // Checked before a track is added, so a folder or a vanished file does not leave an empty
        // track behind.
        if (! file.existsAsFile())
            continue;
        CallServer (DT_TRACK, DF_ADD, {}, Int (3), {});
        // All files of one drop get the same beat, each on its own track.
        CallServer (DT_SONG, DF_PASTE_MARKER, {}, Real (beat), {});
        CallServer (DT_AUDIO_FILE_SOUND, DF_LOAD, ServerValue::FromString (file.getFullPathName()), {}, {});
    }
}
