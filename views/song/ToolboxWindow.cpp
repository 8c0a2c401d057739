/*
 * Lays out tool buttons in a grid and routes their clicks and the server's notifications to a
 * derived window. The derived class fills the grid with AddButton, names what it follows with
 * ListenTo, and supplies UpdateContent and ToolClicked. UpdateContent runs before the window shows
 * and again on each matching notification.
 */
#include "views/song/ToolboxWindow.h"

#include "app/DrawingHelpers.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"

ToolboxWindow::ToolboxWindow (int closeDataType) : FloatingWindow ("FloaterWindow")
{
    TB_ASSERT_MESSAGE_THREAD;
    SetCloseMessage (closeDataType, DF_SHOW_TOOLBOX_WINDOW);
}

ToolboxWindow::~ToolboxWindow()
{
    TB_ASSERT_MESSAGE_THREAD;
    for (auto* button : buttons)
        button->removeListener (this);
}

juce::Point<int> ToolboxWindow::GetCellSize()
{
    const auto& m = GetDrawingMetrics();
    return { m.standardControlWidth, 2 * m.rowHeight };
}

juce::Point<int> ToolboxWindow::GetWindowSize (int columns, int rows)
{
    const auto cell = GetCellSize();
    const int margin = GetDrawingMetrics().contentInset;
    // Three columns and two rows take three cell widths and two cell heights, plus a margin on
    // both sides.
    return { columns * cell.x + 2 * margin, rows * cell.y + 2 * margin };
}

ToolboxButton& ToolboxWindow::AddButton (const juce::String& label, int dataType, int function, int column, int row,
                                         bool shown)
{
    // The array owns the button. Its cell is appended right after it, so one index serves both
    // arrays; ContentResized relies on that.
    auto* button = buttons.add (new ToolboxButton (label, GetToolImage (label), dataType, function));
    cells.add ({ column, row });
    button->addListener (this);
    if (shown)
        addAndMakeVisible (button);
    ContentResized();
    return *button;
}

void ToolboxWindow::ListenTo (std::initializer_list<int> newTargets, std::initializer_list<int> newFunctions)
{
    targets = newTargets;
    functions = newFunctions;
}

void ToolboxWindow::SendTool (int target, int mode, bool toggles)
{
    if (toggles)
    {
        // With split mode on, a toggling DF_SPLIT_MODE goes out as DF_SELECT_MODE. A mode other
        // than these three gives false here and is sent unchanged.
        const bool on = mode == DF_SPLIT_MODE ? IsSplitModeActive()
                      : mode == DF_PASTE_MODE ? IsPasteModeActive()
                      : mode == DF_MULTI_SELECT_MODE && IsMultiSelectKeyDown();
        if (on)
            mode = DF_SELECT_MODE;
    }
    CallServer (target, mode, ServerValue::FromBool (true));
}

ToolboxButton* ToolboxWindow::FindButton (const juce::String& label) const
{
    for (auto* button : buttons)
        if (button->GetLabel().getText() == label)
            return button;
    return nullptr;
}

void ToolboxWindow::AboutToShow()
{
    TB_ASSERT_MESSAGE_THREAD;
    UpdateContent();
}

void ToolboxWindow::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Target and function are matched separately: a listed target paired with any listed function
    // refreshes the content.
    if (targets.contains (n.target) && functions.contains (n.function))
        UpdateContent();
}

void ToolboxWindow::ContentResized()
{
    const auto cell = GetCellSize();
    const int margin = GetDrawingMetrics().contentInset;
    // Buttons that were never added are placed too, so their cells stay empty and the others do
    // not move up.
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (margin + cells[i].column * cell.x, margin + cells[i].row * cell.y, cell.x, cell.y);
}

void ToolboxWindow::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    for (auto* b : buttons)
        if (b == button)
            ToolClicked (*b);
}
