/*
 * Ties a drop-down list to two grid settings of the pattern on the server, the size and the
 * adaptive flag. Refresh carries them from server to box, DropDownSelectionChanged from box to
 * server, and ServerValueChanged calls Refresh when a setting or the selected pattern changes.
 * Refresh selects items silently, or it would send back what it has just read.
 */
#include "views/editors/GridSizeDropDown.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

namespace
{
// In beats, in the order of the constructor's items: index 2 is both 1.0 and "1/4". "Auto" has no
// entry here.
constexpr double fixedSizes[] = { 4.0, 2.0, 1.0, 0.5, 0.25, 0.125 };
}

GridSizeDropDown::GridSizeDropDown()
{
    TB_ASSERT_MESSAGE_THREAD;
    for (const auto* text : { "1", "1/2", "1/4", "1/8", "1/16", "1/32", "Auto" })
        AddItem (text);
    SetShowArrows (false);
    SetTarget (DT_PATTERN, DF_GRID_SIZE, -1);
    const auto& m = GetDrawingMetrics();
    setSize (m.wideControlWidth, m.controlHeight);
    AddListener (this);
}

GridSizeDropDown::~GridSizeDropDown() { RemoveListener (this); }

void GridSizeDropDown::Refresh()
{
    TB_ASSERT_MESSAGE_THREAD;
    const int kind = GetCurrentPatternKind();
    // Asked first, because a size stays stored while the adaptive grid is on.
    if (CallServerDirect (kind, DF_ADAPTIVE_GRID).GetBool())
    {
        SetSelectedIndex (autoItem, false);
        return;
    }
    const double grid = CallServerDirect (kind, DF_GRID_SIZE).GetDouble();
    // Exact comparison works, since these sizes are powers of two.
    for (int i = 0; i < (int) std::size (fixedSizes); ++i)
        if (grid == fixedSizes[i])
        {
            SetSelectedIndex (i, false);
            return;
        }
    if (! GetListWindow().IsOpen())
        SetText (juce::String (grid, 5));
}

void GridSizeDropDown::DropDownSelectionChanged (DropDownListBox* box)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (box != this)
        return;
    const int kind = GetCurrentPatternKind();
    const int i = GetSelectedIndex();
    // "Auto" sends this stored size back unchanged.
    double grid = CallServerDirect (kind, DF_GRID_SIZE).GetDouble();
    bool adaptive = true;
    if (juce::isPositiveAndBelow (i, (int) std::size (fixedSizes)))
    {
        grid = fixedSizes[i];
        adaptive = false;
    }
    CallServer (kind, DF_ADAPTIVE_GRID, {}, ServerValue::FromBool (adaptive));
    CallServer (kind, DF_GRID_SIZE, {}, ServerValue::FromDouble (grid));
}

void GridSizeDropDown::ServerValueChanged (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    if ((n.target == DT_PATTERN || n.target == DT_CLIP_PATTERN)
        && (n.function == DF_GRID_SIZE || n.function == DF_ADAPTIVE_GRID || n.function == DF_SELECT))
        Refresh();
}
