#pragma once

#include "server/GuiCallback.h"
#include "ui/ClickAndHoldWatcher.h"
#include "ui/DropDownListBox.h"

#include <memory>

class CommonDialog;

/** The drop-down of the programs of the selected processor slot's plug-in (a built-in
    processor's presets), with a click-and-hold menu that adds, removes and renames presets of
    built-in processors. It talks only to the server, on its data type: DT_PLUGIN_PROGRAM, or
    DT_DRUM_SOUND_PLUGIN_PROGRAM for a drum sound's slot. Message thread. */
class ProgramListBox : public DropDownListBox,
                       public DropDownListBoxListener,
                       public GuiCallback,
                       public ClickAndHoldWatcher::Listener
{
public:
    enum MenuIds { removePresetItem = 1882, addPresetItem = 1883, renamePresetItem = 1884 };
    enum { rebuildTimer = 2, rebuildDelayMs = 100, firstProgramItem = 80000, lastProgramItem = 82000 };
    /** Custom message carrying an item index: the list opens at that item, which the box
        then selects, telling its listeners (and so the server). */
    enum { showListAtItemMessage = 7 };

    explicit ProgramListBox (const juce::String& name = {});
    ~ProgramListBox() override;

    /** Rebuilds the list 100 ms from now; calls in between give one rebuild. */
    void RefreshSoon();
    void DisablePresetMenu() noexcept { menuEnabled = false; }
    /** The width the list of programs needs. */
    int GetMenuWidth() const;
    /** The preset menu, when it may open: built-in processors only. */
    void ShowPresetMenu();
    bool HasPendingAddDialog() const noexcept { return pendingAddDialog != nullptr; }

    void UpdateGui (const ServerNotification& notification) override;
    void DropDownSelectionChanged (DropDownListBox* box) override;
    void DialogFinished (CommonDialog* dialog, int result) override;
    void modalStateFinished (int result) override;
    void timerCallback (int timerId) override;
    void ClickAndHold() override { ShowPresetMenu(); }
    void handleMessage (const juce::Message& message) override;

private:
    void Rebuild();

    juce::Component::SafePointer<CommonDialog> pendingAddDialog;
    bool menuEnabled = true;
    std::unique_ptr<ClickAndHoldWatcher> clickAndHoldWatcher;
};
