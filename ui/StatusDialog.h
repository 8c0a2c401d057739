#pragma once

#include "ui/ButtonControl.h"
#include "ui/CommonDialog.h"

#include <functional>

/** The box shown while a request to the service runs: the title, a centred text and, when
    asked for, a "Stop" button; no Ok or Cancel, and Escape does not close it. Its owner closes
    it when the answer comes. Message thread. */
class StatusDialog : public CommonDialog
{
public:
    StatusDialog (const juce::String& text, const juce::String& title, bool offerStop);

    /** Called once when Stop is pressed (after which the button is disabled). */
    void SetStopHandler (std::function<void()> handler) { onStop = std::move (handler); }

    /** Closes the box, also one the dialog stack has not shown yet: a dialog closed before its
        show message would be shown all the same, for good, so it closes once shown. */
    void Dismiss();

    juce::Label& GetTextLabel() noexcept { return textLabel; }
    ButtonControl* GetStopButton() noexcept { return stopButton.get(); }

    void LayoutContent() override;
    void buttonClicked (juce::Button* button) override;

private:
    juce::Label textLabel;
    std::unique_ptr<ButtonControl> stopButton;
    std::function<void()> onStop;
};
