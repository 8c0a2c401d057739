// The translation editor in a real window against the stand-in service: the language chooser,
// the table's rows with their counts and highlights, the save walk one request at a time,
// deleting, adding and the exit question.

#include "tests/home/EditorFixture.h"

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"
#include "home/editors/EditTranslationsDialog.h"
#include "ui/StatusDialog.h"

namespace
{
// "EN" is in capitals to show that English is left out whatever its case. It still uses up its
// place, so the ids run 1, 3, 4 for the other languages.
const juce::String languages = "<Reply><LanguageAdmin>1</LanguageAdmin><TinderBolt_Languages>"
                               "<L><LanguageCode>de</LanguageCode><LanguageName>Deutsch</LanguageName><FontWindows>DejaVu Sans</FontWindows></L>"
                               "<L><LanguageCode>EN</LanguageCode><LanguageName>English</LanguageName></L>"
                               "<L><LanguageCode>fr</LanguageCode><LanguageName>Francais</LanguageName></L>"
                               "<L><LanguageCode>ja</LanguageCode><LanguageName>Japanese</LanguageName></L>"
                               "</TinderBolt_Languages></Reply>";

// Texts go in as they stand, so the caller writes them in the reply's encoding, with "+" for a
// blank.
juce::String Row (int id, const char* en, const char* tr, const char* notes)
{
    return "<T><TranslationID>" + juce::String (id) + "</TranslationID><en>" + en + "</en><Translation>" + tr
           + "</Translation><Notes>" + notes + "</Notes></T>";
}

// Row 2 carries the odd cases. Its empty translation is the one missing, and its notes test the
// decoding: "+" becomes a blank, "%2B" a plus, and "%zz", which is no hex pair, stays, giving "a
// b+c%zz". Row 3 has no notes, which does not count as missing.
const juce::String table = "<Reply><LanguageAdmin>1</LanguageAdmin><TinderBolt_Translations>" + Row (1, "Hello", "Hallo", "greeting")
                           + Row (2, "Save+song", "", "a+b%2Bc%zz") + Row (3, "Quit", "Beenden", "")
                           + "</TinderBolt_Translations></Reply>";

// Answers updates, deletions and the end of the session alike. The id matters for a new row, which
// takes it over; elsewhere the default 0 will do.
juce::String Saved (int result, int id = 0)
{
    return "<Reply><LanguageAdmin>1</LanguageAdmin><Result>" + juce::String (result) + "</Result><TranslationID>" + juce::String (id)
           + "</TranslationID></Reply>";
}

class TranslationEditor : public EditorFixture
{
protected:
    /** A session, the editor open on German's table, with the update replies scripted. */
    EditTranslationsDialog* OpenOnGerman (const juce::StringArray& updateReplies = {})
    {
        OpenSession();
        juce::StringArray bodies;
        for (auto& r : updateReplies)
            bodies.add (Body (r));
        // Update answers are used up in the order given. A deletion is always answered with 1, so
        // tests that delete need no reply of their own.
        SetScript ("{\"metrics/GetLanguageList\": [" + Body (languages) + "], \"metrics/GetTranslations\": [" + Body (table)
                   + "], \"metrics/UpdateTranslation\": [" + bodies.joinIntoString (", ") + "], \"metrics/DeleteTranslation\": ["
                   + Body (Saved (1)) + "]}");
        ui.Run ([this] {
            dialog = new EditTranslationsDialog();
            dialog->SetDialogListener (this);
            ShowDialog (dialog);
        });
        // Id 1, Deutsch, exists only after the language list has arrived.
        Settle();
        ui.Run ([this] { dialog->GetChooser().setSelectedId (1, juce::sendNotificationSync); });
        Settle();
        // From here on the log holds only what the test itself causes, without the two loading
        // requests.
        TlsStandIn::Get().ClearLog();
        return dialog;
    }

    juce::String Summary()
    {
        juce::String text;
        ui.Run ([&] { text = dialog->GetSummary().getText(); });
        return text;
    }

    bool Enabled (EditTranslationsDialog::ButtonId id)
    {
        bool enabled = false;
        ui.Run ([&] { enabled = dialog->GetButton (id).isEnabled(); });
        return enabled;
    }

    // The index counts displayed items and not rows of the table: with only row 2 in view, Item
    // (0) is row 2. Look an item up again after a search, a filter or a deletion.
    TranslationItem& Item (int index)
    {
        TranslationItem* item = nullptr;
        ui.Run ([&] { item = dialog->GetItem (index); });
        EXPECT_NE (item, nullptr);
        return *item;
    }

    /** Each logged update as "id english translation". */
    static juce::StringArray Updates()
    {
        juce::StringArray lines;
        // The language code follows as a fourth part, as in "1 Hello Hallo! de". A row not yet
        // stored shows id 0.
        for (auto& r : TlsStandIn::Get().RequestsTo ("UpdateTranslation"))
            lines.add (LoggedValue (r, "TranslationID") + " " + LoggedValue (r, "English") + " " + LoggedValue (r, "Translation") + " "
                       + LoggedValue (r, "LanguageCode"));
        return lines;
    }

    // Adds text at the end of a cell as a user would: click, type, Return. "!" turns "Hallo" into
    // "Hallo!", while an empty text opens and closes the editor and changes nothing.
    void Edit (int index, TranslationItem::Column column, const juce::String& text)
    {
        auto& item = Item (index);
        ui.Click (item.GetLabel (column), { 10, 10 });
        ui.Flush();
        auto* editor = item.GetCellEditor (column);
        // Leaves only this helper when it fails; the calling test goes on.
        ASSERT_NE (editor, nullptr) << "the click opens the cell's editor";
        Type (*editor, text);
        ui.KeyTo (*editor, juce::KeyPress (juce::KeyPress::returnKey));
        ui.Flush();
    }

    // Points to the editor opened last. Tests that close it open another before using it again.
    EditTranslationsDialog* dialog = nullptr;
};
} // namespace

TEST_F (TranslationEditor, EnglishIsNotOfferedAndTheTableFillsTheListWithItsCounts)
{
    OpenSession();
    SetScript ("{\"metrics/GetLanguageList\": [" + Body (languages) + "], \"metrics/GetTranslations\": [" + Body (table) + "]}");
    // Opened by hand and not with OpenOnGerman, because the state between the list's arrival and
    // the choice of a language is checked too. No listener is set, as this test reads no closing.
    ui.Run ([this] {
        dialog = new EditTranslationsDialog();
        ShowDialog (dialog);
    });
    ui.Flush();
    // Each box is awaited before Settle(), since the answer that Settle() waits for closes it.
    WaitForBox ("Retrieving Languages");
    Settle();
    juce::StringArray items;
    ui.Run ([&] {
        for (int i = 0; i < dialog->GetChooser().getNumItems(); ++i)
            items.add (dialog->GetChooser().getItemText (i) + "=" + juce::String (dialog->GetChooser().getItemId (i)));
        EXPECT_TRUE (dialog->GetChooser().isEnabled());
        EXPECT_FALSE (dialog->IsStatusBoxOpen());
    });
    EXPECT_EQ (items, juce::StringArray ({ "Deutsch=1", "Francais=3", "Japanese=4" })) << "ids keep the list's places";
    // No table has been loaded yet, so there are no rows to filter.
    EXPECT_FALSE (Enabled (EditTranslationsDialog::showAll));

    ui.Run ([this] { dialog->GetChooser().setSelectedId (1, juce::sendNotificationSync); });
    ui.Flush();
    WaitForBox ("Retrieving Translations");
    Settle();
    EXPECT_EQ (Paths(), juce::StringArray ({ "GetLanguageList", "GetTranslations" }));
    EXPECT_EQ (LoggedValue (LastTo ("GetTranslations"), "LanguageCode"), "de");
    EXPECT_EQ (Summary(), "3 total translations, 1 missing, 0 changed, 3 displayed");
    ui.Run ([&] {
        ASSERT_EQ (dialog->GetRows().size(), 3u);
        EXPECT_EQ (dialog->GetRows()[1]->english, "Save song");
        EXPECT_EQ (dialog->GetRows()[1]->notes, "a b+c%zz");
        EXPECT_EQ (dialog->GetItem (0)->GetIdLabel().getText(), "1");
        // The undo button belongs to a changed cell, and a freshly loaded row has none.
        EXPECT_FALSE (dialog->GetItem (0)->GetUndoButton (TranslationItem::english).isVisible());
        EXPECT_FALSE (dialog->IsStatusBoxOpen());
    });
    for (auto id : { EditTranslationsDialog::showAll, EditTranslationsDialog::showMissing, EditTranslationsDialog::showChanged })
        EXPECT_TRUE (Enabled (id));
    for (auto id : { EditTranslationsDialog::importText, EditTranslationsDialog::exportDisplayed, EditTranslationsDialog::exportAll,
                     EditTranslationsDialog::importLocale, EditTranslationsDialog::createLocale })
        EXPECT_TRUE (Enabled (id)) << "the table can now go to and come from files";
    // Save depends on the changes, not on the loaded table as the buttons above do.
    EXPECT_FALSE (Enabled (EditTranslationsDialog::save));
    ui.Run ([&] { EXPECT_TRUE (MatchesGolden (*dialog, "translation_editor_table")); });

    // One character does not filter; two do; an empty field shows every row.
    auto& search = dialog->GetSearchField().GetEditor();
    Type (search, "s");
    EXPECT_EQ (Summary(), "3 total translations, 1 missing, 0 changed, 3 displayed");
    // Adds to the "s" already there, so the field now holds "sa" and reaches the two characters a
    // search needs. "Save" matches, so case is ignored.
    Type (search, "a");
    EXPECT_EQ (Summary(), "3 total translations, 1 missing, 0 changed, 1 displayed") << "\"sa\" is only in \"Save song\"";
    // The first item now shows row 2: items are handed out by their place in the filtered view.
    ui.Run ([&] { EXPECT_EQ (dialog->GetItem (0)->GetRow().id, 2); });
    // The first press leaves "s" and the second empties the field. The totals stayed the same
    // throughout; only the displayed count follows the search.
    ui.KeyTo (search, juce::KeyPress (juce::KeyPress::backspaceKey));
    ui.KeyTo (search, juce::KeyPress (juce::KeyPress::backspaceKey));
    ui.Flush();
    EXPECT_EQ (Summary(), "3 total translations, 1 missing, 0 changed, 3 displayed");
    // Row 2 is the only one without a translation, so it alone remains.
    ui.Click (dialog->GetButton (EditTranslationsDialog::showMissing), { 5, 5 });
    EXPECT_EQ (Summary(), "3 total translations, 1 missing, 0 changed, 1 displayed");
}

TEST_F (TranslationEditor, EditingACellBackToItsSavedTextClearsItsChangeAndUnlocksTheChooser)
{
    OpenOnGerman();
    // Makes "Hallo" into "Hallo!", which the rest of the test takes back.
    Edit (0, TranslationItem::translation, "!");
    ui.Run ([&] {
        auto* item = dialog->GetItem (0);
        EXPECT_EQ (item->GetRow().translation, "Hallo!");
        EXPECT_TRUE (item->IsChanged (TranslationItem::translation));
        EXPECT_TRUE (item->GetUndoButton (TranslationItem::translation).isVisible());
        EXPECT_FALSE (item->GetUndoButton (TranslationItem::english).isVisible());
        EXPECT_EQ (item->GetLabel (TranslationItem::translation).findColour (juce::Label::textColourId),
                   GetDrawingPalette().GetRoles().highlight);
        // Choosing a language loads its table in place of these rows, so the chooser stays locked
        // until nothing is unsaved.
        EXPECT_FALSE (dialog->GetChooser().isEnabled());
        EXPECT_EQ (item->GetCellEditor (TranslationItem::translation), nullptr) << "Return ends the edit";
    });
    EXPECT_EQ (Summary(), "3 total translations, 1 missing, 1 changed, 3 displayed");
    EXPECT_TRUE (Enabled (EditTranslationsDialog::save));

    // A second column of the same row does not count twice; "U" undoes one column.
    Edit (0, TranslationItem::notes, "s");
    EXPECT_EQ (dialog->GetChangedCount(), 1);
    // The notes are back at "greeting", but the translation still differs, so the row goes on
    // counting as one change.
    ui.Click (Item (0).GetUndoButton (TranslationItem::notes), { 5, 5 });
    EXPECT_EQ (dialog->GetChangedCount(), 1);

    // Typing the removed character back by hand: the row is unchanged again.
    Edit (0, TranslationItem::translation, "");
    ui.Run ([&] {
        // The comma runs OpenEditor first and then fetches the editor it made; fetched earlier it
        // would be null. Opening it in code lets the caret be put behind the "!".
        auto* editor = (dialog->GetItem (0)->OpenEditor (TranslationItem::translation), dialog->GetItem (0)->GetCellEditor (TranslationItem::translation));
        editor->moveCaretToEnd();
    });
    // Removes the "!". The text equals the saved "Hallo" again, and the change is gone without a
    // Return to end the edit.
    ui.KeyTo (*Item (0).GetCellEditor (TranslationItem::translation), juce::KeyPress (juce::KeyPress::backspaceKey));
    ui.Flush();
    EXPECT_EQ (Summary(), "3 total translations, 1 missing, 0 changed, 3 displayed");
    EXPECT_FALSE (Enabled (EditTranslationsDialog::save));
    ui.Run ([&] {
        EXPECT_TRUE (dialog->GetChooser().isEnabled());
        EXPECT_FALSE (dialog->GetItem (0)->GetUndoButton (TranslationItem::translation).isVisible());
    });
}

// The walk keeps one update in flight: an answer of 2 leaves that row changed and goes on, an
// accepted new row takes the service's id.
TEST_F (TranslationEditor, TheSaveWalkSendsChangedRowsOneByOneAndGoesOnAfterTwo)
{
    // One answer for each of the four changed rows, in table order: row 1 accepted, row 2 answered
    // with 2, row 3 accepted, and the added row given id 99.
    OpenOnGerman ({ Saved (1, 1), Saved (2), Saved (1, 3), Saved (1, 99) });
    Edit (0, TranslationItem::translation, "!");
    // This cell was empty, so the typed word is the whole translation.
    Edit (1, TranslationItem::translation, "Speichern");
    Edit (2, TranslationItem::english, "?");

    // A new row from the bottom fields: "new", highlighted everywhere, no "U".
    Type (dialog->GetNewField (0).GetEditor(), "Open");
    Type (dialog->GetNewField (1).GetEditor(), "Offnen");
    ui.Click (dialog->GetButton (EditTranslationsDialog::addNew), { 5, 5 });
    ui.Flush();
    ui.Run ([&] {
        auto* item = dialog->GetItem (3);
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->GetIdLabel().getText(), "new");
        // An added row has no saved text to go back to, so its columns count as changed and none
        // can be undone.
        for (int c = 0; c < TranslationItem::columnCount; ++c)
        {
            EXPECT_TRUE (item->IsChanged ((TranslationItem::Column) c));
            EXPECT_FALSE (item->GetUndoButton ((TranslationItem::Column) c).isVisible());
        }
        // Adding empties the fields, which is also why the add button is disabled again below.
        EXPECT_EQ (dialog->GetNewField (0).GetText(), "");
    });
    EXPECT_EQ (Summary(), "4 total translations, 1 missing, 4 changed, 4 displayed") << "the missing count waits for a rebuild";
    EXPECT_FALSE (Enabled (EditTranslationsDialog::addNew));

    ui.Click (dialog->GetButton (EditTranslationsDialog::save), { 5, 5 });
    ui.Flush();
    // The box has to be caught before Settle(), because the end of the walk closes it.
    WaitForBox ("Saving changes...");
    Settle();
    // The added row goes out last with id 0, which marks it as not yet stored. The row answered
    // with 2 did not hold up the two behind it.
    EXPECT_EQ (Updates(), juce::StringArray ({ "1 Hello Hallo! de", "2 Save song Speichern de", "3 Quit? Beenden de", "0 Open Offnen de" }));
    ui.Run ([&] {
        EXPECT_FALSE (dialog->IsStatusBoxOpen());
        EXPECT_FALSE (dialog->GetItem (0)->AnyChanged());
        EXPECT_TRUE (dialog->GetItem (1)->IsChanged (TranslationItem::translation)) << "answered 2: still changed";
        EXPECT_FALSE (dialog->GetItem (2)->AnyChanged());
        EXPECT_EQ (dialog->GetItem (3)->GetIdLabel().getText(), "99");
        // The id is taken into the row itself and not just its label, so a later update would name
        // the stored row.
        EXPECT_EQ (dialog->GetRows()[3]->id, 99);
        EXPECT_FALSE (dialog->GetItem (3)->AnyChanged());
    });
    // Only row 2 is left, and Save stays enabled so that it can be sent again.
    EXPECT_EQ (dialog->GetChangedCount(), 1);
    EXPECT_TRUE (Enabled (EditTranslationsDialog::save));
}

TEST_F (TranslationEditor, ARefusedSaveStepEndsTheWalkAndTheRestStaysChanged)
{
    // A single answer is enough, as the walk must not get to a second request.
    OpenOnGerman ({ Saved (0) });
    Edit (0, TranslationItem::translation, "!");
    Edit (2, TranslationItem::translation, "!");
    // Rows without an item follow the same count: filter the first row out of view.
    ui.Click (dialog->GetButton (EditTranslationsDialog::showChanged), { 5, 5 });
    // Rows 1 and 3 are changed and stay in view; row 2 is unchanged and drops out.
    EXPECT_EQ (Summary(), "3 total translations, 1 missing, 2 changed, 2 displayed");
    ui.Click (dialog->GetButton (EditTranslationsDialog::save), { 5, 5 });
    Settle();
    // Row 1 was sent and refused with 0. Row 3 was next and is not sent, where an answer of 2
    // would have let the walk go on.
    EXPECT_EQ (Updates(), juce::StringArray ({ "1 Hello Hallo! de" }));
    ui.Run ([&] { EXPECT_FALSE (dialog->IsStatusBoxOpen()); });
    // The refused row keeps its change as well as the one never sent.
    EXPECT_EQ (dialog->GetChangedCount(), 2);
}

TEST_F (TranslationEditor, DeletingAStoredRowSendsItsIdAndANewRowGoesLocally)
{
    OpenOnGerman();
    // Only the English field is filled, which is enough to add a row. It lands behind the three
    // stored ones at index 3.
    Type (dialog->GetNewField (0).GetEditor(), "Open");
    ui.Click (dialog->GetButton (EditTranslationsDialog::addNew), { 5, 5 });
    ui.Flush();

    // Presses the delete button of a displayed item and answers the question. Settle() at the end
    // covers the request a Yes may send; for a No or an unstored row nothing goes out.
    auto answerDelete = [this] (int index, bool yes) {
        ui.Click (Item (index).GetDeleteButton(), { 5, 5 });
        ui.Flush();
        auto* question = dialog->GetDeleteDialog();
        ASSERT_NE (question, nullptr);
        // The question is on top and has no title.
        EXPECT_EQ (TopTitle(), "");
        ui.Click (yes ? question->GetOkButton() : question->GetCancelButton(), { 5, 5 });
        Settle();
    };
    answerDelete (1, false);
    EXPECT_EQ (Summary(), "4 total translations, 1 missing, 1 changed, 4 displayed") << "No keeps the row";
    answerDelete (1, true);
    // The deleted row was the one without a translation, so missing falls to 0 along with the
    // total. The one change left is the added row.
    EXPECT_EQ (Summary(), "3 total translations, 0 missing, 1 changed, 3 displayed");
    EXPECT_EQ (Paths(), juce::StringArray ({ "DeleteTranslation" }));
    EXPECT_EQ (LoggedValue (LastTo ("DeleteTranslation"), "TranslationID"), "2");
    // The added row has moved up from index 3 to 2 since row 2 was deleted.
    answerDelete (2, true);
    EXPECT_EQ (Summary(), "2 total translations, 0 missing, 0 changed, 2 displayed");
    EXPECT_EQ (Paths(), juce::StringArray ({ "DeleteTranslation" })) << "a new row is removed locally";
    // The added row was the last change, so nothing is left to save.
    EXPECT_FALSE (Enabled (EditTranslationsDialog::save));
}

TEST_F (TranslationEditor, EscapeWithUnsavedChangesAsksFirst)
{
    OpenOnGerman();
    // Any unsaved column will do to bring up the question; here it is the notes.
    Edit (0, TranslationItem::notes, "!");
    ui.KeyTo (*dialog, juce::KeyPress (juce::KeyPress::escapeKey));
    ui.Flush();
    auto* question = dialog->GetExitDialog();
    ASSERT_NE (question, nullptr);
    ui.Run ([&] {
        // The cast reaches GetMessageLabel and relies on the question being an OkCancelDialog.
        EXPECT_EQ (static_cast<OkCancelDialog*> (question)->GetMessageLabel().getText(), "You have unsaved changes. Exit?");
        EXPECT_EQ (question->GetOkButton().getButtonText(), "Yes");
        EXPECT_EQ (question->GetCancelButton().getButtonText(), "No");
    });
    ui.Click (question->GetCancelButton(), { 5, 5 });
    ui.Flush();
    EXPECT_EQ (Take(), juce::StringArray()) << "No: the editor stays";
    EXPECT_TRUE (ClientTargets::IsOpen (ClientTargets::Window::translationEditor));

    // After a No the next Escape asks again, so the second question is fetched anew below; the
    // pointer held above belongs to the first one.
    ui.KeyTo (*dialog, juce::KeyPress (juce::KeyPress::escapeKey));
    ui.Flush();
    ui.Click (dialog->GetExitDialog()->GetOkButton(), { 5, 5 });
    ui.Flush();
    // The No recorded nothing, so this one entry comes from the Yes.
    EXPECT_EQ (Take(), juce::StringArray ({ "finished 0" }));
    EXPECT_FALSE (ClientTargets::IsOpen (ClientTargets::Window::translationEditor));
}

// Without a session the list and table requests send nothing and the box closes; an editor
// closed while its request runs is not reached by the answer.
TEST_F (TranslationEditor, WithoutASessionTheBoxClosesAndAnEditorClosedMidRequestIsNotReached)
{
    StartClient();
    ui.Run ([this] {
        dialog = new EditTranslationsDialog();
        ShowDialog (dialog);
    });
    Settle();
    ui.Run ([&] { EXPECT_FALSE (dialog->IsStatusBoxOpen()); });
    EXPECT_EQ (Paths(), juce::StringArray());
    ui.Run ([&] { ui.GetDialogs().CloseAllDialogs(); });
    ui.Flush();

    OpenOnGerman();
    SetScript ("{\"metrics/EndSession\": [" + Body (Saved (1)) + "]}");
    // Ends the session with the editor still open, as the EndSession entry in the log confirms.
    client->QueueRequest (2);
    Settle();
    // Id 3 differs from the selected German, so the combo box reports the choice without being
    // cleared first.
    ui.Run ([this] { dialog->GetChooser().setSelectedId (3, juce::sendNotificationSync); });
    Settle();
    ui.Run ([&] { EXPECT_FALSE (dialog->IsStatusBoxOpen()) << "no session: 26 closes the box"; });
    // OpenOnGerman cleared the log, so EndSession is the only request since then and the table
    // request for the new choice never went out.
    EXPECT_EQ (Paths(), juce::StringArray ({ "EndSession" }));

    // A new session; the editor goes while its table request is queued.
    OpenSession();
    SetScript ("{\"metrics/GetTranslations\": [" + Body (table) + "]}");
    // Choosing and closing happen in one call on the interface's side, so the answer cannot be
    // handled between them and finds the editor gone.
    ui.Run ([this] {
        dialog->GetChooser().setSelectedId (4, juce::sendNotificationSync);
        ui.GetDialogs().CloseAllDialogs();
    });
    // Gives the late answer time to arrive. The test passes if nothing touches the closed editor
    // and the client no longer counts it as open.
    Settle();
    EXPECT_FALSE (ClientTargets::IsOpen (ClientTargets::Window::translationEditor));
}

// The status box: no Ok, Cancel or Escape; the offered Stop answers once and is disabled.
TEST_F (TranslationEditor, TheStatusBoxOffersStopOnceAndIgnoresEscape)
{
    int stops = 0;
    StatusDialog* box = nullptr;
    ui.Run ([&] {
        box = new StatusDialog ("Please wait...", "Saving changes...", true);
        // The handler refers to a local variable, so the box has to be closed before the test
        // returns, as it is at the end.
        box->SetStopHandler ([&stops] { ++stops; });
        box->SetDialogListener (this);
        ShowDialog (box);
    });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_FALSE (box->GetOkButton().isVisible());
        EXPECT_FALSE (box->GetCancelButton().isVisible());
        EXPECT_TRUE (MatchesGolden (*box, "status_box_with_stop"));
    });
    ui.KeyTo (*box, juce::KeyPress (juce::KeyPress::escapeKey));
    ui.Flush();
    EXPECT_EQ (Take(), juce::StringArray()) << "Escape does not close it";
    ui.Click (*box->GetStopButton(), { 5, 5 });
    // The first click disabled the button, so this one must not reach the handler and the count
    // stays at 1.
    ui.Click (*box->GetStopButton(), { 5, 5 });
    ui.Flush();
    EXPECT_EQ (stops, 1);
    ui.Run ([&] { EXPECT_FALSE (box->GetStopButton()->isEnabled()); });
    // Neither Escape nor Stop has closed the box, so the code that opened it does. The listener
    // then hears of it as of any other closing.
    ui.Run ([&] { box->CloseDialog (0); });
    ui.Flush();
    EXPECT_EQ (Take(), juce::StringArray ({ "finished 0" }));
}
