/*
 * Carries out work that the server's entry points and handlers share: writing automation into the
 * playing song, routing a track to a rack, keeping status texts, switching a chain's key range and
 * reloading content. Automation goes from RecordAutomationForSelected, which finds the object, to
 * RecordAutomation, which hands the value to tracks or clips. Model changes here use the server
 * lock, while the status texts have a lock of their own. The remaining members forward to a
 * manager, and several of them do nothing when it is absent.
 */
#include "server/Server.h"

#include "app/ProgressWatcherConnection.h"
#include "instruments/DrumKitList.h"
#include "model/SetData.h"
#include "model/SetManager.h"
#include "model/SignalChainData.h"
#include "home/screen/HomeContent.h"
#include "plugins/PluginScanManager.h"
#include "plugins/SoundManager.h"
#include "server/SafemodeConfirmationCallback.h"

// Holds the lock across both the lookup and the recording, so the selection cannot change in
// between under that lock. RecordAutomation locks again through GetSong, which works because the
// lock is reentrant.
void Server::RecordAutomationForSelected (int dataType, int function, double value, int parameter)
{
    if (shuttingDown.load())
        return;

    const ServerLock::ScopedLockType sl (serverLock);
    SongData::Ptr song = GetSong (-1);
    if (song == nullptr || ! song->IsRecording() || ! song->IsPlaying())
        return;

    ServerObject* object = nullptr;
    switch (dataType)
    {
        case DT_TRACK:            object = GetTrack (-1); break;
        case DT_RACK:             object = GetRack (-1); break;
        case DT_SIGNAL_CHAIN:     object = GetSignalChain (-1); break;
        case DT_STREAM_PROCESSOR: object = GetStreamProcessor (-1); break;
        default: break;
    }

    // A negative parameter asks for the object's own index. An unlisted data type leaves object
    // null, and RecordAutomation then records nothing.
    if (parameter < 0 && object != nullptr)
        parameter = object->GetParentSelectedIndex();

    RecordAutomation (object, dataType, function, value, parameter);
}

// Locks only inside GetSong, not for the walk over the tracks; RecordAutomationForSelected already
// holds the server lock when it calls this.
void Server::RecordAutomation (ServerObject* object, int dataType, int function, double value, int parameter)
{
    if (shuttingDown.load())
        return;

    SongData::Ptr song = GetSong (-1);
    if (object == nullptr || song == nullptr || ! song->IsRecording() || ! song->IsPlaying())
        return;

    // Read once, so one value goes entirely to tracks or entirely to clips. With three tracks, the
    // timeline view makes three calls; the clip view makes one for each recording clip, perhaps
    // none.
    const bool clipView = song->IsClipViewShown();

    for (int i = 0; i < song->GetCount(); ++i)
    {
        TrackData::Ptr track = song->GetTrack (i);
        if (track == nullptr)
            continue;

        if (! clipView)
        {
            track->RecordAutomationValue (object, dataType, function, parameter, value);
            continue;
        }

        // Only clips that record take the value: the clip's own record state decides, not the
        // follow flag of a scene.
        for (int slot = 0; slot < track->GetClipSlotCount(); ++slot)
            if (auto* clip = track->GetClipPattern (slot))
                if (clip->IsRecording())
                    clip->RecordAutomation (object, dataType, function, parameter, value);
    }
}

void Server::UpdateLiveControlsForTarget (int dataType, int function, ServerObject* object, double value, int parameter)
{
    if (shuttingDown.load())
        return;

    const ServerLock::ScopedLockType sl (serverLock);
    if (auto* song = GetSong (-1))
        if (auto* controls = song->GetLiveControlList())
            controls->SetValueForTarget (object, dataType, function, parameter, value);
}

// Takes the server lock before the control-input lock. Code that needs both must keep this order,
// or two threads can deadlock.
void Server::SelectRackForTrack (SongData* song, TrackData* track, int rackIndex)
{
    if (song == nullptr || track == nullptr)
        return;

    const ServerLock::ScopedLockType sl (serverLock);
    const ServerLock::ScopedLockType cl (controlInputLock);

    // The selection comes first because GetRack (-1) below answers by what is selected now.
    if (auto* bank = song->GetRackBank())
        bank->SetSelectedChild (rackIndex);

    if (auto* rack = GetRack (-1))
        track->SetOutputRack (rack);
}

void Server::SetStatusMessage (const juce::String& message, const juce::String& detail)
{
    const juce::ScopedLock sl (statusLock);
    statusMessage = message;
    statusMessageDetail = detail;
}

// The flag is raised after the text is stored, so a reader that sees it gets this text or a later
// one from GetStatusDetail.
void Server::SetStatusDetail (const juce::String& text)
{
    const juce::ScopedLock sl (statusLock);
    statusDetail = text;
    statusDetailNew.store (true);
}

juce::String Server::GetStatusDetail() const
{
    const juce::ScopedLock sl (statusLock);
    return statusDetail;
}

// Gives the detail stored by SetStatusMessage; the text of SetStatusDetail is a separate one.
juce::String Server::GetStatusMessageDetail() const
{
    const juce::ScopedLock sl (statusLock);
    return statusMessageDetail;
}

juce::String Server::GetStatusMessage() const
{
    const juce::ScopedLock sl (statusLock);
    return statusMessage;
}

// Loads the pointer once, so the null test and the call use the same callback. With none set, the
// plugin load goes ahead.
bool Server::ConfirmSafeModePluginLoad (const juce::String& pluginName)
{
    auto* callback = safemodeCallback.load();
    return callback == nullptr || callback->Confirm (pluginName);
}

void Server::ToggleKeyboardSplit (SignalChainData* chain)
{
    if (chain == nullptr)
        return;

    const int low = GetGlobalKeyboardLow(), high = GetGlobalKeyboardHigh();
    // A chain that covers the whole keyboard gets the midpoint: keys 36 to 84 give 36 + 48 / 2 =
    // 60. Any narrower chain is opened to 0 to 127, which passes this test next time for any
    // keyboard within the MIDI range.
    if (chain->GetHighKeyRange() >= high && chain->GetLowKeyRange() <= low)
    {
        chain->SetEmptyKeyRange (low + (high - low) / 2);
    }
    else
    {
        chain->SetLowKeyRange (0);
        chain->SetHighKeyRange (127);
    }
}

void Server::ReloadContent()
{
    GetHomeContent()->LoadAllLists();
    GetSoundManager()->Load();
    {
        // Of the four loads, just this one runs under a lock taken here, since it reaches into the
        // current set. The audio thread needs the same lock for its blocks, so keep the other
        // loads outside this scope.
        const ServerLock::ScopedLockType sl (GetServerLock());
        if (auto* set = GetCurrentSet())
            set->GetSwingPresetList().Load();
    }
    GetDrumKitList()->LoadKits();
}

void Server::StartPluginScan()
{
    if (auto* scans = GetPluginScanManager())
        scans->StartScan();
}

void Server::ClearGuiNotifications() noexcept
{
    guiBroadcaster->ClearQueue();
}

void Server::AddGuiCallback (GuiCallback* callback)
{
    guiBroadcaster->AddCallback (callback);
}

void Server::RemoveGuiCallback (GuiCallback* callback)
{
    guiBroadcaster->RemoveCallback (callback);
}

AudioFileCollection* Server::GetAudioFileCollection() const
{
    return soundManager != nullptr ? soundManager->GetAudioFileCollection() : nullptr;
}

AudioFileCollection* Server::GetDrumAudioFileCollection() const
{
    return soundManager != nullptr ? soundManager->GetDrumAudioFileCollection() : nullptr;
}

bool Server::GetProgressWatcherStatus() const
{
    return progressWatcher != nullptr && progressWatcher->GetStatus();
}

void Server::ShowWatcherProgress (int type, int step, const juce::String& text)
{
    if (progressWatcher != nullptr)
        progressWatcher->SendProgress (type, step, text);
}
