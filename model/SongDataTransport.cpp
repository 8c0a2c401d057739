#include "model/SongData.h"

#include "app/EngineGlobals.h"
#include "app/GridHelpers.h"
#include "app/NumericHelpers.h"
#include "plugins/RewirePanel.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
// A launched clip plays until its end beat; a clip that plays on has its end here.
constexpr double openEnd = 3000000.0;

// A clip recording open-ended has no end yet: it plays and records until its take ends, whatever
// its end beat says meanwhile (1 before the take reaches it, then the block it has grown to).
bool isActive (const ClipPatternData& clip, double clock) noexcept
{
    return clip.IsLaunched() && (clip.IsOpenEndedRecording() || clock < clip.GetEndBeat());
}

bool isStopQueued (const ClipPatternData& clip) noexcept
{
    return clip.IsLaunched() && ! clip.IsOpenEndedRecording() && clip.GetEndBeat() < openEnd;
}
} // namespace

//==================================================================================================
// Transport.

void SongData::Play (bool preRoll)
{
    if (playing)
        return;

    if (loop && IsNearlyEqual (playPosition, loopEnd))
        playPosition = loopStart;
    UpdateSceneProgress();

    // The racks start at their automation's value where playback starts, so that the first
    // block does not ramp from a value the racks held before (the stored one after a load).
    if (IsTimelineViewShown())
        rackBank->PlayAutomation (playPosition);
    ResetAutomationPlayback();

    const double block = SamplesToBeats ((double) GetEngineBlockSize(), bpm);
    if (preRoll && block > 0.0)
    {
        preRollActive = true;
        preRollCounter = -(std::ceil (GetBarLength() / block) * block);
        NotifyGui (DT_SONG, DF_PRE_ROLL);
        return;
    }

    preRollActive = false;
    stopPending = false;
    PostRewireCommand (1, playPosition);
    // A resumed pause plays on from where the slots stopped.
    if (paused)
        SetSlotsRunning (true);
    else
        SetSlotsPlaying (true);
    paused = false;
    playing = true;
    SendPositionToControllers (playPosition);
    SendTempoToControllers (bpm);
    clockDue = 0.0;
    NotifyGui (DT_SONG, DF_PLAY);
    NotifyGui (DT_SONG, DF_PAUSE);
}

void SongData::Stop()
{
    const bool pause = stopPending;
    const bool wasPlaying = playing;
    const bool wasRecording = recording;

    // A pause restarts the oscillators from their origin; a stop only un-starts the synced ones.
    for (int i = 0; i < liveControls->GetCount(); ++i)
        if (auto* control = liveControls->GetControl (i))
        {
            if (pause)
                control->ResetOscillator();
            else
                control->ClearTrigger();
        }

    // A pause keeps the slots' positions for the resume.
    if (pause)
        SetSlotsRunning (false);
    else
        SetSlotsPlaying (false);
    playing = false;
    preRollActive = false;
    stopAtBeat = -1.0;   // a stop still pending from the run that just ended would end the next one

    // Notes the patterns sound end now, in pauses too: a resumed pattern sends no note-on for
    // a note it had begun.
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
        {
            for (int i = 0; i < track->GetCount(); ++i)
                if (auto* pattern = track->GetTimelinePattern (i))
                    pattern->StopNotesAt (pattern->GetContentPosition (playPosition, true));
            for (int slot = 0; slot < track->GetClipSlotCount(); ++slot)
                if (auto* clip = track->GetClipPattern (slot))
                    clip->StopNotesAt (clip->GetContentPosition (clipClock, true));
        }

    if (! pause)
    {
        cutTakesAtLoopEnd();
        for (int t = 0; t < GetCount(); ++t)
            if (auto* track = GetTrack (t))
            {
                track->StopPatterns();
                // A clip's take ends while the clip still knows where it started: an
                // open-ended one takes what was played as its length.
                if (track->GetRecordingClip() != nullptr)
                    track->SetRecordingClip (nullptr);
                for (int slot = 0; slot < track->GetClipSlotCount(); ++slot)
                    StopClip (t, slot, true);
                track->SetPlayStartMarker (playStartMarker);
                track->EndRecording();
            }
        SetRecording (false);
        clipRecording = false;
        recordClipsToTimeline = false;
        playPosition = playStartMarker;
        clipClock = 0.0;
        // After the recording has been switched off, so that curves just recorded move too.
        if (IsTimelineViewShown())
            rackBank->PlayAutomation (playStartMarker);
    }
    paused = pause;

    UpdateSceneProgress();
    ArmRackRestore();
    pendingJump = false;
    if (! pause)
        playingScene = -1;
    AllNotesOff();

    if (wasPlaying)
        SendMidiToControllers (juce::MidiMessage::midiStop());
    if (wasRecording && ! recording)
        NotifyGui (DT_SONG, DF_RECORD);
    NotifyGui (DT_SONG, pause ? DF_PAUSE : DF_STOP);
}

void SongData::RequestPause()
{
    stopPending = true;
    if (playing)
        stopAtBeat = (IsClipViewShown() ? clipClock : playPosition) + SamplesToBeats ((double) GetEngineBlockSize(), bpm);
}

void SongData::StopCommand()
{
    const double block = SamplesToBeats ((double) GetEngineBlockSize(), bpm);
    if (preRollActive && ! playing)
    {
        // A stop during the count-in ends it; otherwise playback would begin after the stop.
        stopPending = false;
        Stop();
        return;
    }
    if (stopPending)
    {
        // A pause pending or reached: the stop is at once, and a full one; left to the block
        // step, a pause still on its way would end paused instead of stopped.
        stopPending = false;
        Stop();
    }
    else if (! playing)
    {
        recordClipsToTimeline = false;
        AllNotesOff();
    }
    else if (IsClipViewShown())
    {
        const double length = GetLaunchLength();
        stopAtBeat = HasStopAt() ? clipClock + block : clipClock + (length - PositiveModulo (clipClock, length));
    }
    else
        stopAtBeat = playPosition + block;
    NotifyGui (DT_SONG, DF_STOP);
}

void SongData::JumpTo (double x)
{
    if (IsRecordingAny())
        return;

    x = juce::jmax (0.0, x);
    jumpTarget = x;
    const double ahead = SamplesToBeats (GetEngineSampleRate() * 0.5, bpm);
    const auto n = (juce::int64) std::llround (playPosition + ahead);
    jumpPoint = (double) ((n / 4) * 4 + 4);
    if (loop && loopEnd > loopStart && (playPosition >= loopStart || IsNearlyEqual (playPosition, loopStart)) && playPosition < loopEnd)
        jumpPoint = loopStart + PositiveModulo (jumpPoint - loopStart, loopEnd - loopStart);
    pasteMarker = x;
    playStartMarker = x;   // the position plays on to the jump point
    pendingJump = true;
}

void SongData::ArmRackRestore()
{
    for (int r = 0; r < rackBank->GetCount(); ++r)
        if (auto* rack = rackBank->GetRack (r))
            rack->ArmRestore();
}

//==================================================================================================
// Clip slots and scenes.

void SongData::ToggleClip (int trackIndex, int slot)
{
    if (stopPending && ! playing)
    {
        stopPending = false;
        paused = false;
    }
    else if (auto* track = GetTrack (trackIndex))
        if (auto* clip = track->GetClipPattern (slot))
        {
            if (isStopQueued (*clip) && isActive (*clip, clipClock))
                clip->SetEndBeat (openEnd);
            else if (isActive (*clip, clipClock) || clip->IsStartQueued())
                StopClip (trackIndex, slot, clip->IsStartQueued());
            else
            {
                clip->Launch (NextLaunchBeat (clipClock, GetLaunchLength()), 0.0);
                clip->SetEndBeat (openEnd);
                clip->SetLaunched (true);
            }
            StopOtherSlots (trackIndex, slot);
        }
    Play (false);
}

void SongData::StopClip (int trackIndex, int slot, bool atOnce)
{
    auto* track = GetTrack (trackIndex);
    auto* clip = track != nullptr ? track->GetClipPattern (slot) : nullptr;
    if (clip == nullptr || ! (isActive (*clip, clipClock) || clip->IsStartQueued()))
        return;

    if (atOnce || clip->IsStartQueued() || clipClock < clip->GetStartBeat())
    {
        clip->Stop();
        clip->SetLaunched (false);
        return;
    }
    const double boundary = NextLaunchBeat (clipClock, GetLaunchLength());
    if (boundary < clip->GetEndBeat())
        clip->SetEndBeat (boundary);
}

void SongData::StopOtherSlots (int trackIndex, int slot)
{
    if (auto* track = GetTrack (trackIndex))
        for (int i = 0; i < track->GetClipSlotCount(); ++i)
            if (i != slot)
                StopClip (trackIndex, i, false);
}

void SongData::LaunchScene (int scene, bool stopOthers)
{
    if (stopPending && ! playing)
    {
        Play (false);
        return;
    }
    if (scene < 0)
        scene = clipScenes->GetSelectedChildIndex();
    auto* sceneData = clipScenes->GetScene (scene);
    if (sceneData == nullptr)
        return;

    const double length = GetSceneLength (scene);
    const double start = NextLaunchBeat (clipClock, GetLaunchLength());
    const bool follows = sceneData->GetFollowActive() != 0;
    if (! follows && length <= 0.0)
        return;

    sceneStart = start;
    sceneLength = length;
    playingScene = scene;

    if (follows)
    {
        if (stopOthers)
            for (int t = 0; t < GetCount(); ++t)
                StopOtherSlots (t, scene);
        if (length > 0.0)
        {
            sceneLength = length * juce::jmax (1, sceneData->GetFollowLoopCount());
            for (int t = 0; t < GetCount(); ++t)
                if (auto* clip = GetTrack (t)->GetClipPattern (scene))
                {
                    if (! isActive (*clip, clipClock) || clip->GetStartBeat() > clipClock)
                    {
                        clip->Launch (sceneStart, 0.0);
                        clip->SetLaunched (true);
                    }
                    clip->SetEndBeat (sceneStart + sceneLength);
                }
        }
        Play (false);
        return;
    }

    for (int t = 0; t < GetCount(); ++t)
    {
        StopOtherSlots (t, scene);
        if (auto* clip = GetTrack (t)->GetClipPattern (scene))
            if (! (isActive (*clip, clipClock) || clip->IsStartQueued()) || isStopQueued (*clip))
                ToggleClip (t, scene);
    }
}

void SongData::StopSceneRow (int slot)
{
    for (int t = 0; t < GetCount(); ++t)
        StopClip (t, slot, false);
    playingScene = -1;
}

bool SongData::anyClipActive (int slot) const
{
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            for (int i = 0; i < track->GetClipSlotCount(); ++i)
                if (slot < 0 || i == slot)
                    if (auto* clip = track->GetClipPattern (i); clip != nullptr && isActive (*clip, clipClock))
                        return true;
    return false;
}

//==================================================================================================
// Launch timing and scene follow.

double SongData::GetLaunchLength() const noexcept
{
    if (patternLaunchBeat <= 0 || denominator <= 0)
        return 1.0;
    return patternLaunchBeat * numerator * 4.0 / denominator;
}

double SongData::GetDefaultPatternLength() const noexcept
{
    if (defaultPatternSize <= 0 || denominator <= 0)
        return 1.0;
    return defaultPatternSize * numerator * 4.0 / denominator;
}

double SongData::GetSceneLength (int scene) const
{
    double longest = 0.0;
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            if (auto* clip = track->GetClipPattern (scene))
                longest = juce::jmax (longest, clip->GetLoopLength());
    return longest;
}

int SongData::GetNextFollowScene (int index) const
{
    const int count = clipScenes->GetCount();
    for (int i = index + 1; i < count; ++i)
        if (auto* s = clipScenes->GetScene (i); s != nullptr && s->GetFollowActive() != 0)
            return i;
    for (int i = 0; i < index; ++i)
        if (auto* s = clipScenes->GetScene (i); s != nullptr && s->GetFollowActive() != 0)
            return i;
    return index;
}

void SongData::SetFollowForAllScenes (bool on)
{
    for (int i = 0; i < clipScenes->GetCount(); ++i)
        if (auto* s = clipScenes->GetScene (i))
        {
            s->SetFollowActive (on ? 1 : 0);
            s->SetFollowLoopCount (1);
        }
}

double SongData::UpdateSceneProgress()
{
    double x = 0.0;
    if (sceneLength > 0.0 && clipClock >= sceneStart)
        x = PositiveModulo (clipClock - sceneStart, sceneLength);
    sceneProgress = sceneLength > 0.0 ? juce::jlimit (0.0, 1.0, x / sceneLength) : 0.0;
    return sceneProgress;
}

void SongData::FollowScenes (double blockBeats)
{
    auto* scene = clipScenes->GetScene (playingScene);
    if (playingScene < 0 || scene == nullptr || scene->GetFollowActive() == 0)
        return;

    const double end = sceneStart + sceneLength;
    if (! (end > 0.0 && clipClock <= end && clipClock + blockBeats > end))
        return;

    const int next = GetNextFollowScene (playingScene);
    if (next < playingScene && ! followWraps)
        return;

    LaunchScene (next, next != playingScene);
}

double SongData::GetFollowPlayLength() const
{
    const bool anyFollows = GetNextFollowScene (-1) >= 0;
    double total = 0.0;
    for (int i = 0; i < clipScenes->GetCount(); ++i)
        if (auto* s = clipScenes->GetScene (i); s != nullptr && (! anyFollows || s->GetFollowActive() != 0))
            total += GetSceneLength (i) * s->GetFollowLoopCount();
    return total;
}

//==================================================================================================
// Tap tempo.

namespace
{
std::atomic<juce::uint32 (*)() noexcept> tapClock { nullptr };

juce::int64 TapNowMs() noexcept
{
    if (auto* clock = tapClock.load())
        return clock();
    return (juce::int64) juce::Time::getMillisecondCounterHiRes();
}
} // namespace

void SongData::SetTapClockForTesting (juce::uint32 (*clock)() noexcept) noexcept
{
    tapClock.store (clock);
}

void SongData::TapTempo()
{
    const auto now = TapNowMs();
    if (hasTapped && now < lastTapMs + kTapTimeoutMs)
    {
        if (tapCount == kMaxTapIntervals)
        {
            std::rotate (tapIntervals.begin(), tapIntervals.begin() + 1, tapIntervals.end());
            --tapCount;
        }
        tapIntervals[(size_t) tapCount++] = now - lastTapMs;

        juce::int64 sum = 0;
        for (int i = 0; i < tapCount; ++i)
            sum += tapIntervals[(size_t) i];
        const double average = (double) sum / tapCount;
        // Two taps in one millisecond measure no time: a tempo of 0, which SetBpm ignores.
        const double tempo = sum >= 1 ? 60.0 / (average / 1000.0) : 0.0;
        lastTapMs = now;
        CallServerDirect (DT_SONG, DF_BPM, {}, ServerValue::FromDouble (tempo), {});
        return;
    }

    tapCount = 0;
    hasTapped = true;
    lastTapMs = now;
}
