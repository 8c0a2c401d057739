#pragma once

#include "ui/DropDownListBox.h"

// Stands in for the slot's preset drop-down until its own class lands.
class ProgramListBox : public DropDownListBox
{
public:
    ProgramListBox() { SetShowArrows (false); }
    int GetMenuWidth() const { return getWidth(); }
};
