/*
 * Shows a popup menu as a touch panel that fills the anchor's window below its title bar and
 * replaces its rows in place for each submenu. Show copies the menu and ShowLevel builds the rows
 * of one level; a tap on a row leads either to another ShowLevel or to Finish. menuStack holds the
 * levels from the root to the one shown, and titles holds one entry for each level below the root.
 * Rows and menuStack point into rootMenu, so rootMenu must not change while they are filled.
 * Finish takes the panel down and passes the result to the handler.
 */
#include "app/TabletMenu.h"

#include "app/ApplicationHelpers.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "ui/UiScheme.h"

namespace
{
// The rows, the back button and TextWidth share this font, so measured widths match the drawn
// text.
juce::Font RowFont() { return GetSchemeFont (3); }

int TextWidth (const juce::String& text) { return (int) std::ceil (RowFont().getStringWidthFloat (text)); }
}

//==================================================================================================
TabletMenu::BackButton::BackButton() : ButtonControl (juce::String())
{
    stopTimer();
    const auto& m = GetDrawingMetrics();
    setSize (m.unitSize, m.buttonHeight);
}

void TabletMenu::BackButton::paint (juce::Graphics& g)
{
    const auto& r = GetDrawingPalette().GetRoles();
    const auto& m = GetDrawingMetrics();
    g.fillAll (r.panelTitle.darker (0.6f));
    const int square = getHeight();
    const auto arrow = GetSchemeImage ("back_arrow_icon.svg");
    if (arrow.isValid())
        g.drawImageAt (arrow, (square - arrow.getWidth()) / 2, (square - arrow.getHeight()) / 2);
    g.setColour (r.text);
    g.setFont (RowFont());
    // The arrow sits in a square as wide as the button is high, and the text follows after four
    // margins. ShowLevel reserves eight margins, which leaves four on the right.
    const int x = square + 4 * m.textMargin;
    g.drawText (getButtonText(), x, 0, getWidth() - x, getHeight(), juce::Justification::centredLeft, true);
}

//==================================================================================================
TabletMenu::Item::Item (TabletMenu& menu, const juce::PopupMenu::Item& shown) : owner (menu), item (shown)
{
    setOpaque (true);
    setName (item.text);
}

void TabletMenu::Item::paint (juce::Graphics& g)
{
    const auto& r = GetDrawingPalette().GetRoles();
    const auto& m = GetDrawingMetrics();
    const bool over = isMouseOver (true);
    g.fillAll (over ? r.menuBackground.contrasting (0.2f) : r.menuBackground);

    const float alpha = item.isEnabled ? 1.0f : 0.3f;
    int textX = 0;
    if (item.image != nullptr)
    {
        // With text, the picture keeps its own size, centred in a square at the left, and the text
        // moves past that square. Without text, the picture is fitted into the whole row.
        if (item.text.isNotEmpty())
        {
            const auto square = juce::Rectangle<float> (0.0f, 0.0f, (float) getHeight(), (float) getHeight());
            const auto drawn = item.image->getDrawableBounds();
            item.image->drawAt (g, square.getCentreX() - drawn.getCentreX(), square.getCentreY() - drawn.getCentreY(), alpha);
            textX = getHeight();
        }
        else
            item.image->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, alpha);
    }
    textX += 4 * m.textMargin;
    g.setColour ((over ? r.text.brighter (0.4f) : r.text).withMultipliedAlpha (alpha));
    g.setFont (RowFont());
    g.drawText (item.text, textX, 0, getWidth() - textX, getHeight(), juce::Justification::centredLeft, true);
    if (separatorBelow)
    {
        g.setColour (r.outline);
        g.fillRect (textX, getHeight() - 1, getWidth() - textX, 1);
    }
}

void TabletMenu::Item::mouseDown (const juce::MouseEvent&)
{
    if (! item.isEnabled)
        return;
    // The panel may rebuild its rows, which deletes this one: act last.
    if (item.subMenu != nullptr)
        owner.ShowLevel (*item.subMenu, item.text);
    else
        owner.Finish (item.itemID);
}

//==================================================================================================
TabletMenu::TabletMenu()
{
    setName ("TabletMenu");
    backButton.addListener (this);
    addChildComponent (backButton);
    list.setViewedComponent (&rowHolder, false);
    list.setScrollBarsShown (true, false);
    addAndMakeVisible (list);
    addKeyListener (this);
    setWantsKeyboardFocus (true);
}

TabletMenu::~TabletMenu()
{
    removeKeyListener (this);
    rows.clear();
}

void TabletMenu::Show (juce::Component* anchor, const juce::PopupMenu& menu, MenuResultHandler* newHandler)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Ownership is taken before the first return, so a null anchor deletes the handler without
    // calling it.
    std::unique_ptr<MenuResultHandler> taken (newHandler);
    if (anchor == nullptr)
        return;
    // Rows refer to items inside rootMenu and menuStack points at its levels, so both are emptied
    // before the assignment replaces those items.
    rows.clear();
    menuStack.clear();
    titles.clear();
    rootMenu = menu;
    handler = std::move (taken);
    host = anchor->getTopLevelComponent();
    const auto& m = GetDrawingMetrics();
    const int border = m.windowBorderWidth, top = GetSystemTitleBarHeight();
    // The size has to be known before ShowLevel runs, because row heights and list bounds are
    // derived from getHeight().
    setSize (juce::jmax (0, host->getWidth() - border), juce::jmax (0, host->getHeight() - top));
    ShowLevel (rootMenu, {});
    setTopLeftPosition (border, top);
    host->addAndMakeVisible (this);
    toFront (true);
}

void TabletMenu::ShowLevel (const juce::PopupMenu& menu, const juce::String& title)
{
    const auto& m = GetDrawingMetrics();
    if (std::find (menuStack.begin(), menuStack.end(), &menu) == menuStack.end())
        menuStack.push_back (&menu);

    int topOffset = 0, width = 0;
    if (menuStack.size() < 2)
    {
        titles.clear();
        backButton.setVisible (false);
    }
    else
    {
        // A title is added only when the level was entered from a row. After going back from B to
        // A, titles still holds A's title and the stack holds root and A, so 1 < 1 fails and
        // nothing is added twice.
        if (titles.size() < (int) menuStack.size() - 1)
            titles.add (title);
        backButton.setButtonText (title);
        backButton.setVisible (true);
        topOffset = m.buttonHeight;
        width = m.buttonHeight + 8 * m.textMargin + TextWidth (title);
    }

    // Rows go before the items they point into change: the old level's rows are deleted first.
    rows.clear();
    int count = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        ++count;
    const int freeHeight = getHeight() - topOffset;
    // Separators are counted too. With a rowHeight of 40 and 600 free, 10 entries give rows of 60;
    // 20 entries give 30, which is raised to 40, and the list scrolls.
    const int itemHeight = juce::jlimit (m.rowHeight, 2 * m.rowHeight, count > 0 ? freeHeight / count : m.rowHeight);

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
        {
            // A separator gets no row of its own: it becomes a line on the row above, and a
            // leading one is dropped.
            if (! rows.empty())
                rows.back()->separatorBelow = true;
            continue;
        }
        rows.push_back (std::make_unique<Item> (*this, item));
        width = juce::jmax (width, TextWidth (item.text) + 8 * m.textMargin + (item.subMenu != nullptr ? itemHeight : 0)
                                       + (item.image != nullptr && item.text.isNotEmpty() ? itemHeight : 0));
    }

    const int menuWidth = juce::jmax (width, 2 * m.minimumMenuWidth);
    if (backButton.isVisible())
        backButton.setBounds (0, 0, menuWidth, m.buttonHeight);
    list.setBounds (0, topOffset, menuWidth, getHeight() - topOffset);
    int y = 0;
    for (auto& row : rows)
    {
        row->setBounds (0, y, menuWidth, itemHeight);
        rowHolder.addAndMakeVisible (*row);
        y += itemHeight;
    }
    rowHolder.setSize (menuWidth, y);
    list.setViewPosition (0, 0);
    repaint();
}

void TabletMenu::Back()
{
    if (menuStack.size() < 2)
        return;
    if (! titles.isEmpty())
        titles.remove (titles.size() - 1);
    // ShowLevel pushes the menu it is given, so the parent is popped as well: root, A, B shrinks
    // to root, and showing A makes it root, A again.
    menuStack.pop_back();
    const auto* top = menuStack.back();
    menuStack.pop_back();
    ShowLevel (*top, titles.isEmpty() ? juce::String() : titles[titles.size() - 1]);
}

// The handler is moved out of the member, so it is called at most once for each Show; a further
// call finds it null.
void TabletMenu::Finish (int itemId)
{
    // The handler may open dialogs or delete the menu's owner: take everything off first.
    auto finished = std::move (handler);
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    host = nullptr;
    if (finished != nullptr)
        finished->modalStateFinished (itemId);
}

void TabletMenu::paint (juce::Graphics& g)
{
    const auto& r = GetDrawingPalette().GetRoles();
    g.setColour (r.menuBackground);
    g.fillRect (0, 0, list.getRight(), getHeight());
    g.setColour (r.overlay);
    g.fillRect (list.getRight(), 0, getWidth() - list.getRight(), getHeight());
}

void TabletMenu::mouseDown (const juce::MouseEvent& event)
{
    // The back button covers the strip above the list, so a tap that reaches the panel itself
    // outside the list lies beside the menu.
    if (event.eventComponent == this && ! list.getBounds().contains (event.getPosition()))
        Finish (0);
}

void TabletMenu::buttonClicked (juce::Button* button)
{
    if (button == &backButton)
        Back();
}

bool TabletMenu::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    Finish (0);
    return true;
}
