#pragma once

#include "server/GuiCallback.h"
#include "ui/CommonDialog.h"
#include "views/editors/PluginRowListener.h"
#include "views/editors/PluginTabbedComponent.h"

/** The browser for one processor slot: browser type 1 instruments, 2 audio effects, 3 MIDI
    effects; the target data type is the slot's (DT_STREAM_PROCESSOR or
    DT_DRUM_SOUND_STREAM_PROCESSOR). A row click auditions its sound in the slot, "+Add"
    keeps it. At most one sound is auditioned; a browser deleted without closing stops it,
    so no auditioned sound is left in the chain. Message thread. */
class PluginBrowserDialog : public CommonDialog,
                            public PluginRowListener,
                            public GuiCallback
{
public:
    PluginBrowserDialog (int browserType, int targetDataType, bool removeTrackOnCancel);
    ~PluginBrowserDialog() override;

    void AuditionSound (int row) override;
    void StopAudition() override;
    /** Keeps the sound of the list row in the target slot and closes with 1. */
    void AddSound (int row) override;

    void CloseDialog (int result) override;
    void LayoutContent() override;
    void buttonClicked (juce::Button* button) override;
    void UpdateGui (const ServerNotification& notification) override;

    int GetListDataType() const noexcept { return listDataType; }
    int GetAuditionedRow() const noexcept { return auditionedRow; }
    PluginTabbedComponent& GetTabs() noexcept { return tabs; }

private:
    int browserType = 0, listDataType = 0, targetDataType = 0, auditionedRow = -1, tabKind = 2;
    bool removeTrackOnCancel = false;
    PluginTabbedComponent tabs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginBrowserDialog)
};
