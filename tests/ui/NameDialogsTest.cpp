// The rename, new-category, delete, exit, new-version and safe-mode dialogs on the harness's
// real dialog stack and the real server: what each sends, in order, and what it refuses.

#include "tests/ui/DialogFixture.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "model/ControllerMap.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/DialogStack.h"
#include "ui/NameDialogs.h"

namespace
{
// Drives the dialogs on the harness's stack and compares what they send as text. A test shows a
// dialog, edits its name field through Type, and closes it with a click or a key. Take then hands
// over the lines gathered since the last Take: the recorded server calls in order, followed by a
// "finished" line with the dialog's result and the text from Finished. SetUp must have made the
// song first, because the rename and delete tests address its tracks by row.
class NameDialogs : public DialogFixture
{
protected:
    void SetUp() override
    {
        // DF_NAME is recorded rather than replaced. The rename test relies on both halves: it
        // finds the call in the recorded lines and the new name in the track itself.
        ui.AddTestHandlers ({ DF_ONSCREEN_QWERTY_MODE });
        ui.RecordHandlers ({ DF_NAME });
        // Rows are 0 Drums, 1 Bass and 2 Keys. The tests below count on row 1 being Bass, and on
        // Keys moving to row 1 once row 0 is removed.
        song = MakeSong ("Names", { "Drums", "Bass", "Keys" });
    }

    // Supplies the text after the result in the "finished" line. For a dialog that isn't a
    // RenameDialog the cast gives null and the text is empty, so such lines end at the number, as
    // in "finished 0".
    juce::String Finished (CommonDialog& dialog) override
    {
        auto* rename = dynamic_cast<RenameDialog*> (&dialog);
        return rename != nullptr ? rename->GetNewName() : juce::String();
    }

    // Reads of names (the undo history's among them) are not what the dialogs send.
    bool Keeps (const juce::String& line) override { return ! (line.contains (" DF_NAME ") && line.endsWith (" - -")); }

    // Passing true makes the JUCE editor announce the change, which it does by a posted message.
    // Flush lets that message arrive, so the Ok button's state is up to date when Type returns.
    void Type (TextEditorControl& field, const juce::String& text)
    {
        ui.Run ([&] { field.GetEditor().setText (text, true); });
        ui.Flush();
    }

    // Reads the model inside Run and carries the name out through a local. The delete test calls
    // this from within another Run, so Run has to work nested.
    juce::String TrackName (int index)
    {
        juce::String name;
        ui.Run ([&] { name = song->GetTrack (index)->GetName(); });
        return name;
    }

    // Set by MakeSong in SetUp. Nothing in this class deletes it.
    SongData* song = nullptr;
};
}

// These dialogs are built but never shown, so the checks cover what the constructor alone sets up.
TEST_F (NameDialogs, RenameOpensWithOkEnabledOnlyForANonBlankName)
{
    struct Case { const char* initial; bool enabled; };
    // Blank means empty after trimming: three spaces leave Ok disabled, while " x " enables it.
    // The editor still shows the initial text untrimmed.
    for (const auto& c : { Case { "", false }, Case { "   ", false }, Case { "Bass", true }, Case { " x ", true } })
    {
        SCOPED_TRACE (c.initial);
        ui.Run ([&] {
            RenameDialog dialog (c.initial, "Rename", DT_TRACK, DF_NAME, 1);
            EXPECT_EQ (dialog.GetOkButton().isEnabled(), c.enabled);
            EXPECT_EQ (dialog.GetNameEditor().GetText(), juce::String (c.initial));
            EXPECT_TRUE (dialog.HasTextInput());
            const auto& m = GetDrawingMetrics();
            EXPECT_EQ (dialog.getWidth(), m.dialogWidth);
            // The editor starts one row, one text margin and one spacing down and is a row high.
            // That leaves the same row, margin and spacing beneath it, which adds up to three
            // rows, two margins and two spacings.
            EXPECT_EQ (dialog.getHeight(), 3 * m.menuRowHeight + 2 * m.textMargin + 2 * m.dialogSpacing);
            EXPECT_EQ (dialog.GetNameEditor().getBounds(),
                       juce::Rectangle<int> (m.dialogSpacing, m.menuRowHeight + m.textMargin + m.dialogSpacing,
                                             m.dialogWidth - 2 * m.dialogSpacing, m.menuRowHeight));
        });
    }
}

TEST_F (NameDialogs, RenameSendsTheTrimmedNameAndABlankNameKeepsTheDialogOpen)
{
    auto* dialog = Show<RenameDialog> ("", "Rename", DT_TRACK, DF_NAME, 1);
    EXPECT_EQ (StackSize(), 1);
    // Going from empty to "L" and then to spaces shows that Ok follows later edits in both
    // directions, not just the text the dialog opened with.
    Type (dialog->GetNameEditor(), "L");
    ui.Run ([&] { EXPECT_TRUE (dialog->GetOkButton().isEnabled()); });
    Type (dialog->GetNameEditor(), "   ");
    ui.Run ([&] { EXPECT_FALSE (dialog->GetOkButton().isEnabled()); });

    // Return on a blank name is refused as the disabled Ok is.
    ui.KeyTo (dialog->GetNameEditor().GetEditor(), juce::KeyPress (juce::KeyPress::returnKey));
    // An empty list means neither a server call nor a "finished" line, so the refused key did not
    // close the dialog with some other result.
    EXPECT_EQ (Take(), juce::StringArray());
    EXPECT_EQ (StackSize(), 1);

    // The trailing tab has to go as well as the spaces. Both the name sent and the name GetNewName
    // gives are expected trimmed.
    Type (dialog->GetNameEditor(), "  Lead Synth \t");
    ui.KeyTo (dialog->GetNameEditor().GetEditor(), juce::KeyPress (juce::KeyPress::returnKey));
    // The server call comes before the "finished" line, so the name has already been sent when the
    // dialog reports its result. In the call, int:1 is the track row and the closing dash an
    // unused value.
    EXPECT_EQ (Take(), juce::StringArray ({ "DT_TRACK DF_NAME int:1 str:Lead Synth -", "finished 1 Lead Synth" }));
    EXPECT_EQ (TrackName (1), "Lead Synth");
    EXPECT_EQ (StackSize(), 0);
}

TEST_F (NameDialogs, RenameCancelledOrWithoutAnAddressSendsNothing)
{
    auto* cancelled = Show<RenameDialog> ("Bass", "Rename", DT_TRACK, DF_NAME, 1);
    Type (cancelled->GetNameEditor(), "Sub");
    ui.KeyTo (cancelled->GetNameEditor().GetEditor(), juce::KeyPress (juce::KeyPress::escapeKey));
    // Cancelling still reports the typed text, with result 0. A listener therefore has to look at
    // the result before using the name.
    EXPECT_EQ (Take(), juce::StringArray ({ "finished 0 Sub" }));

    // Kind 0: the listener reads the name; the server hears nothing.
    auto* unaddressed = Show<RenameDialog> ("Bass", "Rename", 0, 0, -1);
    Type (unaddressed->GetNameEditor(), " Sub ");
    ClickClosing (unaddressed->GetOkButton());
    EXPECT_EQ (Take(), juce::StringArray ({ "finished 1 Sub" }));
    // Track 1 was called Bass before both dialogs and still is, so neither "Sub" reached the
    // model.
    EXPECT_EQ (TrackName (1), "Bass");
}

TEST_F (NameDialogs, NewCategoryAddsTheTrimmedNameAndKeepsTheSelectionWhereItWas)
{
    // Both functions get test handlers, so the selection is whatever SetState puts there and the
    // add is merely noted.
    ui.AddTestHandlers ({ DF_SELECT, DF_ADD });
    // A selection of 2 is set beforehand so that the restoring call has a value to be recognised
    // by.
    ui.SetState (DT_INSTRUMENT_PLUGIN_CATEGORY, DF_SELECT, ServerValue::FromInt (2));
    auto* dialog = Show<NewCategoryDialog> ("New Category", DT_INSTRUMENT_PLUGIN_CATEGORY);
    ui.Run ([&] {
        const auto& m = GetDrawingMetrics();
        EXPECT_EQ (dialog->getWidth(), m.dialogWidth);
        EXPECT_EQ (dialog->getHeight(), m.dialogHeight);
        EXPECT_FALSE (dialog->GetOkButton().isEnabled());
        EXPECT_EQ (dialog->GetTitle(), "New Category");
    });
    Type (dialog->GetNameEditor(), "  Pads ");
    ClickClosing (dialog->GetOkButton());
    // The order matters: the selection is read before the add and written back after it. Were it
    // read afterwards, a selection moved by the add would be restored instead of the user's. The
    // add itself goes to index -1.
    EXPECT_EQ (Take(), juce::StringArray ({ "DT_INSTRUMENT_PLUGIN_CATEGORY DF_SELECT - - -",
                                            "DT_INSTRUMENT_PLUGIN_CATEGORY DF_ADD int:-1 str:Pads -",
                                            "DT_INSTRUMENT_PLUGIN_CATEGORY DF_SELECT int:2 - -", "finished 1" }));

    auto* cancelled = Show<NewCategoryDialog> ("New Category", DT_INSTRUMENT_PLUGIN_CATEGORY);
    Type (cancelled->GetNameEditor(), "Leads");
    ClickClosing (cancelled->GetCancelButton());
    // A cancelled dialog doesn't even read the selection. The earlier Take emptied the record, so
    // nothing from the first dialog can show up here.
    EXPECT_EQ (Take(), juce::StringArray ({ "finished 0" }));
}

TEST_F (NameDialogs, TheDeletePromptNamesTheGivenRowAndKnowsWhenTheRowNoLongerHoldsIt)
{
    // Tracks and songs have uids (the server's own DF_UID); plug-in categories have none, so
    // their names stand in, answered here by the category's name.
    juce::String categoryName ("Pianos");
    ui.Run ([&] {
        // The handler captures categoryName by reference, so assigning to the string later changes
        // what the server answers. The target test limits it to plug-in categories, leaving track
        // and song names to their own handlers.
        ui.GetServer().GetServer().RegisterHandlerForTargets (
            DF_NAME, [] (int target) { return target == DT_INSTRUMENT_PLUGIN_CATEGORY; },
            [&] (int, int, const ServerValue&, const ServerValue&, const ServerValue&) { return ServerValue::FromString (categoryName); });
    });

    // Kept outside the lambda because the prompt is checked before it is shown, and again after
    // the rows have moved beneath it.
    ConfirmDeleteDialog* dialog = nullptr;
    ui.Run ([&] {
        // The selection is elsewhere: the prompt still names row 1.
        song->SetSelectedChild (0);
        dialog = new ConfirmDeleteDialog (DT_TRACK, 1);
        EXPECT_EQ (dialog->GetMessageLabel().getText(), "Are you sure you want to delete your Bass track?");
        EXPECT_EQ (dialog->GetOkButton().getButtonText(), "Delete");
        // A minimum scale of 1 stops the JUCE label from squeezing a long message horizontally to
        // make it fit.
        EXPECT_EQ (dialog->GetMessageLabel().getMinimumHorizontalScale(), 1.0f);
        EXPECT_TRUE (dialog->StillHoldsObject());
    });
    ShowMade (dialog);

    // The rows shift under the open prompt: row 1 now holds Keys.
    ui.Run ([&] { CallServer (DT_TRACK, DF_REMOVE, ServerValue::FromInt (0)); });
    ui.Run ([&] {
        EXPECT_EQ (TrackName (1), "Keys");
        EXPECT_FALSE (dialog->StillHoldsObject());
    });

    // A song is judged by its uid: a rename keeps it.
    ui.Run ([&] {
        ConfirmDeleteDialog song0 (DT_SONG, 0);
        EXPECT_EQ (song0.GetMessageLabel().getText(), "Are you sure you want to delete your Names song?");
        EXPECT_TRUE (song0.StillHoldsObject());
        song->SetName ("Renamed", true);
        EXPECT_TRUE (song0.StillHoldsObject());
    });

    // A kind without uids is judged by its name.
    ui.Run ([&] {
        ConfirmDeleteDialog byName (DT_INSTRUMENT_PLUGIN_CATEGORY, 0);
        EXPECT_TRUE (byName.GetMessageLabel().getText().contains ("Pianos"));
        EXPECT_TRUE (byName.StillHoldsObject());
        // The row stays where it was and its name alone changes. For a kind without uids that is
        // enough to count as a different object.
        categoryName = "Organs";
        EXPECT_FALSE (byName.StillHoldsObject());
    });
}

TEST_F (NameDialogs, ExitEndsLearnModeAtOnceAndNamesARunningDownload)
{
    // Learn mode has to be on before the dialog is made, otherwise the check that follows would
    // hold for no reason.
    ui.Run ([this] { song->GetControllerMap().EnterLearnUiMode(); });
    Show<ExitDialog>();
    ui.Run ([this] { EXPECT_FALSE (song->GetControllerMap().IsLearnUiMode()) << "before any answer"; });
    ui.Run ([&] {
        // The dialog is fetched from the top of the stack. A cast to a reference throws if
        // something else is there, so a wrong dialog cannot pass unnoticed.
        auto& dialog = dynamic_cast<ExitDialog&> (ui.GetDialogs().GetTop()->GetDialog());
        EXPECT_EQ (dialog.GetMessageLabel().getText(), "Do you really want to exit?");
        EXPECT_EQ (dialog.GetOkButton().getButtonText(), "Exit");
        EXPECT_EQ (dialog.getHeight(), GetDrawingMetrics().dialogHeight);
        dialog.CloseDialog (0);
    });
    EXPECT_EQ (Take(), juce::StringArray ({ "finished 0" }));

    ui.Run ([&] {
        // The query is static and shared by later ExitDialogs, so it is cleared straight after
        // this one is constructed. The message is read after the clearing, which shows that
        // construction has already settled it.
        ExitDialog::SetStoreDownloadingQuery ([] { return true; });
        ExitDialog downloading;
        ExitDialog::SetStoreDownloadingQuery ({});
        EXPECT_EQ (downloading.GetMessageLabel().getText(),
                   "You are currently downloading store content.\n\nDo you really want to exit?");
        const auto& m = GetDrawingMetrics();
        EXPECT_EQ (downloading.getWidth(), m.dialogWidth);
        // The message has two lines of text with a blank one between them. That is two rows more
        // than the one-line prompt, which has the plain dialog height.
        EXPECT_EQ (downloading.getHeight(), m.dialogHeight + 2 * m.menuRowHeight) << "three lines";

        NewBuildDialog newer;
        EXPECT_EQ (newer.GetMessageLabel().getText(), "There is a new version of Tinderbolt available.");
        EXPECT_EQ (newer.GetOkButton().getButtonText(), "Update Now");
        EXPECT_EQ (newer.GetCancelButton().getButtonText(), "Update Later");
    });
}

TEST_F (NameDialogs, SafemodeLoadAllGivesTwoBesideYesAndNo)
{
    // Load All needs a value of its own: a caller that treats the result as a yes-or-no flag could
    // not tell 2 from 1.
    struct Case { const char* name; int result; };
    for (const auto& c : { Case { "Load All", 2 }, Case { "Yes", 1 }, Case { "No", 0 } })
    {
        SCOPED_TRACE (c.name);
        // Each answer closes the dialog, so every case opens a new one.
        auto* dialog = Show<SafemodeConfirmationDialog> ("Load Reverb ?");
        ui.Run ([&] {
            const auto& m = GetDrawingMetrics();
            EXPECT_EQ (dialog->GetTitle(), "SAFEMODE Plugin Load Confirmation");
            EXPECT_EQ (dialog->GetOkButton().getButtonText(), "Yes");
            EXPECT_EQ (dialog->GetCancelButton().getButtonText(), "No");
            // Load All sits at the left edge, inset by the dialog margin and a text margin, with
            // its top one row and one text margin above the dialog's bottom.
            EXPECT_EQ (dialog->GetLoadAllButton().getX(), m.dialogMargin + m.textMargin);
            EXPECT_EQ (dialog->GetLoadAllButton().getY(), dialog->getHeight() - m.textMargin - m.menuRowHeight);
        });
        auto& button = juce::String (c.name) == "Load All" ? dialog->GetLoadAllButton()
                     : juce::String (c.name) == "Yes"      ? dialog->GetOkButton()
                                                           : dialog->GetCancelButton();
        ClickClosing (button);
        EXPECT_EQ (Take(), juce::StringArray ({ "finished " + juce::String (c.result) }));
    }
}
