#pragma once

#include "views/song/ToolboxWindow.h"

/** The arrangement timeline's toolbox: the select, multi-select, split and scroll tools, paste
    mode, and delete, cut, copy, duplicate and break-up for the selected patterns (those do
    nothing while none is selected). A second click on the active split, paste or multi-select
    tool returns to the select tool. Closing it switches (DT_SONG, DF_SHOW_TOOLBOX_WINDOW) off.
    Message thread. */
class TimelineToolboxWindow : public ToolboxWindow
{
public:
    TimelineToolboxWindow();

    void UpdateContent() override;

private:
    void ToolClicked (ToolboxButton& button) override;

    ToolboxButton &select, &multi, &remove, &cut, &copy, &paste, &duplicate, &split, &breakup, &scroll;
};
