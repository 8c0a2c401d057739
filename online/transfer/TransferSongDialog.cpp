/*
 * Lets the user send one song to several devices while a worker thread does the slow part. The
 * thread refreshes the device list and packs the song's folder, posting devicesListed and then
 * archiveDone, which handleMessage turns into rows and a usable Transfer button. A click passes
 * the selected devices to the schedule; progress and result messages then come back through
 * handleMessage, update the rows and start further transfers. Thread and UI share the archive path
 * and three atomics, and CloseDialog deletes the archive.
 */
#include "online/transfer/TransferSongDialog.h"

#include "app/CustomMessage.h"
#include "app/OptionsData.h"
#include "online/transfer/ClientClient.h"
#include "online/transfer/DeviceItem.h"
#include "online/transfer/SongArchiveBuilder.h"
#include "online/transfer/TransferDialogLook.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

namespace
{
juce::String CurrentSong (int function)
{
    return CallServerDirect (DT_SONG, function).GetString();
}
} // namespace

// songName and songFile are declared before schedule, so they are already set, with the current
// song standing in for an empty argument, when schedule copies them.
TransferSongDialog::TransferSongDialog (juce::String name, juce::String file)
    : CommonDialog ("Transfer Song"), juce::Thread ("Transfer Song Dialog Thread"),
      songName (name.isNotEmpty() ? name : CurrentSong (DF_NAME)),
      songFile (file.isNotEmpty() ? file : CurrentSong (DF_FILENAME)),
      schedule (songName, songFile)
{
    TransferDialogLook::StyleLabel (status, juce::Justification::centredLeft);
    status.setText (TRANS ("Searching for devices..."), juce::dontSendNotification);
    addAndMakeVisible (status);
    devices.SetItemHeight (2 * TransferDialogLook::ControlHeight());
    devices.SetUseScrollBar (true);
    devices.setEnabled (false);
    addAndMakeVisible (devices);
    TransferDialogLook::StyleLabel (progressLabel, juce::Justification::centredLeft);
    progressLabel.setText (TRANS ("Preparing song for transfer"), juce::dontSendNotification);
    addChildComponent (progressLabel);
    addChildComponent (progress);

    GetOkButton().setButtonText (TRANS ("Transfer"));
    GetOkButton().setEnabled (false);
    GetCancelButton().setButtonText (TRANS ("Close"));
    GetCancelButton().setVisible (false);
    GetCancelButton().setEnabled (false);

    const auto m = TransferDialogLook::Metrics();
    const int d = TransferDialogLook::DoubleSpacing(), h = TransferDialogLook::ControlHeight();
    setSize (4 * m.dialogWidth / 3, 5 * d + 11 * h);

    ClientClient::SetTransferDialogTarget (this);
    startThread();
}

TransferSongDialog::~TransferSongDialog()
{
    ClientClient::SetTransferDialogTarget (nullptr);
    stopTimer();
    // The device request's wait and the packing both see the exit signal.
    signalThreadShouldExit();
    // Waits without a time limit, because run uses members such as archive and archiveProgress
    // that must outlive it.
    waitForThreadToExit (-1);
}

void TransferSongDialog::run()
{
    if (auto* service = ClientClient::GetInstance())
        service->RefreshLocalDevices();
    // Posted even without a service or devices, since ShowDevices then replaces the searching
    // text.
    postMessage (new CustomMessage (devicesListed, 0, {}));

    auto* service = ClientClient::GetInstance();
    // preparing stays true on this path, but that doesn't hold the dialog open: CloseDialog also
    // asks for listed devices and a running thread.
    if (service == nullptr || service->GetNumDevices() == 0 || threadShouldExit())
        return;

    const auto folder = juce::File (songFile).getParentDirectory();
    if (service->GetNumDevices() == 0 || songFile.isEmpty() || ! folder.isDirectory())
        preparing = false;
    else
    {
        const auto temp = service->GetLibraryRoot().getChildFile ("Temp");
        archive = SongArchiveBuilder::Build (folder, temp, &archiveProgress);
        // The path is written before the atomic flag, so a reader that sees archiveReady true also
        // sees the finished path. An empty File means the packing gave nothing, and preparing is
        // then cleared so that CloseDialog can go ahead.
        archiveReady = archive != juce::File();
        if (! archiveReady)
            preparing = false;
    }
    postMessage (new CustomMessage (archiveDone, 0, {}));
}

void TransferSongDialog::ShowDevices()
{
    devices.Clear();
    auto* service = ClientClient::GetInstance();
    const int count = service != nullptr ? service->GetNumDevices() : 0;
    schedule.GetItems().clear();
    if (count == 0)
    {
        status.setText (TRANS ("You have no local devices online."), juce::dontSendNotification);
        devices.setEnabled (false);
        return;
    }
    status.setText (TRANS ("Select one or more devices to transfer your song to:"), juce::dontSendNotification);
    // An index that yields no device adds neither a row nor a schedule entry, so the two lists
    // stay matched by device id.
    for (int i = 0; i < count; ++i)
        if (auto device = service->GetDeviceAt (i))
        {
            devices.AddItem (new DeviceItem (device->deviceId, device->deviceName, [this] { UpdateTransferButton(); }), false);
            schedule.GetItems().push_back ({ device->deviceId });
        }
    devices.UpdateLayout();
    devices.setEnabled (true);
    // When the packing has already reached 1.0 no bar is needed; archiveDone, posted after this
    // message, shows the label itself.
    if (archiveProgress.load() < 1.0)
    {
        progressLabel.setVisible (true);
        progress.setVisible (true);
        startTimer (50);
    }
    LayoutContent();
}

DeviceItem* TransferSongDialog::FindItem (int deviceId) const
{
    for (int i = 0; i < devices.GetNumItems(); ++i)
        if (auto* item = dynamic_cast<DeviceItem*> (devices.GetItem (i)); item != nullptr && item->GetDeviceId() == deviceId)
            return item;
    return nullptr;
}

void TransferSongDialog::SyncScheduleSelection()
{
    // The schedule doesn't follow the rows by itself, so their choices are copied just before a
    // start. An entry without a row keeps its old value.
    for (auto& entry : schedule.GetItems())
        if (auto* item = FindItem (entry.deviceId))
            entry.selected = item->IsSelected();
}

void TransferSongDialog::handleMessage (const juce::Message& message)
{
    auto* m = dynamic_cast<const CustomMessage*> (&message);
    if (m == nullptr)
        return;
    switch (m->id)
    {
        case devicesListed: ShowDevices(); break;
        case archiveDone:
            // The schedule gets the path before the button can be enabled, so a click can't start
            // a transfer without it.
            schedule.SetArchive (archive);
            UpdateTransferButton();
            progress.setVisible (false);
            progressLabel.setText (TRANS ("Song transfer is ready."), juce::dontSendNotification);
            // Shown whether or not the packing outlasted the device request.
            progressLabel.setVisible (devices.GetNumItems() > 0);
            stopTimer();
            LayoutContent();
            break;
        case ClientClient::transferProgress:
            if (auto* item = FindItem (m->value))
                item->SetProgress (m->text.getIntValue());
            break;
        case ClientClient::transferSucceeded:
        case ClientClient::transferFailed:
        {
            const bool success = m->id == ClientClient::transferSucceeded;
            if (auto* item = FindItem (m->value))
            {
                item->SetProgress (success ? 100 : 0);
                if (! success)
                    item->SetFailed (true);
            }
            auto* service = ClientClient::GetInstance();
            // True only when nothing runs and nothing more could be started, so the rows stay
            // locked until then. With three devices and a limit of two, the first report starts
            // the third transfer, the second leaves one running and the third report unlocks the
            // rows.
            if (service != nullptr && schedule.OnReport (*service, m->value, success))
            {
                for (int i = 0; i < devices.GetNumItems(); ++i)
                    devices.GetItem (i)->setEnabled (true);
                UpdateTransferButton();
            }
            // A report that started another transfer marked its item started in the schedule.
            break;
        }
        default: break;
    }
}

void TransferSongDialog::timerCallback()
{
    // The worker only stores a fraction; this poll brings it to the bar on the message thread, so
    // 0.426 shows as 43.
    progress.SetValue (juce::roundToInt (archiveProgress.load() * 100.0));
}

void TransferSongDialog::UpdateTransferButton()
{
    bool anySelected = false;
    for (int i = 0; i < devices.GetNumItems(); ++i)
        if (auto* item = dynamic_cast<DeviceItem*> (devices.GetItem (i)); item != nullptr && item->IsSelected())
            anySelected = true;
    // Either condition may be the last to come true, so this runs from the rows' callback as well
    // as when the packing ends.
    GetOkButton().setEnabled (archiveReady.load() && anySelected);
}

bool TransferSongDialog::StartNextTransfer()
{
    auto* service = ClientClient::GetInstance();
    return service != nullptr && schedule.StartNext (*service);
}

void TransferSongDialog::buttonClicked (juce::Button* button)
{
    if (button != &GetOkButton())
    {
        CommonDialog::buttonClicked (button);
        return;
    }
    auto* service = ClientClient::GetInstance();
    if (service == nullptr || ! archiveReady.load())
        return;
    // The rows are locked before their selection is copied, so it can't be changed by clicks while
    // the schedule works through it.
    for (int i = 0; i < devices.GetNumItems(); ++i)
        if (auto* item = dynamic_cast<DeviceItem*> (devices.GetItem (i)))
        {
            item->setEnabled (false);
            item->SetProgress (0);
            item->SetFailed (false);
        }
    GetOkButton().setEnabled (false);
    SyncScheduleSelection();
    schedule.StartAll (*service, GetOptions().max_transfer_threads.load());
}

bool TransferSongDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        CloseDialog (0);
        return true;
    }
    return false;
}

void TransferSongDialog::CloseDialog (int result)
{
    auto* service = ClientClient::GetInstance();
    const bool listed = service != nullptr && service->GetNumDevices() > 0;
    // All four conditions must hold to refuse the close: a failed packing clears preparing, an
    // empty list has nothing to pack for, and a thread that has ended can no longer set
    // archiveReady.
    if (! archiveReady.load() && preparing.load() && listed && isThreadRunning())
        return;   // packing for listed devices: wait for it
    CommonDialog::CloseDialog (result);
    if (archiveReady.load())   // the thread wrote the path before it set the flag
        archive.deleteFile();
}

void TransferSongDialog::LayoutContent()
{
    const auto m = TransferDialogLook::Metrics();
    const int d = TransferDialogLook::DoubleSpacing(), h = TransferDialogLook::ControlHeight(), w = getWidth();
    const auto ok = GetOkButton().getBounds();
    // With h at 20, d at 10 and the OK button at y 230, the status covers y 40 to 60 and the list
    // 70 to 220. A button placed too high gives the list a height of 0 rather than a negative one.
    status.setBounds (m.dialogMargin, h + 2 * d, w - 2 * m.dialogMargin, h);
    devices.setBounds (m.dialogMargin, status.getBottom() + d, w - 2 * m.dialogMargin,
                       juce::jmax (0, ok.getY() - d - (status.getBottom() + d)));
    // The width follows the current text, so the layout has to run again after the text changes,
    // as archiveDone does. The bar takes what is left up to the OK button.
    const int labelWidth = progressLabel.getFont().getStringWidth (progressLabel.getText()) + 2 * juce::roundToInt (m.lineThickness);
    progressLabel.setBounds (m.dialogMargin, ok.getY(), labelWidth, h);
    progress.setBounds (progressLabel.getRight(), ok.getY(),
                        juce::jmax (0, ok.getX() - 2 * juce::roundToInt (m.lineThickness) - progressLabel.getRight()), h);
}
