#pragma once

#include "ui/ButtonFamily.h"
#include "ui/CircularProgressMeter.h"

/** The play button of one clip slot (track, scene): a left press toggles the launch of the
    slot's clip through the server; a progress ring shows a clip queued to start (blinking),
    playing (steady) or queued to stop (blinking), and a record square with the recorded length
    shows while the clip records and plays. It decides its own visibility from the clip's
    state. Message thread. */
class PlayClipButton : public PulseControl
{
public:
    PlayClipButton (int track, int scene);
    ~PlayClipButton() override;

    void SetTrack (int newTrack);
    void SetScene (int newScene);
    int GetTrack() const noexcept { return track; }
    int GetScene() const noexcept { return scene; }
    void UpdateState();
    void SetLengthText (int beats);

    CircularProgressMeter& GetProgressMeter() const noexcept { return *meter; }
    bool IsLengthShown() const noexcept { return lengthLabel.isVisible(); }
    juce::String GetLengthText() const { return lengthLabel.getText(); }

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void ServerValueChanged (const ServerNotification& notification) override;

private:
    void MakeMeter();

    int track = -1, scene = -1;
    std::unique_ptr<CircularProgressMeter> meter;
    juce::Label lengthLabel;
};
