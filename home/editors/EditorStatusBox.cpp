#include "home/editors/EditorStatusBox.h"

void EditorStatusBox::Open (const juce::String& title, bool offerStop, std::function<void()> onStop)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A second request's box takes the place of the first, so one close always suffices.
    Close();
    auto* dialog = new StatusDialog ("Please wait...", title, offerStop);
    dialog->SetStopHandler (std::move (onStop));
    box = dialog;
    ShowDialog (dialog);
}

void EditorStatusBox::Close()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* dialog = box.getComponent())
    {
        box = nullptr;
        dialog->Dismiss();
    }
}
