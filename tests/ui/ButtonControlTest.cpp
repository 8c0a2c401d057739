// The program's button on a real window: it acts on the press, sends and polls its server
// value, and runs its callbacks only after the mouse handler has returned.

#include "tests/ui/UiHarness.h"

#include "app/OptionsData.h"
#include "server/DataTypes.h"
#include "ui/ButtonControl.h"
#include "ui/PopupWindow.h"

namespace
{
using Mods = juce::ModifierKeys;

class Buttons : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.AddTestHandlers ({ DF_SELECT, DF_MUTE, DF_SHOW_MENU, DF_FORCE_RIGHT_CLICK, DF_SHOW_CURVE_EDITOR,
                              DF_SHOW_TRACKS });
        ui.Run ([this] {
            button.SetTarget (DT_TRACK, DF_MUTE, 2);
            button.onClick = [this] { ui.Note ("clicked " + juce::String ((int) button.getToggleState())); };
        });
        ui.Show (button, { 20, 20, 100, 40 });
        ui.TakeCalls();
    }
    void TearDown() override { ui.Run ([] { GetOptions().lesson_editor_mode = false; }); }

    UiHarness ui;
    std::shared_ptr<ButtonControl> made = ui.Make<ButtonControl> ("Mute");
    ButtonControl& button = *made;
};
}

TEST_F (Buttons, APressTableOfButtonsFlagsAndStates)
{
    struct Case
    {
        const char* name;
        int mods;
        UiHarness::Source source;
        bool enabled, selects, sends, toggles, lessonMode;
        juce::StringArray calls;
    };
    const auto mouse = UiHarness::Source::mouse, touch = UiHarness::Source::touch;
    const int left = Mods::leftButtonModifier, right = Mods::rightButtonModifier;
    const juce::String force = "DT_GLOBAL DF_FORCE_RIGHT_CLICK - - -";
    const Case cases[] = {
        { "left clicks on the press", left, mouse, true, false, false, false, false,
          { force, force, "clicked 0" } },
        { "a toggle flips before its callback", left, mouse, true, false, false, true, false,
          { force, force, "clicked 1" } },
        { "disabled does nothing", left, mouse, false, false, false, false, false, { force, force } },
        { "touch presses like a left click", left, touch, true, false, false, false, false, { force, force, "clicked 0" } },
        { "a non-toggling sender sends true, then clicks", left, mouse, true, false, true, false, false,
          { force, force, "DT_TRACK DF_MUTE int:2 bool:true -", "clicked 0" } },
        { "a toggling sender shows the answer and runs nothing", left, mouse, true, false, true, true, false,
          { force, force, "DT_TRACK DF_MUTE int:2 bool:true -" } },
        { "right on a disabled selecting button selects, then opens the menu", right, mouse, false, true, false, false, true,
          { "DT_TRACK DF_SELECT int:2 bool:true -" } },
        { "a selecting button selects on every press", left, mouse, true, true, false, false, false,
          { "DT_TRACK DF_SELECT int:2 bool:true -", force, force, "clicked 0" } },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] {
            GetOptions().lesson_editor_mode = c.lessonMode;
            button.setEnabled (c.enabled);
            button.setClickingTogglesState (c.toggles);
            button.setToggleState (false, juce::dontSendNotification);
            button.SetSendsServerValue (c.sends);
            if (c.selects)
                button.SetSelectsOnClick();
            // No poll of the button's own timer may land among a press's calls.
            button.stopTimer();
        });
        ui.SetState (DT_TRACK, DF_MUTE, ServerValue::FromBool (false));
        ui.Click (button, { 10, 10 }, Mods (c.mods), c.source);
        auto calls = ui.TakeCalls();
        // The shared menu's own traffic is checked below.
        calls.removeString ("DT_GLOBAL DF_SHOW_MENU - bool:false -");
        EXPECT_EQ (calls, c.calls) << c.name;
        if (c.lessonMode)
        {
            ui.Run ([&] {
                EXPECT_TRUE (PopupWindow::GetShared()->isVisible()) << c.name;
                PopupWindow::GetShared()->Hide();
            });
            ui.TakeCalls();
        }
    }
}

TEST_F (Buttons, AServerBoundToggleShowsTheServersAnswer)
{
    ui.Run ([&] {
        button.SetSendsServerValue (true);
        button.SetToggleTexts ("On", "Off");
    });
    // The handler keeps what it is sent.
    ui.Click (button, { 10, 10 });
    ui.Run ([&] { EXPECT_TRUE (button.getToggleState()); EXPECT_EQ (button.getButtonText(), "On"); });
    EXPECT_FALSE (ui.TakeCalls().joinIntoString ("|").contains ("clicked")) << "the toggling path runs no callback";

    // The server refuses: its answer equals the old state, and nothing changes.
    ui.AddTestHandlers ({});
    ui.Run ([&] {
        ui.GetServer().GetServer().RegisterHandler (DF_MUTE, [this] (int, int, const ServerValue&, const ServerValue&, const ServerValue&) {
            ui.Note ("refused");
            return ServerValue::FromBool (true);
        });
    });
    ui.Click (button, { 10, 10 });
    ui.Run ([&] { EXPECT_TRUE (button.getToggleState()); EXPECT_EQ (button.getButtonText(), "On"); });
    EXPECT_EQ (ui.TakeCalls(), juce::StringArray ({ "DT_GLOBAL DF_FORCE_RIGHT_CLICK - - -",
                                                    "DT_GLOBAL DF_FORCE_RIGHT_CLICK - - -", "refused" }));
}

TEST_F (Buttons, AHiddenButtonMakesNoPollCallAndAlignsOnTheFirstTickAfterShowing)
{
    ui.Run ([&] {
        button.SetSendsServerValue (true);
        button.setClickingTogglesState (true);
        button.setVisible (false);
    });
    ui.SetState (DT_TRACK, DF_MUTE, ServerValue::FromBool (true));
    ui.Run ([&] { button.timerCallback(); });
    EXPECT_EQ (ui.TakeCalls(), juce::StringArray());
    ui.Run ([&] {
        button.setVisible (true);
        button.timerCallback();
        EXPECT_TRUE (button.getToggleState());
        EXPECT_TRUE (button.isTimerRunning());
    });
    EXPECT_EQ (ui.TakeCalls(), juce::StringArray ({ "DT_TRACK DF_MUTE int:2 - -" }));

    ui.Run ([&] {
        button.SetSendsServerValue (false);
        button.timerCallback();
        EXPECT_FALSE (button.isTimerRunning()) << "a button that sends nothing stops polling for good";
    });
}

TEST_F (Buttons, CloseEditorButtonClosesAnOpenCurveEditorFirst)
{
    auto close = ui.Make<CloseEditorButton>();
    ui.Show (*close, { 200, 20, 100, 40 });
    ui.SetState (DT_PATTERN_AUTOMATION_CURVE, DF_SHOW_CURVE_EDITOR, ServerValue::FromBool (true));
    ui.TakeCalls();
    ui.Click (*close, { 10, 10 });
    auto calls = ui.TakeCalls();
    calls.removeString ("DT_GLOBAL DF_FORCE_RIGHT_CLICK - - -");
    EXPECT_EQ (calls, juce::StringArray ({ "DT_PATTERN_AUTOMATION_CURVE DF_SHOW_CURVE_EDITOR - - -",
                                           "DT_PATTERN_AUTOMATION_CURVE DF_SELECT int:-1 - -",
                                           "DT_PATTERN_AUTOMATION_CURVE DF_SHOW_CURVE_EDITOR - bool:false -" }));
    ui.Click (*close, { 10, 10 });
    calls = ui.TakeCalls();
    calls.removeString ("DT_GLOBAL DF_FORCE_RIGHT_CLICK - - -");
    // Then (DT_SONG, DF_SHOW_TRACKS, true), which the dispatcher serves itself.
    EXPECT_EQ (calls, juce::StringArray ({ "DT_PATTERN_AUTOMATION_CURVE DF_SHOW_CURVE_EDITOR - - -",
                                           "DT_DRUM_SOUND_AUTOMATION_CURVE DF_SHOW_CURVE_EDITOR - - -" }));
}

TEST_F (Buttons, ToggleImagesKeepTheOldOffImageForTheSameOnImage)
{
    ui.Run ([&] {
        juce::Image on (juce::Image::ARGB, 8, 8, true), off (juce::Image::ARGB, 8, 8, true), other (juce::Image::ARGB, 8, 8, true);
        button.SetToggleImages (on, off, 0);
        button.SetToggleImages (on, other, 0);
        EXPECT_EQ (button.GetOffImage().getPixelData(), off.getPixelData());
        EXPECT_TRUE (button.GetDisabledImage().isValid());
    });
}
