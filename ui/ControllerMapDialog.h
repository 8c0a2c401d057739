#pragma once

#include "server/GuiCallback.h"
#include "ui/CommonDialog.h"
#include "ui/ScrollableCollection.h"

class ControllerActionScrollableItem;

/** "MIDI Controller Map": one row per action of the current song's controller map, in index
    order, with an Ok button. It rebuilds its rows (and its height) when an action is removed
    or learned. Message thread. */
class ControllerMapDialog : public CommonDialog, public GuiCallback
{
public:
    ControllerMapDialog();
    ~ControllerMapDialog() override;

    void UpdateGui (const ServerNotification& notification) override;
    void LayoutContent() override;

    int GetNumRows() const noexcept { return collection.GetNumItems(); }
    ControllerActionScrollableItem* GetRow (int index) const noexcept;

private:
    void Rebuild();

    ScrollableCollection collection { true };
};
