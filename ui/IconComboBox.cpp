/*
 * Draws the selected picture in a panel with an arrow and lets the user pick another from a popup
 * menu. A press builds the menu from the icons and hands it to the shared popup with this box as
 * callback. The result returns through modalStateFinished to SetSelectedItemIndex, which stores
 * it, repaints and broadcasts. The item sizes BuildMenu uses come from the last resized call.
 */
#include "ui/IconComboBox.h"

#include "app/AppState.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "ui/CustomMenuItem.h"
#include "ui/PopupWindow.h"
#include "ui/UiScheme.h"

IconComboBox::IconComboBox (const juce::String& name) : juce::Component (name)
{
    value = 0;
}

IconComboBox::~IconComboBox() = default;

void IconComboBox::SetSelectedItemIndex (int index)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Choosing the current item again neither repaints nor broadcasts.
    if (index == (int) value.getValue())
        return;
    value = index;
    repaint();
    sendChangeMessage();
}

void IconComboBox::AddIcon (std::unique_ptr<juce::Drawable> icon)
{
    // A null icon takes no place, so the icons after it get lower indices than the caller's count
    // suggests.
    if (icon != nullptr)
        icons.push_back (std::move (icon));
}

const juce::Drawable* IconComboBox::GetIcon (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) icons.size()) ? icons[(size_t) index].get() : nullptr;
}

void IconComboBox::paint (juce::Graphics& g)
{
    const int selected = GetSelectedItemIndex();
    // A negative index leaves the whole box undrawn, while one past the last icon still gives the
    // panel and the arrow.
    if (selected < 0)
        return;
    const auto& m = GetDrawingMetrics();
    const auto& r = GetDrawingPalette().GetRoles();
    const int u = m.skinUnit;
    auto style = MakePanelStyle (u, u, getWidth() - 2 * u, getHeight() - 2 * u, r.button, r.buttonOff);
    style.gradient = true;
    DrawPanel (g, style);

    if (auto* icon = GetIcon (selected))
    {
        const float scale = (float) GetInterfaceScale();
        // The six units taken from the width leave room for the arrow. With a unit of 1 and a
        // scale of 1, a 100 by 40 box gives 94 by 38, reduced to a picture of 82 by 30.
        const auto area = juce::Rectangle<float> ((float) u, (float) u, (float) (getWidth() - 6 * u), (float) (getHeight() - 2 * u))
                              .reduced (6.0f * scale, 4.0f * scale);
        if (! area.isEmpty())
            icon->drawWithin (g, area, juce::RectanglePlacement::stretchToFit, 1.0f);
    }
    const auto arrow = GetSchemeImage ("combo_arrow.svg");
    if (arrow.isValid())
        g.drawImageAt (arrow, getWidth() - 3 * u - arrow.getWidth(), (getHeight() - arrow.getHeight()) / 2);
}

void IconComboBox::resized()
{
    const int u = GetDrawingMetrics().skinUnit;
    menuItemInsetX = menuItemInsetY = u;
    menuItemWidth = getWidth() - 6 * u;
    menuItemHeight = getHeight() - 2 * u;
}

juce::PopupMenu IconComboBox::BuildMenu() const
{
    const int u = GetDrawingMetrics().skinUnit;
    juce::PopupMenu menu;
    for (size_t i = 0; i < icons.size(); ++i)
    {
        juce::PopupMenu::Item item;
        // Ids start at 1 because a menu result of 0 means nothing was chosen; modalStateFinished
        // subtracts the 1 again.
        item.itemID = (int) i + 1;
        // The item gets a bare pointer to the drawable; the box keeps ownership.
        item.customComponent = new CustomMenuItem (icons[i].get(), menuItemInsetX, menuItemInsetY, menuItemWidth - 2 * u, menuItemHeight);
        menu.addItem (std::move (item));
    }
    return menu;
}

void IconComboBox::mouseDown (const juce::MouseEvent&)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (BuildMenu(), this, this, 16);
}

void IconComboBox::modalStateFinished (int result)
{
    if (result != 0)
        SetSelectedItemIndex (result - 1);
}
