// The drop-down on a real window: wrapping arrows and their repeat block, asynchronous
// notification, selection by value and text, server following, and where its list opens.

#include "tests/ui/UiHarness.h"

#include "app/ApplicationHelpers.h"
#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "server/DataTypes.h"
#include "ui/DropDownListBox.h"
#include "ui/PopupWindow.h"
#include "ui/UiScheme.h"

namespace
{
// Exercises a drop-down box through simulated clicks and direct calls, recording what happens in
// the harness's call log. The fixture listens to the box and writes each notification into that
// log as "changed <index>", next to the lines left by the server test handlers. Tests act first
// and then read the log through Heard() or TakeCalls(); both empty it, so each check covers only
// what happened since the previous read. Box state is read and changed inside ui.Run. The
// simulated clock has to be advanced between arrow clicks, because clicks that follow too closely
// are dropped.
class DropDowns : public ::testing::Test,
                  public DropDownListBoxListener
{
protected:
    void SetUp() override
    {
        // Calls to these functions end up in the log as lines such as "DT_SCENE DF_SELECT - - -",
        // which is why Heard() has to filter.
        ui.AddTestHandlers ({ DF_SELECT, DF_FORCE_RIGHT_CLICK, DF_SHOW_MENU });
        ui.Run ([this] {
            // The count is read before the item is added, so Alpha, Beta and Gamma get the values
            // 1, 2 and 3 at indexes 0, 1 and 2. A value is therefore one more than its index.
            for (const char* text : { "Alpha", "Beta", "Gamma" })
                box->AddItemWithValue (text, ServerValue::FromInt (box->GetNumItems() + 1));
            box->AddListener (this);
        });
        ui.Show (*box, { 100, 100, 300, 40 });
        // Throws away whatever setting up and showing the box logged, so that every test starts
        // with an empty log.
        ui.TakeCalls();
    }
    // Several tests end with the list still open; it is hidden here while the box and the harness
    // still exist.
    void TearDown() override { ui.Run ([this] { box->GetListWindow().Hide(); }); }

    void DropDownSelectionChanged (DropDownListBox* changed) override
    {
        // Reads the index at delivery, not at the moment of the change, so the line shows the
        // state the listener really finds.
        ui.Note ("changed " + juce::String (changed->GetSelectedIndex()));
    }

    /** What the listener heard, without the test handlers' traffic. */
    juce::StringArray Heard()
    {
        // Taking the calls empties the whole log, so the server lines filtered out here are lost
        // to a later TakeCalls().
        juce::StringArray heard;
        for (const auto& line : ui.TakeCalls())
            if (line.startsWith ("changed"))
                heard.add (line);
        return heard;
    }

    /** A point inside a row of the list, where the framework's hit-test finds the row. */
    juce::Point<int> RowPoint (DropDownList& list, int row) const
    {
        // The row position is asked for relative to the list component, so it allows for scrolling
        // and can be passed straight to Press and Click.
        juce::Point<int> at;
        ui.Run ([&] { at = { 20, list.getRowPosition (row, true).getCentreY() }; });
        return at;
    }

    int Selected() const { int i = 0; ui.Run ([&] { i = box->GetSelectedIndex(); }); return i; }

    // Must stay declared before the box: the box's initialiser calls ui.Make, and members are
    // destroyed in reverse order.
    UiHarness ui;
    std::shared_ptr<DropDownListBox> box = ui.Make<DropDownListBox>();
};
}

TEST_F (DropDowns, NextAndPreviousWrap)
{
    // A negative start means no selected item. With three items, next from 2 wraps to 0 and
    // previous from 0 wraps to 2; without a selection, next takes the first item and previous the
    // last.
    struct Case { int from; bool next; int expected; };
    const Case cases[] = { { 2, true, 0 }, { 0, false, 2 }, { -1, true, 0 }, { -1, false, 2 }, { 1, true, 2 } };
    for (const auto& c : cases)
    {
        ui.Run ([&] {
            if (c.from < 0)
                box->SetText ({});
            else
                box->SetSelectedIndex (c.from, false);
        });
        // Moves the clock past the arrows' repeat block; otherwise the click of the previous case
        // could swallow this one.
        ui.Advance (1000);
        ui.Click (c.next ? box->GetNextArrow() : box->GetPreviousArrow(), { 5, 5 });
        EXPECT_EQ (Selected(), c.expected) << c.from << (c.next ? " next" : " previous");
        // Exactly one line is expected, so setting the start index with false must not notify. The
        // read also clears the log for the next case.
        EXPECT_EQ (Heard(), juce::StringArray ("changed " + juce::String (c.expected)));
    }
}

TEST_F (DropDowns, ChoosingTheSelectedItemAgainTellsTheListenersOnceAfterTheMouseHandler)
{
    ui.Run ([&] { box->SetSelectedIndex (1, false); });
    ui.Click (*box, { 150, 20 });
    auto& window = box->GetListWindow();
    ui.Run ([&] { ASSERT_TRUE (window.isVisible()); });
    auto& list = window.GetList();
    // Press, release and check share one block on the message thread, so an asynchronous
    // notification cannot be delivered before the block ends. Splitting the block would let it
    // arrive before the check.
    ui.Run ([&] {
        ui.Press (list, RowPoint (list, 1), juce::ModifierKeys::leftButtonModifier);
        ui.Release (list, RowPoint (list, 1), juce::ModifierKeys::leftButtonModifier);
        EXPECT_TRUE (Heard().isEmpty()) << "never from inside the mouse handler";
    });
    EXPECT_EQ (Heard(), juce::StringArray ("changed 1"));
    ui.Run ([&] { EXPECT_FALSE (window.isVisible()); });

    // Both calls are made before the message thread is free to deliver anything, so their
    // notifications merge into one.
    ui.Run ([&] { box->SetSelectedIndex (1, true); box->SetSelectedIndex (1, true); });
    EXPECT_EQ (Heard(), juce::StringArray ("changed 1")) << "one update for both calls";
}

TEST_F (DropDowns, ArrowClicksWithin100MsOfTheLastAreDropped)
{
    // Starts at item 0 and clicks next after each gap. With at most two moves among three items
    // nothing wraps, so the returned index equals the number of clicks accepted.
    const auto clicks = [&] (juce::uint32 start, std::initializer_list<juce::uint32> gaps) {
        ui.SetNow (start);
        ui.Run ([&] { box->SetSelectedIndex (0, false); });
        for (auto gap : gaps)
        {
            ui.Advance (gap);
            ui.Click (box->GetNextArrow(), { 5, 5 });
        }
        return Selected();
    };
    // The clicks fall at 501000 and 501080: the first moves from 0 to 1, the second is dropped.
    EXPECT_EQ (clicks (500000, { 1000, 80 }), 1) << "80 ms apart: one move";
    // The third click falls at 501230, which is 150 ms after the dropped click and 230 ms after
    // the accepted one, so it moves on to 2.
    EXPECT_EQ (clicks (600000, { 1000, 80, 150 }), 2) << "150 ms after the dropped one: another";
    // The first click lands 10 ms before the 32-bit counter wraps, the second 70 ms after it.
    EXPECT_EQ (clicks (0xffffffffu - 1010, { 1000, 80 }), 1) << "across the wrap";
    // The counter has wrapped to a small number by the second click, yet unsigned subtraction
    // still gives a gap of 80 ms, so the results match those without a wrap.
    EXPECT_EQ (clicks (0xffffffffu - 1010, { 1000, 80, 150 }), 2) << "across the wrap";
    Heard();
}

TEST_F (DropDowns, SelectionByValueAndTextNeverNotifies)
{
    ui.Run ([&] {
        box->SelectValue (ServerValue::FromInt (2));
        EXPECT_EQ (box->GetSelectedText(), "Beta");
        // No item has the value 7: the selection is cleared and the value's text is shown as free
        // text, while the selected value reads as empty.
        box->SelectValue (ServerValue::FromInt (7));
        EXPECT_EQ (box->GetSelectedIndex(), -1);
        EXPECT_EQ (box->GetShownText(), ServerValue::FromInt (7).ToText());
        EXPECT_EQ (box->GetSelectedValue().IsEmpty(), true);

        box->SelectItemByText ("gamma");
        EXPECT_EQ (box->GetSelectedIndex(), -1) << "exact text only";
        box->SelectItemByText ("Gamma");
        EXPECT_EQ (box->GetSelectedIndex(), 2);
        box->SelectText ("alpha");
        EXPECT_EQ (box->GetSelectedIndex(), 0) << "case ignored";
    });
    // Checked after the block has ended, since a notification sent asynchronously could not have
    // shown up inside it.
    EXPECT_TRUE (Heard().isEmpty());

    ui.Run ([&] { box->SelectValue (ServerValue::FromInt (7)); });
    ui.Advance (1000);
    ui.Click (box->GetNextArrow(), { 5, 5 });
    EXPECT_EQ (Selected(), 0) << "next from a free text selects the first item";
    EXPECT_EQ (Heard(), juce::StringArray ("changed 0"));
}

TEST_F (DropDowns, AServerSelectionNotificationSelectsWithoutNotifying)
{
    ui.Run ([&] { box->SetServerTarget (DT_SCENE); });
    // Sets the answer the box gets when it asks the server for the selection. The 2 is used as an
    // index here (Gamma), not as an item value, which would give Beta at index 1.
    ui.SetState (DT_SCENE, DF_SELECT, ServerValue::FromInt (2));
    ui.TakeCalls();
    ui.Run ([&] {
        // The notifications carry no selection of their own, so the box has to query the server.
        // This one is for a different target and must not cause a query.
        box->ServerValueChanged (ServerNotification (DT_TRACK, DF_SELECT, {}, {}, {}));
        EXPECT_EQ (box->GetSelectedIndex(), -1) << "another data type";
        box->ServerValueChanged (ServerNotification (DT_SCENE, DF_NEXT_ITEM, {}, {}, {}));
        EXPECT_EQ (box->GetSelectedIndex(), 2);
        EXPECT_EQ (box->GetNextArrow().GetTarget(), (int) DT_SCENE);
        EXPECT_EQ (box->GetNextArrow().GetFunction(), (int) DF_NEXT_ITEM);
        EXPECT_EQ (box->GetPreviousArrow().GetFunction(), (int) DF_PREVIOUS_ITEM);
    });
    // Comparing the whole log proves two things: only the matching notification led to a query,
    // and no "changed" line was written.
    EXPECT_EQ (ui.TakeCalls(), juce::StringArray ({ "DT_SCENE DF_SELECT - - -" }));
}

TEST_F (DropDowns, ADisabledItemCannotBeChosenAndTheWindowStaysOpen)
{
    ui.Run ([&] { box->SetSelectedIndex (0, false); box->SetItemEnabled (2, false); });
    ui.Click (*box, { 150, 20 });
    auto& window = box->GetListWindow();
    auto& list = window.GetList();
    // A click on the disabled row neither selects nor closes, so the same open list can take the
    // next click. The single line expected at the end shows that this click did not notify either.
    ui.Click (list, RowPoint (list, 2));
    ui.Run ([&] { EXPECT_TRUE (window.isVisible()); EXPECT_EQ (box->GetSelectedIndex(), 0); });
    ui.Click (list, RowPoint (list, 1));
    ui.Run ([&] { EXPECT_FALSE (window.isVisible()); EXPECT_EQ (box->GetSelectedIndex(), 1); });
    EXPECT_EQ (Heard(), juce::StringArray ("changed 1"));
}

TEST_F (DropDowns, NearTheBottomTheListOpensAboveShortenedUnderTheTitleBar)
{
    const auto& m = GetDrawingMetrics();
    ui.Run ([&] {
        // Together with the fixture's three items this makes 23 rows, the number used for the full
        // list height below.
        for (int i = 0; i < 20; ++i)
            box->AddItem ("Row " + juce::String (i));
        // The box is 40 high, so only 20 pixels remain beneath it and the list has to open
        // upwards.
        box->setTopLeftPosition (100, UiHarness::windowHeight - 60);
        box->SetSelectedIndex (5, false);
    });
    ui.Click (*box, { 150, 20 });
    auto& window = box->GetListWindow();
    ui.Run ([&] {
        ASSERT_TRUE (window.isVisible());
        const int listHeight = m.buttonHeight * 23 + 2 * m.contentInset;
        const int titleBar = GetSystemTitleBarHeight();
        // Height = t - (title bar + 2 x inner spacing + U), with t = box top + label height.
        const int t = box->getY() + m.labelHeight;
        const int expectedHeight = t - (titleBar + 2 * window.GetInnerSpacing() + m.skinUnit);
        // Confirms that the list really had to be shortened; if all rows fitted, the height check
        // would not test the limit.
        EXPECT_LT (expectedHeight, listHeight);
        EXPECT_EQ (window.getHeight(), expectedHeight);
        EXPECT_LT (window.getBottom(), box->getBottom()) << "above the box";
        EXPECT_GE (window.getY(), titleBar) << "not under the title bar";
        // The box's width less its arrows sets the width here.
        const int boxWidth = box->getWidth() - 2 * m.narrowControlWidth;
        EXPECT_EQ (window.getWidth(), boxWidth + 2 * (m.panelMargin - m.skinUnit) + m.listScrollBarWidth);
        EXPECT_TRUE (UiHarness::MatchesGolden (window, "dropdown_above"));
    });
}

TEST_F (DropDowns, ALongListGetsRoomForTheScrollBar)
{
    const auto& m = GetDrawingMetrics();
    ui.Run ([&] {
        box->Clear();
        for (int i = 0; i < 40; ++i)
            box->AddItem ("A rather longer row " + juce::String (i));
        // Makes the box narrower than its texts, so that the text width decides the list's width.
        // The box still ends at 140, and the list fills the window from there down.
        box->setSize (160, 40);
        box->SetSelectedIndex (0, false);
    });
    ui.Click (*box, { 80, 20 });
    auto& window = box->GetListWindow();
    ui.Run ([&] {
        ASSERT_TRUE (window.isVisible());
        EXPECT_GT (window.getY(), box->getY()) << "below the box";
        EXPECT_EQ (window.getHeight(), UiHarness::windowHeight - box->getBottom());
        const int text = GetSchemeFont (2).getStringWidth ("A rather longer row 10") + m.itemInset;
        // The widest text sets the width here, not the narrow box.
        EXPECT_EQ (window.getWidth(), juce::jmax (m.standardControlWidth, text) + 2 * m.contentInset + m.listScrollBarWidth);
        EXPECT_TRUE (window.GetList().getVerticalScrollBar().isVisible());
        EXPECT_TRUE (UiHarness::MatchesGolden (window, "dropdown_long"));
    });
}

TEST_F (DropDowns, SwatchesAndADimmedItem)
{
    ui.Run ([&] {
        box->Clear();
        box->AddItemWithColour ("Orange", juce::Colours::orange);
        box->AddItemWithColour ("Half blue", juce::Colours::blue.withAlpha (0.4f));
        box->AddItem ("Dimmed");
        // Index 2 is "Dimmed", the item just added; the selected "Chosen" follows at index 3, so
        // the image holds a disabled and a selected row together.
        box->SetItemEnabled (2, false);
        box->AddItem ("Chosen");
        box->SetSelectedIndex (3, false);
    });
    ui.Click (*box, { 150, 20 });
    auto& window = box->GetListWindow();
    ui.Run ([&] {
        ASSERT_TRUE (window.isVisible());
        EXPECT_FALSE (window.GetList().getVerticalScrollBar().isVisible());
        EXPECT_TRUE (UiHarness::MatchesGolden (window, "dropdown_swatches"));
    });
}

TEST_F (DropDowns, BoxesGolden)
{
    auto panel = ui.Make<juce::Component>();
    auto labelled = ui.Make<DropDownListBox> ("Caption");
    auto plain = ui.Make<DropDownListBox>();
    ui.Run ([&] {
        panel->setSize (320, 190);
        box->SetSelectedIndex (1, false);
        for (auto* b : { labelled.get(), plain.get() })
        {
            b->AddItem ("A long item text that has to be fitted");
            b->SetSelectedIndex (0, false);
        }
        plain->SetShowArrows (false);
        box->setBounds (10, 10, 300, 40);
        labelled->setBounds (10, 60, 300, 60);
        plain->setBounds (10, 130, 200, 40);
        plain->setEnabled (false);
        // Adding the fixture's box to the panel takes it out of the window where SetUp showed it.
        // The panel does not own its children; the shared pointers keep them alive.
        for (auto* c : { (juce::Component*) box.get(), (juce::Component*) labelled.get(), (juce::Component*) plain.get() })
            panel->addAndMakeVisible (c);
    });
    ui.Show (*panel, { 0, 0, 320, 190 });
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (*panel, "dropdown_boxes")); });
}

TEST_F (DropDowns, ARightPressShowsTheContextMenuAtOnceAndALeftPressOnAnOpenListClosesIt)
{
    // The options are global, so the mode is switched off again in the block after the click,
    // before the left clicks and any later test.
    ui.Run ([] { GetOptions().lesson_editor_mode = true; });
    ui.Click (*box, { 150, 20 }, juce::ModifierKeys::rightButtonModifier);
    ui.Run ([&] {
        auto* popup = PopupWindow::GetShared();
        EXPECT_TRUE (popup->isVisible());
        EXPECT_FALSE (box->GetListWindow().isVisible());
        popup->Hide();
        GetOptions().lesson_editor_mode = false;
    });
    ui.Click (*box, { 150, 20 });
    ui.Run ([&] { EXPECT_TRUE (box->GetListWindow().isVisible()); });
    // The same click that opened the list must now close it, not close and reopen it.
    ui.Click (*box, { 150, 20 });
    ui.Run ([&] { EXPECT_FALSE (box->GetListWindow().isVisible()); });
}

TEST_F (DropDowns, InsideAFloatingWindowTheListIsItsChildAndClosesWithIt)
{
    auto owner = ui.Make<FloatingWindow> ("owner");
    auto anchor = ui.Make<juce::Component>();
    ui.Show (*anchor, { 20, 20, 50, 20 });
    ui.Run ([&] {
        owner->setSize (400, 200);
        owner->Show (anchor.get(), FloatingWindow::placeBelow);
        owner->addAndMakeVisible (*box);
        box->setBounds (20, 20, 300, 40);
        // Being a child component of the owner is separate from this link, which is set
        // explicitly. The checks below expect the list to be registered as the owner's child
        // window and to disappear when only the owner is hidden.
        box->SetOwnerWindow (owner.get());
    });
    ui.Click (*box, { 150, 20 });
    ui.Run ([&] {
        EXPECT_TRUE (box->GetListWindow().isVisible());
        EXPECT_EQ (owner->GetChildWindow(), &box->GetListWindow());
        owner->Hide();
        EXPECT_FALSE (box->GetListWindow().isVisible());
    });
}
