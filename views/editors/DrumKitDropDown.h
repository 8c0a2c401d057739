#pragma once

#include "ui/DropDownListBox.h"

/** The step sequencer's drum kit box: the kits of the library's "Drum Kits" folder as the server
    lists them; choosing one, from the list or with the arrows, loads it into the selected
    track's drum sampler. Its context menu saves the current kit. Hidden while the selected track
    plays no drum sampler. Message thread. */
class DrumKitDropDown : public DropDownListBox,
                        public DropDownListBoxListener
{
public:
    static constexpr int saveKitItem = 1820;

    DrumKitDropDown();
    ~DrumKitDropDown() override;

    void Refresh();
    void SelectionChanged();
    void ShowContextMenu() override;
    /** The context menu as it would open now. */
    juce::PopupMenu BuildMenu();
    void modalStateFinished (int result) override;

    void DropDownSelectionChanged (DropDownListBox*) override { SelectionChanged(); }
};
