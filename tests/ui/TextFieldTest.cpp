// The text field and the on/off switch on a real window: the backslash and length filter, the
// empty-text hint's alpha, select-all on focus, the lesson menu, when the switch acts, and the
// menu result handler's function form.

#include "tests/ui/UiHarness.h"
#include "tests/common/TestSupport.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "ui/PopupWindow.h"
#include "ui/TextEditorControl.h"

namespace
{
// Every test gets a new field of its own. The harness is declared before the field because the
// field is made through it, and members are initialised in the order of their declaration.
class TextFields : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.AddTestHandlers ({ DF_SHOW_MENU, DF_ONSCREEN_QWERTY_MODE });
        ui.Show (*field, { 100, 100, 300, 40 });
    }
    void TearDown() override
    {
        // The lesson option and the popup are shared by the whole process, so they outlast the
        // fixture. Left on or open, they would change what a right click does in the next test.
        ui.Run ([] { GetOptions().lesson_editor_mode = false; PopupWindow::GetShared()->Hide(); });
    }

    /** The brightest channel over the editor's inner area. */
    int Brightest()
    {
        // The maximum is taken because antialiased edge pixels are darker than the core of a
        // stroke; one fully covered pixel is enough to give the colour the text was drawn with.
        int brightest = 0;
        ui.Run ([&] {
            const auto image = UiHarness::Snapshot (*field);
            // getBounds places the editor within its parent, which suits a picture of the whole
            // field. Six pixels are cut from each side so that a border cannot count as the
            // brightest spot.
            const auto area = field->GetEditor().getBounds().reduced (6);
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                {
                    const auto c = image.getPixelAt (x, y);
                    brightest = juce::jmax (brightest, (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue());
                }
        });
        return brightest;
    }

    UiHarness ui;
    std::shared_ptr<TextEditorControl> field = ui.Make<TextEditorControl>();
};
}

TEST_F (TextFields, TheFilterDropsBackslashesAndKeepsWithinTheLimit)
{
    // `held` is the number of "n" characters already in the editor, and `added` is what should
    // remain of `input` behind them.
    struct Case { bool limited; int held; const char* input; const char* added; };
    // With 60 held, three of "xyzw" fit, so the limit is 63. In the next case "\x\y\zw" has seven
    // characters, yet all of "xyz" goes in: backslashes are removed before the length is counted,
    // otherwise they would use up the room.
    const Case cases[] = {
        { false, 0, "a\\b\\\\c", "abc" },
        { true, 60, "xyzw", "xyz" },
        { true, 60, "\\x\\y\\zw", "xyz" },
        { true, 63, "more", "" },
        { true, 0, "plain", "plain" },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] {
            // A new editor for each case, since the limit set for one would still hold in the
            // next.
            auto f = std::make_unique<TextEditorControl>();
            if (c.limited)
                f->LimitNameInput();
            const auto held = juce::String::repeatedString ("n", c.held);
            f->SetText (held);
            // The expected text is the held part followed by the added part, so the insertion has
            // to happen at the end.
            f->GetEditor().moveCaretToEnd();
            f->InsertText (c.input);
            EXPECT_EQ (f->GetText(), held + c.added) << c.input << " into " << c.held;
        });
    }

    // Typed keys go through the same filter.
    ui.Run ([&] { field->SetText ({}); field->GetEditor().grabKeyboardFocus(); });
    for (auto ch : { 'a', '\\', 'b' })
        ui.KeyTo (field->GetEditor(), juce::KeyPress (ch, {}, ch));
    ui.Run ([&] { EXPECT_EQ (field->GetText(), "ab"); });
}

TEST_F (TextFields, TheEmptyTextIsDrawnAtAlphaPointThreeAndFocusSelectsAll)
{
    ui.Run ([&] { field->SetEmptyText ("Song name"); });
    // Brightest() returns the highest of the three channels, so comparing it with red works while
    // red is the text colour's strongest channel. With a red of 200, the hint should peak at 60,
    // typed text at 200 and read-only text at 100.
    const int text = GetDrawingPalette().GetRoles().text.getRed();
    // The hint's colour over the field's black: 0.3 of the text colour, within rounding.
    EXPECT_NEAR (Brightest(), juce::roundToInt (0.3 * text), 3);
    ui.Run ([&] { field->SetText ("Song name"); });
    EXPECT_NEAR (Brightest(), text, 3) << "typed text at full alpha";

    ui.Run ([&] {
        field->SetReadOnly (true);
        EXPECT_FALSE (field->GetEditor().isCaretVisible());
    });
    EXPECT_NEAR (Brightest(), juce::roundToInt (0.5 * text), 3) << "read-only text at alpha 0.5";

    ui.Run ([&] {
        field->SetReadOnly (false);
        // "Verse one" has nine characters, so selecting everything gives the range 0 to 9 checked
        // below.
        field->SetText ("Verse one");
        field->GetEditor().grabKeyboardFocus();
    });
    // The focus arrives with the X server's answer, which a loaded machine sends late.
    EXPECT_TRUE (WaitUntil ([&] {
        // Each poll is a separate short visit to the message thread, which leaves that thread free
        // in between to receive the focus event.
        bool focused = false;
        ui.Run ([&] { focused = field->GetEditor().hasKeyboardFocus (false); });
        return focused;
    }, 5000));
    // Runs what is still queued after the focus change before the selection is read.
    ui.Flush();
    ui.Run ([&] { EXPECT_EQ (field->GetEditor().getHighlightedRegion(), juce::Range<int> (0, 9)); });
}

TEST_F (TextFields, InTheLessonEditorModeARightClickGivesTheLessonMenu)
{
    ui.Run ([&] { GetOptions().lesson_editor_mode = true; });
    // The fixture's own field was built while the mode was off, so this test makes another one
    // after switching it on.
    auto f = ui.Make<TextEditorControl>();
    ui.Show (*f, { 100, 200, 300, 40 });
    ui.Click (f->GetEditor(), { 20, 10 }, juce::ModifierKeys::rightButtonModifier);
    ui.Run ([&] {
        auto* popup = PopupWindow::GetShared();
        ASSERT_TRUE (popup->isVisible());
        // Row 0 must exist before its id is read. A missing row 1 then proves that the menu has a
        // single entry.
        ASSERT_NE (popup->GetRow (0), nullptr);
        EXPECT_EQ (popup->GetRow (0)->GetItemId(), (int) BaseGuiControl::addLessonStepItem);
        EXPECT_EQ (popup->GetRow (1), nullptr) << "only the lesson item, no editor menu";
    });
}

TEST_F (TextFields, TheSwitchActsOnThePressForItsPressIdsAndOnTheReleaseForTheRest)
{
    struct Case { int function; bool onPress; };
    const Case cases[] = { { DF_LEARN, true }, { DF_CLOSE, true }, { DF_MENU, true }, { DF_BACK, true },
                           { DF_MUTE, false }, { DF_SOLO, false } };
    for (const auto& c : cases)
    {
        // A new switch starts off in each round, so the state after the press shows whether the
        // press alone turned it on.
        auto toggle = ui.Make<ToggleButtonControl> ("Switch");
        ui.Show (*toggle, { 100, 300, 120, 40 });
        ui.Run ([&] { toggle->SetTarget (0, c.function, -1); });
        ui.Press (*toggle, { 10, 10 }, juce::ModifierKeys::leftButtonModifier);
        ui.Flush();
        bool afterPress = false, afterRelease = false;
        ui.Run ([&] { afterPress = toggle->getToggleState(); });
        ui.Release (*toggle, { 10, 10 }, {});
        ui.Flush();
        ui.Run ([&] { afterRelease = toggle->getToggleState(); });
        // For a press id the state is on after the press and must still be on after the release;
        // acting on both would flip it back. For the others it is off, then on.
        EXPECT_EQ (afterPress, c.onPress) << c.function;
        EXPECT_TRUE (afterRelease) << c.function << ": one toggle either way";
    }
}

TEST_F (TextFields, AServerBoundSwitchFollowsTheAnswerAndARefusalDoesNothing)
{
    ui.AddTestHandlers ({ DF_LIVE_MODE });
    auto toggle = ui.Make<ToggleButtonControl> ("Learn");
    ui.Show (*toggle, { 100, 300, 120, 40 });
    int clicks = 0;
    ui.Run ([&] {
        toggle->SetTarget (DT_GLOBAL, DF_LIVE_MODE, -1);
        toggle->SetServerBound (true);
        toggle->onClick = [&] { ++clicks; };
    });
    // Empties the record, so that the list compared below holds only what the click caused.
    ui.TakeCalls();
    ui.Click (*toggle, { 10, 10 });
    ui.Run ([&] { EXPECT_TRUE (toggle->getToggleState()); });
    EXPECT_EQ (clicks, 1);
    // The switch was off, so the click asks for the opposite state, true. The expected list has
    // one entry, so a second call would fail the test as well.
    EXPECT_EQ (ui.TakeCalls(), juce::StringArray ({ "DT_GLOBAL DF_LIVE_MODE - bool:true -" }));

    // A server that refuses: its answer is the current state, so nothing clicks or flips.
    ui.Run ([&] {
        // The switch is on at this point, so a click asks for off. This handler ignores the wish
        // and answers true, which equals the state already shown; hence no flip, and the click
        // count stays at 1.
        ui.GetServer().GetServer().RegisterHandler (DF_CLOSE, [] (int, int, const ServerValue&, const ServerValue&,
                                                                 const ServerValue&) { return ServerValue::FromBool (true); });
        toggle->SetTarget (DT_GLOBAL, DF_CLOSE, -1);
    });
    ui.Click (*toggle, { 10, 10 });
    ui.Run ([&] { EXPECT_TRUE (toggle->getToggleState()); });
    EXPECT_EQ (clicks, 1);
}

TEST_F (TextFields, TheFunctionFormOfTheMenuHandlerDeliversTheIdAndItsValuesOnce)
{
    juce::StringArray seen;
    ui.Run ([&] {
        auto component = std::make_unique<juce::Component>();
        ui.GetContent().addAndMakeVisible (*component);
        // The modal manager takes over the handler and deletes it, so a plain `new` is right here.
        // The last argument is false because the unique_ptr owns the component, which must not be
        // deleted twice.
        component->enterModalState (false,
                                    new MenuResultHandler ([&] (int id, ServerValue first, ServerValue second) {
                                        seen.add (juce::String (id) + " " + juce::String (first.GetInt()) + " "
                                                  + second.GetString());
                                    }, ServerValue::FromInt (4), ServerValue::FromString ("drums")),
                                    false);
        component->exitModalState (12);
        // The second exit must not call the function again: `seen` has to end with the single line
        // for 12.
        component->exitModalState (13);
    });
    // JUCE delivers modal results asynchronously, so the queue has to run before `seen` is read.
    ui.Flush();
    EXPECT_EQ (seen, juce::StringArray ({ "12 4 drums" }));
}
