// The controller-map dialog on a real song's map: a row per action with the server's
// description, a row's properties and remove buttons acting on that row's action, and a learn
// in the background adding its row through the notification. Clicks go through the peer.

#include "tests/ui/UiHarness.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "model/ControllerMap.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "ui/ButtonControl.h"
#include "ui/ControllerActionScrollableItem.h"
#include "ui/ControllerMapDialog.h"
#include "ui/ControllerPropertiesDialog.h"
#include "ui/DialogStack.h"

namespace
{
// Fills a new song's controller map with three actions, opens the dialog on it and compares the
// row texts with the map after clicks and after a learn. Changes reach the dialog through
// notifications, so a test calls ui.Flush before it reads the rows again. Map access in the
// fixture takes the server lock, while the dialog is handled inside ui.Run. TearDown closes the
// dialogs while the harness and its song still exist.
class ControllerMapDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.AddTestHandlers ({ DF_ONSCREEN_QWERTY_MODE });
        song = ui.GetServer().AddSong ("Song");
        // Held to the end of SetUp, so the three actions go in as one step under the server lock.
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        auto& map = song->GetControllerMap();
        map.AddLearnedAction (7, 1, song, DT_SONG, DF_PLAY, -1);        // bound to the song
        map.AddLearnedAction (266, 3, nullptr, DT_TRACK, DF_MUTE, 0);   // relative, listed first
        map.AddLearnedAction (64, 0, song, DT_SONG, DF_LOOP, -1);       // omni
    }

    void TearDown() override
    {
        ui.Run ([this] { ui.GetDialogs().CloseAllDialogs(); });
        ui.Flush();
    }

    ControllerMapDialog* Open()
    {
        ControllerMapDialog* dialog = nullptr;
        ui.Run ([&] {
            dialog = new ControllerMapDialog();
            ShowDialog (dialog);
        });
        ui.Flush();
        return dialog;
    }

    // Reads the label texts in row order, so a comparison checks both the wording and the sorting.
    juce::StringArray Rows (ControllerMapDialog& dialog)
    {
        juce::StringArray rows;
        ui.Run ([&] {
            for (int i = 0; i < dialog.GetNumRows(); ++i)
                rows.add (dialog.GetRow (i)->GetLabel().getText());
        });
        return rows;
    }

    // Counts in the map itself and not in the dialog, so a removal that changed only the list
    // would be noticed.
    int NumActions()
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        return song->GetControllerMap().GetNumActions();
    }

    UiHarness ui;
    SongData* song = nullptr;
};
} // namespace

TEST_F (ControllerMapDialogs, OneRowPerActionWithItsCodeChannelAndTarget)
{
    auto* dialog = Open();
    ui.Run ([&] {
        EXPECT_EQ (dialog->GetTitle(), "MIDI Controller Map");
        EXPECT_FALSE (dialog->GetCancelButton().isVisible());
        EXPECT_EQ (dialog->GetOkButton().getButtonText(), "Ok");
    });
    // The relative action was added second but is listed first. Channel 0 is written as "Omni".
    // The spaces at the end belong to the text: one after "Relative", two where that word is
    // absent.
    EXPECT_EQ (Rows (*dialog), (juce::StringArray { "Controller # 266 Ch 3  -  TRACK MUTE - Relative ",
                                                    "Controller # 7 Ch 1  -  SONG PLAY  ",
                                                    "Controller # 64 Ch Omni  -  SONG LOOP  " }));
    ui.Run ([&] {
        auto* row = dialog->GetRow (0);
        const auto deleteArea = row->GetDeleteButton().getBounds(), propertiesArea = row->GetPropertiesButton().getBounds();
        // The row is laid out from the right: the delete button ends one inset before the edge,
        // properties comes left of it, and the label may reach no further than properties.
        EXPECT_EQ (deleteArea.getRight(), row->getWidth() - GetDrawingMetrics().itemInset) << "delete at the right edge";
        EXPECT_LT (propertiesArea.getRight(), deleteArea.getX()) << "properties left of it";
        EXPECT_LE (row->GetLabel().getRight(), propertiesArea.getX()) << "the text fills the rest";
        EXPECT_TRUE (UiHarness::MatchesGolden (*dialog, "controller_map_dialog"));
    });
}

TEST_F (ControllerMapDialogs, ARowsButtonsOpenItsPropertiesAndRemoveExactlyIt)
{
    auto* dialog = Open();
    ControllerAction* second = nullptr;
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        // Index 1 in the map is the action shown in row 1. The pointer is kept to check that the
        // properties dialog edits this very object and not one that merely looks alike.
        second = song->GetControllerMap().GetAction (1);
    }
    ControllerPropertiesDialog* properties = nullptr;
    ui.Click (dialog->GetRow (1)->GetPropertiesButton(), { 5, 5 });
    ui.Flush();
    ui.Run ([&] {
        ASSERT_NE (ui.GetDialogs().GetTop(), nullptr);
        properties = dynamic_cast<ControllerPropertiesDialog*> (&ui.GetDialogs().GetTop()->GetDialog());
    });
    // Checked again out here because an ASSERT inside the lambda leaves only the lambda, and the
    // next lines dereference the pointer.
    ASSERT_NE (properties, nullptr);
    EXPECT_EQ (properties->GetAction(), second);
    // The properties dialog lies on top, so it is closed before the list below is clicked.
    ui.ClickClosing (properties->GetCancelButton(), { 5, 5 });
    ui.Flush();

    ui.TakeCalls();
    // Row 0 is the relative action, so the two song actions must remain, in their old order.
    ui.Click (dialog->GetRow (0)->GetDeleteButton(), { 5, 5 });
    ui.Flush();
    EXPECT_EQ (NumActions(), 2);
    EXPECT_EQ (Rows (*dialog), (juce::StringArray { "Controller # 7 Ch 1  -  SONG PLAY  ", "Controller # 64 Ch Omni  -  SONG LOOP  " }))
        << "the relative action went, and the list rebuilt on the removal";
}

TEST_F (ControllerMapDialogs, ALearnInTheBackgroundAddsItsRow)
{
    auto* dialog = Open();
    // The last argument asks for a relative learn, which is why the new row ends in "Relative".
    song->GetControllerMap().StartLearn (DT_SONG, DF_BPM, -1, true);
    {
        // The block completes a learn under the server lock.
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        // This input, code 20 on channel 1, completes the learn and becomes the fourth action. The
        // lock is released at the end of the block, before Flush lets the dialog update.
        song->GetControllerMap().HandleControllerInput (20, 1, 0.5f);
    }
    ui.Flush();
    ASSERT_EQ (NumActions(), 4);
    ASSERT_FALSE (song->GetControllerMap().IsLearning());
    // Taken only for the failure message, to show which notifications were sent if the row is
    // absent.
    const auto notes = ui.GetServer().TakeNotifications();
    const auto rows = Rows (*dialog);
    ASSERT_EQ (rows.size(), 4) << notes.joinIntoString (" | ");
    // Only the row's presence is checked, so the test does not depend on where the list sorts it.
    EXPECT_TRUE (rows.contains ("Controller # 20 Ch 1  -  SONG BPM - Relative "));
}
