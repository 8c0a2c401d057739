/*
 * Passes server notifications on to the menu window it owns and places that window below itself
 * when the menu flag arrives set.
 */
#include "views/editors/AudioEditorMenuButton.h"

#include "app/SchemeMetrics.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "views/editors/EditorSkin.h"

AudioEditorMenuButton::AudioEditorMenuButton()
{
    TB_ASSERT_MESSAGE_THREAD;
    SetImage (GetEditorImage ("menu_icon.svg"), 0, 0);
    SetTarget (DT_PATTERN, DF_SHOW_MENU, -1);
    const auto& m = GetDrawingMetrics();
    setSize (m.baseUnit, m.controlHeight);
}

void AudioEditorMenuButton::clicked()
{
    TB_ASSERT_MESSAGE_THREAD;
    window.RequestToggle();
}

void AudioEditorMenuButton::ServerValueChanged (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    window.UpdateGui (n);
    // An open window is not shown again by a repeated flag, and a cleared flag opens nothing.
    if (n.target == DT_PATTERN && n.function == DF_SHOW_MENU && n.a2.GetBool() && ! window.IsOpen())
        window.Show (this, FloatingWindow::placeBelow);
}
