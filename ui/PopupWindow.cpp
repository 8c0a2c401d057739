/*
 * Turns a juce::PopupMenu into a window of drawn rows and carries the chosen id back to a result
 * handler. PresentMenu is the common path: it replaces the old rows, builds one Item per menu
 * entry, measures and stacks them, then shows the window. A left click is deferred through an
 * async update, which opens the row's sub-menu or reports the id and closes the chain up to the
 * root. Sub-menu windows belong to their rows and borrow the root's handler, so ownsHandler
 * decides who deletes it. Item targets must be added before presenting, which uses them up.
 */
#include "ui/PopupWindow.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/UiScheme.h"

namespace
{
// Null until CreateShared and again after DeleteShared, so users of GetShared have to check it.
std::unique_ptr<PopupWindow> sharedPopup;

juce::Image SubmenuArrow()
{
    return GetSchemeImage ("sub_menu_arrow.svg");
}
}

//==================================================================================================
PopupWindow::Item::Item (PopupWindow& window, const juce::PopupMenu::Item& item)
    : owner (window), font (GetSchemeFont (2)), text (item.text),
      shortcut (item.shortcutKeyDescription), customComponent (item.customComponent), itemId (item.itemID),
      ticked (item.isTicked), separator (item.isSeparator), enabled (item.isEnabled), colour (item.colour)
{
    SetOwnerComponent (this);
    // The row keeps its own copy, as the menu item owns its drawable through a unique pointer.
    if (item.image != nullptr)
        image = item.image->createCopy();
    if (item.subMenu != nullptr)
        submenu = *item.subMenu;
    if (customComponent != nullptr)
    {
        // A picture row (a language's flag) takes the size it asks for and is drawn by itself.
        int width = 0, height = 0;
        customComponent->getIdealSize (width, height);
        customComponent->setSize (width, height);
        // Clicks fall through to the row, whose mouseUp makes the choice; otherwise the picture
        // would swallow them.
        customComponent->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (customComponent.get());
    }
}

void PopupWindow::Item::resized()
{
    if (customComponent != nullptr)
        customComponent->setBounds (getLocalBounds().reduced (GetDrawingMetrics().itemInset, GetDrawingMetrics().skinUnit));
}

void PopupWindow::Item::paint (juce::Graphics& g)
{
    const auto& metrics = GetDrawingMetrics();
    const auto& roles = GetDrawingPalette().GetRoles();
    if (separator)
    {
        g.setColour (roles.popupOutline);
        g.fillRect (juce::Rectangle<float> (0.0f, (float) getHeight() * 0.5f - metrics.lineThickness * 0.5f,
                                            (float) getWidth(), metrics.lineThickness));
        return;
    }

    g.setOpacity (enabled ? 1.0f : 0.3f);
    const auto inner = getLocalBounds().reduced (metrics.skinUnit);
    if (ticked)
        DrawPanelInRect (g, inner, roles.accent, juce::Colours::transparentBlack);
    if (enabled && isMouseOver (true))
        DrawPanelInRect (g, inner, roles.popupFill.contrasting (SchemeMetrics::hoverAmount), juce::Colours::transparentBlack);

    const int inset = metrics.itemInset;
    int textStart = inset;
    if (image != nullptr || colour.isOpaque())
    {
        // With text the box is a square of the row's height; without text it spans the row. For
        // height 20 and inset 4 the square starts as (4, 0, 20, 20), shrinks to (8, 4, 12, 12),
        // and the text then starts at 20 + 4 = 24.
        const int boxWidth = text.isEmpty() ? getWidth() - 2 * inset : getHeight();
        const auto box = juce::Rectangle<int> (inset, 0, boxWidth, getHeight()).reduced (inset);
        if (image != nullptr)
        {
            const auto drawn = image->getDrawableBounds();
            auto target = box.toFloat();
            // An image that fits keeps its natural size, centred. Without this, drawWithin would
            // enlarge small icons to fill the box; larger ones are still scaled down to it.
            if (drawn.getWidth() <= target.getWidth() && drawn.getHeight() <= target.getHeight())
                target = drawn.withCentre (target.getCentre());
            image->drawWithin (g, target, juce::RectanglePlacement::centred, enabled ? 1.0f : 0.3f);
        }
        else
        {
            g.setColour (colour.withMultipliedAlpha (enabled ? 1.0f : 0.3f));
            g.fillRect (box);
        }
        textStart = box.getRight() + inset;
    }
    textStart += textIndent;

    auto textColour = roles.text;
    if (! enabled)
        textColour = textColour.withMultipliedAlpha (SchemeMetrics::disabledAlpha);
    g.setColour (textColour);
    g.setFont (ticked ? font.boldened() : font);
    const juce::Rectangle<int> textArea (textStart, 0, getWidth() - textStart, getHeight());
    g.drawText (text, textArea, juce::Justification::centredLeft, true);
    if (shortcut.isNotEmpty())
        g.drawText (shortcut, textArea.withTrimmedRight (inset), juce::Justification::centredRight, true);

    if (submenu.getNumItems() > 0)
    {
        const auto arrow = SubmenuArrow();
        if (arrow.isValid())
            g.drawImageAt (arrow, getWidth() - inset - arrow.getWidth(), getHeight() / 2 - arrow.getWidth() / 2);
    }
}

// Hovering acts after hoverDelayMs, so crossing a row on the way elsewhere changes nothing. A row
// without a sub-menu closes the one a sibling left open; an enabled row with one opens it. If this
// row's own sub-menu is already visible, no timer starts.
void PopupWindow::Item::mouseEnter (const juce::MouseEvent&)
{
    if (submenuWindow == nullptr || ! submenuWindow->isVisible())
    {
        if (submenu.getNumItems() == 0)
            startTimer (closeSiblingTimer, hoverDelayMs);
        else if (enabled)
            startTimer (openSubmenuTimer, hoverDelayMs);
    }
    repaint();
}

void PopupWindow::Item::mouseExit (const juce::MouseEvent&)
{
    stopTimer (openSubmenuTimer);
    stopTimer (closeSiblingTimer);
    repaint();
}

void PopupWindow::Item::timerCallback (int timerId)
{
    // JUCE timers repeat until stopped, so this makes each hover act once.
    stopTimer (timerId);
    if (timerId == closeSiblingTimer)
        owner.SetChildWindow (nullptr);
    else
        ShowSubmenu (submenu);
}

void PopupWindow::Item::mouseUp (const juce::MouseEvent& event)
{
    if (IsLeftClick (event))
    {
        // The choice is made after the mouse handler has returned.
        triggerAsyncUpdate();
        return;
    }
    if (IsRightClick (event) && GetOptions().lesson_editor_mode.load() && dataType != 0 && function != 0)
    {
        juce::PopupMenu lessonMenu;
        lessonMenu.addItem (addMenuItemLessonStep, "Add lesson step for menu item");
        if (submenuWindow == nullptr)
            submenuWindow = std::make_unique<PopupWindow>();
        // Registered before ShowSubmenu, because PresentMenu reads the targets while it builds
        // rows and then clears them. The lesson row thereby carries this row's data type and
        // function.
        submenuWindow->AddItemTarget (addMenuItemLessonStep, dataType, function);
        ShowSubmenu (lessonMenu);
    }
}

// Runs after the click's mouse handler has returned. Without a result handler nothing happens, not
// even a sub-menu opening. A row with a sub-menu opens it and reports no id; a disabled row does
// neither.
void PopupWindow::Item::handleAsyncUpdate()
{
    auto* handler = owner.resultHandler;
    if (handler == nullptr)
        return;
    if (submenu.getNumItems() > 0)
    {
        if (enabled)
            ShowSubmenu (submenu);
        return;
    }
    if (! enabled)
        return;
    if (itemId == addMenuItemLessonStep && dataType != 0 && function != 0)
        CallServer (DT_LESSON_STEP, DF_ADD, ServerValue::FromInt (dataType), ServerValue::FromInt (function));
    // Taken before the handler runs, so that closing does not read a member of this row: a handler
    // that presents another menu in this window deletes its rows.
    auto& window = owner;
    handler->modalStateFinished (itemId);
    window.CloseMenuChain();
}

// Opens either the row's own sub-menu or the lesson menu, both in one window that is made on first
// use and kept with the row.
void PopupWindow::Item::ShowSubmenu (const juce::PopupMenu& shown)
{
    // A sibling-close timer left from hovering this row would close what opens here.
    stopTimer (openSubmenuTimer);
    stopTimer (closeSiblingTimer);
    const auto& metrics = GetDrawingMetrics();
    if (submenuWindow == nullptr)
        submenuWindow = std::make_unique<PopupWindow>();
    owner.SetChildWindow (submenuWindow.get());
    submenuWindow->SetHorizontalOffset (metrics.itemInset - 2 * metrics.panelMargin);
    // Measured from the first row, which sits at contentInset. With an inset of 4 and rows 20
    // high, the second row is at 24 and gives an offset of 20.
    submenuWindow->SetVerticalOffset (getY() - metrics.contentInset);
    // CloseMenuChain clears this link on its way up, so it is set again at each opening.
    submenuWindow->SetParentPopup (&owner);
    if (submenuWindow->isVisible())
        return;
    submenuWindow->PresentMenu (shown, owner.resultHandler, &owner, placeRight);
    // The sub-menu shares the root's handler, which it does not own.
    submenuWindow->ownsHandler = false;
}

//==================================================================================================
PopupWindow::PopupWindow() : FloatingWindow ("PopupWindow") {}

PopupWindow::~PopupWindow()
{
    // The rows own the sub-menu windows, which point at this window's handler, so they go before
    // the handler is deleted.
    rows.clear();
    SetResultHandler (nullptr);
}

PopupWindow* PopupWindow::GetShared() noexcept
{
    return sharedPopup.get();
}

void PopupWindow::CreateShared()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (sharedPopup == nullptr)
        sharedPopup = std::make_unique<PopupWindow>();
}

void PopupWindow::DeleteShared()
{
    JUCE_ASSERT_MESSAGE_THREAD
    sharedPopup.reset();
}

// Looks at the top level only. Anything but a separator counts, so a menu with nothing but
// disabled items is still shown.
bool PopupWindow::HasSelectableItems (const juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            return true;
    return false;
}

void PopupWindow::ShowMenu (const juce::PopupMenu& shown, MenuResultCallback* callback, juce::Component* newAnchor,
                            int placement)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! HasSelectableItems (shown))
        return;
    PresentMenu (shown, new MenuResultHandler (callback), newAnchor, placement);
    // Set after PresentMenu, because the SetResultHandler call inside it still needs the flag to
    // describe the previous handler.
    ownsHandler = true;
}

void PopupWindow::ShowMenuWithHandler (const juce::PopupMenu& shown, MenuResultHandler* handler)
{
    auto* shared = GetShared();
    if (shared == nullptr || ! HasSelectableItems (shown))
    {
        // The handler was handed over by the caller, so it is deleted here even though no menu
        // appears.
        delete handler;
        return;
    }
    shared->PresentMenu (shown, handler, nullptr, placeAtMouse);
    shared->ownsHandler = true;
}

void PopupWindow::SetResultHandler (MenuResultHandler* handler)
{
    // Setting the same handler again must do nothing, or an owned one would be deleted while still
    // in use. The ownsHandler flag is not touched here; callers set it for the new handler.
    if (handler == resultHandler)
        return;
    if (ownsHandler)
        delete resultHandler;
    resultHandler = handler;
}

void PopupWindow::PresentMenu (const juce::PopupMenu& shown, MenuResultHandler* handler, juce::Component* newAnchor,
                               int placement)
{
    if (isVisible())
    {
        // Asking for the menu that is already open closes it, so a second press on its button
        // works as a toggle. Handlers are new for each request, so their callbacks are compared,
        // and two null callbacks do not count as the same.
        const bool same = handler != nullptr && resultHandler != nullptr && handler->GetCallback() != nullptr
                       && handler->GetCallback() == resultHandler->GetCallback();
        // The new handler is taken over before the early return, so it is owned even when the menu
        // is only being closed. The later SetResultHandler call then sees the same pointer and
        // does nothing.
        SetResultHandler (handler);
        ownsHandler = true;
        Hide();
        if (same)
            return;
    }
    if (! HasSelectableItems (shown))
        return;

    removeAllChildren();
    rows.clear();
    menu = shown;
    SetResultHandler (handler);

    const auto& metrics = GetDrawingMetrics();
    const auto font = GetSchemeFont (2);
    int largest = 0, total = 0;
    bool iconColumn = false, anySubmenu = false;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        auto row = std::make_unique<Item> (*this, item);
        int needed = font.getStringWidth (item.text) + 2 * metrics.itemInset;
        // Building the row has just given the component its ideal size, so this width is valid
        // only after the Item is made.
        if (item.customComponent != nullptr)
            needed = item.customComponent->getWidth() + 2 * metrics.itemInset;
        largest = juce::jmax (largest, needed);
        iconColumn |= item.image != nullptr || item.colour.isOpaque();
        anySubmenu |= item.subMenu != nullptr && item.subMenu->getNumItems() > 0;

        row->SetTarget (GetItemTargetType (item.itemID), GetItemTargetFunction (item.itemID), -1);
        // Only the height is known yet; the common width follows once the widest row has been
        // found.
        row->setSize (0, item.isSeparator ? metrics.separatorRowHeight : metrics.menuRowHeight);
        total += row->getHeight();
        addAndMakeVisible (row.get());
        rows.push_back (std::move (row));
    }

    // For a widest row of 120, row height 20, item inset 4 and arrow width 8, an icon column adds
    // 24 and a sub-menu arrow 8 + 8, giving 160 before the minimum width is applied.
    const int indent = largest > 0 ? metrics.menuRowHeight + metrics.itemInset : metrics.menuRowHeight;
    int contentWidth = largest;
    if (iconColumn)
        contentWidth += indent;
    if (anySubmenu)
        contentWidth += SubmenuArrow().getWidth() + 2 * metrics.itemInset;
    contentWidth = juce::jmax (metrics.minimumMenuWidth, contentWidth);

    int y = metrics.contentInset;
    for (auto& row : rows)
    {
        row->setBounds (metrics.contentInset, y, contentWidth, row->getHeight());
        y += row->getHeight();
    }
    // Each menu entry, separators included, made one row in the same order, so r walks the rows in
    // step with the iterator.
    size_t r = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++r)
        if (iconColumn && it.getItem().image == nullptr && ! it.getItem().colour.isOpaque())
            rows[r]->SetTextIndent (indent);

    setSize (contentWidth + 2 * metrics.contentInset, total + 2 * metrics.contentInset);
    // Targets serve one menu. Left in place, they would attach to equal ids in the next one.
    ClearItemTargets();
    Show (newAnchor, placement);
    if (isShowing())
        grabKeyboardFocus();
}

// Must come before the menu is shown. If an id is added twice, the first entry wins, as
// FindItemTarget stops there.
void PopupWindow::AddItemTarget (int itemId, int dataType, int function)
{
    itemTargets.push_back ({ itemId, dataType, function });
}

int PopupWindow::FindItemTarget (int itemId) const
{
    for (size_t i = 0; i < itemTargets.size(); ++i)
        if (itemTargets[i].itemId == itemId)
            return (int) i;
    return -1;
}

// Zero stands for no target, which is why the rows test both values against zero before offering
// or adding a lesson step.
int PopupWindow::GetItemTargetType (int itemId) const
{
    const int i = FindItemTarget (itemId);
    return i >= 0 ? itemTargets[(size_t) i].dataType : 0;
}

int PopupWindow::GetItemTargetFunction (int itemId) const
{
    const int i = FindItemTarget (itemId);
    return i >= 0 ? itemTargets[(size_t) i].function : 0;
}

// Climbs to the root and calls Hide there. Each link is cleared before going up, so a later
// StaysOpenFor no longer sees the old parent.
void PopupWindow::CloseMenuChain()
{
    if (auto* up = parentPopup)
    {
        parentPopup = nullptr;
        up->CloseMenuChain();
        return;
    }
    Hide();
}

void PopupWindow::Hide()
{
    // A click still waiting for its async update must not report a choice from a menu that has
    // gone.
    for (auto& row : rows)
        row->cancelPendingUpdate();
    CallServer (DT_GLOBAL, DF_SHOW_MENU, {}, ServerValue::FromBool (false));
    FloatingWindow::Hide();
}

// Walks the parents above this window, not the window itself, so opening a sub-menu does not count
// against the popups it came from.
bool PopupWindow::StaysOpenFor (FloatingWindow* window)
{
    for (auto* up = parentPopup; up != nullptr; up = up->parentPopup)
        if (up == window)
            return true;
    return false;
}

bool PopupWindow::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    if (key == juce::KeyPress::escapeKey)
    {
        // Dropping the handler first means that no result can be reported. An owned handler is
        // deleted, while a sub-menu just lets go of the borrowed pointer.
        SetResultHandler (nullptr);
        Hide();
        return true;
    }
    juce::ignoreUnused (origin);
    return false;
}
