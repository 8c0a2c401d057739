// The program's button on a real window: it acts on the press, sends and polls its server
// value, and runs its callbacks only after the mouse handler has returned.

#include "tests/ui/UiHarness.h"

#include "app/OptionsData.h"
#include "server/DataTypes.h"
#include "app/DrawingHelpers.h"
#include "app/WindowScheme.h"
#include "ui/ButtonControl.h"
#include "ui/ButtonFamily.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/PopupWindow.h"

namespace
{
using Mods = juce::ModifierKeys;

// Fixture with one button bound to the mute of track 2. Its callback writes into the same list as
// the server calls, so their relative order can be checked as well.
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
        // Drops whatever building and showing the button sent, so a test starts with an empty
        // list.
        ui.TakeCalls();
    }
    // The options are global; without this the lesson mode set by the press table would reach
    // later tests.
    void TearDown() override { ui.Run ([] { GetOptions().lesson_editor_mode = false; }); }

    // The order of these members matters: the button is made through the harness, and the
    // reference is bound to the made button, so each needs the one before it.
    UiHarness ui;
    std::shared_ptr<ButtonControl> made = ui.Make<ButtonControl> ("Mute");
    ButtonControl& button = *made;
};
}

// Runs one button through combinations of its flags and compares the exact sequence of server
// calls and callbacks for each press.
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
    // A left press or a touch asks this twice, so the expected lists hold the line twice; a right
    // press needs no such question and its list has none.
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
    // The same button serves every case. Nothing in the loop turns selecting off again, so the
    // cases that select have to stay at the end of the table.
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
        // The test handler keeps the value the previous case sent, so it is put back to false;
        // otherwise a toggling sender would start from true and send the opposite.
        ui.SetState (DT_TRACK, DF_MUTE, ServerValue::FromBool (false));
        ui.Click (button, { 10, 10 }, Mods (c.mods), c.source);
        auto calls = ui.TakeCalls();
        // The shared menu's own traffic is checked below.
        calls.removeString ("DT_GLOBAL DF_SHOW_MENU - bool:false -");
        EXPECT_EQ (calls, c.calls) << c.name;
        // The menu opened by this case is hidden and its calls are dropped, as both would
        // otherwise spill into the next case.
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
        // A poll of a still running timer would land among the presses' calls.
        button.stopTimer();
        button.SetSendsServerValue (true);
        button.SetToggleTexts ("On", "Off");
    });
    // The handler keeps what it is sent.
    ui.Click (button, { 10, 10 });
    // The state and the text both come from the answer: the handler returned the true it was sent,
    // so the button shows "On".
    ui.Run ([&] { EXPECT_TRUE (button.getToggleState()); EXPECT_EQ (button.getButtonText(), "On"); });
    EXPECT_FALSE (ui.TakeCalls().joinIntoString ("|").contains ("clicked")) << "the toggling path runs no callback";

    // The server refuses: its answer equals the old state, and nothing changes.
    ui.AddTestHandlers ({});
    ui.Run ([&] {
        // This handler answers true whatever it is sent. The button is already on, so the press
        // asks for off and gets back the old state.
        ui.GetServer().GetServer().RegisterHandler (DF_MUTE, [this] (int, int, const ServerValue&, const ServerValue&, const ServerValue&) {
            ui.Note ("refused");
            return ServerValue::FromBool (true);
        });
    });
    ui.Click (button, { 10, 10 });
    ui.Run ([&] { EXPECT_TRUE (button.getToggleState()); EXPECT_EQ (button.getButtonText(), "On"); });
    // The handler notes only "refused", so the list shows that the server was asked once and that
    // no callback followed.
    EXPECT_EQ (ui.TakeCalls(), juce::StringArray ({ "DT_GLOBAL DF_FORCE_RIGHT_CLICK - - -",
                                                    "DT_GLOBAL DF_FORCE_RIGHT_CLICK - - -", "refused" }));
}

TEST_F (Buttons, AHiddenButtonMakesNoPollCallAndAlignsOnTheFirstTickAfterShowing)
{
    // The test ticks by hand. The fixture's timer may already have stopped for good at a tick
    // before these flags were set, and a running one would race the calls below; so the timer
    // runs only inside the steps that look at it.
    ui.Run ([&] {
        button.stopTimer();
        button.SetSendsServerValue (true);
        button.setClickingTogglesState (true);
        button.setVisible (false);
    });
    // The server's value changes while the button is hidden, so the button is out of step until
    // its first visible tick.
    ui.SetState (DT_TRACK, DF_MUTE, ServerValue::FromBool (true));
    ui.Run ([&] { button.timerCallback(); });
    EXPECT_EQ (ui.TakeCalls(), juce::StringArray());
    // Starting the timer, ticking by hand and stopping it happen in one step on the message
    // thread, so no tick of the real timer can slip in between.
    ui.Run ([&] {
        button.setVisible (true);
        button.startTimer (ButtonControl::pollPeriodMs);
        button.timerCallback();
        EXPECT_TRUE (button.getToggleState());
        EXPECT_TRUE (button.isTimerRunning()) << "a polling button keeps its timer";
        button.stopTimer();
    });
    // A single read, with no value sent: aligning with the server must not write back to it.
    EXPECT_EQ (ui.TakeCalls(), juce::StringArray ({ "DT_TRACK DF_MUTE int:2 - -" }));

    ui.Run ([&] {
        // Without a server value to follow, one tick is enough for the button to stop its own
        // timer.
        button.SetSendsServerValue (false);
        button.startTimer (ButtonControl::pollPeriodMs);
        button.timerCallback();
        EXPECT_FALSE (button.isTimerRunning()) << "a button that sends nothing stops polling for good";
    });
}

TEST_F (Buttons, CloseEditorButtonClosesAnOpenCurveEditorFirst)
{
    auto close = ui.Make<CloseEditorButton>();
    ui.Show (*close, { 200, 20, 100, 40 });
    // Only the pattern's curve editor is marked as open; the drum sound's is never set, so reading
    // it gives no open editor.
    ui.SetState (DT_PATTERN_AUTOMATION_CURVE, DF_SHOW_CURVE_EDITOR, ServerValue::FromBool (true));
    ui.TakeCalls();
    ui.Click (*close, { 10, 10 });
    auto calls = ui.TakeCalls();
    // The questions about forced right clicks come with each press and say nothing about closing,
    // so they are left out of the comparison.
    calls.removeString ("DT_GLOBAL DF_FORCE_RIGHT_CLICK - - -");
    EXPECT_EQ (calls, juce::StringArray ({ "DT_PATTERN_AUTOMATION_CURVE DF_SHOW_CURVE_EDITOR - - -",
                                           "DT_PATTERN_AUTOMATION_CURVE DF_SELECT int:-1 - -",
                                           "DT_PATTERN_AUTOMATION_CURVE DF_SHOW_CURVE_EDITOR - bool:false -" }));
    // The first click stored false for the pattern's editor, so this one finds it closed, asks for
    // the drum sound's as well and goes on to the tracks.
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
        // The on image is the key: a second call with the same one changes nothing, even though it
        // brings another off image.
        button.SetToggleImages (on, off, 0);
        button.SetToggleImages (on, other, 0);
        // Compares the shared pixel data by address. All three images are blank and of one size,
        // so comparing their contents could not tell them apart.
        EXPECT_EQ (button.GetOffImage().getPixelData(), off.getPixelData());
        EXPECT_TRUE (button.GetDisabledImage().isValid());
    });
}

namespace
{
/** The family's painting reads the server; a repaint landing between input steps would put its
    reads among a press's calls, so the press table's controls paint nothing. They write down
    where they open their menu instead of opening the shared popup, whose own tests cover it. */
template <typename Control>
struct Quiet : Control
{
    void paint (juce::Graphics&) override {}
    // Calling an empty std::function throws, so a test has to set onMenu before a press that may
    // open the menu.
    void ShowContextMenu() override { onMenu(); }
    std::function<void()> onMenu;
};

// Works on a copy, so the caller's list keeps its lines.
juce::StringArray WithoutForcedClicks (juce::StringArray calls)
{
    calls.removeString ("DT_GLOBAL DF_FORCE_RIGHT_CLICK - - -");
    return calls;
}
}

TEST_F (Buttons, TheFamilysPressTable)
{
    ui.AddTestHandlers ({ DF_ARM_RECORD, DF_BACK });
    auto arm = ui.Make<Quiet<ArmRecordButton>>();
    auto closeView = ui.Make<Quiet<CloseViewButton>>();
    auto signature = ui.Make<Quiet<TimeSignatureButton>>();
    ui.Show (*arm, { 200, 20, 60, 40 });
    ui.Show (*closeView, { 300, 20, 60, 40 });
    ui.Show (*signature, { 400, 20, 60, 40 });
    ui.Run ([&] {
        // Index 3 differs from the fixture's track 2, so a call from the other button could not
        // pass for one of these.
        arm->SetIndex (3);
        closeView->onClick = [this] { ui.Note ("close clicked"); };
        arm->onMenu = closeView->onMenu = signature->onMenu = [this] { ui.Note ("menu"); };
        // Polls from these two would land among the calls of a press. The casts give the list one
        // common type, as the two controls are of different classes.
        for (juce::Timer* timer : { (juce::Timer*) arm.get(), (juce::Timer*) closeView.get() })
            timer->stopTimer();
    });
    struct Case
    {
        const char* name;
        juce::Component* control;
        int mods;
        bool enabled, armed;
        juce::StringArray calls;
    };
    const int left = Mods::leftButtonModifier, right = Mods::rightButtonModifier;
    // The arm button reads the server's value at the press and sends its opposite, so the armed
    // flag of a case decides between true and false in the last line. Selecting comes before that
    // and also happens on a disabled button.
    const Case cases[] = {
        { "arm: a left press selects, reads and sends the opposite", arm.get(), left, true, false,
          { "DT_TRACK DF_SELECT int:3 bool:true -", "DT_TRACK DF_ARM_RECORD int:3 - -", "DT_TRACK DF_ARM_RECORD int:3 bool:true -" } },
        { "arm: an armed track is disarmed", arm.get(), left, true, true,
          { "DT_TRACK DF_SELECT int:3 bool:true -", "DT_TRACK DF_ARM_RECORD int:3 - -", "DT_TRACK DF_ARM_RECORD int:3 bool:false -" } },
        { "arm: disabled only selects", arm.get(), left, false, false, { "DT_TRACK DF_SELECT int:3 bool:true -" } },
        { "arm: right on a disabled button selects, then opens the menu", arm.get(), right, false, false,
          { "DT_TRACK DF_SELECT int:3 bool:true -", "menu" } },
        { "close view: the owner hears the click, the server nothing", closeView.get(), left, true, false, { "close clicked" } },
        { "time signature: a left press does nothing", signature.get(), left, true, false, {} },
        { "time signature: right opens the menu", signature.get(), right, true, false, { "menu" } },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] { c.control->setEnabled (c.enabled); });
        // Set again for each case, since a press of the arm button changes the value kept by the
        // handler; the list is emptied afterwards so that only the press is compared.
        ui.SetState (DT_TRACK, DF_ARM_RECORD, ServerValue::FromBool (c.armed));
        ui.TakeCalls();
        ui.Click (*c.control, { 10, 10 }, Mods (c.mods));
        EXPECT_EQ (WithoutForcedClicks (ui.TakeCalls()), c.calls) << c.name;
    }
}

// Probes two pixels of the painted button for each state, so the test doesn't depend on a golden
// picture.
TEST_F (Buttons, TheArmButtonShowsTheServersStateInItsBorderAndFill)
{
    auto arm = ui.Make<ArmRecordButton>();
    const auto& roles = ui.GetScheme().GetPalette().GetRoles();
    struct Case { const char* name; bool armed, enabled; juce::Colour border; juce::uint8 fillAlpha; };
    // The off border is colour 666; made visible here so that the probe can tell it apart.
    const auto off = juce::Colour (0xff3060c0);
    // The disabled alpha is 0.35 * 255 = 89.25, rounded to 89; with the tolerance of 3 below, 86
    // to 92 pass.
    const Case cases[] = {
        { "armed: record border", true, true, roles.record, 255 },
        { "not armed: the off border", false, true, off, 255 },
        { "disabled: the fill at the disabled alpha", false, false, off, (juce::uint8) juce::roundToInt (0.35 * 255) },
    };
    ui.AddTestHandlers ({ DF_ARM_RECORD });
    for (const auto& c : cases)
    {
        ui.SetState (DT_TRACK, DF_ARM_RECORD, ServerValue::FromBool (c.armed));
        ui.Run ([&] {
            arm->setColour (CustomLookAndFeel::buttonBorderOffColourId, off);
            // An opaque fill, so the alpha measured beside the icon comes from the button's state
            // and not from the colour.
            arm->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff808080));
            arm->setEnabled (c.enabled);
            arm->setSize (60, 40);
            const auto image = UiHarness::Snapshot (*arm);
            const int unit = GetDrawingMetrics().skinUnit;
            // The outline's middle on the left edge, and the fill beside the centred icon.
            const auto border = image.getPixelAt (unit, 20);
            EXPECT_NEAR (border.getRed(), c.border.getRed(), 40) << c.name;
            EXPECT_NEAR (border.getBlue(), c.border.getBlue(), 40) << c.name;
            EXPECT_NEAR (image.getPixelAt (unit + 4, 20).getAlpha(), c.fillAlpha, 3) << c.name;
        });
    }
}

TEST_F (Buttons, TheTimeSignatureFollowsItsNotifications)
{
    ui.AddTestHandlers ({ DF_TIME_SIGNATURE_NUMERATOR, DF_TIME_SIGNATURE_DENOMINATOR });
    ui.SetState (DT_PATTERN, DF_TIME_SIGNATURE_NUMERATOR, ServerValue::FromInt (7));
    ui.SetState (DT_PATTERN, DF_TIME_SIGNATURE_DENOMINATOR, ServerValue::FromInt (8));
    auto signature = ui.Make<TimeSignatureButton>();
    struct Case { const char* name; int target, function; juce::String text; int reads; };
    // The order counts: the unrelated selection comes first, while the text is still empty. From
    // the second case on the text stays "7 / 8", and the number of reads is what shows that a
    // notification was acted on.
    const Case cases[] = {
        { "another selection changes nothing", DT_TRACK, DF_SELECT, {}, 0 },
        { "the pattern's selection reads both", DT_PATTERN, DF_SELECT, "7 / 8", 2 },
        { "a numerator of any data type", DT_SONG, DF_TIME_SIGNATURE_NUMERATOR, "7 / 8", 2 },
        { "a denominator of any data type", DT_CLIP_PATTERN, DF_TIME_SIGNATURE_DENOMINATOR, "7 / 8", 2 },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] {
            // The notification carries empty values, so the numbers in the text can only come from
            // reading the server.
            signature->ServerValueChanged (ServerNotification (c.target, c.function, {}, {}, {}));
            EXPECT_EQ (signature->GetText(), c.text) << c.name;
        });
        const auto calls = ui.TakeCalls();
        EXPECT_EQ (calls.size(), c.reads) << c.name;
        if (c.reads == 2)
            EXPECT_EQ (calls, juce::StringArray ({ "DT_PATTERN DF_TIME_SIGNATURE_NUMERATOR - - -",
                                                   "DT_PATTERN DF_TIME_SIGNATURE_DENOMINATOR - - -" })) << c.name;
    }
}

TEST_F (Buttons, APulseFadesOutAndInInTwentyTicks)
{
    auto pulse = ui.Make<PulseControl>();
    ui.Show (*pulse, { 200, 20, 20, 20 });
    ui.Run ([&] {
        // A fully opaque white image makes the alpha measured at the centre equal to the control's
        // opacity.
        juce::Image white (juce::Image::ARGB, 10, 10, true);
        white.clear (white.getBounds(), juce::Colours::white);
        pulse->SetImage (white);
        // Everything here runs in one message-thread step, so the pulse's timer never ticks
        // among the ticks given by hand; StopPulse stops it at the end.
        pulse->StartPulse();
        EXPECT_TRUE (pulse->isTimerRunning());
        const auto alphaAtCentre = [&] { return UiHarness::Snapshot (*pulse).getPixelAt (10, 10).getAlpha(); };
        EXPECT_EQ (alphaAtCentre(), 255);
        // The 10 wide image covers 5 to 15 in the 20 wide control, so (2, 2) lies outside it and
        // stays transparent.
        EXPECT_EQ (UiHarness::Snapshot (*pulse).getPixelAt (2, 2).getAlpha(), 0) << "centred: (20 - 10) / 2";
        // The expected figures fit a phase falling from 1 to -1 by 0.1 a tick, with its size as
        // the opacity: 0.5 at tick 5 and -0.5 at tick 15 both give about 128, and tick 20 is back
        // at 1.
        for (int tick = 1; tick <= 20; ++tick)
        {
            pulse->timerCallback();
            if (tick == 5)
                EXPECT_NEAR (alphaAtCentre(), 128, 2) << "half way out";
            if (tick == 15)
                EXPECT_NEAR (alphaAtCentre(), 128, 2) << "half way back";
            if (tick < 20)
                EXPECT_GE (pulse->GetPhase(), -1.0f) << tick;
        }
        EXPECT_EQ (pulse->GetPhase(), 1.0f) << "the twentieth tick wraps";

        // Seven ticks leave the pulse part way through its fade, so a return to full opacity can
        // only be the work of StopPulse.
        for (int tick = 0; tick < 7; ++tick)
            pulse->timerCallback();
        // Stopped by hand first, to reach the case where StopPulse finds no running timer and must
        // still restore the phase.
        pulse->stopTimer();
        pulse->StopPulse();
        EXPECT_EQ (pulse->GetPhase(), 1.0f) << "stopped while not running, it returns to full opacity";
        EXPECT_EQ (alphaAtCentre(), 255);
        EXPECT_FALSE (pulse->isTimerRunning());
    });
}

TEST_F (Buttons, ACircularButtonFillsItsCircleAndDimsUnderTheMouse)
{
    auto round = ui.Make<CircularButtonControl> ("Go");
    ui.Run ([&] {
        round->setSize (40, 40);
        round->SetButtonColour (juce::Colour (0xff2080ff));
        for (bool over : { false, true })
        {
            // A new transparent image for each round: painting the translucent circle over the
            // opaque one would leave an alpha of 255.
            juce::Image image (juce::Image::ARGB, 40, 40, true);
            juce::Graphics g (image);
            round->paintButton (g, over, false);
            const auto inside = image.getPixelAt (20, 8);
            EXPECT_NEAR (inside.getBlue(), 255, 3) << over;
            // Under the mouse 0.8 * 255 = 204; otherwise the colour is painted as it was set,
            // fully opaque.
            EXPECT_NEAR (inside.getAlpha(), over ? 204 : 255, 2) << "alpha 0.8 under the mouse";
            const int unit = GetDrawingMetrics().skinUnit;
            // The circle is centred at 20 with a radius of 20 less the unit, so its left edge is
            // at x = unit: two pixels before that is empty, and one pixel after it is painted.
            EXPECT_EQ (image.getPixelAt (unit - 2, 20).getAlpha(), 0) << "radius: half the side less one unit";
            EXPECT_GT (image.getPixelAt (unit + 1, 20).getAlpha(), 0);
            EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
        }
    });
}
