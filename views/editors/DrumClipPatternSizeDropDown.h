#pragma once

#include "ui/DropDownListBox.h"

/** The drum pattern's length in bars in the step sequencer's menu: 1, 2, 4 or 8 bars, or the
    number alone for another length. A longer choice first repeats the loop's notes up to the new
    end, so the beat goes on; a shorter one only shortens the loop. Message thread. */
class DrumClipPatternSizeDropDown : public DropDownListBox,
                                    public DropDownListBoxListener
{
public:
    DrumClipPatternSizeDropDown();
    ~DrumClipPatternSizeDropDown() override;

    /** Shows the pattern's length without telling anyone. */
    void Refresh();
    void SelectionChanged();

    void DropDownSelectionChanged (DropDownListBox*) override { SelectionChanged(); }
};
