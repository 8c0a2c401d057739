#pragma once

#include "ui/ClickAndHoldWatcher.h"
#include "ui/KnobFamily.h"

/** One send of a track: a horizontal level slider named after the send track it feeds. A drag
    sets the send amount on the server, a held press or a right click offers "Remove Send".
    Message thread. */
class SendTrackControl : public HorizontalFillSlider,
                         public KnobListener,
                         public ClickAndHoldWatcher::Listener
{
public:
    enum MenuItems { removeSendItem = 1777 };

    SendTrackControl();
    ~SendTrackControl() override;

    void SetSend (int trackIndex, int sendIndex);
    int GetSendIndex() const noexcept { return sendIndex; }
    int GetTargetTrack() const noexcept { return targetTrack; }

    /** The drag's value: sent only when it differs from the stored amount. */
    void SendValue (double value) override;
    void KnobPressed (KnobControl*, const juce::MouseEvent& e) override;
    void KnobValueChanged (KnobControl*, const juce::MouseEvent&) override;
    ServerValue GetServerValue() override;
    void ShowContextMenu() override;
    void modalStateFinished (int result) override;
    void ClickAndHold() override { ShowContextMenu(); }

private:
    ClickAndHoldWatcher holdWatcher { this, this };
    int trackIndex = -1, sendIndex = -1, targetTrack = -1;
};
