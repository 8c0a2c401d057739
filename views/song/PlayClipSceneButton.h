#pragma once

#include "ui/ButtonFamily.h"
#include "ui/CircularProgressMeter.h"

#include <memory>

/** A scene header's play button: a left press launches the scene, or stops it while it plays;
    while the scene plays only its progress ring shows. Message thread. */
class PlayClipSceneButton : public PulseControl
{
public:
    explicit PlayClipSceneButton (int scene);
    ~PlayClipSceneButton() override;

    void SetScene (int newScene);
    int GetScene() const noexcept { return scene; }
    void UpdateState();
    CircularProgressMeter& GetProgressMeter() const noexcept { return *meter; }

    void mouseDown (const juce::MouseEvent& event) override;
    void resized() override;
    void ServerValueChanged (const ServerNotification& notification) override;

private:
    int scene = -1;
    std::unique_ptr<CircularProgressMeter> meter;
};
