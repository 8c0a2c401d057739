// The control base on the real server and controller map, and the click tests with presses
// injected through the window's peer.

#include "tests/ui/UiHarness.h"

#include "app/OptionsData.h"
#include "model/ControllerMap.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/BaseGuiControl.h"
#include "ui/ClickTests.h"
#include "ui/PopupWindow.h"

namespace
{
// Probe is a bare component joined to BaseGuiControl, and the tests give it a target address,
// learn flags and a press handler to see what the base does with them. The first fixture checks
// its context menu, learning and lesson highlights against the current song's controller map. The
// second puts a probe on screen and lets its press handler ask each click test about the event.
// Expected server calls are compared as text, so the order in which a handler asks matters. Map
// entries and options are shared state, which tests put back after use.
class Probe : public juce::Component,
              public BaseGuiControl
{
public:
    Probe() { SetOwnerComponent (this); }
    std::function<void (const juce::MouseEvent&)> onDown;
    void mouseDown (const juce::MouseEvent& e) override
    {
        if (onDown)
            onDown (e);
    }
};

// Flattens a menu to one string per row, with the item ID before the text and "-" for a separator,
// so one array comparison checks IDs, wording, order and grouping.
juce::StringArray DescribeMenu (const juce::PopupMenu& menu)
{
    juce::StringArray rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        rows.add (it.getItem().isSeparator ? juce::String ("-") : juce::String (it.getItem().itemID) + " " + it.getItem().text);
    return rows;
}

// Looks the song up again on each call and dereferences it unchecked, so it relies on SetUp having
// made sure that GetSong (-1) is not null.
ControllerMap& Map()
{
    return GetSong (-1)->GetControllerMap();
}

class ControlBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.Run ([this] {
            // A song is added and selected only if there is none yet; the controller map used
            // throughout belongs to it.
            if (GetSong (-1) == nullptr)
            {
                ui.GetServer().AddSong ("Song");
                ui.GetServer().GetSet().SelectSong (0);
            }
            ASSERT_NE (GetSong (-1), nullptr);
        });
    }
    // Tests switch this option on through the global options, so it is put back here and the next
    // test starts with the plain menu.
    void TearDown() override { GetOptions().lesson_editor_mode = false; }

    UiHarness ui;
};
}

TEST_F (ControlBase, TheMenuOffersLearnItemsByFlagsAndLessonItemsInTheLessonEditorMode)
{
    struct Case
    {
        const char* name;
        int learn;   // 0 off, 1 both, 2 relative only
        bool learned, lessonMode, group;
        juce::StringArray rows;
    };
    // Item 1845 is the absolute learn and 1846 the relative one. A separator appears only between
    // groups that both have rows: "lesson only" has none, while "lesson with learn" has one before
    // 1898.
    const Case cases[] = {
        { "both flags off", 0, false, false, false, {} },
        { "relative only", 2, false, false, false, { "1846 MIDI Learn" } },
        { "both offered", 1, false, false, false, { "1845 MIDI Learn", "1846 MIDI Learn Relative" } },
        { "learned", 1, true, false, false,
          { "1845 MIDI Learn", "1846 MIDI Learn Relative", "-", "1852 Unlearn MIDI Learn", "1857 MIDI Learn Properties" } },
        { "lesson only", 0, false, true, false, { "1898 Add Lesson Step" } },
        { "lesson with learn", 2, false, true, false, { "1846 MIDI Learn", "-", "1898 Add Lesson Step" } },
        { "channel strip group", 0, false, true, true,
          { "1898 Add Lesson Step", "1899 Add Lesson Step for TRACK CHANNEL STRIP BUTTON GROUP" } },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] {
            GetOptions().lesson_editor_mode = c.lessonMode;
            // A fresh probe for each case keeps learn flags and the step group from carrying over.
            // With learn 0 neither setter is called, so the flags stay as constructed.
            Probe probe;
            probe.SetTarget (DT_TRACK, DF_MUTE, 2);
            if (c.group)
                probe.SetChannelStripStepGroup();
            if (c.learn == 1)
                probe.SetMidiLearn (true, true);
            else if (c.learn == 2)
                probe.SetMidiLearnRelativeOnly();
            // The action has the same type, function and index as the probe's target, which is
            // what makes the unlearn and properties rows appear.
            if (c.learned)
                Map().AddLearnedAction (20, 1, nullptr, DT_TRACK, DF_MUTE, 2);
            juce::PopupMenu menu;
            probe.AddContextMenuItems (menu);
            EXPECT_EQ (DescribeMenu (menu), c.rows) << c.name;
            // The map outlives the case, so the action is taken out before the next probe with the
            // same target builds its menu.
            if (c.learned)
                Map().RemoveAction (Map().FindAction (DT_TRACK, DF_MUTE, 2));
        });
    }
}

TEST_F (ControlBase, UnlearnSendsTheAddressAndTheRealMapLosesTheAction)
{
    auto made = ui.Make<Probe>();
    auto& probe = *made;
    ui.Run ([&] {
        probe.SetTarget (DT_TRACK, DF_MUTE, 2);
        probe.SetMidiLearn (true, true);
        Map().AddLearnedAction (20, 1, nullptr, DT_TRACK, DF_MUTE, 2);
        ASSERT_GE (Map().FindAction (DT_TRACK, DF_MUTE, 2), 0);
    });
    // Another action on the same target but another index stays: the call carries all three parts.
    ui.Run ([&] { Map().AddLearnedAction (21, 1, nullptr, DT_TRACK, DF_MUTE, 3); });
    // Passing the item ID straight to modalStateFinished takes the path of a chosen menu row
    // without opening the menu.
    ui.Run ([&] { probe.modalStateFinished (BaseGuiControl::unlearnItem); });
    ui.Run ([&] {
        // FindAction gives -1 when nothing matches. Index 2 must be gone while index 3, equal in
        // type and function, is still found.
        EXPECT_EQ (Map().FindAction (DT_TRACK, DF_MUTE, 2), -1);
        EXPECT_GE (Map().FindAction (DT_TRACK, DF_MUTE, 3), 0);
        Map().RemoveAction (Map().FindAction (DT_TRACK, DF_MUTE, 3));
    });
}

TEST_F (ControlBase, MenuLearnItemsStartAbsoluteOrRelativeLearningOnTheRealMap)
{
    for (int item : { (int) BaseGuiControl::midiLearnItem, (int) BaseGuiControl::midiLearnRelativeItem })
        ui.Run ([&] {
            Probe probe;
            probe.SetTarget (DT_TRACK, DF_MUTE, 2);
            probe.SetMidiLearn (true, true);
            probe.modalStateFinished (item);
            EXPECT_TRUE (Map().IsLearning()) << item;
            // Learning is stopped after each item; otherwise the second pass would find the map
            // still learning from the first and pass without doing anything.
            Map().StopLearn();
        });
}

TEST_F (ControlBase, AClickInLearnUiModeIsConsumedAndStartsALearn)
{
    auto made = ui.Make<Probe>();
    auto& probe = *made;
    bool consumed = false;
    // The result is overwritten on every press, so after a click it tells whether that latest
    // press was consumed.
    probe.onDown = [&] (const juce::MouseEvent&) { consumed = probe.HandleLearnClick(); };
    ui.Show (probe, { 10, 10, 60, 30 });
    ui.Run ([&] { probe.SetTarget (DT_TRACK, DF_MUTE, 2); });

    ui.Click (probe, { 5, 5 });
    EXPECT_FALSE (consumed) << "MIDI learn off";

    // Two switches are needed: the control must allow learning, and the server's learn mode must
    // be on. The first click had neither.
    ui.Run ([&] {
        probe.SetMidiLearn (true, true);
        CallServer (DT_CONTROLLER_ACTION, DF_LEARN_UI, {}, ServerValue::FromBool (true));
    });
    ui.Click (probe, { 5, 5 });
    EXPECT_TRUE (consumed);
    ui.Run ([&] { EXPECT_TRUE (Map().IsLearning()); Map().StopLearn(); });
}

TEST_F (ControlBase, LessonStepsFindTheFirstVisibleMatchingControl)
{
    // The order of creation matters, because the lookup takes the first match: hidden comes before
    // two, and the catch-all any comes after two and three.
    auto p1 = ui.Make<Probe>(), p2 = ui.Make<Probe>(), p3 = ui.Make<Probe>(), p4 = ui.Make<Probe>(), p5 = ui.Make<Probe>();
    auto &hidden = *p1, &two = *p2, &three = *p3, &any = *p4, &properties = *p5;
    ui.Show (hidden, { 0, 0, 10, 10 });
    ui.Show (two, { 100, 0, 40, 20 });
    ui.Show (three, { 200, 0, 40, 20 });
    ui.Show (any, { 300, 0, 40, 20 });
    ui.Show (properties, { 400, 0, 40, 20 });
    ui.Run ([&] {
        // Same address as any, so only its visibility keeps it from answering the steps that fit
        // any index.
        hidden.SetTarget (DT_TRACK, DF_MUTE, -1);
        hidden.setVisible (false);
        two.SetTarget (DT_TRACK, DF_MUTE, 2);
        three.SetTarget (DT_TRACK, DF_MUTE, 3);
        any.SetTarget (DT_TRACK, DF_MUTE, -1);
        properties.SetTarget (DT_GLOBAL, DF_PROPERTIES, -1);
    });
    // Highlights are reported in screen coordinates, so the expected texts are built from the
    // content's position on screen.
    const auto origin = [&] { juce::Point<int> p; ui.Run ([&] { p = ui.GetContent().getScreenPosition(); }); return p; }();
    // Builds "x y w h -> centre". For at (100, 40, 20) the centre is 120 across and 10 down from
    // the origin. The added 20 and 10 are half of 40 by 20, so the helper fits only probes of that
    // size.
    const auto at = [&] (int x, int w, int h) {
        return juce::String (origin.x + x) + " " + juce::String (origin.y) + " " + juce::String (w) + " " + juce::String (h)
             + " -> " + juce::String (origin.x + x + 20) + " " + juce::String (origin.y + 10);
    };

    struct Case { int type, function, index; bool answered; juce::String highlight; };
    // An index of -1 matches on either side: step -1 is answered by two, the first visible
    // control, and step 7 by any, whose own index is -1. The properties control is highlighted as
    // an empty rectangle at its centre, 400 + 20 across and 10 down.
    const Case cases[] = {
        { DT_TRACK, DF_MUTE, 2, true, at (100, 40, 20) },
        { DT_TRACK, DF_MUTE, 3, true, at (200, 40, 20) },
        { DT_TRACK, DF_MUTE, -1, true, at (100, 40, 20) },   // the hidden one is first but never answers
        { DT_TRACK, DF_MUTE, 7, true, at (300, 40, 20) },
        { DT_TRACK, DF_SOLO, 2, false, {} },
        { DT_GLOBAL, DF_PROPERTIES, -1, true,
          juce::String (origin.x + 420) + " " + juce::String (origin.y + 10) + " 0 0 -> " + juce::String (origin.x + 420) + " "
              + juce::String (origin.y + 10) },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] {
            LessonStepAddress step;
            step.dataType = c.type;
            step.function = c.function;
            step.index = c.index;
            EXPECT_EQ (HighlightLessonStepOnControls (step), c.answered) << c.index;
        });
        const auto seen = ui.TakeHighlights();
        // Joining the highlights makes a second one show up as a mismatch, and a step that nobody
        // answers must leave an empty text.
        EXPECT_EQ (seen.joinIntoString ("|"), c.highlight) << c.type << " " << c.function << " " << c.index;
    }
}

TEST_F (ControlBase, AControlDeletedWhileItsMenuIsOpenGetsNothing)
{
    // Owned by the test itself, so that it can be destroyed at a chosen moment while the menu is
    // still open.
    std::unique_ptr<Probe> probe;
    ui.Run ([&] { probe = std::make_unique<Probe>(); });
    ui.AddTestHandlers ({ DF_SHOW_MENU });
    ui.Run ([&] {
        // The probe has no learn flags, so the lesson item is the menu's only source of rows and
        // row 0 is the lesson step.
        GetOptions().lesson_editor_mode = true;
        probe->SetTarget (DT_TRACK, DF_MUTE, 2);
        probe->ShowContextMenu();
        ASSERT_TRUE (PopupWindow::GetShared()->isVisible());
        // From here the menu is open for a control that no longer exists; the click below must not
        // reach it.
        probe.reset();
    });
    auto* row = PopupWindow::GetShared()->GetRow (0);
    ASSERT_NE (row, nullptr);
    // Drops the calls from opening the menu. The single call expected after the click is then the
    // one that closes it.
    ui.TakeCalls();
    ui.Click (*row, { 5, 5 });
    EXPECT_EQ (ui.TakeCalls(), juce::StringArray ({ "DT_GLOBAL DF_SHOW_MENU - bool:false -" }))
        << "the menu closes, and no lesson step is added";
}

//==================================================================================================
namespace
{
// Runs the click tests inside a real press and keeps their answers as words in result. The handler
// asks in a fixed order, so the text is "left paint" and not the reverse. The double-click test
// also reads and updates record, which lives across presses.
class ClickTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.AddTestHandlers ({ DF_FORCE_RIGHT_CLICK, DF_SHOW_PATTERN_EDITOR, DF_PAINT_MODE, DF_MULTI_SELECT_MODE,
                              DF_SCROLL_MODE });
        probe.onDown = [this] (const juce::MouseEvent& e) {
            juce::StringArray seen;
            if (IsLeftClick (e)) seen.add ("left");
            if (IsRightClick (e)) seen.add ("right");
            if (IsPaintClick (e)) seen.add ("paint");
            if (IsMultiSelectClick (e)) seen.add ("multi");
            if (IsScrollClick (e)) seen.add ("scroll");
            if (IsDoubleClick (e, record)) seen.add ("double");
            result = seen.joinIntoString (" ");
        };
        ui.Show (probe, { 50, 50, 400, 300 });
    }

    UiHarness ui;
    // Members are initialised in the order declared: ui must exist before Make is called, and made
    // before the reference below is bound to it.
    std::shared_ptr<Probe> made = ui.Make<Probe>();
    Probe& probe = *made;
    LastClickRecord record;
    juce::String result;
};

using Mods = juce::ModifierKeys;
constexpr int left = Mods::leftButtonModifier, right = Mods::rightButtonModifier;
}

TEST_F (ClickTests, PressesAndModifiersDecideFirstAndTheServerModesAddGestures)
{
    struct Case
    {
        const char* name;
        int mods;
        UiHarness::Source source;
        int mode;   // a server mode switched on for the press, 0 for none
        const char* seen;
    };
    const auto touch = UiHarness::Source::touch, mouse = UiHarness::Source::mouse;
    // Ctrl, shift or alt alone each add one gesture. Ctrl with shift cancels both, and then the
    // server mode decides: nothing with all modes off, "paint" with DF_PAINT_MODE. A touch with
    // the right button counts as neither left nor right.
    const Case cases[] = {
        { "left", left, mouse, 0, "left" },
        { "right", right, mouse, 0, "right" },
        { "touch right is no right click", right, touch, 0, "" },
        { "ctrl paints", left | Mods::ctrlModifier, mouse, 0, "left paint" },
        { "shift multi-selects", left | Mods::shiftModifier, mouse, 0, "left multi" },
        { "alt scrolls", left | Mods::altModifier, mouse, 0, "left scroll" },
        { "ctrl+shift decides nothing", left | Mods::ctrlModifier | Mods::shiftModifier, mouse, 0, "left" },
        { "ctrl+shift with the paint mode", left | Mods::ctrlModifier | Mods::shiftModifier, mouse, DF_PAINT_MODE, "left paint" },
        { "alt+shift is no scroll click", left | Mods::altModifier | Mods::shiftModifier, mouse, 0, "left" },
        { "touch in the scroll mode", left, touch, DF_SCROLL_MODE, "left scroll" },
        { "multi-select mode", left, mouse, DF_MULTI_SELECT_MODE, "left multi" },
    };
    for (const auto& c : cases)
    {
        // All three modes are written for every case, on both the pattern and the song, so a mode
        // left on by the case before is switched off again. Mode 0 equals none of them and turns
        // them all off.
        for (int mode : { (int) DF_PAINT_MODE, (int) DF_MULTI_SELECT_MODE, (int) DF_SCROLL_MODE })
        {
            ui.SetState (DT_PATTERN, mode, ServerValue::FromBool (mode == c.mode));
            ui.SetState (DT_SONG, mode, ServerValue::FromBool (mode == c.mode));
        }
        // Every case clicks the same point, so without a fresh record a click could count as the
        // second half of a double click and add "double".
        record = {};
        ui.Click (probe, { 100, 100 }, Mods (c.mods), c.source);
        EXPECT_EQ (result, juce::String (c.seen)) << c.name;
    }
}

TEST_F (ClickTests, TheForcedRightClickIsUsedOnceAndSwitchedOff)
{
    ui.SetState (DT_GLOBAL, DF_FORCE_RIGHT_CLICK, ServerValue::FromBool (true));
    ui.Run ([&] { probe.onDown = [this] (const juce::MouseEvent& e) {
        // Each test has its own statement, which fixes the order of their server calls; inside one
        // expression the order could vary.
        const bool isLeft = IsLeftClick (e);
        const bool isRight = IsRightClick (e);
        result = juce::String (isLeft ? "left" : "") + (isRight ? "right" : "");
    }; });
    ui.TakeCalls();
    ui.Click (probe, { 10, 10 });
    EXPECT_EQ (result, "right");
    // Both tests read the flag before it is switched off, so they agree about this press: not
    // left, but right. The write comes last and leaves the next press an ordinary left click.
    EXPECT_EQ (ui.TakeCalls(), juce::StringArray ({ "DT_GLOBAL DF_FORCE_RIGHT_CLICK - - -",
                                                    "DT_GLOBAL DF_FORCE_RIGHT_CLICK - - -",
                                                    "DT_GLOBAL DF_FORCE_RIGHT_CLICK - bool:false -" }));
    ui.Click (probe, { 10, 10 });
    EXPECT_EQ (result, "left") << "the flag is off again";
}

TEST_F (ClickTests, PaintClicksAskThePatternEvenWhileTheSongIsShown)
{
    // The handler is cut down to the paint test, so the recorded list holds no queries from the
    // other click tests.
    ui.Run ([&] { probe.onDown = [this] (const juce::MouseEvent& e) { result = IsPaintClick (e) ? "paint" : ""; }; });
    ui.TakeCalls();
    ui.Click (probe, { 10, 10 });
    EXPECT_EQ (ui.TakeCalls(), juce::StringArray ({ "DT_PATTERN DF_PAINT_MODE - - -" }));
}

TEST_F (ClickTests, QuickTouchesCloseTogetherAreDoubleClicksAndAThirdCountsAgain)
{
    ui.Run ([&] { probe.onDown = [this] (const juce::MouseEvent& e) { result = IsDoubleClick (e, record) ? "double" : "single"; }; });
    const auto touch = UiHarness::Source::touch;
    struct Tap { int x; juce::uint32 afterMs; const char* seen; };
    // Distance is measured from the recorded tap, not the latest one. The fourth tap is only 10 px
    // from the third but 50 px from the record at 100, so it is single and becomes the new record
    // at 150. The last tap is at that very point but comes too late.
    const Tap taps[] = {
        { 100, 0, "single" },
        { 140, 100, "double" },   // 40 px from the recorded tap
        { 140, 100, "double" },   // the record stays: a third quick tap counts again
        { 150, 100, "single" },   // 50 px: a new record
        { 150, (juce::uint32) juce::MouseEvent::getDoubleClickTimeout() + 1, "single" },
    };
    for (const auto& tap : taps)
    {
        // The clock moves before the tap, so afterMs is the gap since the previous tap in the
        // table.
        ui.Advance (tap.afterMs);
        ui.Click (probe, { tap.x, 100 }, Mods (left), touch);
        EXPECT_EQ (result, juce::String (tap.seen)) << tap.x;
    }
}

// A plain TEST without the fixture, so no harness and no server are created here. The mode queries
// must then answer false instead of needing a server. TogglesOnRelease depends on the function
// passed in: true for DF_MUTE, false for DF_CLOSE and 0.
TEST (ClickTestsWithoutServer, EveryModeIsFalse)
{
    EXPECT_FALSE (IsSelectModeActive());
    EXPECT_FALSE (IsPasteModeActive());
    EXPECT_FALSE (IsGlueModeActive());
    EXPECT_FALSE (IsSplitModeActive());
    EXPECT_FALSE (IsMultiSelectKeyDown());
    EXPECT_FALSE (IsPaintKeyDown());
    EXPECT_FALSE (IsScrollKeyDown());
    EXPECT_TRUE (TogglesOnRelease (DF_MUTE));
    EXPECT_FALSE (TogglesOnRelease (DF_CLOSE));
    EXPECT_FALSE (TogglesOnRelease (0));
}
