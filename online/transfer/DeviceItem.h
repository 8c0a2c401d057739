#pragma once

#include "online/updater/UpdateDownloadProgress.h"
#include "ui/ScrollableItem.h"

#include <functional>

/** One device of the transfer dialog's list: its name, and a progress bar or "transfer failed".
    A click (not a scroll drag) toggles its selection. Message thread. */
class DeviceItem : public ScrollableItem
{
public:
    DeviceItem (int deviceId, const juce::String& deviceName, std::function<void()> selectionChanged);

    int GetDeviceId() const noexcept { return deviceId; }
    bool IsSelected() const noexcept { return selected; }
    void SetSelected (bool shouldBeSelected);
    void SetFailed (bool failed);
    void SetProgress (int percent) { progress.SetValue (percent); }
    double GetProgress() const noexcept { return progress.GetValue(); }
    bool IsFailureShown() const { return failure.isVisible(); }
    bool IsProgressShown() const { return progress.isVisible(); }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    const int deviceId;
    bool selected = false;
    juce::Label name, failure;
    UpdateDownloadProgress progress;
    std::function<void()> selectionChanged;
};
