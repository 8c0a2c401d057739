#include "home/editors/EditorHelpers.h"

#include "app/CustomMessage.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "online/client/ClientServer.h"
#include "ui/MainWindowContent.h"

void HideDialogButtons (CommonDialog& dialog)
{
    dialog.GetOkButton().setVisible (false);
    dialog.GetCancelButton().setVisible (false);
    dialog.GetOkButton().clearShortcuts();
    dialog.GetCancelButton().clearShortcuts();
}

void SizeToMainWindow (CommonDialog& dialog, double widthFraction, double heightFraction)
{
    auto* area = GetMainWindowContent() != nullptr ? GetMainWindowContent()->GetFloatingWindowParent() : nullptr;
    const int width = area != nullptr && area->getWidth() > 0 ? area->getWidth() : 1280;
    const int height = area != nullptr && area->getHeight() > 0 ? area->getHeight() : 800;
    dialog.setSize (juce::roundToInt (width * widthFraction), juce::roundToInt (height * heightFraction));
}

void QueueEditorRequest (juce::MessageListener& editor, int number, const juce::String& a, const juce::String& b,
                         int failureMessage, int failureValue)
{
    if (auto* client = ClientServer::GetInstance())
        client->QueueRequest (number, a, b);
    else
        PostCustomMessage (&editor, failureMessage, failureValue, {});
}

void PrepareEditorButton (ButtonControl& button, const juce::String& text, juce::Button::Listener& listener)
{
    button.setButtonText (text);
    button.stopTimer();
    button.clearShortcuts();
    button.addListener (&listener);
}

int ScaledSize (double size)
{
    return juce::roundToInt (size * GetDrawingMetrics().scale);
}
