#pragma once

#include "ui/ButtonControl.h"
#include "ui/CommonDialog.h"

/** Announces a song that arrived from another device and offers to open it. Message thread. */
class TransferSongReceivedDialog : public CommonDialog
{
public:
    explicit TransferSongReceivedDialog (const juce::String& songName);

    void LayoutContent() override;
    void buttonClicked (juce::Button* button) override;

    ButtonControl& GetOpenButton() noexcept { return openButton; }

private:
    juce::String songName;
    juce::Label label;
    ButtonControl openButton;
};
