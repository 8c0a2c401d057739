#pragma once

#include "views/song/ToolboxWindow.h"

/** The clip grid's toolbox: the select tool, paste mode (shown only while the clipboard holds
    clips, which widens the window from two columns to three and keeps its right edge), and
    delete, cut and copy for the selected clip. A multi-select button is built for its address
    but never shown. Closing it switches (DT_SONG, DF_SHOW_TOOLBOX_WINDOW) off. Message thread. */
class ClipViewToolboxWindow : public ToolboxWindow
{
public:
    ClipViewToolboxWindow();

    void UpdateContent() override;

private:
    void ToolClicked (ToolboxButton& button) override;
    int SelectedClip() const;

    ToolboxButton &select, &remove, &cut, &copy, &paste, &multi;
};
