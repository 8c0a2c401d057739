// The pattern name control: "Untitled" for an unnamed pattern, renames followed through
// notifications of patterns only, its width, and the rename dialog a press opens, which sends the
// new name itself.

#include "tests/ui/UiHarness.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "server/DataTypes.h"
#include "ui/CommonDialog.h"
#include "ui/DialogStack.h"
#include "ui/NameDialogs.h"
#include "server/ServerFacade.h"
#include "ui/PatternNameControl.h"

namespace
{
// Checks PatternNameControl against names held by test handlers. SetState changes what the server
// would answer, but the control shows it only after UpdateName or a fitting ServerValueChanged.
// The tests use that gap to tell which notifications make it read again. A press leads from the
// control to a RenameDialog, and the call that sets the name is expected from the dialog alone.
class PatternName : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With DF_NAME answered by a test handler, a name is whatever SetState stored, and is
        // empty until then.
        ui.AddTestHandlers ({ DF_ONSCREEN_QWERTY_MODE, DF_NAME });
    }
    // A test that stops early may leave its rename dialog open. Flush then lets anything posted by
    // the closing run while the harness still exists.
    void TearDown() override
    {
        ui.Run ([this] { ui.GetDialogs().CloseAllDialogs(); });
        ui.Flush();
    }

    UiHarness ui;
};
}

TEST_F (PatternName, AnUnnamedPatternShowsUntitledAndAPressOpensTheRename)
{
    auto control = ui.Make<PatternNameControl>();
    ui.Run ([&] {
        EXPECT_EQ (control->GetTarget(), DT_PATTERN);
        EXPECT_EQ (control->GetFunction(), DF_NAME);
        // Index -1 stands for the current pattern instead of a numbered row. The rename dialog's
        // call below carries the same -1.
        EXPECT_EQ (control->GetIndex(), -1);
        // No name has been set yet, so the control falls back to its placeholder and its minimum
        // width.
        control->UpdateName();
        EXPECT_EQ (control->GetShownName(), "Untitled");
        EXPECT_EQ (control->getWidth(), GetDrawingMetrics().nameWidth);
        EXPECT_EQ (control->getHeight(), GetDrawingMetrics().buttonHeight);
    });
    ui.Show (*control, { 20, 20, control->getWidth(), control->getHeight() });
    // Discards the calls made by showing the control, so that the later check sees just what the
    // press caused.
    ui.TakeCalls();
    ui.Click (*control, { 5, 5 });
    ui.Flush();
    auto* rename = dynamic_cast<RenameDialog*> (ui.GetTopDialog());
    // The cast gives null when no dialog, or another kind, is on top. Stopping here keeps the
    // lines below from using a null pointer.
    ASSERT_NE (rename, nullptr);
    ui.Run ([&] {
        EXPECT_EQ (ui.GetDialogs().GetSize(), 1);
        EXPECT_EQ (rename->GetTitle(), "Rename");
        EXPECT_EQ (rename->GetNameEditor().GetText(), "Untitled");
    });
    EXPECT_EQ (ui.TakeServerCalls(), juce::StringArray()) << "the control itself sends nothing";

    // The dialog, addressed at the current pattern kind's name, sends what is confirmed.
    ui.Run ([&] { rename->GetNameEditor().GetEditor().setText ("  Chorus ", true); });
    ui.Flush();
    ui.Click (rename->GetOkButton(), { 5, 5 });
    ui.Flush();
    EXPECT_EQ (ui.TakeServerCalls(), juce::StringArray ({ "DT_PATTERN DF_NAME int:-1 str:Chorus -" }));
    ui.Run ([&] { EXPECT_EQ (ui.GetDialogs().GetSize(), 0); });
}

TEST_F (PatternName, RenamesOfPatternsAreFollowedAndALongNameWidensTheControl)
{
    auto control = ui.Make<PatternNameControl>();
    ui.SetState (DT_PATTERN, DF_NAME, ServerValue::FromString ("Verse"));
    ui.Run ([&] {
        control->UpdateName();
        EXPECT_EQ (control->GetShownName(), "Verse");
        // "Verse" fits, so the width stays at nameWidth, which acts as a minimum.
        EXPECT_EQ (control->getWidth(), GetDrawingMetrics().nameWidth);

        // A track's rename changes nothing.
        ui.SetState (DT_PATTERN, DF_NAME, ServerValue::FromString ("A much longer name for the chorus pattern"));
        // The server already holds the long name at this point. Had the control read again on a
        // track's notification, it would show that name and not "Verse".
        control->ServerValueChanged (ServerNotification (DT_TRACK, DF_NAME, {}, {}, {}));
        EXPECT_EQ (control->GetShownName(), "Verse");
        // The notification's values are empty, so the control has to fetch the name from the
        // server.
        control->ServerValueChanged (ServerNotification (DT_PATTERN, DF_NAME, {}, {}, {}));
        EXPECT_EQ (control->GetShownName(), "A much longer name for the chorus pattern");
        EXPECT_GT (control->getWidth(), GetDrawingMetrics().nameWidth);
    });

    // In the clip view the clip pattern's name is shown.
    ui.SetState (DT_CLIP_PATTERN, DF_NAME, ServerValue::FromString ("Clip"));
    ui.Run ([&] {
        // The clip view is switched on through DT_SONG, so a song is added first.
        ui.GetServer().AddSong ("Song");
        CallServer (DT_SONG, DF_SHOW_CLIP_VIEW, {}, ServerValue::FromBool (true));
        // DT_PATTERN still answers with the long name, so "Clip" can appear only if the control
        // now reads the other kind.
        control->ServerValueChanged (ServerNotification (DT_CLIP_PATTERN, DF_NAME, {}, {}, {}));
        EXPECT_EQ (control->GetShownName(), "Clip");
    });
}
