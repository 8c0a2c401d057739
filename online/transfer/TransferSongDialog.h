#pragma once

#include "online/transfer/TransferSchedule.h"
#include "online/updater/UpdateDownloadProgress.h"
#include "ui/CommonDialog.h"
#include "ui/ScrollableCollection.h"

#include <atomic>
#include <memory>

class DeviceItem;

/** Sends the current (saved) song to some of the user's other devices. Its thread fetches the
    device list and packs the song; the user picks devices and at most max_transfer_threads
    transfers run at a time, each with its progress. While open it is the transfer service's
    dialog target. Message thread, except run. */
class TransferSongDialog : public CommonDialog,
                           public juce::Thread,
                           public juce::MessageListener,
                           public juce::Timer
{
public:
    enum MessageIds : int { devicesListed = 81, archiveDone = 86 };

    /** Song name and file default to the current song's. */
    TransferSongDialog (juce::String songName = {}, juce::String songFile = {});
    ~TransferSongDialog() override;

    void CloseDialog (int result) override;
    void LayoutContent() override;
    void buttonClicked (juce::Button* button) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void handleMessage (const juce::Message& message) override;
    void timerCallback() override;
    void run() override;

    void UpdateTransferButton();
    bool StartNextTransfer();

    juce::String GetStatusText() const { return status.getText(); }
    juce::String GetProgressText() const { return progressLabel.getText(); }
    ScrollableCollection& GetDeviceList() noexcept { return devices; }
    DeviceItem* FindItem (int deviceId) const;
    int GetNumRunning() const noexcept { return schedule.GetNumRunning(); }
    bool IsArchiveReady() const noexcept { return archiveReady.load(); }

private:
    void ShowDevices();
    void SyncScheduleSelection();

    const juce::String songName, songFile;
    juce::Label status, progressLabel;
    ScrollableCollection devices { true };
    UpdateDownloadProgress progress;
    TransferSchedule schedule;

    std::atomic<bool> archiveReady { false }, preparing { true };
    std::atomic<double> archiveProgress { 0.0 };
    juce::File archive;   // written by the thread before it posts its last message
};
