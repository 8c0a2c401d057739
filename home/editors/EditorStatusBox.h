#pragma once

#include "ui/StatusDialog.h"

/** The one status box an editor keeps open while its request runs: opened on the editor's
    "busy" message, closed on the answer, and closing nothing when none is open. Message thread. */
class EditorStatusBox
{
public:
    ~EditorStatusBox() { Close(); }

    void Open (const juce::String& title, bool offerStop, std::function<void()> onStop = {});
    void Close();
    bool IsOpen() const { return box != nullptr; }
    StatusDialog* Get() const { return box.getComponent(); }

private:
    juce::Component::SafePointer<StatusDialog> box;
};
