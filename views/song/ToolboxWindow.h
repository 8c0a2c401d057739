#pragma once

#include "ui/FloatingWindow.h"
#include "views/song/ToolboxButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

/** What the toolbox windows share: a grid of tool buttons inside the skin's window margin,
    refreshed before the window shows and on the notifications the window listens to, and the
    clicks of its buttons. Hiding the window sends (data type, DF_SHOW_TOOLBOX_WINDOW, false),
    so the server's flag follows every way of closing it. Message thread. */
class ToolboxWindow : public FloatingWindow,
                      private juce::Button::Listener
{
public:
    /** The window's close message goes to the data type. */
    explicit ToolboxWindow (int closeDataType);
    ~ToolboxWindow() override;

    /** Reads the server and gives each button its looks. */
    virtual void UpdateContent() = 0;

    /** The button with that label, or null. */
    ToolboxButton* FindButton (const juce::String& label) const;
    const juce::OwnedArray<ToolboxButton>& GetButtons() const noexcept { return buttons; }

    /** The size of one grid cell: the skin's button width by twice its row height. */
    static juce::Point<int> GetCellSize();
    /** The window's size for a grid of the columns and rows, margins included. */
    static juce::Point<int> GetWindowSize (int columns, int rows);

    void AboutToShow() override;
    void UpdateGui (const ServerNotification& notification) override;
    void ContentResized() override;

protected:
    /** A button at the grid cell; a button that is not shown is built but never added. */
    ToolboxButton& AddButton (const juce::String& label, int dataType, int function, int column, int row,
                              bool shown = true);
    void ListenTo (std::initializer_list<int> targets, std::initializer_list<int> functions);
    /** Sends (target, mode, true); a toggling split, paste or multi-select tool sends the
        select tool instead while its mode is on. */
    static void SendTool (int target, int mode, bool toggles);
    virtual void ToolClicked (ToolboxButton& button) = 0;

private:
    void buttonClicked (juce::Button* button) override;

    struct Cell
    {
        int column = 0, row = 0;
    };
    juce::OwnedArray<ToolboxButton> buttons;
    juce::Array<Cell> cells;
    juce::Array<int> targets, functions;
};
