#pragma once

#include "ui/DropDownListBox.h"

/** The grid-size box of the pattern menus: the fixed grids from a whole bar of 4 beats down to
    1/32, and "Auto" for the adaptive grid, which keeps the stored size so that going back to a
    fixed item restores it. A size that matches no item shows as its number. Message thread. */
class GridSizeDropDown : public DropDownListBox,
                         public DropDownListBoxListener
{
public:
    static constexpr int autoItem = 6;

    GridSizeDropDown();
    ~GridSizeDropDown() override;

    /** Shows the pattern's grid without telling anyone. */
    void Refresh();

    void DropDownSelectionChanged (DropDownListBox* box) override;
    void ServerValueChanged (const ServerNotification& notification) override;
};
