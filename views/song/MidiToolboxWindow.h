#pragma once

#include "views/song/ToolboxWindow.h"

/** The note editors' toolbox (the piano roll and the step sequencer): the select,
    multi-select, paint, scroll and split tools, paste mode, and delete, cut and copy for the
    selected notes. Tools are set, never toggled, except paste; every click closes the window,
    which switches (DT_PATTERN, DF_SHOW_TOOLBOX_WINDOW) off. Message thread. */
class MidiToolboxWindow : public ToolboxWindow
{
public:
    MidiToolboxWindow();

    void UpdateContent() override;

private:
    void ToolClicked (ToolboxButton& button) override;

    ToolboxButton &select, &multi, &paint, &scroll, &split, &remove, &cut, &copy, &paste;
};
