#pragma once

#include "ui/ButtonControl.h"
#include "ui/FloatingWindow.h"
#include "views/editors/GridSizeDropDown.h"
#include "views/editors/PatternSwingButton.h"
#include "ui/ButtonFamily.h"

/** The piano roll's menu panel: loop shift and loop, grid size, time signature, snap, swing,
    key lock and "Show All Notes". Its controls send their own values; it opens and closes with
    the pattern's menu flag on the server. Message thread. */
class MidiEditorMenuWindow : public FloatingWindow
{
public:
    MidiEditorMenuWindow();

    void Refresh();
    void AboutToShow() override { Refresh(); }
    void UpdateGui (const ServerNotification& notification) override;
    void ContentResized() override;
    void PaintContent (juce::Graphics& g) override;

    ButtonControl& GetShiftLeft() noexcept { return shiftLeft; }
    ButtonControl& GetLoop() noexcept { return loop; }
    ButtonControl& GetShiftRight() noexcept { return shiftRight; }
    GridSizeDropDown& GetGridSize() noexcept { return gridSize; }
    ButtonControl& GetSnap() noexcept { return snap; }
    ButtonControl& GetKeyLock() noexcept { return keyLock; }
    juce::Label& GetKeyLockLabel() noexcept { return keyLockLabel; }
    juce::Label& GetSwingLabel() noexcept { return swingLabel; }
    PatternSwingButton& GetSwing() noexcept { return swing; }
    ButtonControl& GetShowAllNotes() noexcept { return showAll; }

private:
    ButtonControl shiftLeft, loop, shiftRight;
    juce::Label gridLabel, timeLabel, snapLabel, keyLockLabel, swingLabel;
    GridSizeDropDown gridSize;
    TimeSignatureButton timeSignature;
    ButtonControl snap, keyLock;
    PatternSwingButton swing;
    ButtonControl showAll { "Show All Notes" };
};
