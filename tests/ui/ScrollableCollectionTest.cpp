// The scrolling containers in a real window: a fling through the peer with the toolkit's clock
// and its decay worked out here, a press catching it, the exact maximum ending it, the stretch
// table, the keys at scale 1.5, only the rows in view shown, a removal of a component the
// container does not hold, rows added at an unchanged size, and the list dialog's pick (not
// after a drag, and never mistaken for a dismissal).

#include "tests/ui/UiHarness.h"

#include "app/AppState.h"
#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "server/DataTypes.h"
#include "ui/CommonDialog.h"
#include "ui/DialogStack.h"
#include "ui/ScrollableCollection.h"
#include "ui/ScrollableItem.h"
#include "ui/ScrollableListDialog.h"
#include "ui/ScrollableListItem.h"

namespace
{
/** A list whose kinetic ticks the test takes itself: the real 40 ms timer still runs (it is
    what the list starts and stops) but does nothing, so a loaded machine adds no tick. */
class SteppedList : public ScrollableCollection
{
public:
    SteppedList() : ScrollableCollection (true) {}
    void timerCallback() override {}
    void Tick() { ScrollableCollection::timerCallback(); }
};

class Scrollables : public ::testing::Test
{
protected:
    static constexpr int itemHeight = 50, count = 40, height = 400;

    void SetUp() override { ui.AddTestHandlers ({ DF_ONSCREEN_QWERTY_MODE }); }
    void TearDown() override
    {
        ui.Run ([&] {
            ui.GetDialogs().CloseAllDialogs();
            SetInterfaceScalerActive (false);
            GetOptions().ui_scale = 1.0;
        });
        ui.Flush();
        list.reset();
    }

    void MakeList (int items = count)
    {
        list = ui.Make<SteppedList>();
        ui.Run ([&] {
            list->SetItemHeight (itemHeight);
            for (int i = 0; i < items; ++i)
                list->AddItem (new ScrollableItem(), false);
        });
        ui.Show (*list, { 10, 10, 300, height });
        ui.Run ([&] { list->UpdateLayout(); });
    }

    int Offset()
    {
        int offset = 0;
        ui.Run ([&] { offset = list->GetScrollOffset(); });
        return offset;
    }

    /** Presses at y, drags up by the steps 10 ms apart, releases. */
    void Fling (int y, int step, int drags)
    {
        const auto left = juce::ModifierKeys::leftButtonModifier;
        ui.Press (*list, { 100, y }, left);
        for (int i = 1; i <= drags; ++i)
        {
            ui.Advance (10);
            ui.Drag (*list, { 100, y - i * step }, left);
        }
        ui.Release (*list, { 100, y - drags * step }, left);
    }

    UiHarness ui;
    std::shared_ptr<SteppedList> list;
};
}

TEST_F (Scrollables, AFlingOfThirtyPixelDragsTenMillisecondsApartGoesOnAt120PixelsATickAndDecays)
{
    MakeList();
    Fling (300, 30, 3);
    EXPECT_EQ (Offset(), 90);
    ui.Run ([&] {
        EXPECT_TRUE (list->IsKinetic());
        EXPECT_EQ (list->GetVelocity(), 120);
        EXPECT_TRUE (list->isTimerRunning());
        EXPECT_EQ (list->getTimerInterval(), 40);
    });

    // Each tick keeps nine tenths (whole pixels, towards zero) and scrolls by it, until the step
    // is 4 pixels or less.
    int expectedOffset = 90, v = 120, ticks = 0;
    while (true)
    {
        v = v * 9 / 10;
        ui.Run ([&] { list->Tick(); });
        ++ticks;
        if (v <= 4)
            break;
        expectedOffset += v;
        ASSERT_EQ (Offset(), expectedOffset) << "tick " << ticks;
    }
    ui.Run ([&] {
        EXPECT_FALSE (list->IsKinetic());
        EXPECT_FALSE (list->isTimerRunning());
        EXPECT_EQ (list->GetVelocity(), 0);
    });
    EXPECT_EQ (Offset(), expectedOffset);

    // A press catches a running fling at once.
    Fling (300, 30, 3);
    ui.Run ([&] { EXPECT_TRUE (list->IsKinetic()); });
    ui.Press (*list, { 100, 200 }, juce::ModifierKeys::leftButtonModifier);
    ui.Run ([&] {
        EXPECT_FALSE (list->IsKinetic());
        EXPECT_FALSE (list->isTimerRunning());
    });
    ui.Release (*list, { 100, 200 }, juce::ModifierKeys::leftButtonModifier);

    // Reaching the exact maximum ends a fling.
    const int maximum = count * itemHeight - height;
    ui.Run ([&] { list->SetScrollOffset (maximum - 100); });
    Fling (300, 30, 1);
    ui.Run ([&] {
        list->Tick();   // 108 of the 100 left
        EXPECT_EQ (list->GetScrollOffset(), maximum);
        EXPECT_FALSE (list->IsKinetic());
    });
}

TEST_F (Scrollables, OnlyTheRowsInViewAreShownAndAListThatFitsNeitherDragsNorShowsItsBar)
{
    MakeList();
    ui.Run ([&] {
        list->SetScrollOffset (175);
        int shown = 0;
        for (int i = 0; i < count; ++i)
        {
            auto* item = list->GetItem (i);
            const int top = i * itemHeight - 175;
            EXPECT_EQ (item->isVisible(), top + itemHeight >= 0 && top <= list->GetContainer().getHeight()) << i;
            shown += item->isVisible() ? 1 : 0;
        }
        EXPECT_LE (shown, height / itemHeight + 2);
        EXPECT_TRUE (list->GetScrollBar().isVisible());
        EXPECT_EQ (list->GetScrollBar().GetTotal(), count);
    });

    MakeList (3);
    Fling (300, 30, 3);
    ui.Run ([&] {
        EXPECT_EQ (list->GetScrollOffset(), 0);
        EXPECT_FALSE (list->IsKinetic());
        EXPECT_FALSE (list->GetScrollBar().isVisible());
    });
}

TEST_F (Scrollables, AStretchedGridKeepsTheNominalAspect)
{
    struct Case { int width, nominalWidth, nominalHeight, gap, columns, itemWidth, itemHeight; };
    for (const auto& c : { Case { 1000, 180, 120, 20, 5, 180, 120 }, Case { 1000, 190, 120, 20, 5, 180, 113 },
                           Case { 700, 180, 90, 20, 4, 155, 77 } })
    {
        SCOPED_TRACE (c.nominalWidth);
        ui.Run ([&] {
            ScrollableContainer grid (true);
            grid.SetItemHeight (c.nominalHeight);
            grid.SetItemWidth (c.nominalWidth, true);
            grid.SetColumnGap (c.gap);
            for (int i = 0; i < 12; ++i)
                grid.AddItem (new ScrollableItem());
            grid.setSize (c.width, 500);
            EXPECT_EQ (grid.GetItemWidth(), c.itemWidth);
            EXPECT_EQ (grid.GetItemHeight(), c.itemHeight);
            EXPECT_EQ (juce::roundToInt (grid.GetColumnsVisible()), c.columns);
            auto* sixth = dynamic_cast<ScrollableItem*> (grid.GetItem (c.columns));
            EXPECT_EQ (sixth->GetRow(), 1);
            EXPECT_EQ (sixth->GetColumn(), 0);
        });
    }
}

TEST_F (Scrollables, KeysScrollByScaledStepsAndHomeEndsAtZero)
{
    MakeList();
    ui.Run ([&] {
        GetOptions().ui_scale = 1.5;
        SetInterfaceScalerActive (true);
        const int maximum = list->GetContainer().GetMaximumScrollOffset();
        struct Case { int key; const char* name; int expected; };
        const Case cases[] = { { juce::KeyPress::downKey, "cursor down", 75 }, { juce::KeyPress::downKey, "cursor down", 150 },
                               { juce::KeyPress::upKey, "cursor up", 75 }, { juce::KeyPress::pageDownKey, "page down", 75 + 600 },
                               { juce::KeyPress::endKey, "end", maximum }, { juce::KeyPress::pageUpKey, "page up", maximum - 600 },
                               { juce::KeyPress::homeKey, "home", 0 } };
        for (const auto& c : cases)
        {
            const juce::KeyPress key (c.key);
            ASSERT_EQ (key.getTextDescription(), c.name);
            EXPECT_TRUE (list->keyPressed (key)) << c.name;
            EXPECT_EQ (list->GetScrollOffset(), c.expected) << c.name;
        }
        EXPECT_FALSE (list->keyPressed (juce::KeyPress (juce::KeyPress::rightKey))) << "across the scroll axis";
    });
}

TEST_F (Scrollables, RemovingAComponentTheContainerDoesNotHoldDeletesNothing)
{
    MakeList (5);
    auto foreign = ui.Make<juce::Component>();
    ui.Run ([&] {
        foreign->setName ("kept");
        list->RemoveItem (foreign.get());
        EXPECT_EQ (list->GetNumItems(), 5);
        EXPECT_EQ (foreign->getName(), "kept");

        juce::Component::SafePointer<juce::Component> held (list->GetItem (2));
        list->RemoveItem (held.getComponent());
        EXPECT_EQ (held.getComponent(), nullptr) << "a held item is deleted";
        EXPECT_EQ (list->GetNumItems(), 4);
        EXPECT_EQ (list->GetItem (4), nullptr);
    });
}

TEST_F (Scrollables, TheListDialogGivesThePickedIndexButNotAfterADrag)
{
    juce::StringArray texts;
    for (int i = 0; i < 30; ++i)
        texts.add ("Song " + juce::String (i + 1));
    DialogResults results;
    ScrollableListDialog* dialog = nullptr;
    ui.Run ([&] {
        dialog = new ScrollableListDialog ("Open Song", 300, 400, texts);
        dialog->SetDialogListener (&results);
        ShowDialog (dialog);
    });
    ui.Flush();
    ScrollableListItem* third = nullptr;
    ui.Run ([&] {
        EXPECT_FALSE (dialog->GetOkButton().isVisible());
        EXPECT_EQ (dialog->GetCollection().GetNumItems(), 30);
        third = dynamic_cast<ScrollableListItem*> (dialog->GetCollection().GetItem (2));
        // Before any pointer is over it, so no row is lit.
        EXPECT_TRUE (UiHarness::MatchesGolden (*dialog, "list_dialog"));
    });
    ASSERT_NE (third, nullptr);

    // A drag of more than the threshold over a row scrolls and picks nothing.
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const int far = GetDrawingMetrics().dragThreshold + 5;
    ui.Press (*third, { 20, 10 }, left);
    ui.Advance (10);
    ui.Drag (*third, { 20, 10 - far }, left);
    ui.Release (*third, { 20, 10 - far }, left);
    ui.Flush();
    EXPECT_TRUE (results.results.isEmpty());
    ui.Run ([&] {
        EXPECT_TRUE (third->WasDragged());
        EXPECT_GE (dialog->GetCollection().GetScrollOffset(), far);
        dialog->GetCollection().stopTimer();
        dialog->GetCollection().SetScrollOffset (0);
    });

    ui.Click (*third, { 20, 10 });
    ui.Flush();
    EXPECT_EQ (results.results, juce::Array<int> ({ 2 }));
    EXPECT_EQ (ui.GetTopDialog(), nullptr);
}

TEST_F (Scrollables, TheListDialogTellsTheFirstRowFromEveryDismissal)
{
    // Row 0 must not look like a cancel: Escape and the close button give a negative result, a
    // click on the first row gives 0.
    struct Case { const char* name; std::function<void (UiHarness&, ScrollableListDialog&)> act; int result; };
    const Case cases[] = {
        { "first row", [] (UiHarness& u, ScrollableListDialog& d) { u.Click (*d.GetCollection().GetItem (0), { 20, 10 }); }, 0 },
        { "Escape", [] (UiHarness& u, ScrollableListDialog& d) { u.KeyTo (d.GetCollection(), juce::KeyPress (juce::KeyPress::escapeKey)); },
          ScrollableListDialog::dismissed },
        { "close button", [] (UiHarness& u, ScrollableListDialog& d) {
              auto& button = d.GetWrapper()->GetCloseButton();
              const auto at = u.GetContent().getLocalPoint (&button, button.getLocalBounds().getCentre());
              u.Press (button, button.getLocalBounds().getCentre(), juce::ModifierKeys::leftButtonModifier);
              u.Release (u.GetContent(), at, {}); },
          ScrollableListDialog::dismissed },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DialogResults results;
        ScrollableListDialog* dialog = nullptr;
        ui.Run ([&] {
            dialog = new ScrollableListDialog ("Select Country:", 300, 400, { "Afghanistan", "Albania", "Algeria" });
            dialog->SetDialogListener (&results);
            ShowDialog (dialog);
        });
        ui.Flush();
        c.act (ui, *dialog);
        ui.Flush();
        EXPECT_EQ (results.results, juce::Array<int> ({ c.result }));
        EXPECT_EQ (ui.GetTopDialog(), nullptr);
    }
}

TEST_F (Scrollables, RowsAddedAtAnUnchangedSizeArePlacedByUpdateLayout)
{
    // The store's pages add rows to a list already laid out, at the same size: the inner grid
    // gets no resize of its own.
    const auto tops = [&] {
        juce::Array<int> y;
        ui.Run ([&] {
            for (int i = 0; i < list->GetNumItems(); ++i)
                y.add (list->GetItem (i)->getY());
        });
        return y;
    };
    // A bar that hides while the rows fit, as on the store's pages.
    MakeList (3);
    ui.Run ([&] {
        list->SetAutoHideScrollBar (true);
        list->UpdateLayout();
    });
    EXPECT_EQ (tops(), juce::Array<int> ({ 0, 50, 100 }));
    ui.Run ([&] {
        for (int i = 0; i < 2; ++i)
            list->AddItem (new ScrollableItem(), false);
        list->UpdateLayout();
    });
    EXPECT_EQ (tops(), juce::Array<int> ({ 0, 50, 100, 150, 200 }));
    // A removal at the same size closes the gap.
    ui.Run ([&] { list->RemoveItem (list->GetItem (0)); });
    EXPECT_EQ (tops(), juce::Array<int> ({ 0, 50, 100, 150 }));

    // A list past its height without a bar: the maximum offset follows the new rows, and
    // scrolling to the end brings the last one in.
    ui.Run ([&] {
        list->SetUseScrollBar (false);
        for (int i = 0; i < 6; ++i)
            list->AddItem (new ScrollableItem(), false);
        list->UpdateLayout();
        for (int i = 0; i < 2; ++i)
            list->AddItem (new ScrollableItem(), false);
        list->UpdateLayout();
        EXPECT_EQ (list->GetNumItems(), 12);
        EXPECT_EQ (list->GetContainer().GetMaximumScrollOffset(), 12 * itemHeight - height);
        list->SetScrollOffset (1000);
        EXPECT_EQ (list->GetScrollOffset(), 12 * itemHeight - height);
        EXPECT_EQ (list->GetItem (11)->getBottom(), height);
        EXPECT_TRUE (list->GetItem (11)->isVisible());
    });
}
