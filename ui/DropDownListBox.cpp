/*
 * Shows a chosen item in a box and lets the user change it from a list window or with two arrow
 * buttons. A left click or an arrow posts a message to the box, whose handler opens the list or
 * steps the selection. A click in the list goes to the window as its listener, which passes the
 * row to SetSelectedIndex; that sets flags in pending, and handleAsyncUpdate later tells the box's
 * listeners. The list reads the box's own item vector through a pointer, so the window must be
 * hidden before the box goes away.
 */
#include "ui/DropDownListBox.h"

#include "app/ApplicationHelpers.h"
#include "app/CustomMessage.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/MainWindowContent.h"
#include "ui/UiClock.h"
#include "ui/UiScheme.h"

namespace
{
juce::Font LabelFont() { return GetSchemeFont (2); }
}

//==================================================================================================
DropDownList::DropDownList() : juce::ListBox ("Drop Down List Box", nullptr)
{
    setModel (this);
    setRowHeight (GetDrawingMetrics().buttonHeight);
    // The row under the mouse becomes the framework's selection, and this is the row that is read
    // when a click arrives. The item already chosen is kept apart in currentRow.
    setMouseMoveSelectsRows (true);
    setOutlineThickness (0);
    setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    deselectAllRows();
}

// Keeps the pointer, not a copy, so the vector must outlive its use here. Null gives an empty
// list.
void DropDownList::SetItems (const std::vector<DropDownItem>* newItems)
{
    items = newItems;
    updateContent();
}

void DropDownList::SetCurrentRow (int index)
{
    // A box showing free text has no selected item and passes -1, which clears the mark.
    if (index < 0)
    {
        currentRow = -1;
        deselectAllRows();
        repaint();
        return;
    }
    index = juce::jlimit (0, getNumRows(), index);
    selectRow (index);
    currentRow = index;
    scrollToEnsureRowIsOnscreen (index);
    // The framework's selection is only ever the row under the mouse.
    deselectAllRows();
    repaint();
}

void DropDownList::AddListener (DropDownListListener* listener)
{
    if (listener != nullptr)
        listeners.push_back (listener);
}

void DropDownList::RemoveListener (DropDownListListener* listener)
{
    // A listener added twice is told twice, but one call here takes out both entries.
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

int DropDownList::getNumRows()
{
    return items != nullptr ? (int) items->size() : 0;
}

void DropDownList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // The framework may ask for rows past the last item, so the row is checked before the vector
    // is read.
    if (items == nullptr || ! juce::isPositiveAndBelow (row, items->size()))
        return;
    const auto& item = (*items)[(size_t) row];
    const auto& m = GetDrawingMetrics();
    const auto& r = GetDrawingPalette().GetRoles();
    const int u = m.skinUnit;
    const bool current = row == currentRow;

    juce::Font font = LabelFont();
    // The current item's look wins over the hover look when the mouse is on it.
    if (current)
    {
        DrawPanelInRect (g, { 0, u, width, height - 2 * u }, r.highlight, juce::Colours::transparentBlack);
        font = juce::Font (GetDefaultFontName(), m.buttonFontHeight, juce::Font::bold);
    }
    else if (rowIsSelected)
        DrawPanelInRect (g, { 0, u, width, height - 2 * u }, r.popupFill.contrasting (SchemeMetrics::hoverAmount),
                         juce::Colours::transparentBlack);
    g.setFont (font);

    // Items added without a colour carry a transparent one, and that is what selects the plain
    // text row.
    if (item.colour.isTransparent())
    {
        // A disabled item is dimmed unless it is the current one, which keeps full strength on its
        // highlight.
        g.setColour (item.enabled || current ? r.text : r.text.withMultipliedAlpha (SchemeMetrics::disabledTextAlpha));
        g.drawText (item.text, u, 0, width - 2 * u, height, juce::Justification::centredLeft, true);
        return;
    }
    // A partly transparent swatch shows the cross through it.
    const juce::Rectangle<int> swatch (4, 3, 40, height - 6);
    g.setColour (juce::Colours::black);
    g.drawText ("X", swatch, juce::Justification::centred, false);
    g.setColour (item.colour);
    g.fillRect (swatch);
    g.setColour (item.colour.contrasting (1.0f));
    g.drawRect (swatch.toFloat(), 1.0f);
    g.setColour (r.text);
    // The swatch ends at x = 44, and u + 43 starts the text beyond it. Taking 43 off the width as
    // well keeps a right margin of u.
    g.drawText (item.text, u + 43, 0, width - 2 * u - 43, height, juce::Justification::centredLeft, true);
}

void DropDownList::TellListeners()
{
    // The next index is capped by the count after each call. With three listeners, if the one at
    // index 2 removes itself and another, one is left and the next index is min (1, 0) = 0.
    for (int i = (int) listeners.size() - 1; i >= 0; i = juce::jmin (i - 1, (int) listeners.size() - 1))
        listeners[(size_t) i]->DropDownListItemChosen (this);
}

void DropDownList::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // A click on a disabled row tells nobody, so the list stays open.
    if (items != nullptr && juce::isPositiveAndBelow (row, items->size()) && (*items)[(size_t) row].enabled)
        TellListeners();
}

void DropDownList::mouseDown (const juce::MouseEvent& event)
{
    auto& bar = getVerticalScrollBar();
    const bool fromScrollBar = event.originalComponent == &bar || bar.isParentOf (event.originalComponent);
    // A press outside the list is reported like a choice, which closes the window. With no row
    // selected the box gets -1 and ignores it. The scroll bar is left out so that using it does
    // not close the list.
    if (! getLocalBounds().contains (event.getEventRelativeTo (this).getPosition()) && ! fromScrollBar)
        TellListeners();
}

//==================================================================================================
DropDownListWindow::DropDownListWindow() : FloatingWindow ("DropDownWindow")
{
    SetAlwaysBelow();
    addAndMakeVisible (list);
    list.AddListener (this);
}

DropDownListWindow::~DropDownListWindow()
{
    list.RemoveListener (this);
}

void DropDownListWindow::Show (DropDownListBox* newBox, int selectedIndex, const std::vector<DropDownItem>* items)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (IsOpen() || newBox == nullptr || items == nullptr)
        return;
    const auto& m = GetDrawingMetrics();
    const int ci = m.contentInset, pm = m.panelMargin, ii = m.itemInset, u = m.skinUnit, bh = m.buttonHeight;
    const bool arrows = newBox->GetShowArrows();

    box = newBox;
    list.SetItems (items);
    // The height that shows every row: 10 items with bh = 20 and ci = 3 need 206.
    const int listHeight = bh * (int) items->size() + 2 * ci;
    const int boxWidth = box->getWidth() - (arrows ? 2 * m.narrowControlWidth : 0);

    auto* content = GetMainWindowContent();
    auto* contentComponent = content != nullptr ? content->GetFloatingWindowParent() : nullptr;
    if (contentComponent == nullptr)
        contentComponent = box->getTopLevelComponent();
    // With a plug-in editor window open the positions are screen coordinates, otherwise they are
    // relative to the content component. area and boxTopY must be in the same system, since they
    // are compared below.
    const bool onScreen = content != nullptr && content->IsPluginEditorWindowOpen();
    juce::Rectangle<int> area;
    int boxTopY = 0, contentY = 0;
    if (onScreen)
    {
        area = contentComponent->getScreenBounds();
        boxTopY = box->getScreenY();
        contentY = area.getY();
    }
    else
    {
        area = contentComponent->getLocalBounds();
        boxTopY = contentComponent->getLocalPoint (box, juce::Point<int>()).y;
        contentY = contentComponent->getY();
    }
    const int boxBottom = boxTopY + box->getHeight();

    int textWidth = 0;
    const auto font = LabelFont();
    for (const auto& item : *items)
        textWidth = juce::jmax (textWidth, font.getStringWidth (item.text) + ii);
    // The list is as wide as its longest text needs, but not narrower than the standard width or
    // the box. A longest text of 140 with ii = 6 and ci = 3 needs 152; a box of 160 with pm = 5
    // and u = 1 asks for 168 and wins.
    int w = juce::jmax (juce::jmax (m.standardControlWidth, textWidth) + 2 * ci, boxWidth + 2 * (pm - u));

    // With arrows, the box proper begins one arrow's width to the right of the component's left
    // edge.
    SetHorizontalOffset (u - pm + (arrows ? m.narrowControlWidth : 0));
    SetAnchorWidth (arrows ? w - 2 * m.narrowControlWidth - ii - pm : 0);

    int placement = placeBelow, h = 0;
    // The list goes above only if it does not fit below and the box's bottom is past the middle of
    // the area. In an area from 0 to 600, a box ending at 500 with a list of 206 goes above; one
    // ending at 290 with a list of 400 stays below and is cut to 310.
    if (area.getBottom() < boxBottom + listHeight && boxBottom > area.getCentreY())
    {
        placement = placeAbove;
        const int t = boxTopY + m.labelHeight;
        h = juce::jmin (listHeight, t - area.getY());
        // Whatever would reach above the title bar limit is cut from the height. With t = 300, a
        // list of 400, an area starting at 0, a spacing of 2 and u = 1, top is -5; against a limit
        // of 20, h falls from 300 to 275.
        const int top = juce::jmax (area.getY(), t - listHeight) - 2 * GetInnerSpacing() - u;
        const int limit = contentY + GetSystemTitleBarHeight();
        if (top < limit)
            h -= limit - top;
    }
    else
        h = juce::jmin (listHeight, area.getBottom() - boxBottom);
    // In a very low area the cut for the title bar can exceed the height there was.
    h = juce::jmax (0, h);

    int listWidth = w - 2 * ci;
    // Rows that do not fit need a scroll bar, so the window grows by its width. The list grows by
    // half the difference between bar and thumb on top: a bar of 12 with a thumb of 6 adds 12 to
    // the window and 15 to the list.
    if (h < listHeight)
    {
        w += m.listScrollBarWidth;
        listWidth += m.listScrollBarWidth + (m.listScrollBarWidth - m.listThumbWidth) / 2;
    }
    setSize (w, h);
    list.setBounds (ci, ci, listWidth, juce::jmax (0, h - 2 * ci));
    // Comes after the list has its final bounds, because scrolling the row into view depends on
    // its height.
    list.SetCurrentRow (selectedIndex);
    FloatingWindow::Show (box, placement);
}

void DropDownListWindow::DropDownListItemChosen (DropDownList* chosen)
{
    const int row = chosen->getSelectedRow();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    // Notifying is asked for even if the row is the one already selected, so choosing it again is
    // reported.
    if (box != nullptr)
        box->SetSelectedIndex (row, true);
    Hide();
}

//==================================================================================================
DropDownListBox::DropDownListBox (const juce::String& name, bool attachLabel, bool labelAbove)
{
    const auto& m = GetDrawingMetrics();
    const auto& r = GetDrawingPalette().GetRoles();
    SetOwnerComponent (this);
    setName (name);
    if (name.isNotEmpty())
    {
        label = std::make_unique<juce::Label> ("Dropdown Label", name);
        label->setJustificationType (juce::Justification::centredBottom);
        label->setFont (LabelFont());
        label->setColour (juce::Label::textColourId, r.text);
        // A press on the label reaches the box's mouseDown, so it opens the list too.
        label->addMouseListener (this, false);
        // An attached label becomes a child of the box's parent and follows the box. The second
        // argument means "on the left", hence the negation.
        if (attachLabel)
            label->attachToComponent (this, ! labelAbove);
        else
        {
            // Across the top: the box and its arrows begin below it.
            boxTop = m.labelHeight;
            addAndMakeVisible (*label);
        }
    }

    const std::pair<ButtonControl*, const char*> arrows[] = { { &nextArrow, "right_arrow_icon.svg" },
                                                              { &previousArrow, "left_arrow_icon.svg" } };
    for (const auto& [arrow, image] : arrows)
    {
        // The size is set once here, since resized only positions the arrows.
        arrow->setSize (m.narrowControlWidth, m.buttonHeight);
        arrow->setWantsKeyboardFocus (false);
        arrow->addListener (this);
        arrow->SetImage (GetSchemeImage (image), 0, 0);
        addAndMakeVisible (arrow);
    }

    SetMidiLearn (false, true);
    // Triggers resized, so the label and arrows have to be in place before it.
    setSize (m.dropDownWidth, m.buttonHeight);
    setWantsKeyboardFocus (true);
}

DropDownListBox::~DropDownListBox()
{
    nextArrow.removeListener (this);
    previousArrow.removeListener (this);
    stopTimer (frontTimer);
    // An open list still points at this box and its items, so it is closed before they are
    // destroyed.
    listWindow.Hide();
}

void DropDownListBox::AddItem (const juce::String& text)
{
    items.push_back ({ text, {}, juce::Colours::transparentBlack, true });
}

void DropDownListBox::AddItemWithValue (const juce::String& text, const ServerValue& value)
{
    items.push_back ({ text, value, juce::Colours::transparentBlack, true });
}

void DropDownListBox::AddItemWithColour (const juce::String& text, juce::Colour colour)
{
    items.push_back ({ text, {}, colour, true });
}

void DropDownListBox::SetItemEnabled (int i, bool enabled)
{
    if (juce::isPositiveAndBelow (i, items.size()))
        items[(size_t) i].enabled = enabled;
}

void DropDownListBox::Clear()
{
    // Resets the selection to -1 before the items go, so that no index is left pointing at a
    // removed item.
    SetText ({});
    items.clear();
}

juce::String DropDownListBox::GetItemText (int i) const
{
    return juce::isPositiveAndBelow (i, items.size()) ? items[(size_t) i].text : juce::String();
}

// An index out of range, -1 included, leaves everything as it was; SetText is what clears the
// selection.
void DropDownListBox::SetSelectedIndex (int i, bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! juce::isPositiveAndBelow (i, items.size()))
        return;
    shownText = items[(size_t) i].text;
    if (i != selectedIndex)
    {
        listWindow.SetSelectedRow (i);
        selectedIndex = i;
        pending |= repaintPending;
        triggerAsyncUpdate();
        repaint();
    }
    // Also for the index already selected: choosing it again is still a choice.
    if (notify)
    {
        // The flags gather until the update runs, so several changes before then reach the
        // listeners as one call, and they read the latest selection.
        pending |= tellPending;
        triggerAsyncUpdate();
    }
}

juce::String DropDownListBox::GetSelectedText() const { return GetItemText (selectedIndex); }

ServerValue DropDownListBox::GetSelectedValue() const
{
    return juce::isPositiveAndBelow (selectedIndex, items.size()) ? items[(size_t) selectedIndex].value : ServerValue();
}

juce::String DropDownListBox::GetShownText() const
{
    // The text given to SetText is used only while no item is selected.
    return juce::isPositiveAndBelow (selectedIndex, items.size()) ? items[(size_t) selectedIndex].text : shownText;
}

void DropDownListBox::SelectText (const juce::String& text)
{
    // Ignores case, and the first match wins. Without a match the selection stays as it is.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].text.equalsIgnoreCase (text))
            return SetSelectedIndex ((int) i, false);
}

void DropDownListBox::SelectItemByText (const juce::String& text)
{
    // Case counts here, unlike in SelectText.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].text == text)
            return SetSelectedIndex ((int) i, false);
}

void DropDownListBox::SelectValue (const ServerValue& value)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].value.Equals (value))
            return SetSelectedIndex ((int) i, false);
    // A value that no item holds is shown as text, with nothing selected.
    SetText (value.ToText());
}

void DropDownListBox::SetText (const juce::String& text)
{
    shownText = text;
    selectedIndex = -1;
    repaint();
}

void DropDownListBox::AddListener (DropDownListBoxListener* listener)
{
    if (listener != nullptr)
        listeners.push_back (listener);
}

void DropDownListBox::RemoveListener (DropDownListBoxListener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void DropDownListBox::SetServerTarget (int newDataType)
{
    serverDataType = newDataType;
    SetTarget (newDataType, DF_SELECT, -1);
    nextArrow.SetTarget (newDataType, DF_NEXT_ITEM, -1);
    previousArrow.SetTarget (newDataType, DF_PREVIOUS_ITEM, -1);
    resized();
}

void DropDownListBox::SetShowArrows (bool show)
{
    arrowsShown = show;
    nextArrow.setVisible (show);
    previousArrow.setVisible (show);
    // Called by hand because the box's own size has not changed, so the framework would not call
    // it.
    resized();
    repaint();
}

void DropDownListBox::SetBackgroundColour (juce::Colour colour)
{
    // The colour is used for the outline of the panel in paint; the fill comes from the palette.
    outlineColour = colour;
    repaint();
}

void DropDownListBox::ServerValueChanged (const ServerNotification& notification)
{
    // Notifications that arrive while the box is not on screen are dropped, for the arrows as
    // well.
    if (! isShowing())
        return;
    nextArrow.ServerValueChanged (notification);
    previousArrow.ServerValueChanged (notification);
    const int f = notification.function;
    // The notification only says that something changed; the index itself is asked from the
    // server. Next and previous count too, since they move the same selection. Listeners are not
    // told of a change that comes in this way.
    if (notification.target == serverDataType && (f == DF_SELECT || f == DF_NEXT_ITEM || f == DF_PREVIOUS_ITEM))
        SetSelectedIndex (CallServerDirect (serverDataType, DF_SELECT).GetInt(), false);
}

void DropDownListBox::buttonClicked (juce::Button* button)
{
    const auto now = GetUiMilliseconds();
    // Clicks within the repeat time of the last one are dropped, also when that one was.
    const bool moves = ElapsedSince (lastArrowClick, now) > arrowRepeatMs;
    // If the repeat time were 200 ms, clicks at 0, 150 and 300 would move once: the third is only
    // 150 after the second.
    lastArrowClick = now;
    if (! moves)
        return;
    if (button == &nextArrow)
        PostCustomMessage (this, nextMessage, 0, {});
    else if (button == &previousArrow)
        PostCustomMessage (this, previousMessage, 0, {});
}

void DropDownListBox::ShowList (int currentItem)
{
    if (auto* owner = ownerWindow.get())
        owner->SetChildWindow (&listWindow);
    listWindow.Show (this, currentItem, &items);
}

void DropDownListBox::handleMessage (const juce::Message& message)
{
    const auto* custom = dynamic_cast<const CustomMessage*> (&message);
    if (custom == nullptr)
        return;
    const int count = (int) items.size();
    switch (custom->id)
    {
        case showListMessage:
            ShowList (selectedIndex);
            break;
        case contextMenuMessage:
            ShowContextMenu();
            break;
        case nextMessage:
            // Wraps at the end: with 3 items, index 2 goes to 0. With nothing selected, -1 goes to
            // 0 as well.
            if (count > 0)
                SetSelectedIndex (selectedIndex + 1 < count ? selectedIndex + 1 : 0, true);
            break;
        case previousMessage:
            // Wraps at the start: with 3 items, both 0 and -1 go to 2.
            if (count > 0)
                SetSelectedIndex (selectedIndex - 1 >= 0 ? selectedIndex - 1 : count - 1, true);
            break;
        default:
            break;
    }
}

void DropDownListBox::handleAsyncUpdate()
{
    if ((pending & tellPending) != 0)
    {
        // Cleared before the calls, so a listener that makes a new choice sets it again and gets a
        // further update.
        pending &= ~tellPending;
        // Last to first; a listener may remove itself, so the index follows the count.
        for (int i = (int) listeners.size() - 1; i >= 0; i = juce::jmin (i - 1, (int) listeners.size() - 1))
            listeners[(size_t) i]->DropDownSelectionChanged (this);
    }
    if ((pending & repaintPending) != 0)
    {
        pending &= ~repaintPending;
        repaint();
    }
}

void DropDownListBox::timerCallback (int timerId)
{
    if (timerId != frontTimer)
        return;
    // Raises the list without giving it the keyboard focus, and only once per start of the timer.
    listWindow.toFront (false);
    stopTimer (frontTimer);
}

void DropDownListBox::mouseDown (const juce::MouseEvent& event)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (IsLeftClick (event))
    {
        // A second press closes the list. A disabled box can still close an open list but not open
        // one.
        if (listWindow.IsOpen())
            listWindow.Hide();
        else if (isEnabled())
            PostCustomMessage (this, showListMessage, 0, {});
    }
    else if (IsRightClick (event))
        ShowContextMenu();
}

void DropDownListBox::mouseUp (const juce::MouseEvent&)
{
    // Each release starts the wait afresh, so the list window is raised 100 ms after the last one.
    startTimer (frontTimer, 100);
}

void DropDownListBox::enablementChanged()
{
    const bool enabled = isEnabled();
    // An attached label is not a child of the box and would not take over its disabled state.
    if (label != nullptr)
        label->setEnabled (enabled);
    nextArrow.setEnabled (enabled);
    previousArrow.setEnabled (enabled);
    repaint();
}

void DropDownListBox::resized()
{
    const auto& m = GetDrawingMetrics();
    // Only a label inside the box is placed here; an attached one positions itself.
    if (label != nullptr && label->getParentComponent() == this)
        label->setBounds (arrowsShown ? m.narrowControlWidth : 0, 0, getWidth(), m.labelHeight);
    if (nextArrow.isVisible())
    {
        previousArrow.setTopLeftPosition (0, boxTop);
        nextArrow.setTopLeftPosition (getWidth() - nextArrow.getWidth(), boxTop);
    }
}

void DropDownListBox::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const auto& r = GetDrawingPalette().GetRoles();
    const int u = m.skinUnit;
    const bool enabled = isEnabled();

    // The panel fills what the arrows leave: in a box 200 wide with arrows of 20 and u = 1, left
    // is 21 and the width is 158.
    const int left = (previousArrow.isVisible() ? previousArrow.getRight() : 0) + u;
    const int top = boxTop + u;
    const int width = getWidth() - left - u - (nextArrow.isVisible() ? nextArrow.getWidth() : 0);
    const int height = getHeight() - u - top;

    auto fill = r.button, outline = outlineColour;
    if (! enabled)
    {
        fill = fill.withMultipliedAlpha (SchemeMetrics::disabledAlpha);
        outline = outline.withMultipliedAlpha (SchemeMetrics::disabledAlpha);
    }
    // Under another look and feel no panel is drawn, just the text and the arrow image. The mouse
    // over a child, such as an arrow button, also counts as over the box.
    if (auto* lf = dynamic_cast<CustomLookAndFeel*> (&getLookAndFeel()))
        lf->DrawControlPanel (g, false, left, top, width, height, fill, outline, enabled && isMouseOver (true), false, 1.0f);

    const auto arrow = GetSchemeImage ("drop_down_arrow.svg");
    const auto text = GetShownText();
    if (text.isNotEmpty())
    {
        g.setFont (LabelFont());
        g.setColour (enabled ? r.text : r.text.withMultipliedAlpha (SchemeMetrics::disabledAlpha));
        // The width leaves room for the arrow image at the right. Long text may wrap to two lines
        // but is not squeezed.
        g.drawFittedText (text, left + m.itemInset + (int) (m.cornerSize / 4.0f), top,
                          width - 3 * m.itemInset - arrow.getWidth(), height, juce::Justification::centredLeft, 2, 1.0f);
    }
    if (arrow.isValid())
        g.drawImageAt (arrow, left + width - 2 * u - arrow.getWidth(), top + (height - arrow.getHeight()) / 2);
}
