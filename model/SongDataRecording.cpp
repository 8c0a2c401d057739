#include "model/SongData.h"

#include "app/OptionsData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

// Timeline takes and clip recording as the song starts and ends them. Under the command
// server's lock, from server calls on the message thread or the set's MIDI step.

void SongData::SetRecording (bool on)
{
    if (on == recording)
        return;

    if (on)
    {
        DeselectAllPatterns();
        // The selected track takes part even when it is not armed.
        const int selected = GetSelectedChildIndex();
        for (int t = 0; t < GetCount(); ++t)
            if (auto* track = GetTrack (t))
                track->SetAutoArmed (t == selected);

        if (IsTimelineViewShown())
            for (int t = 0; t < GetCount(); ++t)
                if (auto* track = GetTrack (t); track != nullptr && track->CanRecord (true))
                {
                    track->BeginRecording (playPosition, overdub);
                    track->InjectHeldNotesIntoSelectedPattern();
                }

        // The takes that loop passes start on the audio thread are made here.
        for (int t = 0; t < GetCount(); ++t)
            if (auto* track = GetTrack (t))
                track->PrepareRecordingPattern();

        Play (GetOptions().pre_roll.load());
    }
    else
    {
        for (int t = 0; t < GetCount(); ++t)
            if (auto* track = GetTrack (t))
            {
                for (int i = 0; i < track->GetCount(); ++i)
                    if (auto* pattern = track->GetTimelinePattern (i))
                        pattern->GetAutomationSet()->StopRecording (pattern->GetContentPosition (playPosition, false));
                for (int slot = 0; slot < track->GetClipSlotCount(); ++slot)
                    if (auto* clip = track->GetClipPattern (slot))
                        clip->GetAutomationSet()->StopRecording (clip->GetContentPosition (clipClock, false));
                track->EndRecording();
                track->SetAutoArmed (false);
                track->ReleaseDroppedPatterns();
            }
        ExtendSongLength();
        for (int r = 0; r < rackBank->GetCount(); ++r)
            if (auto* rack = rackBank->GetRack (r); rack != nullptr && rack->GetAutomationSet() != nullptr)
            {
                rack->GetAutomationSet()->StopRecording (playPosition);
                rack->GetAutomationSet()->SetTempo (bpm);
            }
        // The values played back here reach their targets as changes, which a song still
        // recording would take as live movements and record again.
        recording = false;
        rackBank->PlayAutomation (playPosition);
    }

    NotifyGui (DT_SONG, DF_RECORD);
    recording = on;
}

void SongData::RecordCommand (bool on)
{
    if (IsTimelineViewShown())
    {
        SetRecording (on);
        return;
    }
    if (! IsClipViewShown())
        return;

    if (on)
    {
        RecordSelectedSlot();
        return;
    }
    if (auto* track = GetTrack (GetSelectedChildIndex()))
        if (auto* clip = track->GetRecordingClip())
            clip->SetRecordedLength (clipClock, GetLaunchLength());
    clipRecording = false;
}

void SongData::PrepareRecordingTakes()
{
    // What takes let go of in the block step is released even once recording has ended.
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
        {
            if (recording || clipRecording)
                track->PrepareRecordingPattern();
            else
                track->ReleaseDroppedPatterns();
        }
}

void SongData::cutTakesAtLoopEnd()
{
    if (! (IsTimelineViewShown() && loop && recording))
        return;

    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            if (auto* take = track->GetRecordingPattern())
            {
                if (! (take->GetStartBeat() < loopEnd && take->GetEndBeat() >= loopStart && take->GetEndBeat() > loopEnd))
                    continue;
                auto* there = track->GetTimelinePattern (track->IndexOfPatternAt (loopEnd));
                if (there == nullptr || there == take)
                    take->SetEndBeat (loopEnd);
            }
}

//==================================================================================================
// Clip slots.

void SongData::ToggleSelectedClip()
{
    if (auto* track = GetTrack (GetSelectedChildIndex()))
        ToggleClip (GetSelectedChildIndex(), track->GetSelectedClipIndex());
}

void SongData::RecordClip (int trackIndex, int slot)
{
    auto* track = trackIndex >= 0 ? GetTrack (trackIndex) : nullptr;
    if (track == nullptr || slot < 0 || slot >= track->GetClipSlotCount())
        return;

    auto* clip = track->GetClipPattern (slot);
    if (clip == nullptr)
    {
        // The cell that was asked becomes the selected one, where the new clip goes.
        SetSelectedChild (trackIndex);
        track->SetSelectedClipIndex (slot, true);
        CreateClipInSelectedSlot();
        return;
    }

    // A loaded audio clip keeps its audio; one whose take is running may still end it.
    if (! (clip->IsAudioPatternWithPlayer() && ! clip->IsRecording()))
    {
        clip->SetTempo (bpm);
        if (clip->IsRecording())
            clip->SetRecordedLength (clipClock, GetLaunchLength());
        else
        {
            clip->PrepareRecording (clipClock, GetLaunchLength());
            clip->SetOverdub (track->IsAudioTrack() ? false : (track->IsDrumTrack() ? true : overdub));
            track->SetAutoArmed (true);
            track->SetRecordingClip (clip);
            track->PrepareRecordingPattern();   // the clip's stock too
        }
        StopOtherSlots (trackIndex, slot);
    }

    Play (GetOptions().pre_roll.load());
    clipRecording = true;
}

void SongData::RecordSelectedSlot()
{
    const int trackIndex = GetSelectedChildIndex();
    if (auto* track = GetTrack (trackIndex))
        if (track->GetSelectedClipIndex() >= 0)
            RecordClip (trackIndex, track->GetSelectedClipIndex());
}

void SongData::CreateClipInSelectedSlot()
{
    const int trackIndex = GetSelectedChildIndex();
    auto* track = GetTrack (trackIndex);
    if (track == nullptr || track->IsMasterTrack() || track->IsSendTrack())
        return;
    const int slot = track->GetSelectedClipIndex();
    if (slot < 0 || slot >= track->GetClipSlotCount())
        return;

    if (track->GetClipPattern (slot) == nullptr)
    {
        const int type = track->IsAudioTrack() ? PatternData::audioPattern
                                               : (track->IsDrumTrack() || track->UsesDrumSampler() ? PatternData::drumPattern
                                                                                                     : PatternData::midiPattern);
        ClipPatternData::Ptr clip = new ClipPatternData (type);
        clip->SetTimeSignature (numerator, denominator);
        clip->SetOpenEndedRecording (true);
        track->SetClipPattern (slot, clip.get(), true);
        NotifyGui (DT_PATTERN, DF_ADD);
    }

    if (track->GetClipPattern (slot) != nullptr)
    {
        RecordClip (trackIndex, slot);
        StopOtherSlots (trackIndex, slot);
    }
}
