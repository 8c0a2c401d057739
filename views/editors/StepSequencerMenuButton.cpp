/*
 * Opens the step sequencer menu in two stages: clicked() only requests a toggle, and
 * ServerValueChanged() shows the window once a notification carries a true value.
 */
#include "views/editors/StepSequencerMenuButton.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "views/editors/EditorSkin.h"

StepSequencerMenuButton::StepSequencerMenuButton()
{
    TB_ASSERT_MESSAGE_THREAD;
    SetImage (GetEditorImage ("midi_editor_menu_icon.svg"), 0, 0);
    SetTarget (DT_PATTERN, DF_SHOW_MENU, -1);
    const auto& m = GetDrawingMetrics();
    setSize (m.buttonHeight, m.rowHeight);
}

void StepSequencerMenuButton::clicked()
{
    TB_ASSERT_MESSAGE_THREAD;
    window.RequestToggle();
}

void StepSequencerMenuButton::ServerValueChanged (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    ButtonControl::ServerValueChanged (n);
    window.UpdateGui (n);
    // Checked after the window has handled the notification; a repeated show request leaves an
    // open window as it is.
    if (n.target == GetTarget() && n.function == DF_SHOW_MENU && n.a2.GetBool() && ! window.IsOpen())
        window.Show (this, FloatingWindow::placeBelow);
}
