#pragma once

#include "ui/ButtonControl.h"
#include "ui/FloatingWindow.h"

/** The audio editor's menu panel: loop shift and loop, snap, and the pattern's file name. Its
    controls send their own values; it opens and closes with the pattern's menu flag on the
    server. Message thread. */
class AudioEditorMenuWindow : public FloatingWindow
{
public:
    AudioEditorMenuWindow();

    void Refresh();
    void AboutToShow() override { Refresh(); }
    void UpdateGui (const ServerNotification& notification) override;
    void ContentResized() override;
    void PaintContent (juce::Graphics& g) override;

    ButtonControl& GetShiftLeft() noexcept { return shiftLeft; }
    ButtonControl& GetLoop() noexcept { return loop; }
    ButtonControl& GetShiftRight() noexcept { return shiftRight; }
    ButtonControl& GetSnap() noexcept { return snap; }
    juce::Label& GetFileName() noexcept { return fileName; }

private:
    ButtonControl shiftLeft, loop, shiftRight, snap;
    juce::Label snapLabel, fileName;
};
