/*
 * Builds the track and category context menus from server answers and turns the chosen item id
 * back into server calls or dialogs. A Show function fills a menu and hands it to the popup window
 * with a handler carrying the data type and row; the handler passes these with the chosen id to
 * the matching result function. MenuWriter adds the items and the separators between them. Track
 * state comes partly from the track object, copied under the server lock, and partly from direct
 * server calls made after the lock is released.
 */
#include "ui/TrackMenus.h"

#include "app/ApplicationHelpers.h"
#include "app/EngineGlobals.h"
#include "app/WindowScheme.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/CommonDialog.h"
#include "ui/MenuResult.h"
#include "ui/NameDialogs.h"
#include "ui/PopupWindow.h"
#include "ui/PropertiesDialog.h"
#include "ui/SaveDialogs.h"
#include "ui/UiScheme.h"

namespace
{
// Bit 0 of the DF_TYPE answer, tested as a mask so other bits may be set too: 1 and 3 both match,
// 2 does not.
constexpr int midiTypeBit = 1;

ServerValue IntArg (int value) { return ServerValue::FromInt (value); }
ServerValue True() { return ServerValue::FromBool (true); }

// An invalid image gives a null drawable, so a missing picture leaves the item without an icon.
std::unique_ptr<juce::Drawable> Icon (const juce::Image& image)
{
    if (! image.isValid())
        return nullptr;
    auto drawable = std::make_unique<juce::DrawableImage>();
    drawable->setImage (image);
    return drawable;
}

/** Adds items with the separators asked for between them: never two in a row, none first or
    last, whichever items a track's state leaves out. */
class MenuWriter
{
public:
    // Keeps a reference, so the menu must outlive the writer.
    explicit MenuWriter (juce::PopupMenu& m) : menu (m) {}

    // Only notes the wish; AddItem writes the line when another item follows, so calls in a row
    // collapse into one and a trailing one vanishes.
    void Separator() noexcept { separatorPending = true; }

    void Add (int id, const juce::String& text, bool enabled = true, bool ticked = false, const char* icon = nullptr)
    {
        juce::PopupMenu::Item item (text);
        item.setID (id).setEnabled (enabled).setTicked (ticked);
        if (icon != nullptr)
            item.setImage (Icon (GetSchemeImage (icon)));
        AddItem (std::move (item));
    }

    // The submenu is taken by value and moved to the heap, because an item owns its submenu
    // through a unique_ptr. The default image is invalid and gives no icon.
    void AddSubMenu (const juce::String& text, juce::PopupMenu sub, const juce::Image& image = {})
    {
        juce::PopupMenu::Item item (text);
        item.subMenu = std::make_unique<juce::PopupMenu> (std::move (sub));
        item.setImage (Icon (image));
        AddItem (std::move (item));
    }

private:
    // Both Add and AddSubMenu end here, so the separator rule holds for either kind of item. The
    // count covers what this writer added, not what the menu already held.
    void AddItem (juce::PopupMenu::Item&& item)
    {
        if (separatorPending && written > 0)
            menu.addSeparator();
        // Cleared even when no line was written; otherwise a request made before the first item
        // would surface before the second.
        separatorPending = false;
        menu.addItem (std::move (item));
        ++written;
    }

    juce::PopupMenu& menu;
    bool separatorPending = false;
    int written = 0;
};

/** What the menu reads from the track object itself. */
struct TrackFacts
{
    // The defaults describe a row without a track, so exists has to be checked before the rest
    // means anything.
    bool exists = false, master = false, send = false, audio = false, frozen = false, mayFreeze = false;
    bool builtInGenerator = false;
    int normalTracks = 0;
};

// Copies plain values out while the lock is held, so no track pointer is used after its release. A
// null track returns the defaults.
TrackFacts ReadTrackFacts (int row)
{
    TrackFacts facts;
    const ScopedServerLock sl;
    auto* track = GetTrack (row);
    if (track == nullptr)
        return facts;
    facts.exists = true;
    facts.master = track->IsMasterTrack();
    facts.send = track->IsSendTrack();
    facts.audio = track->IsAudioTrack();
    facts.frozen = track->IsFrozen();
    facts.mayFreeze = track->IsEditable();
    if (auto* song = GetSong (-1))
        facts.normalTracks = song->CountNormalTracks();
    auto* generator = GetCurrentGenerator();
    facts.builtInGenerator = generator != nullptr && generator->IsBuiltInPlugin();
    return facts;
}

// Icon i gets the id trackMenuFirstIcon + i, from which OnTrackMenuResult recovers the index.
// Without a scheme the menu stays empty.
juce::PopupMenu TrackIconMenu()
{
    juce::PopupMenu icons;
    auto* scheme = WindowScheme::GetInstance();
    if (scheme == nullptr)
        return icons;
    const auto& names = scheme->GetTrackIconNames();
    // Keeps the ids inside the reserved range: with 60 names, 51 items are made and the last id is
    // 20050.
    const int count = juce::jmin (names.size(), trackMenuLastIcon - trackMenuFirstIcon + 1);
    for (int i = 0; i < count; ++i)
    {
        juce::PopupMenu::Item item;
        item.setID (trackMenuFirstIcon + i).setImage (Icon (scheme->GetImage (names[i])));
        icons.addItem (std::move (item));
    }
    return icons;
}

// Reads a server answer as a bool; a1 stays an empty value for questions that name no row, such as
// the master's mute and solo.
bool DirectFlag (int target, int function, const ServerValue& a1 = {})
{
    return CallServerDirect (target, function, a1).GetBool();
}
}

// Resolves the row, copies the facts, asks the server for the rest and then adds the items group
// by group. Groups may ask for separators freely, because MenuWriter drops the surplus.
void BuildTrackMenu (juce::PopupMenu& menu, int row)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (row < 0)
        row = CallServerDirect (DT_TRACK, DF_SELECT).GetInt();
    const auto facts = ReadTrackFacts (row);
    if (! facts.exists)
        return;

    const auto r = IntArg (row);
    const int type = CallServerDirect (DT_TRACK, DF_TYPE, r).GetInt();
    const bool used = DirectFlag (DT_TRACK, DF_IS_SLOT_USED, r);
    const bool canEdit = DirectFlag (DT_TRACK, DF_CAN_EDIT, r);
    const bool canPaste = DirectFlag (DT_TRACK, DF_CAN_PASTE, r);
    // Rename, Cut, Copy, Freeze and Delete hang on this, as do the instrument, I/O and icon items.
    // Paste does not, so an unused row can still offer it.
    const bool editable = canEdit && used && ! facts.master;

    MenuWriter items (menu);
    // The master row gets these two items and nothing else, each enabled only while its DT_SONG
    // flag is set.
    if (facts.master)
    {
        items.Add (trackMenuClearMute, TRANS ("Clear Mute"), DirectFlag (DT_SONG, DF_MUTE));
        items.Add (trackMenuClearSolo, TRANS ("Clear Solo"), DirectFlag (DT_SONG, DF_SOLO));
        return;
    }

    if (editable)
    {
        items.Add (trackMenuRename, TRANS ("Rename"), true, false, "rename_icon.svg");
        items.Separator();
    }
    if (editable || canPaste)
    {
        items.Separator();
        // An editable track that is frozen or a send offers no Cut or Copy, but keeps Rename and
        // Delete.
        if (editable && ! facts.frozen && ! facts.send)
        {
            items.Add (trackMenuCut, TRANS ("Cut"), true, false, "cut_icon.svg");
            items.Add (trackMenuCopy, TRANS ("Copy"), true, false, "copy_icon.svg");
        }
        // Row n pastes after the last normal track.
        if (canPaste && row <= facts.normalTracks)
            items.Add (trackMenuPaste, TRANS ("Paste"), true, false, "paste_icon.svg");
    }
    items.Separator();

    if (editable && ! facts.send)
    {
        // Unfreeze is enabled whatever mayFreeze says, while Freeze needs it. Both share one id,
        // and OnTrackMenuResult picks the direction.
        if (facts.frozen)
            items.Add (trackMenuFreeze, TRANS ("Unfreeze Track"), true, true, "freeze_icon.svg");
        else
            items.Add (trackMenuFreeze, TRANS ("Freeze Track"), facts.mayFreeze, false, "freeze_icon.svg");
        items.Separator();
    }
    if (! facts.send)
    {
        // The ticks show this row's own send mode, which the items then set.
        const bool post = DirectFlag (DT_TRACK, DF_POST_SEND, r);
        juce::PopupMenu routing;
        // Both ticks come from one flag, so exactly one of the two is shown.
        routing.addItem (trackMenuPreSend, TRANS ("Pre Send Audio"), true, ! post);
        routing.addItem (trackMenuPostSend, TRANS ("Post Send Audio"), true, post);
        items.AddSubMenu (TRANS ("Send Routing"), routing);
        items.Separator();
    }

    items.Add (trackMenuForceMono, TRANS ("Force Mono"), true, DirectFlag (DT_TRACK, DF_FORCE_MONO, r));
    // Monitoring is offered for audio tracks that are not sends, and only while
    // IsDeviceNotWindowsAudio is true.
    if (! facts.send && facts.audio && IsDeviceNotWindowsAudio())
    {
        items.Add (trackMenuMonitorInput, TRANS ("Monitor Input"), true, DirectFlag (DT_TRACK, DF_MONITOR, r), "monitor_icon.svg");
        items.Separator();
    }

    if (editable)
    {
        // A frozen track loses the instrument, I/O and icon items but keeps Delete.
        if (! facts.frozen)
        {
            if ((type & midiTypeBit) != 0 && facts.builtInGenerator)
            {
                items.Add (trackMenuChangeInstrument, TRANS ("Change Instrument"), true, false, "replace_icon.svg");
                items.Separator();
            }
            if (! facts.send)
            {
                items.Add (trackMenuInputOutput, TRANS ("Track I/O Properties..."));
                items.Separator();
                items.AddSubMenu (TRANS ("Track Icon"), TrackIconMenu(), GetTrackIcon (row));
            }
        }
        items.Separator();
        items.Add (trackMenuDelete, TRANS ("Delete"), true, false, "delete_icon.svg");
    }
}

void ShowTrackMenu (int row)
{
    TB_ASSERT_MESSAGE_THREAD;
    juce::PopupMenu menu;
    BuildTrackMenu (menu, row);
    // The lambda captures nothing: DT_TRACK and the row travel as server values and become ints
    // again when the result arrives.
    PopupWindow::ShowMenuWithHandler (menu, new MenuResultHandler ([] (int id, ServerValue type, ServerValue index) {
        OnTrackMenuResult (id, type.GetInt(), index.GetInt());
    }, IntArg (DT_TRACK), IntArg (row)));
}

// Rename, Delete, Cut, Copy and Paste go to the data type passed in, while the freeze, send,
// monitor, mono and icon items address DT_TRACK whatever that type is. An id without a case, 0
// included, does nothing.
void OnTrackMenuResult (int id, int dataType, int row)
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto t = dataType;
    const auto r = IntArg (row);
    // Icon ids form a range, so they are handled ahead of the switch: 20003 sends icon index 3.
    if (id >= trackMenuFirstIcon && id <= trackMenuLastIcon)
    {
        CallServer (DT_TRACK, DF_ICON, {}, IntArg (id - trackMenuFirstIcon));
        return;
    }
    switch (id)
    {
        case trackMenuRename:
            // The name is fetched now and not when the menu was built, so the dialog is given the
            // one in force.
            ShowDialog (new RenameDialog (CallServerDirect (t, DF_NAME, r).GetString(), TRANS ("Rename Track"), t, DF_NAME, row));
            break;
        case trackMenuDelete: CallServer (t, DF_REMOVE, r); break;
        case trackMenuCut: CallServer (t, DF_CUT, r); break;
        case trackMenuCopy: CallServer (t, DF_COPY, r); break;
        case trackMenuPaste: CallServer (t, DF_PASTE, r); break;
        case trackMenuFreeze:
            // Asked again: the menu may have been built before the track changed.
            if (DirectFlag (DT_TRACK, DF_FREEZE, r))
                CallServer (DT_TRACK, DF_UNFREEZE, r, True());
            else
                CallServer (DT_TRACK, DF_FREEZE, r, True());
            break;
        // This and the next item set their mode outright and do not toggle, so choosing the ticked
        // one again asks for the mode already in force.
        case trackMenuPreSend: CallServer (DT_TRACK, DF_PRE_SEND, r, True()); break;
        case trackMenuPostSend: CallServer (DT_TRACK, DF_POST_SEND, r, True()); break;
        case trackMenuMonitorInput:
            // Sends the opposite of the state at the click, not of the tick drawn earlier: if
            // monitoring is on now, false is sent. Force Mono works the same way.
            CallServer (DT_TRACK, DF_MONITOR, r, ServerValue::FromBool (! DirectFlag (DT_TRACK, DF_MONITOR, r)));
            break;
        case trackMenuForceMono:
            CallServer (DT_TRACK, DF_FORCE_MONO, r, ServerValue::FromBool (! DirectFlag (DT_TRACK, DF_FORCE_MONO, r)));
            break;
        case trackMenuExportTrack: ShowExportTrackDialog(); break;
        case trackMenuChangeInstrument: CallServer (DT_STREAM_PROCESSOR, DF_SHOW_PLUGIN_BROWSER, IntArg (1), True()); break;
        case trackMenuClearMute: CallServer (DT_SONG, DF_MUTE, {}, True()); break;
        case trackMenuClearSolo: CallServer (DT_SONG, DF_SOLO, {}, True()); break;
        case trackMenuInputOutput:
            if ((CallServerDirect (t, DF_TYPE).GetInt() & midiTypeBit) != 0)
                ShowDialog (new MidiTrackIODialog());
            else
                ShowDialog (new AudioTrackIODialog());
            break;
        default: break;
    }
}

// Row -1 gets New Category alone: the separator after it stays pending and is never written. Row 0
// adds Rename, Cut, Copy and Delete, and rows above 0 can also offer Paste.
void ShowCategoryMenu (int dataType, int row)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The first category and the background have nothing before them to paste after.
    const bool canPaste = row > 0 && DirectFlag (dataType, DF_CAN_PASTE);
    juce::PopupMenu menu;
    MenuWriter items (menu);
    items.Add (trackMenuNew, TRANS ("New Category"));
    items.Separator();
    if (row >= 0)
    {
        items.Add (trackMenuRename, TRANS ("Rename..."));
        items.Separator();
        items.Add (trackMenuCut, TRANS ("Cut"));
        items.Add (trackMenuCopy, TRANS ("Copy"));
        if (canPaste)
            items.Add (trackMenuPaste, TRANS ("Paste"));
        items.Separator();
        items.Add (trackMenuDelete, TRANS ("Delete"));
    }
    PopupWindow::ShowMenuWithHandler (menu, new MenuResultHandler ([] (int id, ServerValue type, ServerValue index) {
        OnCategoryMenuResult (id, type.GetInt(), index.GetInt());
    }, IntArg (dataType), IntArg (row)));
}

// New needs only the data type; the other items name the row as well.
void OnCategoryMenuResult (int id, int dataType, int row)
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto r = IntArg (row);
    switch (id)
    {
        case trackMenuRename:
            ShowDialog (new RenameDialog (CallServerDirect (dataType, DF_NAME, r).GetString(), TRANS ("Rename"), dataType, DF_NAME, row));
            break;
        case trackMenuNew: ShowDialog (new NewCategoryDialog (TRANS ("New Category"), dataType)); break;
        case trackMenuDelete: CallServer (dataType, DF_REMOVE, r); break;
        case trackMenuCut: CallServer (dataType, DF_CUT, r); break;
        case trackMenuCopy: CallServer (dataType, DF_COPY, r); break;
        case trackMenuPaste: CallServer (dataType, DF_PASTE, r); break;
        default: break;
    }
}
