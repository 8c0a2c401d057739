// The pattern name control: "Untitled" for an unnamed pattern, renames followed through
// notifications of patterns only, its width, and the rename dialog a press opens.

#include "tests/ui/UiHarness.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "server/DataTypes.h"
#include "ui/CommonDialog.h"
#include "ui/DialogStack.h"
#include "server/ServerFacade.h"
#include "ui/PatternNameControl.h"

namespace
{
class PatternName : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.AddTestHandlers ({ DF_ONSCREEN_QWERTY_MODE, DF_NAME });
        ui.Run ([this] {
            SetRenameDialogMaker ([this] (const juce::String& title, const juce::String& text, int type, int function, int index) {
                opened.add (title + " | " + text + " | " + juce::String (type) + " " + juce::String (function) + " " + juce::String (index));
                return new OkCancelDialog (text, title);
            });
        });
    }
    void TearDown() override
    {
        ui.Run ([this] { ui.GetDialogs().CloseAllDialogs(); SetRenameDialogMaker (nullptr); });
        ui.Flush();
    }

    UiHarness ui;
    juce::StringArray opened;
};
}

TEST_F (PatternName, AnUnnamedPatternShowsUntitledAndAPressOpensTheRename)
{
    auto control = ui.Make<PatternNameControl>();
    ui.Run ([&] {
        EXPECT_EQ (control->GetTarget(), DT_PATTERN);
        EXPECT_EQ (control->GetFunction(), DF_NAME);
        EXPECT_EQ (control->GetIndex(), -1);
        control->UpdateName();
        EXPECT_EQ (control->GetShownName(), "Untitled");
        EXPECT_EQ (control->getWidth(), GetDrawingMetrics().nameWidth);
        EXPECT_EQ (control->getHeight(), GetDrawingMetrics().buttonHeight);
    });
    ui.Show (*control, { 20, 20, control->getWidth(), control->getHeight() });
    ui.Click (*control, { 5, 5 });
    ui.Flush();
    EXPECT_EQ (opened, juce::StringArray ({ "Rename | Untitled | " + juce::String (DT_PATTERN) + " " + juce::String (DF_NAME) + " -1" }));
    ui.Run ([&] { EXPECT_EQ (ui.GetDialogs().GetSize(), 1); });
}

TEST_F (PatternName, RenamesOfPatternsAreFollowedAndALongNameWidensTheControl)
{
    auto control = ui.Make<PatternNameControl>();
    ui.SetState (DT_PATTERN, DF_NAME, ServerValue::FromString ("Verse"));
    ui.Run ([&] {
        control->UpdateName();
        EXPECT_EQ (control->GetShownName(), "Verse");
        EXPECT_EQ (control->getWidth(), GetDrawingMetrics().nameWidth);

        // A track's rename changes nothing.
        ui.SetState (DT_PATTERN, DF_NAME, ServerValue::FromString ("A much longer name for the chorus pattern"));
        control->ServerValueChanged (ServerNotification (DT_TRACK, DF_NAME, {}, {}, {}));
        EXPECT_EQ (control->GetShownName(), "Verse");
        control->ServerValueChanged (ServerNotification (DT_PATTERN, DF_NAME, {}, {}, {}));
        EXPECT_EQ (control->GetShownName(), "A much longer name for the chorus pattern");
        EXPECT_GT (control->getWidth(), GetDrawingMetrics().nameWidth);
    });

    // In the clip view the clip pattern's name is shown.
    ui.SetState (DT_CLIP_PATTERN, DF_NAME, ServerValue::FromString ("Clip"));
    ui.Run ([&] {
        ui.GetServer().AddSong ("Song");
        CallServer (DT_SONG, DF_SHOW_CLIP_VIEW, {}, ServerValue::FromBool (true));
        control->ServerValueChanged (ServerNotification (DT_CLIP_PATTERN, DF_NAME, {}, {}, {}));
        EXPECT_EQ (control->GetShownName(), "Clip");
    });
}
