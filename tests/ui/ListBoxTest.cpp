// The server-backed list box and its row kinds: rows that follow the model at the next tick,
// the selection, drops, keys and live mode, the rename and delete dialogs (a delete after the
// rows shifted removes nothing), and the row kinds' looks from the server's answers.

#include "tests/ui/DialogFixture.h"

#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ListBoxControl.h"
#include "ui/ListRowKinds.h"
#include "ui/NameDialogs.h"
#include "ui/PopupWindow.h"

#include <map>
#include <set>
#include <tuple>

namespace
{
/** A drag-and-drop container for the lists under test, as the program's window is. */
struct DragHost : juce::Component, juce::DragAndDropContainer
{
    // The owner view's panel that the rows are drawn over.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff0c2230)); }
};

// Each test builds real list boxes inside a shown host and feeds them server answers from a table.
// The fixture owns the lists and the host merely shows them. The table is read by the registered
// handlers and written by the test, so both sides take tableLock.
class ListBoxes : public DialogFixture
{
protected:
    void SetUp() override
    {
        ui.AddTestHandlers ({ DF_ONSCREEN_QWERTY_MODE });
        host = ui.Make<DragHost>();
        ui.Show (*host, { 0, 0, 400, 400 });
    }

    void TearDown() override
    {
        // The popup is reached through a static getter and not through this fixture, so one left
        // open would still be showing when the next test starts.
        ui.Run ([this] {
            if (auto* popup = PopupWindow::GetShared())
                popup->setVisible (false);
            // The lists go before the base fixture is torn down, and inside ui.Run, where they
            // were made. A JUCE component takes itself out of its parent when destroyed, so the
            // host keeps no pointer to a dead child.
            lists.clear();
        });
        DialogFixture::TearDown();
    }

    /** Answers per (target, function, row) from the table, the row being a1 (-1000 when empty);
        a missing row falls back to the entry for any row (-2000). Calls of the watched
        functions are written down. */
    void AnswerFromTable (std::initializer_list<int> functions, std::set<int> watched)
    {
        // The handlers stay registered after this method returns, so each one holds its own copy
        // of the watched set. They also hold the fixture's pointer to reach the table and the
        // notes.
        ui.Run ([this, functions, watched] {
            for (int f : functions)
                ui.GetServer().GetServer().RegisterHandler (f, [this, watched] (int target, int function, const ServerValue& a1,
                                                                                const ServerValue& a2, const ServerValue& a3) {
                    // A DF_SELECT that carries no row is answered like any other call but not
                    // written down, so the call lists the tests compare hold just the selections
                    // that name a row.
                    if (watched.count (function) != 0 && ! (function == DF_SELECT && a1.IsEmpty()))
                        ui.Note (FormatNotification (ServerNotification (target, function, a1, a2, a3)));
                    // The lookup goes from the exact row to the entry for any row, then to an
                    // empty value. A call without a first argument looks for -1000 and, finding
                    // none, also falls back to -2000: a name set for any row answers a name query
                    // that has no row.
                    const int row = a1.IsEmpty() ? -1000 : a1.GetInt();
                    // The value is copied into the return value before the lock is released, so a
                    // later Set cannot change an answer that is already on its way.
                    const juce::ScopedLock sl (tableLock);
                    if (auto it = table.find ({ target, function, row }); it != table.end())
                        return it->second;
                    if (auto it = table.find ({ target, function, -2000 }); it != table.end())
                        return it->second;
                    // A registered function with no entry gets an empty value. Registering it is
                    // therefore enough when a test has no interest in the answer.
                    return ServerValue();
                });
        });
    }

    // Replaces an earlier answer for the same key, so a test can change the server's mind after
    // the list exists. This sends the list nothing: the new value counts from the next call that
    // reaches the handler, which is why tests often tick or update the list afterwards.
    void Set (int target, int function, int row, const ServerValue& value)
    {
        const juce::ScopedLock sl (tableLock);
        table[{ target, function, row }] = value;
    }

    // Builds a list of the given class, shows it in the host and returns a reference that is good
    // until TearDown. The rows argument sets the height alone; how many rows the list has is up to
    // the server's DF_LIST_SIZE.
    template <typename List = ListBoxControl>
    List& MakeList (int dataType, int rows = 4)
    {
        List* list = nullptr;
        ui.Run ([&] {
            auto made = std::make_unique<List>();
            list = made.get();
            // Zero keeps the data type that the list's own class chose, as SharedPluginListBox
            // does. Otherwise the type is set before updateContent, so the first rows are already
            // built for it.
            if (dataType != 0)
                list->SetDataType (dataType);
            host->addAndMakeVisible (*list);
            // The 40 extra pixels leave an empty strip below the last row. The drops past the end
            // and the right clicks below the rows aim into it, so a smaller margin would break
            // those tests.
            list->setBounds (0, 0, 300, rows * list->getRowHeight() + 40);
            list->updateContent();
            lists.push_back (std::move (made));
        });
        ui.Flush();
        return *list;
    }

    // Gives null when the row has no component at the moment or has one of another kind, so
    // callers that name a kind also check the kind. ListBox keeps components just for rows in
    // view, which the height set in MakeList provides for.
    template <typename Row = ListItemControl>
    Row* RowOf (ListBoxControl& list, int row)
    {
        Row* item = nullptr;
        ui.Run ([&] { item = dynamic_cast<Row*> (list.getComponentForRowNumber (row)); });
        return item;
    }

    std::shared_ptr<DragHost> host;
    // Owns every list made by MakeList; the tests hold plain references into it.
    std::vector<std::unique_ptr<ListBoxControl>> lists;
    juce::CriticalSection tableLock;
    // Keyed by target, function and row, where the row may also be one of the two markers noRow
    // and anyRow.
    std::map<std::tuple<int, int, int>, ServerValue> table;
};

// The handler in AnswerFromTable spells out the same two numbers. Changing them in one place alone
// would leave entries that no call ever finds.
constexpr int anyRow = -2000, noRow = -1000;
ServerValue I (int v) { return ServerValue::FromInt (v); }
ServerValue B (bool v) { return ServerValue::FromBool (v); }
ServerValue S (const char* v) { return ServerValue::FromString (v); }

//==================================================================================================
class TrackLists : public ListBoxes
{
protected:
    // These lists show the tracks of a real song instead of table answers, so the tests can
    // compare the rows with the model itself.
    void SetUp() override
    {
        ListBoxes::SetUp();
        // The tracks' uids come from the server's own DF_UID.
        song = MakeSong ("Listed", { "Drums", "Bass", "Keys" });
    }

    // Reads the names from the song and not from the list, which shows what an edit did to the
    // model even while the rows are stale. The master track comes last, so the three tracks of
    // SetUp give four names.
    juce::StringArray TrackNames()
    {
        juce::StringArray names;
        ui.Run ([&] {
            for (int i = 0; i < song->GetCount(); ++i)
                names.add (song->GetTrack (i)->GetName());
        });
        return names;
    }

    // The row must be in view and be a ListItemControl, because the lookup result is used without
    // a null check.
    juce::String LabelOf (ListBoxControl& list, int row)
    {
        juce::String text;
        ui.Run ([&] { text = RowOfNow (list, row)->GetLabel().getText(); });
        return text;
    }

    // The lookup of RowOf without its ui.Run, for code that is already running inside one.
    static ListItemControl* RowOfNow (ListBoxControl& list, int row)
    {
        return dynamic_cast<ListItemControl*> (list.getComponentForRowNumber (row));
    }

    // Set by MakeSong; the fixture uses it but does not delete it.
    SongData* song = nullptr;
};
}

TEST_F (TrackLists, RowsFollowAModelChangeAtTheNextTick)
{
    auto& list = MakeList (DT_TRACK);
    ui.Run ([&] {
        EXPECT_EQ (list.getName(), "InfoListBox");
        EXPECT_EQ (list.getNumRows(), 4) << "the master track too";
        EXPECT_EQ (list.getOutlineThickness(), 0);
        EXPECT_EQ (list.getTimerInterval(), 40) << "the rows' refresh tick";
    });
    EXPECT_EQ (LabelOf (list, 1), "Bass");
    ui.Run ([&] {
        // The model is changed under the server lock, which is released before the label is read
        // again.
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        song->GetTrack (1)->SetName ("Sub", false);
    });
    EXPECT_EQ (LabelOf (list, 1), "Bass") << "no notification reaches the rows";
    // Ticking by hand makes the refresh happen at this exact point instead of waiting for the 40
    // ms timer.
    ui.Run ([&] { list.timerCallback(); });
    EXPECT_EQ (LabelOf (list, 1), "Sub");
}

TEST_F (TrackLists, RenameSendsTheTrimmedNameToTheRowAndCancelSendsNothing)
{
    auto& list = MakeList (DT_TRACK);
    // Cancel has to come first: the dialog is expected to open with "Bass" in both rounds, and the
    // confirmed round changes that name to "Sub".
    for (bool confirm : { false, true })
    {
        ui.Run ([&] { list.RenameItem (1); });
        ui.Flush();
        auto* dialog = dynamic_cast<RenameDialog*> (list.GetRenameDialog());
        ASSERT_NE (dialog, nullptr);
        ui.Run ([&] {
            EXPECT_EQ (dialog->GetNameEditor().GetText(), "Bass");
            EXPECT_EQ (dialog->GetTitle(), "Rename");
            // The spaces around the name are there to be trimmed: the track must end up as "Sub",
            // not as "  Sub  ".
            dialog->GetNameEditor().GetEditor().setText ("  Sub  ", true);
        });
        ui.Flush();
        ClickClosing (confirm ? dialog->GetOkButton() : dialog->GetCancelButton());
        EXPECT_EQ (TrackNames()[1], confirm ? "Sub" : "Bass");
        EXPECT_EQ (list.GetRenameDialog(), nullptr) << "forgotten either way";
    }
    EXPECT_EQ (TrackNames(), juce::StringArray ({ "Drums", "Sub", "Keys", "Master Track" }));
}

TEST_F (TrackLists, ADeleteRemovesTheRowThePromptNamedAndNothingOnceTheRowsShifted)
{
    // The prompt opens for row 1, Bass. Removing track 0 then moves Bass to row 0 and Keys to row
    // 1, so a delete that trusted the index alone would take Keys. The answer must leave both in
    // place.
    auto& list = MakeList (DT_TRACK);
    // The rows shift under the open prompt: another object sits at its index by the answer.
    ui.Run ([&] { list.DeleteItem (1); });
    ui.Flush();
    auto* dialog = dynamic_cast<ConfirmDeleteDialog*> (list.GetDeleteDialog());
    ASSERT_NE (dialog, nullptr);
    ui.Run ([&] { EXPECT_EQ (dialog->GetMessageLabel().getText(), "Are you sure you want to delete your Bass track?"); });
    // The removal goes straight to the server and not through the list, as a change from elsewhere
    // would while the prompt is open.
    ui.Run ([&] { CallServer (DT_TRACK, DF_REMOVE, I (0)); });
    ClickClosing (dialog->GetOkButton());
    EXPECT_EQ (TrackNames(), juce::StringArray ({ "Bass", "Keys", "Master Track" }));

    // Unshifted: the named row goes.
    ui.Run ([&] { list.DeleteItem (1); });
    ui.Flush();
    // Each prompt is a new dialog, so the pointer is fetched again instead of reusing the one that
    // was just closed.
    dialog = dynamic_cast<ConfirmDeleteDialog*> (list.GetDeleteDialog());
    ASSERT_NE (dialog, nullptr);
    ClickClosing (dialog->GetOkButton());
    // Row 1 was Keys by now, after the first removal, and that is the track that goes.
    EXPECT_EQ (TrackNames(), juce::StringArray ({ "Bass", "Master Track" }));
    EXPECT_EQ (list.GetDeleteDialog(), nullptr);
}

//==================================================================================================
namespace
{
// Runs the common list behaviour on one data type whose answers all come from the table: four used
// rows, each named "Row". The tests then compare the exact server calls the list makes.
class GenericLists : public ListBoxes
{
protected:
    void SetUp() override
    {
        ListBoxes::SetUp();
        // The first set is answered, the second is also written down. Queries such as DF_NAME and
        // DF_LIST_SIZE stay out of the second, so a refresh that happens in the middle of a test
        // does not disturb the expected calls.
        AnswerFromTable ({ DF_LIST_SIZE, DF_IS_SLOT_USED, DF_NAME, DF_SELECT, DF_IS_SELECTED, DF_LIST_INDEX, DF_LIVE_MODE,
                           DF_DOES_PARENT_EXIST, DF_CAN_PASTE, DF_CAN_EDIT, DF_PASTE, DF_CUT, DF_COPY, DF_REMOVE_FROM_LIST },
                         { DF_SELECT, DF_LIST_INDEX, DF_PASTE, DF_CUT, DF_COPY, DF_REMOVE_FROM_LIST });
        Set (kind, DF_LIST_SIZE, noRow, I (4));
        Set (kind, DF_IS_SLOT_USED, anyRow, B (true));
        Set (kind, DF_NAME, anyRow, S ("Row"));
        Set (kind, DF_LIST_INDEX, anyRow, B (true));
        // This question and the paste one below are stored under noRow, so they answer calls that
        // carry no row.
        Set (kind, DF_DOES_PARENT_EXIST, noRow, B (true));
        Set (kind, DF_CAN_PASTE, noRow, B (true));
    }

    // Noted server calls start with the name of their target, such as DT_SOUND_SEARCH_RESULTS, so
    // the prefix tells them from other lines.
    bool Keeps (const juce::String& line) override { return line.startsWith ("DT_"); }

    static constexpr int kind = DT_SOUND_SEARCH_RESULTS;
};

using Details = juce::DragAndDropTarget::SourceDetails;
}

TEST_F (GenericLists, AnEmptyListPassesMinusOneAndAFullOneNever)
{
    auto& list = MakeList (kind);
    // Discards whatever was noted while the list was built, so the next Take holds the calls of
    // the step under test and nothing older. The other tests here empty the notes for the same
    // reason.
    Take();
    ui.Run ([&] { list.selectedRowsChanged (-1); });
    EXPECT_EQ (Take(), juce::StringArray()) << "four rows";
    ui.Run ([&] { list.selectedRowsChanged (4); });
    EXPECT_EQ (Take(), juce::StringArray()) << "past the end";
    // With no rows left, -1 is the right thing to send: it tells the server that nothing is
    // selected. With four rows the same call above had to stay silent.
    Set (kind, DF_LIST_SIZE, noRow, I (0));
    ui.Run ([&] { list.selectedRowsChanged (-1); });
    EXPECT_EQ (Take(), juce::StringArray ({ "DT_SOUND_SEARCH_RESULTS DF_SELECT int:-1 - -" }));
}

TEST_F (GenericLists, DropsMoveOnlyWithinTheListAndPastTheEndToTheLastRow)
{
    auto& list = MakeList (kind);
    const int rowHeight = list.getRowHeight();
    struct Case { const char* name; juce::String description; bool fromList; juce::Point<int> at; juce::StringArray calls; };
    // A drag description is the tag, a line break and the source row, so "TAG" alone names no row
    // and moves nothing. Row 2 starts at 2 * rowHeight, hence the drop 2 pixels further down. A
    // drop with no row under it sends -1 as the destination and then selects row 3, the last of
    // four. The x of 320 lies outside the list's width of 300.
    const Case cases[] = {
        { "one line", "TAG", true, { 10, rowHeight / 2 }, {} },
        { "foreign", "TAG\n1", false, { 10, rowHeight / 2 }, {} },
        { "onto row 2", "TAG\n0", true, { 10, 2 * rowHeight + 2 }, { "DT_SOUND_SEARCH_RESULTS DF_LIST_INDEX int:0 int:2 -", "DT_SOUND_SEARCH_RESULTS DF_SELECT int:2 - -" } },
        { "past the end", "TAG\n1", true, { 10, 4 * rowHeight + 10 },
          { "DT_SOUND_SEARCH_RESULTS DF_LIST_INDEX int:1 int:-1 -", "DT_SOUND_SEARCH_RESULTS DF_SELECT int:3 - -" } },
        { "beside the rows", "TAG\n1", true, { 320, rowHeight }, { "DT_SOUND_SEARCH_RESULTS DF_LIST_INDEX int:1 int:-1 -", "DT_SOUND_SEARCH_RESULTS DF_SELECT int:3 - -" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Take();
        // The foreign case differs from the others in its source component alone, which shows that
        // a matching tag is not enough for a move.
        ui.Run ([&] {
            juce::Component other;
            list.itemDropped (Details (c.description, c.fromList ? static_cast<juce::Component*> (&list) : &other, c.at));
        });
        EXPECT_EQ (Take(), c.calls);
    }

    // Without drop past end a drop below the rows changes nothing.
    ui.Run ([&] { list.SetDropPastEnd (false); list.itemDropped (Details ("TAG\n1", &list, { 10, 4 * rowHeight + 10 })); });
    EXPECT_EQ (Take(), juce::StringArray());
}

TEST_F (GenericLists, ReturnIsConsumedAndArrowsDoNothing)
{
    auto& list = MakeList (kind);
    // Selecting the row is itself noted as a DF_SELECT, which is why the notes are emptied right
    // after it.
    ui.Run ([&] { list.selectRow (1); });
    Take();
    ui.Run ([&] {
        EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        // Returning false tells JUCE that the key was not used, so it can travel on to a parent. A
        // plain juce::ListBox would move its selection on these keys, so the selected row is
        // checked as well.
        for (int key : { juce::KeyPress::downKey, juce::KeyPress::upKey, juce::KeyPress::homeKey, juce::KeyPress::endKey })
            EXPECT_FALSE (list.keyPressed (juce::KeyPress (key)));
        EXPECT_EQ (list.getSelectedRow(), 1);
    });
    EXPECT_EQ (Take(), juce::StringArray());
}

TEST_F (GenericLists, LiveModeBlocksMenusAndDragsAndTheEditsSendInOrder)
{
    Set (kind, DF_LIST_SIZE, noRow, I (2));
    auto& list = MakeList (kind, 2);
    ui.Run ([&] {
        list.SetDragTag ("TAG");
        juce::SparseSet<int> rows;
        // The range leaves out its end, so { 1, 2 } is row 1 alone and the description ends in 1.
        rows.addRange ({ 1, 2 });
        EXPECT_EQ (list.getDragSourceDescription (rows).toString(), "TAG\n1");
    });

    // A right click below the rows opens "Sound Browser..." and "Paste".
    const juce::Point<int> below (10, list.getHeight() - 5);
    // The list is two rows plus 40 pixels high, so a point 5 pixels above its bottom edge lies 35
    // pixels below the last row.
    ui.Click (list, below, juce::ModifierKeys::rightButtonModifier);
    ui.Run ([&] {
        auto* popup = PopupWindow::GetShared();
        EXPECT_TRUE (popup->isVisible());
        EXPECT_EQ (popup->GetNumRows(), 3) << "the item, a separator and Paste";
        // The popup is shared. Left open, it would make the later check that live mode shows no
        // menu fail.
        popup->setVisible (false);
    });

    // Live mode is a global state, so it is set on DT_GLOBAL and not on the list's own type.
    Set (DT_GLOBAL, DF_LIVE_MODE, noRow, B (true));
    ui.Run ([&] { list.updateContent(); list.repaint(); });
    ui.Flush();
    ui.Run ([&] {
        list.updateContent();
        // Each row is refreshed with the component it already has, so the test does not depend on
        // a timer tick to learn of live mode.
        for (int row = 0; row < 2; ++row)
            list.refreshComponentForRow (row, false, list.getComponentForRowNumber (row));
        EXPECT_TRUE (list.IsLiveMode());
        juce::SparseSet<int> rows;
        rows.addRange ({ 1, 2 });
        EXPECT_TRUE (list.getDragSourceDescription (rows).toString().isEmpty()) << "no drag in live mode";
    });
    ui.Click (list, below, juce::ModifierKeys::rightButtonModifier);
    ui.Run ([&] { EXPECT_FALSE (PopupWindow::GetShared()->isVisible()) << "no menu in live mode"; });
    // The edits below run with live mode off again.
    Set (DT_GLOBAL, DF_LIVE_MODE, noRow, B (false));

    Take();
    ui.Run ([&] {
        list.CutItem (1);
        list.CopyItem (2);
        list.PasteItem (0);
        // A move sends two calls, the new index and then the selection of the destination row.
        // Cut, copy, paste and remove send one call each, so five edits give six lines.
        list.MoveItem (3, 0);
        list.RemoveItemFromList (2);
    });
    EXPECT_EQ (Take(), juce::StringArray ({ "DT_SOUND_SEARCH_RESULTS DF_CUT int:1 - -", "DT_SOUND_SEARCH_RESULTS DF_COPY int:2 - -", "DT_SOUND_SEARCH_RESULTS DF_PASTE int:0 - -",
                                            "DT_SOUND_SEARCH_RESULTS DF_LIST_INDEX int:3 int:0 -", "DT_SOUND_SEARCH_RESULTS DF_SELECT int:0 - -",
                                            "DT_SOUND_SEARCH_RESULTS DF_REMOVE_FROM_LIST int:2 - -" }));
}

TEST_F (GenericLists, TheSharedListDragsItsRowsAndTakesNoDrop)
{
    Set (DT_SHARED_PLUGIN, DF_LIST_SIZE, noRow, I (3));
    Set (DT_SHARED_PLUGIN, DF_IS_SLOT_USED, anyRow, B (true));
    Set (DT_SHARED_PLUGIN, DF_NAME, anyRow, S ("/plugins/Big Verb.so"));
    // The type argument is 0 because this class brings its own data type, which is checked below.
    auto& list = MakeList<SharedPluginListBox> (0, 3);
    ui.Run ([&] { list.timerCallback(); });
    ui.Run ([&] {
        EXPECT_EQ (list.getName(), "Shared Stream Processor List Box");
        EXPECT_EQ (list.GetListTypeName(), "Shared Stream Processor");
        EXPECT_EQ (list.GetDataType(), DT_SHARED_PLUGIN);
        juce::SparseSet<int> rows;
        // Row 2 alone, as the range leaves out its end. The tag in front of it is the class's own;
        // nobody called SetDragTag here.
        rows.addRange ({ 2, 3 });
        EXPECT_EQ (list.getDragSourceDescription (rows).toString(), "SHARED_STREAM_PROCESSOR\n2");
        // The drag comes from this very list and carries its own tag, and it is still refused.
        EXPECT_FALSE (list.isInterestedInDragSource (Details ("SHARED_STREAM_PROCESSOR\n1", &list, {})));
        EXPECT_NE (dynamic_cast<SharedPluginItemControl*> (list.getComponentForRowNumber (0)), nullptr);
        // The bare name large in the middle, the full path small below it.
        host->setSize (list.getWidth(), list.getHeight());
        // The host was shrunk to the list's size first, so the image compared holds the list and
        // no spare background.
        EXPECT_TRUE (UiHarness::MatchesGolden (*host, "shared_plugin_rows"));
    });
    // Both the folder and the extension are dropped; a name with neither comes back unchanged.
    EXPECT_EQ (SharedPluginItemControl::GetBareName ("/plugins/Big Verb.so"), "Big Verb");
    EXPECT_EQ (SharedPluginItemControl::GetBareName ("Plain"), "Plain");
}

//==================================================================================================
namespace
{
// Checks how the rows look for given server answers. The set of watched functions is empty, since
// the calls themselves do not matter here.
class RowKinds : public ListBoxes
{
protected:
    void SetUp() override
    {
        ListBoxes::SetUp();
        AnswerFromTable ({ DF_LIST_SIZE, DF_IS_SLOT_USED, DF_NAME, DF_SELECT, DF_TYPE, DF_GENERATOR_INDEX, DF_PLUGIN_REF_COUNT,
                           DF_BYPASS, DF_ACTIVE, DF_ANY_SIBLINGS_SOLO, DF_SOLO, DF_MUTE, DF_LIVE_MODE, DF_POST_GAIN,
                           DF_WET_DRY_MIX },
                         {});
        // The knobs poll on their own timer: whether a poll lands before the snapshot must not
        // change what it shows.
        Set (DT_STREAM_PROCESSOR, DF_POST_GAIN, anyRow, ServerValue::FromDouble (0.8));
        Set (DT_STREAM_PROCESSOR, DF_WET_DRY_MIX, anyRow, ServerValue::FromDouble (1.0));
    }
};
}

TEST_F (RowKinds, StreamProcessorRowsFromTheChainsAnswers)
{
    // A MIDI chain: MIDI effect, generator (row 1), two audio effects, then empty slots.
    Set (DT_SIGNAL_CHAIN, DF_TYPE, noRow, I (1));
    Set (DT_STREAM_PROCESSOR, DF_GENERATOR_INDEX, noRow, I (1));
    Set (DT_STREAM_PROCESSOR, DF_LIST_SIZE, noRow, I (6));
    struct Slot { bool used; int type, refs; bool active; };
    // The fields are used, type, instance count and active. Type 2 is the MIDI effect, 4 the
    // generator and 3 an audio effect. Row 1 has two instances and so counts as shared, row 2 has
    // none and so is missing, and row 3 has one that is not active and so is dead.
    const Slot slots[] = { { true, 2, 1, true }, { true, 4, 2, true }, { true, 3, 0, true }, { true, 3, 1, false },
                           { false, 0, 0, false }, { false, 0, 0, false } };
    for (int row = 0; row < 6; ++row)
    {
        Set (DT_STREAM_PROCESSOR, DF_IS_SLOT_USED, row, B (slots[row].used));
        Set (DT_STREAM_PROCESSOR, DF_TYPE, row, I (slots[row].type));
        Set (DT_STREAM_PROCESSOR, DF_PLUGIN_REF_COUNT, row, I (slots[row].refs));
        Set (DT_PLUGIN, DF_ACTIVE, row, B (slots[row].active));
        // The plug-in and the slot get the same name, so the label does not depend on which of the
        // two is asked. The empty slots get it as well, yet their labels must stay blank.
        Set (DT_PLUGIN, DF_NAME, row, S ("Synth"));
        Set (DT_STREAM_PROCESSOR, DF_NAME, row, S ("Synth"));
    }
    auto& list = MakeList (DT_STREAM_PROCESSOR, 6);
    ui.Run ([&] { list.timerCallback(); });

    struct Expected { const char* label; bool enabled; bool gainKnob, mixKnob; bool yellow; bool addButton; };
    const Expected expected[] = {
        { "Synth", true, false, false, false, false },
        { "Synth", true, true, false, true, false },      // shared generator: yellow, with its gain knob
        { "? Synth", false, false, false, false, false }, // missing: no instances
        { "! Synth !", false, false, false, false, false }, // dead
        { "", true, false, false, false, true },          // empty right after a used slot
        { "", true, false, false, false, false },         // empty after an empty one
    };
    for (int row = 0; row < 6; ++row)
    {
        SCOPED_TRACE (row);
        auto* item = RowOf<StreamProcessorListItemControl> (list, row);
        ASSERT_NE (item, nullptr);
        ui.Run ([&] {
            const auto& e = expected[row];
            EXPECT_EQ (item->GetLabel().getText(), e.label);
            EXPECT_EQ (item->HasEnabledLook(), e.enabled);
            EXPECT_EQ (item->GetPostGainKnob().isVisible(), e.gainKnob);
            EXPECT_EQ (item->GetMixKnob().isVisible(), e.mixKnob);
            // The comparison works both ways: row 1 must have the shared colour and the other five
            // must not.
            EXPECT_EQ (item->GetRowColour() == StreamProcessorListItemControl::sharedGeneratorColour, e.yellow);
            EXPECT_EQ (item->ShowsAddButton(), e.addButton);
            if (item->IsUsed())
            {
                EXPECT_EQ (item->GetLabel().findColour (juce::Label::textColourId), item->GetRowColour()) << "the name in the row colour";
                // The label has to start at or after the right edge of the MIDI meter, otherwise
                // the name would be drawn over it.
                EXPECT_GE (item->GetLabel().getX(), item->GetMidiMeter().getRight()) << "the name clear of the meters";
            }
        });
    }
    ui.Run ([&] {
        host->setSize (list.getWidth(), list.getHeight());
        EXPECT_TRUE (UiHarness::MatchesGolden (*host, "list_row_kinds"));
    });
    ui.Run ([&] {
        // Slot 4 is empty and answers type 0, so its kind cannot come from its type. In this MIDI
        // chain it lies behind the generator of row 1, where an audio effect belongs.
        EXPECT_EQ (RowOf<StreamProcessorListItemControl> (list, 4)->GetKindText(), "Audio Effect");
        EXPECT_EQ (RowOf<StreamProcessorListItemControl> (list, 4)->GetTarget(), DT_AUDIO_EFFECT);
    });

    // One user: the default colour. An audio chain makes every used slot an audio effect with
    // its mix knob, without asking the slot's type.
    Set (DT_STREAM_PROCESSOR, DF_PLUGIN_REF_COUNT, 1, I (1));
    Set (DT_SIGNAL_CHAIN, DF_TYPE, noRow, I (2));
    ui.Run ([&] { list.timerCallback(); });
    ui.Run ([&] {
        auto* generator = RowOf<StreamProcessorListItemControl> (list, 1);
        // The table still answers type 4 for this slot and type 2 for slot 0. Both turning into
        // audio effects shows that the chain's type wins over the slot's.
        EXPECT_EQ (generator->GetKind(), StreamProcessorListItemControl::audioEffectSlot);
        EXPECT_TRUE (generator->GetMixKnob().isVisible());
        EXPECT_EQ (RowOf<StreamProcessorListItemControl> (list, 0)->GetKind(), StreamProcessorListItemControl::audioEffectSlot);
    });
}

TEST_F (RowKinds, AMutedRackIsDimmedEvenWhenSoloedAndTheMasterIsNotDimmedBySolo)
{
    struct Case { const char* name; int type; bool anySolo, solo, mute, enabled; };
    // Type 16 is the master. Mute dims any rack, soloed or not. A solo elsewhere dims a rack that
    // is not soloed itself, but leaves the master bright.
    const Case cases[] = {
        { "plain", 0, false, false, false, true },     { "another soloed", 0, true, false, false, false },
        { "soloed", 0, true, true, false, true },      { "muted and soloed", 0, true, true, true, false },
        { "master, another soloed", 16, true, false, false, true }, { "master muted", 16, false, false, true, false },
    };
    Set (DT_RACK, DF_LIST_SIZE, noRow, I (1));
    Set (DT_RACK, DF_IS_SLOT_USED, 0, B (true));
    auto& list = MakeList (DT_RACK, 1);
    // One list serves all cases. Each case sets all four answers before its tick, so nothing
    // carries over from the case before.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Set (DT_RACK, DF_TYPE, 0, I (c.type));
        Set (DT_RACK, DF_ANY_SIBLINGS_SOLO, noRow, B (c.anySolo));
        Set (DT_RACK, DF_SOLO, 0, B (c.solo));
        Set (DT_RACK, DF_MUTE, 0, B (c.mute));
        ui.Run ([&] { list.timerCallback(); });
        // The row is looked up again after each tick, because a refresh may give the list a
        // different component.
        auto* item = RowOf<RackListItemControl> (list, 0);
        ASSERT_NE (item, nullptr);
        ui.Run ([&] {
            EXPECT_EQ (item->HasEnabledLook(), c.enabled);
            EXPECT_EQ (item->GetFunction(), c.type == 16 ? DF_IS_MASTER_BUS : DF_LIST_BOX_ITEM_DESCRIPTION);
        });
    }
}

TEST_F (RowKinds, ASongRowShowsItsControlsOnlyWhenUsed)
{
    // The test mixes two sources: the table decides how many rows there are and which are used,
    // while the program text further down is read from this real song.
    SongData* song = MakeSong ("Programs", {});
    Set (DT_SONG, DF_LIST_SIZE, noRow, I (2));
    Set (DT_SONG, DF_IS_SLOT_USED, 0, B (true));
    Set (DT_SONG, DF_IS_SLOT_USED, 1, B (false));
    auto& list = MakeList (DT_SONG, 2);
    ui.Run ([&] { list.timerCallback(); });
    auto* used = RowOf<SongListItemControl> (list, 0);
    auto* unused = RowOf<SongListItemControl> (list, 1);
    ASSERT_NE (used, nullptr);
    ASSERT_NE (unused, nullptr);
    ui.Run ([&] {
        EXPECT_TRUE (used->GetVolumeKnob().isVisible());
        EXPECT_TRUE (used->GetEditButton().isVisible());
        EXPECT_EQ (used->GetFunction(), DF_LIST_BOX_ITEM_DESCRIPTION);
        EXPECT_FALSE (unused->GetVolumeKnob().isVisible());
        EXPECT_FALSE (unused->GetEditButton().isVisible());
        EXPECT_EQ (unused->GetFunction(), DF_IS_USED);
    });

    // The program-change text: numbers shown from 1, channels only above 0.
    struct Case { int in, inChannel, out, outChannel; const char* text; };
    // A program of -1 means none, and then its channel is not shown either: -1 with channel 1
    // gives no text. Otherwise the number goes up by one, so 4 reads as 5 and 127 as 128. Channel
    // 0 is left out, and the slash appears when both directions have a program.
    const Case cases[] = {
        { -1, 0, -1, 1, "" },
        { 0, 0, -1, 1, "Input Program 1" },
        { 4, 3, -1, 1, "Input Program 5 Ch: 3" },
        { -1, 0, 5, 2, "Output Program 6 Ch: 2" },
        { 0, 0, 1, 0, "Input Program 1 / Output Program 2" },
        { 127, 16, 0, 1, "Input Program 128 Ch: 16 / Output Program 1 Ch: 1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ui.Run ([&] {
            {
                // The inner block ends the server lock before the row is set and reads the song.
                const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
                song->SetInputProgramChange (c.in, c.inChannel);
                song->SetOutputProgramChange (c.out, c.outChannel);
            }
            // The row is pointed at the song's real index in the set, which need not match the row
            // number the table knows it by.
            used->SetRow (ui.GetServer().GetSet().IndexOfChild (song));
            EXPECT_EQ (used->GetProgramText(), c.text);
        });
    }
    // A row without a song shows nothing.
    ui.Run ([&] {
        // The last case left a text in this row, so this also shows that the old text is cleared
        // and not kept.
        used->SetRow (99);
        EXPECT_EQ (used->GetProgramText(), "");
    });
}

TEST_F (GenericLists, AClickSelectsAUsedRowAndAPressOnAnUnusedRowSelectsNothing)
{
    // The exact entry for row 2 wins over the one for any row, so the other three rows stay used.
    Set (kind, DF_IS_SLOT_USED, 2, B (false));
    auto& list = MakeList (kind);
    const int rowHeight = list.getRowHeight();
    Take();
    // One and a half row heights down is the middle of row 1.
    ui.Click (list, { 20, rowHeight + rowHeight / 2 });
    auto calls = Take();
    // The click may lead to other noted calls too, so the test asks whether the selection is among
    // them instead of comparing the whole list.
    EXPECT_TRUE (calls.contains ("DT_SOUND_SEARCH_RESULTS DF_SELECT int:1 - -")) << calls.joinIntoString (" | ");
    ui.Run ([&] { EXPECT_EQ (list.getSelectedRow(), 1); });

    // The unused row's own component: the list's press handling leaves the selection alone.
    auto* unused = RowOf (list, 2);
    ASSERT_NE (unused, nullptr);
    ui.Run ([&] {
        EXPECT_FALSE (unused->IsUsed());
        const juce::Point<float> at (20.0f, 5.0f);
        // The event is built by hand and names the unused row as its component, then goes straight
        // to the list's own handler. That tests the list's decision alone, without the row's mouse
        // handling in between.
        list.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                          juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                          unused, unused, juce::Time::getCurrentTime(), at,
                                          juce::Time::getCurrentTime(), 1, false));
        // Row 1 is still selected from the click above, and the empty notes below show that the
        // server was not asked to select anything either.
        EXPECT_EQ (list.getSelectedRow(), 1);
    });
    EXPECT_EQ (Take(), juce::StringArray());
}
