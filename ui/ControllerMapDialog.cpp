/*
 * Asks the server how many controller actions exist and keeps one list row for each index below
 * that count. The constructor builds the rows before it registers for notifications; UpdateGui
 * builds them again when an action is removed or a hardware learn ends. Rows hold an index rather
 * than an action, so the whole list is replaced instead of being patched.
 */
#include "ui/ControllerMapDialog.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerNotification.h"
#include "ui/ControllerActionScrollableItem.h"

ControllerMapDialog::ControllerMapDialog() : CommonDialog (TRANS ("MIDI Controller Map"))
{
    setName ("ControllerMapDialog");
    GetCancelButton().setVisible (false);
    GetOkButton().setButtonText (TRANS ("Ok"));
    const auto list = GetDrawingPalette().GetRoles().menuBackground;
    collection.SetItemHeight (GetDrawingMetrics().menuRowHeight);
    collection.SetFillColour (list);
    collection.SetFrameColour (list);
    addAndMakeVisible (collection);
    Rebuild();
    RegisterGuiCallback (this);
}

ControllerMapDialog::~ControllerMapDialog() { UnregisterGuiCallback (this); }

ControllerActionScrollableItem* ControllerMapDialog::GetRow (int index) const noexcept
{
    return dynamic_cast<ControllerActionScrollableItem*> (collection.GetItem (index));
}

void ControllerMapDialog::Rebuild()
{
    collection.Clear();
    // A negative answer counts as an empty list.
    const int n = juce::jmax (0, CallServerDirect (DT_CONTROLLER_ACTION, DF_LIST_SIZE).GetInt());
    for (int i = 0; i < n; ++i)
        collection.AddItem (new ControllerActionScrollableItem (i), false);
    collection.UpdateLayout();

    const auto& m = GetDrawingMetrics();
    const int wanted = 2 * m.dialogMargin + m.menuRowHeight * (n + 2) + m.buttonHeight + 4 * m.skinUnit;
    int limit = wanted;
    // During construction there is no parent yet, so the full wanted height is taken; inside a
    // parent 1000 pixels high the dialog stops at 900 and the list scrolls.
    if (auto* parent = getParentComponent())
        limit = juce::roundToInt (0.9 * parent->getHeight());
    setSize (m.dialogWidth, juce::jmin (wanted, limit));
    // setSize lays nothing out when the size stays the same, so the list is placed explicitly.
    LayoutContent();
}

void ControllerMapDialog::LayoutContent()
{
    const auto& m = GetDrawingMetrics();
    const int u = m.skinUnit;
    const int top = 3 * u + m.menuRowHeight;
    // Until the Ok button has been placed below the list's top edge, its position is of no use and
    // the dialog's own height bounds the list.
    const int bottom = GetOkButton().isVisible() && GetOkButton().getY() > top ? GetOkButton().getY() - u : getHeight() - u;
    collection.setBounds (u, top, getWidth() - 2 * u, juce::jmax (0, bottom - top));
}

void ControllerMapDialog::UpdateGui (const ServerNotification& notification)
{
    // A removal, or a learn that ended (it may have added or replaced an action).
    if ((notification.target == DT_CONTROLLER_ACTION && notification.function == DF_REMOVE)
        || (notification.target == DT_GLOBAL && notification.function == DF_LEARN_HARDWARE))
        Rebuild();
}
