// Floating windows and the shared popup on a real window: the toggle and its re-open block, the
// placements worked out by hand, results and Escape, sub-menus, focus, and the server calls.

#include "tests/ui/UiHarness.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "server/DataTypes.h"
#include "ui/PopupWindow.h"

namespace
{
// Exercises FloatingWindow for toggling, placement, focus and desktop use, and the shared
// PopupWindow for menus. A menu is shown against the anchor with a Receiver, and clicking a row
// hands the row's id to modalStateFinished. The Receiver keeps the results in a list, so no
// result, one result and a repeated one can be told apart. The shared popup and the options
// outlive each test, so the fixture has to put them back.
class Receiver : public MenuResultCallback
{
public:
    void modalStateFinished (int result) override { results.add (result); }
    juce::Array<int> results;
};

class Popups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.AddTestHandlers ({ DF_SHOW_MENU, DF_ADD, DF_FORCE_RIGHT_CLICK });
        // The anchor's rectangle is the same one most of the placement cases use.
        ui.Show (*anchor, { 100, 100, 80, 30 });
    }
    void TearDown() override
    {
        // Lesson mode would change how the next test's rows behave. An open popup would still be
        // tied to this test's receiver and anchor, which are about to be destroyed.
        ui.Run ([] { GetOptions().lesson_editor_mode = false; PopupWindow::GetShared()->Hide(); });
    }

    // The separator counts as a row: 0 First, 1 Ticked, 2 separator, 3 Disabled, 4 More. GetRow
    // takes these positions, while results carry the item ids, so row 0 reports 1.
    static juce::PopupMenu Menu()
    {
        juce::PopupMenu sub;
        sub.addItem (21, "Deeper");
        juce::PopupMenu menu;
        menu.addItem (1, "First");
        menu.addItem (2, "Ticked", true, true);
        menu.addSeparator();
        menu.addItem (3, "Disabled", false);
        menu.addSubMenu ("More", sub);
        return menu;
    }

    PopupWindow& Shared() const { return *PopupWindow::GetShared(); }

    UiHarness ui;
    // Declared after ui because its initialiser uses it. Members are destroyed in reverse order,
    // so the anchor is released before the harness.
    std::shared_ptr<juce::Component> anchor = ui.Make<juce::Component>();
    Receiver receiver;
};
}

TEST_F (Popups, AFloatingWindowTogglesAndIsBlockedFor100MsAfterAHide)
{
    auto window = ui.Make<FloatingWindow> ("tool");
    // Returns whether the window is open after the call. Show is a toggle, so false can mean
    // either that it closed an open window or that the re-open block refused it.
    const auto show = [&] { bool open = false; ui.Run ([&] { window->Show (anchor.get(), 16); open = window->isVisible(); }); return open; };
    EXPECT_TRUE (show());
    EXPECT_FALSE (show()) << "showing an open window closes it";
    ui.Advance (50);
    EXPECT_FALSE (show()) << "50 ms after the hide";
    ui.Advance (100);
    EXPECT_TRUE (show()) << "150 ms after the hide";

    // Across a wrap of the 32-bit clock the block still lasts 100 ms, not 49 days.
    ui.Run ([&] { window->Hide(); });
    // The clock now stands 21 ms before it wraps to 0.
    ui.SetNow (0xffffffffu - 20);
    ui.Run ([&] { window->Hide(); });
    ui.Run ([&] { window->Show (anchor.get(), 16); window->Hide(); });
    // The clock wraps and reads 129. Taken modulo 2^32, the difference from the hide time is still
    // 150 ms, whereas comparing the two readings directly would put now long before the hide.
    ui.Advance (150);
    EXPECT_TRUE (show()) << "150 ms later, past the wrap";
    ui.Run ([&] { window->Hide(); });
}

TEST_F (Popups, TheSharedPopupHasNoReopenBlock)
{
    // The clock isn't advanced between Hide and the second ShowMenu. A plain FloatingWindow would
    // still be blocked at 0 ms.
    ui.Run ([&] {
        Shared().ShowMenu (Menu(), &receiver, anchor.get(), 16);
        Shared().Hide();
        Shared().ShowMenu (Menu(), &receiver, anchor.get(), 16);
        EXPECT_TRUE (Shared().isVisible());
    });
}

// Needs no harness, because PlaceWindow is static and works from the rectangles it is given.
TEST (FloatingWindowPlacement, BoundsByPlacementAnchorAndLimits)
{
    // At scale 1: panel margin 4 U = 12, content inset 10 U = 30, offsets U - margin = -9.
    const auto& m = GetDrawingMetrics();
    // The expected rectangles are worked out for these metrics. Under another scale the test stops
    // here instead of failing case by case.
    ASSERT_EQ (m.panelMargin, 12);
    ASSERT_EQ (m.contentInset, 30);
    const int off = m.skinUnit - m.panelMargin;
    ASSERT_EQ (off, -9);
    const juce::Point<int> limits { 800, 600 }, size { 200, 100 };
    struct Case { const char* name; juce::Rectangle<int> anchor; int placement; bool below; juce::Point<int> window; juce::Rectangle<int> expected; };
    // The lower limit is 612, the parent's 600 plus the panel margin of 12, so a window 100 high
    // can start no lower than 512. Placement 2 applies the same idea sideways: 650 + 80 - 9 + 200
    // = 921 is past 812, so it flips to 650 + 9 - 200 = 459. The left side isn't clamped, which is
    // why x may come out as -11 or -791.
    const Case cases[] = {
        // below: x 100 - 9, y 130 - 9
        { "16 below", { 100, 100, 80, 30 }, 16, false, size, { 91, 121, 200, 100 } },
        // bottom + 100 = 630 > 612: above at 560 + 9 - 100
        { "16 near the bottom opens above", { 100, 560, 80, 30 }, 16, false, size, { 91, 469, 200, 100 } },
        // neither below nor above: to the right at y -12
        { "16 in a short parent opens right", { 100, 20, 80, 30 }, 16, false, { 200, 590 }, { 171, -12, 200, 590 } },
        // no room on the right: to the left
        { "16 right edge opens left", { 700, 20, 80, 30 }, 16, false, { 200, 590 }, { 509, -12, 200, 590 } },
        // 17: x = 91 + 30 - 12 - 200 + 80
        { "17 follows the anchor's right", { 100, 100, 80, 30 }, 17, false, size, { -11, 121, 200, 100 } },
        { "18 as 16", { 100, 100, 80, 30 }, 18, false, size, { 91, 121, 200, 100 } },
        // always below: y 569, then the clamp pulls it to 612 - 100
        { "16 always below, clamped", { 100, 560, 80, 30 }, 16, true, size, { 91, 512, 200, 100 } },
        { "8 above", { 100, 300, 80, 30 }, 8, false, size, { 91, 209, 200, 100 } },
        // 2: x = 100 - 9 + 80, y = 300 - 9
        { "2 right", { 100, 300, 80, 30 }, 2, false, size, { 171, 291, 200, 100 } },
        { "2 at the right edge goes left", { 650, 300, 80, 30 }, 2, false, size, { 459, 291, 200, 100 } },
        { "2 at the bottom goes up", { 100, 560, 80, 30 }, 2, false, size, { 171, 512, 200, 100 } },
        // neither below nor above, no room on the right: left of the anchor at 100 + 9 - 900; clamped up
        { "larger than the parent", { 100, 100, 80, 30 }, 16, false, { 900, 700 }, { -791, -88, 900, 700 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FloatingWindow::PlaceWindow (c.anchor, true, c.anchor.getPosition(), {}, limits, c.window, c.placement,
                                                off, off, c.below),
                   c.expected)
            << c.name;
}

TEST_F (Popups, EscapeGivesNoResultAndAChosenRowReportsItsIdAndCloses)
{
    ui.Run ([&] { Shared().ShowMenu (Menu(), &receiver, anchor.get(), 16); });
    ui.Key (juce::KeyPress (juce::KeyPress::escapeKey));
    ui.Run ([&] { EXPECT_FALSE (Shared().isVisible()); });
    // Escape makes no callback at all, so a receiver must not wait for a 0 to learn that the menu
    // was dismissed.
    EXPECT_TRUE (receiver.results.isEmpty());

    ui.Run ([&] { Shared().ShowMenu (Menu(), &receiver, anchor.get(), 16); });
    ui.TakeCalls();
    ui.Click (*Shared().GetRow (0), { 10, 5 });
    EXPECT_EQ (receiver.results, juce::Array<int> ({ 1 }));
    ui.Run ([&] { EXPECT_FALSE (Shared().isVisible()); });
    auto calls = ui.TakeCalls();
    // Reads of the right-click setting are incidental to the click. removeString drops every
    // match, so their number doesn't matter.
    calls.removeString ("DT_GLOBAL DF_FORCE_RIGHT_CLICK - - -");
    EXPECT_EQ (calls, juce::StringArray ({ "DT_GLOBAL DF_SHOW_MENU - bool:false -" }));

    // Hide has no early exit for a popup that is already hidden, so anything counting these calls
    // has to expect repeats.
    ui.Run ([&] { Shared().Hide(); });
    EXPECT_EQ (ui.TakeCalls(), juce::StringArray ({ "DT_GLOBAL DF_SHOW_MENU - bool:false -" }))
        << "hiding a hidden shared popup still tells the server";
}

TEST_F (Popups, ADisabledRowChoosesNothingAndSubMenusOpenAfterTheHoverDelay)
{
    ui.Run ([&] { Shared().ShowMenu (Menu(), &receiver, anchor.get(), 16); });
    // Row 3 is the disabled item. The popup stays usable after the click, since the sub-menu is
    // opened from it next.
    ui.Click (*Shared().GetRow (3), { 10, 5 });
    EXPECT_TRUE (receiver.results.isEmpty());

    auto* more = Shared().GetRow (4);
    ui.Move (*more, { 10, 5 });
    ui.Run ([&] {
        EXPECT_TRUE (more->isTimerRunning (PopupWindow::Item::openSubmenuTimer));
        EXPECT_EQ (more->getTimerInterval (PopupWindow::Item::openSubmenuTimer), 400);
        // The timer's callback is called by hand once its 400 ms interval has been checked, which
        // spares the test the wait.
        more->timerCallback (PopupWindow::Item::openSubmenuTimer);
        ASSERT_NE (more->GetSubmenuWindow(), nullptr);
        EXPECT_TRUE (more->GetSubmenuWindow()->isVisible());
    });
    ui.Click (*more->GetSubmenuWindow()->GetRow (0), { 10, 5 });
    // The sub-menu's id arrives at the receiver given to the top menu, and the parent row "More"
    // adds no result of its own.
    EXPECT_EQ (receiver.results, juce::Array<int> ({ 21 }));
    ui.Run ([&] { EXPECT_FALSE (Shared().isVisible()) << "the whole chain closes"; });
}

TEST_F (Popups, AMenuOfSeparatorsOnlyShowsNothing)
{
    juce::PopupMenu menu;
    menu.addSeparator();
    ui.Run ([&] {
        // With nothing but separators there is no row to choose, so the popup stays closed instead
        // of opening empty.
        Shared().ShowMenu (menu, &receiver, anchor.get(), 16);
        EXPECT_FALSE (Shared().isVisible());
    });
}

TEST_F (Popups, TheLessonItemOfARowAddsAStepForItsTarget)
{
    ui.Run ([&] {
        GetOptions().lesson_editor_mode = true;
        // The target is tied to item id 1, which is "First" in row 0, and is registered before
        // ShowMenu is called.
        Shared().AddItemTarget (1, DT_TRACK, DF_MUTE);
        Shared().ShowMenu (Menu(), &receiver, anchor.get(), 16);
    });
    auto* row = Shared().GetRow (0);
    ui.Click (*row, { 10, 5 }, juce::ModifierKeys::rightButtonModifier);
    ASSERT_NE (row->GetSubmenuWindow(), nullptr);
    ui.Run ([&] {
        EXPECT_TRUE (row->GetSubmenuWindow()->isVisible());
        EXPECT_FALSE (row->isTimerRunning (PopupWindow::Item::closeSiblingTimer))
            << "the hover that led to the right-click must not close the lesson menu a moment later";
    });
    ui.TakeCalls();
    ui.Click (*row->GetSubmenuWindow()->GetRow (0), { 10, 5 });
    auto calls = ui.TakeCalls();
    calls.removeString ("DT_GLOBAL DF_FORCE_RIGHT_CLICK - - -");
    // Indexing a StringArray out of range gives an empty string, so a missing call fails this
    // comparison without crashing.
    EXPECT_EQ (calls[0], "DT_LESSON_STEP DF_ADD int:3 int:41 -");
    // The lesson item reports its own id, and the row's id 1 is absent: a right-click does not
    // also choose the row.
    EXPECT_EQ (receiver.results, juce::Array<int> ({ 1900 }));
}

TEST_F (Popups, FocusOnTheAnchorOrTheLessonOverlayKeepsAWindowAndElsewhereHidesIt)
{
    auto window = ui.Make<FloatingWindow> ("tool");
    auto elsewhere = ui.Make<juce::Component>();
    ui.Show (*elsewhere, { 400, 400, 50, 50 });
    ui.Run ([&] {
        anchor->setWantsKeyboardFocus (true);
        elsewhere->setWantsKeyboardFocus (true);
        ui.GetLessonOverlay().setVisible (true);
        ui.GetLessonOverlay().setBounds (600, 0, 50, 50);
    });
    struct Case { juce::Component* focus; bool open; };
    // The case that hides the window comes last. The first two have to leave it open.
    const Case cases[] = { { anchor.get(), true }, { &ui.GetLessonOverlay(), true }, { elsewhere.get(), false } };
    for (const auto& c : cases)
    {
        // 200 ms is past the 100 ms re-open block, so a window hidden in an earlier round could be
        // shown again.
        ui.Advance (200);
        ui.Run ([&] {
            // Show on an open window would close it, so it is called only when the window is
            // hidden.
            if (! window->isVisible())
                window->Show (anchor.get(), 16);
            // The focus callback is called directly, so the outcome doesn't depend on the system
            // really moving keyboard focus.
            window->globalFocusChanged (c.focus);
            EXPECT_EQ (window->isVisible(), c.open);
        });
    }
}

TEST_F (Popups, WhileAPluginEditorIsOpenTheWindowGoesOnTheDesktop)
{
    auto window = ui.Make<FloatingWindow> ("tool");
    // Has to be set before Show, which is when the window picks the desktop over the parent
    // component.
    ui.SetPluginEditorOpen (true);
    ui.Run ([&] {
        window->Show (anchor.get(), 16);
        EXPECT_TRUE (window->isOnDesktop());
        EXPECT_TRUE (window->isAlwaysOnTop());
        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        EXPECT_NE (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary, 0);
        // Ignoring key presses keeps the temporary window from taking the keyboard away from the
        // plug-in editor.
        EXPECT_NE (peer->getStyleFlags() & juce::ComponentPeer::windowIgnoresKeyPresses, 0);
        window->Hide();
        // Hiding also takes the window off the desktop, so no native window is left behind.
        EXPECT_FALSE (window->isOnDesktop());
    });
    ui.SetPluginEditorOpen (false);
}

TEST_F (Popups, MenuGolden)
{
    juce::PopupMenu menu = Menu();
    // The coloured row and the icon row join the ticked, disabled, separator and sub-menu rows, so
    // one image covers these kinds together.
    menu.addColouredItem (4, "Colour", juce::Colours::orange);
    auto icon = std::make_unique<juce::DrawableRectangle>();
    icon->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0, 0, 10, 10)));
    icon->setFill (juce::Colours::cyan);
    // setImage takes ownership of the drawable, so icon is null after this line.
    menu.addItem (juce::PopupMenu::Item ("Icon").setID (5).setImage (std::move (icon)));
    ui.Run ([&] {
        Shared().ShowMenu (menu, &receiver, anchor.get(), 16);
        EXPECT_TRUE (UiHarness::MatchesGolden (Shared(), "menu"));
    });
}
