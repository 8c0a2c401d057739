// The track and category context menus on the real server: the items each kind of track is
// offered (ids, texts, ticks, enabled, icons), the calls a chosen item makes in order through the
// real handlers and what they change in the song, the dialogs items open, and a golden.

#include "tests/ui/UiHarness.h"

#include "app/WindowScheme.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/CommonDialog.h"
#include "ui/DialogStack.h"
#include "ui/NameDialogs.h"
#include "ui/PopupWindow.h"
#include "ui/PropertiesDialog.h"
#include "ui/TrackMenus.h"

namespace
{
/** One line per item: "id text" with "ticked", "disabled" and "icon" as they apply, "-" for a
    separator, and a sub-menu as "text > item | item". */
juce::StringArray Describe (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    // The iterator stays on this level of the menu; sub-menus are reached by the recursive call
    // below, which puts their lines into their parent's line.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
        {
            lines.add ("-");
            continue;
        }
        // The parent of a sub-menu is described without an id. trimEnd removes the blank left by
        // an item that has no text, so an icon entry becomes its id followed by " icon".
        juce::String line = item.subMenu != nullptr ? item.text : (juce::String (item.itemID) + " " + item.text).trimEnd();
        // The suffixes come in a fixed order: ticked, disabled, icon. Expected texts must follow
        // it, as in "1787 Unfreeze Track ticked icon".
        if (item.isTicked) line << " ticked";
        if (! item.isEnabled) line << " disabled";
        if (item.image != nullptr) line << " icon";
        if (item.subMenu != nullptr)
            line << " > " << Describe (*item.subMenu).joinIntoString (" | ");
        lines.add (line);
    }
    return lines;
}

// Builds one song with an editable track of each kind the menus tell apart. Tests either build a
// menu and describe it, click a row of the shared popup, or pass an id straight to the result
// function, and then compare the recorded calls and the song.
class TrackMenus : public ::testing::Test
{
protected:
    // The values follow the order in which SetUp adds the tracks, and serve both as rows and as
    // indices into `tracks`. The enum is unscoped so that they convert to int by themselves.
    enum Row { keys = 0, vocal = 1, frozen = 2, send = 3, secondSend = 4 };

    void SetUp() override
    {
        ui.AddTestHandlers ({ DF_ONSCREEN_QWERTY_MODE, DF_CAN_EDIT, DF_CAN_PASTE, DF_CUT, DF_COPY, DF_PASTE });
        // Whether a track can be edited or pasted to is answered by the test's own handlers, so a
        // test can change the answer with SetState without touching the song.
        ui.SetState (DT_TRACK, DF_CAN_EDIT, ServerValue::FromBool (true));
        ui.SetState (DT_TRACK, DF_CAN_PASTE, ServerValue::FromBool (true));
        auto& harness = ui.GetServer();
        song = harness.AddSong ("Menus");
        for (auto* name : { "Keys", "Vocal", "Frozen", "Send", "Second Send" })
            tracks.push_back (harness.AddTrack (song, name));
        // Freezing is offered only for a track with patterns, so these three get one each.
        for (int i : { keys, vocal, frozen })
            harness.AddPattern (tracks[(size_t) i], 0.0, 4.0);
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        harness.GetSet().SetCurrentSong (song);
        tracks[vocal]->SetType (TrackData::audioKind);
        tracks[send]->SetType (TrackData::sendKind);
        tracks[secondSend]->SetType (TrackData::sendKind);
        tracks[frozen]->Freeze (juce::File(), false);
        // The master is the song's last child, so its row is worked out from the count after all
        // the tracks are in.
        masterRow = song->GetCount() - 1;
        song->SetSelectedChild (keys);
        // The selected rack's chain holds a built-in instrument.
        song->GetRackBank()->SetSelectedChild (keys);
        SignalChainData::Ptr chain = new SignalChainData();
        tracks[keys]->GetOutputRack()->AppendChild (chain.get());
        StreamProcessorData::Ptr instrument = new StreamProcessorData (StreamProcessorData::instrument);
        chain->AddProcessor (instrument.get(), -1);
        // This instrument is what makes "Change Instrument" appear in the menu of the keys track.
        instrument->CreateDrumSampler();
    }

    void TearDown() override
    {
        ui.Run ([this] {
            ui.GetDialogs().CloseAllDialogs();
            // The popup is shared by the whole process, so one left open would still be there in
            // the next test.
            PopupWindow::GetShared()->Hide();
        });
        ui.Flush();
    }

    // Builds the menu without showing it. Each call builds it anew, so the result reflects the
    // state of the server at that moment; the caller must not hold the server's lock while waiting
    // here.
    juce::StringArray MenuOf (int row)
    {
        juce::StringArray lines;
        ui.Run ([&] {
            juce::PopupMenu menu;
            BuildTrackMenu (menu, row);
            lines = Describe (menu);
        });
        return lines;
    }

    void Select (int row)
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        song->SetSelectedChild (row);
    }

    /** The calls a chosen item made, without the popup's and the dialogs' own questions. A
        test handler's call is written by it and by the recorder: once is kept. The undo history
        reads the value it records (a read of what was just written): not the menu's. */
    juce::StringArray TakeActions()
    {
        juce::StringArray kept;
        for (const auto& line : ui.TakeServerCalls())
        {
            if (line.contains ("DF_SHOW_MENU") || line.contains ("DF_FORCE_RIGHT_CLICK"))
                continue;
            // The comparison is with the last line kept, not the last line read, so several
            // repeats in a row shrink to one.
            const auto last = kept.isEmpty() ? juce::String() : kept[kept.size() - 1];
            const auto words = juce::StringArray::fromTokens (line, " ", {});
            // A read ends in " - -". After "DT_TRACK DF_FORCE_MONO int:1 bool:true -" has been
            // kept, "DT_TRACK DF_FORCE_MONO int:1 - -" is dropped as the history's read. The same
            // read before the write is kept, because there the last line is not a write to that
            // function. The blank at the end of the prefix stops a function whose name merely
            // begins alike from matching.
            const bool readOfLastWrite = line.endsWith (" - -") && ! last.endsWith (" - -")
                                         && last.startsWith (words[0] + " " + words[1] + " ");
            if (last == line || readOfLastWrite)
                continue;
            kept.add (line);
        }
        return kept;
    }

    PopupWindow& Shared() const { return *PopupWindow::GetShared(); }

    /** The shared popup's row with the text. */
    PopupWindow::Item* RowOf (PopupWindow& window, const juce::String& text)
    {
        // The whole text must match, without id or tick. The first match wins, and the result is
        // null when no row has the text.
        for (int i = 0; i < window.GetNumRows(); ++i)
            if (window.GetRow (i)->GetText() == text)
                return window.GetRow (i);
        return nullptr;
    }

    juce::String IconsOfSchemeAsItems() const
    {
        juce::StringArray items;
        // The menu offers at most 51 icons, with consecutive ids from trackMenuFirstIcon, so the
        // expected text follows the size of the scheme's list. The entries have no text, hence
        // just id and "icon".
        const int n = juce::jmin (51, ui.GetScheme().GetTrackIconNames().size());
        for (int i = 0; i < n; ++i)
            items.add (juce::String (trackMenuFirstIcon + i) + " icon");
        return items.joinIntoString (" | ");
    }

    UiHarness ui;
    SongData* song = nullptr;
    std::vector<TrackData*> tracks;
    int masterRow = -1;
};
}

TEST_F (TrackMenus, EachKindOfTrackIsOfferedItsItemsInOrder)
{
    // Without icons there would be no entries to compare in the icon sub-menu. More than two are
    // asked for; index 2 is also the icon that another test chooses.
    ASSERT_GT (ui.GetScheme().GetTrackIconNames().size(), 2) << "the skin has track icons";
    const juce::String routing = "Send Routing > 1789 Pre Send Audio | 1790 Post Send Audio ticked";
    const juce::String icons = "Track Icon icon > " + IconsOfSchemeAsItems();
    struct Case
    {
        const char* name;
        int row;
        juce::StringArray items;
    };
    // The kinds differ in a few places: audio has "Monitor Input" where the instrument track has
    // "Change Instrument". A frozen track loses cut, copy, the I/O dialog and the icons, and its
    // freeze item keeps id 1787 but changes text and gets a tick. Sends have neither freeze nor
    // routing.
    const Case cases[] = {
        { "MIDI with a built-in instrument", keys,
          { "1774 Rename icon", "-", "1779 Cut icon", "1780 Copy icon", "1781 Paste icon", "-", "1787 Freeze Track icon", "-",
            routing, "-", "1792 Force Mono", "1799 Change Instrument icon", "-", "1838 Track I/O Properties...", "-", icons,
            "-", "1777 Delete icon" } },
        { "audio", vocal,
          { "1774 Rename icon", "-", "1779 Cut icon", "1780 Copy icon", "1781 Paste icon", "-", "1787 Freeze Track icon", "-",
            routing, "-", "1792 Force Mono", "1791 Monitor Input icon", "-", "1838 Track I/O Properties...", "-", icons, "-",
            "1777 Delete icon" } },
        { "frozen", frozen,
          { "1774 Rename icon", "-", "1781 Paste icon", "-", "1787 Unfreeze Track ticked icon", "-", routing, "-",
            "1792 Force Mono", "-", "1777 Delete icon" } },
        // Row 3 equals the number of normal tracks: a paste lands after the last of them.
        { "send, pasting after the last normal track", send,
          { "1774 Rename icon", "-", "1781 Paste icon", "-", "1792 Force Mono", "-", "1777 Delete icon" } },
        { "send beyond the normal tracks", secondSend, { "1774 Rename icon", "-", "1792 Force Mono", "-", "1777 Delete icon" } },
        { "master, nothing muted or soloed", masterRow, { "1813 Clear Mute disabled", "1814 Clear Solo disabled" } },
        { "the selected track", -1, {} },
        { "no track", 99, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto expected = c.items;
        // Row -1 means the selected track, which SetUp made the keys track. Its menu must
        // therefore equal the one built for that row by number.
        if (c.row == -1)
            expected = MenuOf (keys);
        EXPECT_EQ (MenuOf (c.row), expected);
    }

    // A track without patterns may not be frozen; one the views cannot edit keeps only the
    // routing and the mono switch; the master's items follow the song's mute and solo.
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        // Removes the only pattern the keys track has. The braces give the lock back before MenuOf
        // waits for the message thread.
        tracks[keys]->RemoveChild (0, false);
    }
    EXPECT_TRUE (MenuOf (keys).contains ("1787 Freeze Track disabled icon"));
    ui.SetState (DT_TRACK, DF_CAN_EDIT, ServerValue::FromBool (false));
    ui.SetState (DT_TRACK, DF_CAN_PASTE, ServerValue::FromBool (false));
    EXPECT_EQ (MenuOf (keys), juce::StringArray (juce::Array<juce::String> { routing, "-", "1792 Force Mono" }));
    // Goes through the server rather than the model. One muted and one soloed track are enough to
    // enable both of the master's items, which were disabled in the table above.
    ui.Run ([&] {
        CallServer (DT_TRACK, DF_MUTE, ServerValue::FromInt (vocal), ServerValue::FromBool (true));
        CallServer (DT_TRACK, DF_SOLO, ServerValue::FromInt (keys), ServerValue::FromBool (true));
    });
    EXPECT_EQ (MenuOf (masterRow), juce::StringArray ({ "1813 Clear Mute", "1814 Clear Solo" }));
}

TEST_F (TrackMenus, ChosenSwitchesCallTheRealHandlersAndTheNextMenuShowsTheirTicks)
{
    ui.RecordEveryCall();
    ui.TakeCalls();
    struct Case
    {
        const char* item;
        juce::StringArray calls;
        const char* ticked;
    };
    // A switch item first reads the present value and then writes its opposite: both start off, so
    // the write is true. The tick is looked for in a menu built after the click.
    const Case cases[] = {
        { "Force Mono", { "DT_TRACK DF_FORCE_MONO int:1 - -", "DT_TRACK DF_FORCE_MONO int:1 bool:true -" }, "1792 Force Mono ticked" },
        { "Monitor Input", { "DT_TRACK DF_MONITOR int:1 - -", "DT_TRACK DF_MONITOR int:1 bool:true -" }, "1791 Monitor Input ticked icon" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        ui.Run ([&] { ShowTrackMenu (vocal); });
        // Building and showing the menu asks the server many questions; they are thrown away here
        // so that only the click's calls remain.
        ui.TakeCalls();
        auto* row = RowOf (Shared(), c.item);
        ASSERT_NE (row, nullptr);
        ui.Click (*row, { 10, 5 });
        // The chosen id reaches the result function through the message queue, so the queue is run
        // before the calls are compared.
        ui.Flush();
        EXPECT_EQ (TakeActions(), c.calls);
        EXPECT_TRUE (MenuOf (vocal).contains (c.ticked));
    }
    ui.Run ([&] {
        EXPECT_TRUE (tracks[vocal]->GetForceMono());
        EXPECT_FALSE (tracks[keys]->GetForceMono()) << "only the menu's own track";
    });

    // The send routing sub-menu sets the rack's mode; the ticks follow it.
    ui.Run ([&] { ShowTrackMenu (vocal); });
    auto* routing = RowOf (Shared(), "Send Routing");
    ASSERT_NE (routing, nullptr);
    ui.Move (*routing, { 10, 5 });
    // A sub-menu opens on a timer after the mouse has rested on its row. Calling the timer
    // directly spares the wait and does not depend on the machine's speed.
    ui.Run ([&] { routing->timerCallback (PopupWindow::Item::openSubmenuTimer); });
    ASSERT_NE (routing->GetSubmenuWindow(), nullptr);
    ui.TakeCalls();
    ui.Click (*RowOf (*routing->GetSubmenuWindow(), "Pre Send Audio"), { 10, 5 });
    ui.Flush();
    // There is no read before this write: the two routing entries each stand for a fixed value, so
    // nothing has to be inverted.
    EXPECT_EQ (TakeActions(), juce::StringArray ({ "DT_TRACK DF_PRE_SEND int:1 bool:true -" }));
    EXPECT_TRUE (MenuOf (vocal).contains ("Send Routing > 1789 Pre Send Audio ticked | 1790 Post Send Audio"));
    EXPECT_TRUE (MenuOf (keys).contains ("Send Routing > 1789 Pre Send Audio | 1790 Post Send Audio ticked"))
        << "another track's menu shows that track's own mode";
}

TEST_F (TrackMenus, ChosenActionsSendTheirCallsInOrderAndChangeTheSong)
{
    ui.RecordEveryCall();
    struct Case
    {
        const char* name;
        int id, row;
        juce::StringArray calls;
        std::function<void()> check;
    };
    // The cases share one song and run in this order. Clearing the mute relies on the mute set
    // below, and deletion comes last because it moves the rows: with Vocal gone, Frozen slides
    // from row 2 to row 1. The icon call carries no row and so acts on the selected track, keys.
    // Id 0 is what JUCE reports for a menu closed without a choice.
    const Case cases[] = {
        { "a freeze built before the track froze unfreezes", trackMenuFreeze, frozen,
          { "DT_TRACK DF_FREEZE int:2 - -", "DT_TRACK DF_UNFREEZE int:2 bool:true -" },
          [&] { EXPECT_FALSE (tracks[frozen]->IsFrozen()); } },
        { "the third icon", trackMenuFirstIcon + 2, keys, { "DT_TRACK DF_ICON - int:2 -" },
          [&] { EXPECT_EQ (tracks[keys]->GetTrackIconIndex(), 2) << "the selected track"; } },
        { "clear mute", trackMenuClearMute, masterRow, { "DT_SONG DF_MUTE - bool:true -" },
          [&] { EXPECT_FALSE (tracks[vocal]->GetMute()); } },
        { "clear solo", trackMenuClearSolo, masterRow, { "DT_SONG DF_SOLO - bool:true -" }, [] {} },
        { "change instrument", trackMenuChangeInstrument, keys, { "DT_STREAM_PROCESSOR DF_SHOW_PLUGIN_BROWSER int:1 bool:true -" }, [] {} },
        { "cut, copy and paste", trackMenuCopy, keys, { "DT_TRACK DF_COPY int:0 - -" }, [] {} },
        { "an id the menu does not know", 1234, keys, {}, [] {} },
        { "a dismissed menu", 0, keys, {}, [] {} },
        { "delete", trackMenuDelete, vocal, { "DT_TRACK DF_REMOVE int:1 - -" },
          [&] { EXPECT_EQ (song->GetTrack (vocal)->GetName(), "Frozen"); } },
    };
    ui.Run ([&] {
        CallServer (DT_TRACK, DF_MUTE, ServerValue::FromInt (vocal), ServerValue::FromBool (true));
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        // SetUp froze this track, but the first case needs a menu built while it is not frozen.
        tracks[frozen]->Unfreeze();
    });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The frozen case: the menu was built while the track was not frozen.
        if (c.id == trackMenuFreeze)
        {
            EXPECT_TRUE (MenuOf (frozen).contains ("1787 Freeze Track icon"));
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            // Freezing after the menu was built makes that menu out of date. The result function
            // asks for the current state first, finds the track frozen and sends the unfreeze
            // call, whatever the item's text said.
            tracks[frozen]->Freeze (juce::File(), false);
        }
        ui.TakeCalls();
        // Calls the result function directly, with no popup involved, so ids that the menu would
        // never show can be tried as well.
        ui.Run ([&] { OnTrackMenuResult (c.id, DT_TRACK, c.row); });
        ui.Flush();
        EXPECT_EQ (TakeActions(), c.calls);
        ui.Run ([&] {
            // The checks read the model, so the lock is taken on the message thread, after Flush
            // has let the handlers finish.
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            c.check();
        });
    }
}

TEST_F (TrackMenus, RenameAndInputOutputOpenTheirDialogs)
{
    ui.RecordEveryCall();
    ui.TakeCalls();
    ui.Run ([&] { OnTrackMenuResult (trackMenuRename, DT_TRACK, vocal); });
    ui.Flush();
    // The cast checks the dialog's type and gives null for any other, so the assertion has to come
    // before its editor is used.
    auto* rename = dynamic_cast<RenameDialog*> (ui.GetTopDialog());
    ASSERT_NE (rename, nullptr);
    ui.Run ([&] {
        EXPECT_EQ (ui.GetDialogs().GetSize(), 1);
        EXPECT_EQ (rename->GetTitle(), "Rename Track");
        EXPECT_EQ (rename->GetNameEditor().GetText(), "Vocal");
    });
    // Passing true makes the editor announce the change as it would for typing; Flush then
    // delivers that before the button is clicked.
    ui.Run ([&] { rename->GetNameEditor().GetEditor().setText ("Lead Vocal", true); });
    ui.Flush();
    ui.TakeCalls();
    ui.Click (rename->GetOkButton(), { 5, 5 });
    ui.Flush();
    EXPECT_EQ (TakeActions(), juce::StringArray ({ "DT_TRACK DF_NAME int:1 str:Lead Vocal -" })) << "the dialog sends the name";
    ui.Run ([&] { EXPECT_EQ (tracks[vocal]->GetName(), "Lead Vocal"); });

    // Export, which other menus offer, opens the track's save dialog.
    ui.Run ([&] { OnTrackMenuResult (trackMenuExportTrack, DT_TRACK, vocal); });
    ui.Flush();
    EXPECT_NE (ui.GetTopDialog(), nullptr);
    ui.Run ([&] { ui.GetDialogs().CloseAllDialogs(); });
    ui.Flush();

    // The I/O dialog follows the selected track's kind.
    struct Case { int row; bool midi; };
    // The casts are both checked, so a dialog of the wrong type fails twice, and no dialog at all
    // fails once.
    for (const auto& c : { Case { keys, true }, Case { vocal, false } })
    {
        Select (c.row);
        ui.Run ([&] { OnTrackMenuResult (trackMenuInputOutput, DT_TRACK, c.row); });
        ui.Flush();
        auto* dialog = ui.GetTopDialog();
        EXPECT_EQ (dynamic_cast<MidiTrackIODialog*> (dialog) != nullptr, c.midi) << c.row;
        EXPECT_EQ (dynamic_cast<AudioTrackIODialog*> (dialog) != nullptr, ! c.midi) << c.row;
        // Closed in each round, so that the top dialog in the next one can only be the newly
        // opened one.
        ui.Run ([&] { ui.GetDialogs().CloseAllDialogs(); });
        ui.Flush();
    }
}

TEST_F (TrackMenus, TheTrackMenuGolden)
{
    ui.Run ([&] {
        ShowTrackMenu (vocal);
        // A failed assertion leaves only the lambda, which is enough here as the comparison after
        // it is skipped. Showing and comparing happen in one visit to the message thread, so
        // nothing can close the popup in between.
        ASSERT_TRUE (Shared().isVisible());
        EXPECT_TRUE (UiHarness::MatchesGolden (Shared(), "track_menu"));
    });
}

namespace
{
// There are no real categories behind these menus: test handlers answer for the category kind, and
// the tests look at the rows shown and the calls sent.
class CategoryMenus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.AddTestHandlers ({ DF_ONSCREEN_QWERTY_MODE, DF_CAN_PASTE, DF_NAME, DF_REMOVE, DF_CUT, DF_COPY, DF_PASTE });
        ui.SetState (kind, DF_CAN_PASTE, ServerValue::FromBool (true));
        // The name given back for any row of this kind; the rename dialog is expected to open with
        // it.
        ui.SetState (kind, DF_NAME, ServerValue::FromString ("Pianos"));
    }
    void TearDown() override
    {
        ui.Run ([this] {
            ui.GetDialogs().CloseAllDialogs();
            PopupWindow::GetShared()->Hide();
        });
        ui.Flush();
    }

    // Unlike MenuOf, this shows the menu and reads the popup's rows, so it covers the way from the
    // menu to the window. The popup is hidden again before the next call. Ticks and icons are not
    // described.
    juce::StringArray ShownRows (int row)
    {
        juce::StringArray rows;
        ui.Run ([&] {
            ShowCategoryMenu (kind, row);
            auto& shared = *PopupWindow::GetShared();
            for (int i = 0; i < shared.GetNumRows(); ++i)
                rows.add (shared.GetRow (i)->IsSeparator() ? juce::String ("-")
                                                          : juce::String (shared.GetRow (i)->GetItemId()) + " " + shared.GetRow (i)->GetText());
            shared.Hide();
        });
        return rows;
    }

    static constexpr int kind = DT_INSTRUMENT_PLUGIN_CATEGORY;
    UiHarness ui;
};
}

TEST_F (CategoryMenus, TheBackgroundAndTheFirstCategoryOfferNoPaste)
{
    // The menu of the first category, which lacks the paste item although pasting is allowed in
    // SetUp.
    const juce::StringArray first { "1775 New Category", "-", "1774 Rename...", "-", "1779 Cut", "1780 Copy", "-", "1777 Delete" };
    auto later = first;
    // Index 6 is the separator behind "1780 Copy", so the paste item lands between the two and the
    // separator moves on.
    later.insert (6, "1781 Paste");
    EXPECT_EQ (ShownRows (-1), juce::StringArray ({ "1775 New Category" }));
    EXPECT_EQ (ShownRows (0), first);
    EXPECT_EQ (ShownRows (2), later);
    ui.SetState (kind, DF_CAN_PASTE, ServerValue::FromBool (false));
    // Once the server refuses pasting, a later category has the same menu as the first.
    EXPECT_EQ (ShownRows (2), first);
}

TEST_F (CategoryMenus, ChosenItemsSendTheirCallsAndOpenTheirDialogs)
{
    // A click on the shown menu reaches the result function with the kind and row.
    ui.Run ([&] { ShowCategoryMenu (kind, 2); });
    // Forgets the questions asked while showing the menu, so the copy call is the only one
    // expected below.
    ui.TakeCalls();
    PopupWindow::Item* copy = nullptr;
    ui.Run ([&] {
        auto& shared = *PopupWindow::GetShared();
        // The row is found by id, so the test does not depend on its position or its text.
        for (int i = 0; i < shared.GetNumRows(); ++i)
            if (shared.GetRow (i)->GetItemId() == trackMenuCopy)
                copy = shared.GetRow (i);
    });
    ASSERT_NE (copy, nullptr);
    ui.Click (*copy, { 10, 5 });
    ui.Flush();
    EXPECT_EQ (ui.TakeServerCalls(), juce::StringArray ({ "DT_INSTRUMENT_PLUGIN_CATEGORY DF_COPY int:2 - -" }));

    struct Case { int id; const char* call; };
    for (const auto& c : { Case { trackMenuDelete, "DF_REMOVE" }, Case { trackMenuCut, "DF_CUT" }, Case { trackMenuPaste, "DF_PASTE" } })
    {
        // Each id sends one call with the row as its first argument and no value. The row is 3
        // here, while the clicked menu was for row 2.
        ui.Run ([&] { OnCategoryMenuResult (c.id, kind, 3); });
        EXPECT_EQ (ui.TakeServerCalls(), juce::StringArray ({ juce::String ("DT_INSTRUMENT_PLUGIN_CATEGORY ") + c.call + " int:3 - -" }));
    }
    // An id that the function does not know must send nothing.
    ui.Run ([&] { OnCategoryMenuResult (4321, kind, 3); });
    EXPECT_EQ (ui.TakeServerCalls(), juce::StringArray());

    ui.Run ([&] { OnCategoryMenuResult (trackMenuRename, kind, 3); });
    ui.Flush();
    auto* rename = dynamic_cast<RenameDialog*> (ui.GetTopDialog());
    ASSERT_NE (rename, nullptr);
    ui.Run ([&] {
        EXPECT_EQ (rename->GetTitle(), "Rename");
        EXPECT_EQ (rename->GetNameEditor().GetText(), "Pianos");
        ui.GetDialogs().CloseAllDialogs();
    });
    ui.Flush();
    // The dialog reads the name once to fill its editor. It is closed without confirming, so no
    // call with a new name may follow.
    EXPECT_EQ (ui.TakeServerCalls(), juce::StringArray ({ "DT_INSTRUMENT_PLUGIN_CATEGORY DF_NAME int:3 - -" }));

    ui.Run ([&] { OnCategoryMenuResult (trackMenuNew, kind, 3); });
    ui.Flush();
    auto* added = dynamic_cast<NewCategoryDialog*> (ui.GetTopDialog());
    ASSERT_NE (added, nullptr);
    ui.Run ([&] { EXPECT_EQ (added->GetTitle(), "New Category"); });
}
