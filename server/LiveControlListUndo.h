#pragma once

#include "model/LiveControlData.h"
#include "model/LiveControlListData.h"
#include "server/UndoAction.h"

#include <vector>

/** Snapshot of a song's live controls: each control with its selected flag (a paste deselects
    the others), the list's current control and the colour new controls take. */
class LiveControlListUndo : public UndoAction
{
public:
    explicit LiveControlListUndo (LiveControlListData* list);

    void Restore() override;
    Ptr CreateInverse() override;

private:
    struct CapturedControl
    {
        LiveControlData::Ptr control;
        bool selected = false;
    };

    LiveControlListData::Ptr list;
    std::vector<CapturedControl> controls;
    int selectedControl = -1;
    juce::Colour defaultColour;
};
