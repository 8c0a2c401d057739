/*
 * Shows the current edit tool and keeps a toolbox window in step with a flag held by the server. A
 * press only asks for the flag's opposite; the window moves when the answering notification
 * reaches ServerValueChanged. That method also changes the image, since a tool's number arrives as
 * the notification's function. The window is a plain pointer that SetWindow can swap, so uses of
 * it test for null.
 */
#include "views/song/ToolboxMenuButton.h"

#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "views/song/ToolboxButton.h"

namespace
{
// Null means the number is no tool, so ShowTool can be handed any function and keeps its image for
// the others.
const char* ToolName (int mode)
{
    switch (mode)
    {
        case DF_SELECT_MODE:       return "Select";
        case DF_MULTI_SELECT_MODE: return "Multi";
        case DF_PAINT_MODE:        return "Paint";
        case DF_SCROLL_MODE:       return "Scroll";
        case DF_PASTE_MODE:        return "Paste";
        case DF_SPLIT_MODE:        return "Split";
        default:                   return nullptr;
    }
}
} // namespace

ToolboxMenuButton::ToolboxMenuButton (int dataType, FloatingWindow* toolWindow) : window (toolWindow)
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("ToolboxMenuButton");
    setButtonText ({});
    MakeButtonTransparent (*this);
    SetTarget (dataType, DF_SHOW_TOOLBOX_WINDOW, -1);
    SetSendsServerValue (false);
    SetImage (GetToolImage ("Select"), 0, 0);
}

void ToolboxMenuButton::SetWindow (FloatingWindow* newWindow)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (newWindow == window)
        return;
    // A window left open for the other view would show that view's tools.
    if (window != nullptr && window->IsOpen())
        window->Hide();
    window = newWindow;
}

void ToolboxMenuButton::mouseDown (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (HandleMenuOrLearnPress (event) || ! isEnabled())
        return;
    // The server's flag decides, not the window's state: a flag that reads true sends false, even
    // if no window is set.
    const bool shown = CallServerDirect (dataType, DF_SHOW_TOOLBOX_WINDOW).GetBool();
    CallServer (dataType, DF_SHOW_TOOLBOX_WINDOW, {}, ServerValue::FromBool (! shown));
}

void ToolboxMenuButton::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    ServerValueChanged (n);
}

void ToolboxMenuButton::ServerValueChanged (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (window != nullptr && window->isShowing())
        window->UpdateGui (n);
    // Tested before the target filter, so the tool is read again whichever target the editor's
    // notification carries.
    if (n.function == DF_SHOW_PATTERN_EDITOR)
        ShowTool (CallServerDirect (dataType, DF_INPUT_TOOL).GetInt());
    if (n.target != dataType)
        return;

    if (n.function == DF_SHOW_TOOLBOX_WINDOW)
    {
        // A button that is not on screen neither opens nor closes the window.
        if (window == nullptr || ! isShowing())
            return;
        if (! n.a1.GetBool())
            window->Hide();
        else if (! window->IsOpen())
            window->Show (this, FloatingWindow::placeBelowLeft);
        return;
    }
    ShowTool (n.function);
}

void ToolboxMenuButton::ShowTool (int mode)
{
    if (const char* tool = ToolName (mode))
        SetImage (GetToolImage (tool), 0, 0);
}
