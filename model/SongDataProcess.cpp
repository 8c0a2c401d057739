#include "model/SongData.h"

#include "app/EngineGlobals.h"
#include "app/NumericHelpers.h"
#include "engine/JumpList.h"
#include "engine/Particles.h"
#include "model/ControllerMap.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <cmath>

namespace
{
// Tracks split their blocks at jumps by frames; the song takes its jumps by the same rule, so
// that the position after a wrap is the one the tracks already played from.
bool crossesInBlock (double trigger, double position, double beats, double tempo) noexcept
{
    const int start = JumpList::ToFrame (position, tempo);
    const int end = JumpList::ToFrame (position + beats, tempo);
    const int at = JumpList::ToFrame (trigger, tempo);
    return at >= start && at < end;
}

/** The input without the controllers whose learned actions keep them from the tracks: the chain
    itself when none is held back, else a copy from the pool (null when nothing is left). */
MidiParticle* withoutMappedControllers (MidiParticle* chain, const ControllerMap& map) noexcept
{
    if (chain == nullptr)
        return nullptr;
    auto& pool = GetMidiParticlePool();
    auto next = [&pool] (MidiParticle* p) { return AsMidiParticle (pool.GetNextParticle (p)); };

    bool anyMapped = false;
    for (auto* p = chain; p != nullptr && ! anyMapped; p = next (p))
        anyMapped = map.IsControllerMapped (p->GetEvent().GetControllerKey());
    if (! anyMapped)
        return chain;

    MidiParticle* kept = nullptr;
    for (auto* p = chain; p != nullptr; p = next (p))
        if (! map.IsControllerMapped (p->GetEvent().GetControllerKey()))
            if (auto* copy = AcquireMidiParticleFromBuffer (p->GetEvent()))
            {
                if (kept == nullptr)
                    kept = copy;
                else
                    pool.AppendChain (kept, copy);
            }
    ReleaseParticle (chain);
    return kept;
}
} // namespace

//==================================================================================================
// The block (audio thread, under the server lock).

void SongData::ProcessBlock() noexcept
{
    const juce::ScopedLock sl (songLock);
    // The "SignalChain Pool" threads run chains in this mode too: a chain gives the same samples
    // on one core or many.
    const juce::ScopedNoDenormals noDenormals;
    ApplyDelayCompensation();

    const int blockSize = GetEngineBlockSize();
    const bool waiting = IsWaitingForInputToRecord();
    // Bar start counts whole groups of four beats, whatever the meter.
    const double barStart = (double) (int) (playPosition * 0.25) * 4.0;

    runLiveControls (blockSize, waiting);
    SetBpm (bpm);

    const double blockBeats = SamplesToBeats ((double) blockSize, bpm);
    const double samplePosition = (double) BeatsToSamples (playPosition, bpm);
    for (int r = 0; r < rackBank->GetCount(); ++r)
        if (auto* rack = rackBank->GetRack (r))
            rack->UpdatePlayHead (samplePosition, playPosition, barStart, (float) bpm, playing);

    CueAudioPatterns();
    UpdateTrackRegions();
    PlayRackAutomation (playPosition, playPosition + blockBeats);

    if (IsClipViewShown())
    {
        FollowScenes (blockBeats);
        UpdateSceneProgress();
        if (playing && ! anyClipActive (-1))
        {
            playingScene = -1;
            Stop();
        }
        else if (playingScene >= 0 && ! anyClipActive (playingScene))
        {
            playingScene = -1;
            NotifyGui (DT_CLIP_SCENE, DF_STOP);
        }
    }

    if (noteOffSweep >= 0)
        ContinueNoteOffSweep();

    if (auto* midi = withoutMappedControllers (ioBox.TakeMidiInput (0), *controllerMap))
    {
        for (int t = 0; t < GetCount(); ++t)
            if (auto* track = GetTrack (t))
                track->AcceptMidiInput (midi);
        ReleaseParticle (midi);
    }
    routeAudioInputs();
    ioBox.ReleaseInputParticles();

    PlayInstrumentPreview (blockBeats);

    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            track->ProcessBlock (this, blockBeats);

    ProcessRackPass (false);
    ProcessRackPass (true);

    RouteTracksToMasterRack();
    if (auto* master = rackBank->GetMasterRack())
    {
        master->ProcessBlock();
        master->GetIOBox().SendOutputsToOutputs (ioBox);
    }

    ProcessMetronome (blockBeats);
    clocksInBlock = 0;
    CheckStopTime (blockBeats);

    if (playing && ! waiting)
        advanceTransport (blockBeats);

    AdvancePreRoll (blockBeats);
}

void SongData::advanceTransport (double blockBeats)
{
    const double from = playPosition;
    const bool jumped = pendingJump;
    AdvancePlayPosition (blockBeats);
    AdvanceClipClock (blockBeats);
    if (! (jumped && ! pendingJump))
        wrapLoop (from, blockBeats);
    sendClocks (blockBeats);
}

void SongData::wrapLoop (double startPosition, double blockBeats)
{
    // Whenever the block began at or before the loop end and runs past it, however far: the
    // tracks split this block at the loop end. A position already past the end stays there.
    if (! loop || loopEnd <= loopStart || ! crossesInBlock (loopEnd, startPosition, blockBeats, bpm))
        return;
    playPosition = startPosition + blockBeats - loopEnd + loopStart;
}

void SongData::sendClocks (double blockBeats)
{
    if (bpm <= 0.0)
        return;

    // Every clock due in the block leaves at its own offset, so that followers keep the tempo.
    // Counted in samples, where a clock's spacing at whole tempos is exact.
    const double rate = GetEngineSampleRate();
    const int blockSize = GetEngineBlockSize();
    const double blockSamples = blockBeats * 60.0 / bpm * rate;
    const double tick = rate * 60.0 / bpm / 24.0;
    while (clockDue < blockSamples)
    {
        juce::MidiMessage clock (0xf8);
        clock.setTimeStamp ((double) juce::jlimit (0, juce::jmax (0, blockSize - 1), (int) std::lround (clockDue)));
        SendMidiToControllers (clock);
        ++clocksInBlock;
        clockDue += tick;
    }
    clockDue -= blockSamples;
}

void SongData::AdvancePlayPosition (double beats)
{
    // Counted in samples from where the position was last set, so that block after block it
    // does not drift from the frames the tracks place their events at.
    if (playPosition != advancedPosition || bpm != originTempo)
    {
        originTempo = bpm;
        positionOrigin = playPosition;
        samplesFromOrigin = 0.0;
    }
    samplesFromOrigin += beats * 60.0 / bpm * GetEngineSampleRate();
    double next = positionOrigin + SamplesToBeats (std::round (samplesFromOrigin), bpm);
    if (! IsNearlyEqual (samplesFromOrigin, std::round (samplesFromOrigin)))
        next = playPosition + beats;
    if (pendingJump)
    {
        // Across the loop end the position continues from the loop start, so the overshoot is
        // measured from there against the jump point.
        if (loop && loopEnd > loopStart && crossesInBlock (loopEnd, playPosition, beats, bpm)
            && loopStart + (next - loopEnd) > jumpPoint && jumpPoint >= loopStart)
        {
            pendingJump = false;
            playPosition = jumpTarget + (loopStart + (next - loopEnd) - jumpPoint);
            ArmRackRestore();
            return;
        }
        if (crossesInBlock (jumpPoint, playPosition, beats, bpm))
        {
            pendingJump = false;
            playPosition = next - jumpPoint + jumpTarget;
            ArmRackRestore();
            return;
        }
    }
    playPosition = next;
    advancedPosition = next;   // a wrap, a jump or a move from outside starts a new count
}

bool SongData::GetPendingJump (double& from, double& to) const noexcept
{
    from = jumpPoint;
    to = jumpTarget;
    if (pendingJump && loop && loopEnd > loopStart && playPosition >= loopStart && playPosition <= loopEnd
        && JumpList::ToFrame (jumpPoint, bpm) == JumpList::ToFrame (loopStart, bpm))
        from = loopEnd;
    return pendingJump;
}

void SongData::AdvancePreRoll (double beats)
{
    if (! preRollActive)
        return;
    preRollCounter += beats;
    if (preRollCounter + 0.0001 >= 0.0)
    {
        preRollCounter = 0.0;
        Play (false);
    }
}

void SongData::CheckStopTime (double beats)
{
    const double b = (IsClipViewShown() ? clipClock : playPosition) + beats;
    if (stopAtBeat >= 0.0 && IsLessOrNearlyEqual (b, stopAtBeat) && stopAtBeat <= b + beats)
    {
        stopAtBeat = -1.0;
        // The tracks have played this block: a pause keeps the position where it ends, so that
        // the resume goes on from there instead of playing the block a second time.
        if (stopPending && playing && ! IsWaitingForInputToRecord())
            advanceTransport (beats);
        Stop();
    }
}

void SongData::UpdateTrackRegions()
{
    if (! IsTimelineViewShown())
        return;
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
            track->UpdateJumpList();
}

void SongData::RouteTracksToMasterRack()
{
    // Tracks hand their outputs to their racks in their own step; what a track without a rack
    // left behind goes straight to the master rack, and so does what every rack put out.
    if (auto* master = rackBank->GetMasterRack())
    {
        for (int t = 0; t < GetCount(); ++t)
            if (auto* track = GetTrack (t); track != nullptr && track->GetOutputRack() == nullptr)
                track->SendOutputsTo (master->GetIOBox());
        for (int r = 0; r < rackBank->GetCount(); ++r)
            if (auto* rack = rackBank->GetRack (r); rack != nullptr && rack != master)
                rack->GetIOBox().SendOutputsTo (master->GetIOBox());
    }
}

void SongData::AllNotesOff()
{
    FlushInstrumentTrackNotes();
    noteOffSweep = 0;
}

void SongData::ContinueNoteOffSweep()
{
    int swept = 0;
    while (noteOffSweep >= 0 && noteOffSweep < GetCount() && swept < 2)
    {
        auto* track = GetTrack (noteOffSweep);
        if (track != nullptr && track->IsInstrumentTrack())
        {
            for (int note = 0; note < 128; ++note)
                track->SendControllerMessage (juce::MidiMessage::noteOff (1, note));
            ++swept;
        }
        noteOffSweep = noteOffSweep + 1 < GetCount() ? noteOffSweep + 1 : -1;
    }
    if (noteOffSweep >= GetCount())
        noteOffSweep = -1;
}

//==================================================================================================
// Clock following (the set's MIDI step).

void SongData::ResetClockTempo (double time) noexcept
{
    clockStartTime = time;
    clockTickCount = 0;
    clockStarted = false;
}

void SongData::ClockTick (double time)
{
    if (sysExTempo)
        return;
    if (! clockStarted)
    {
        clockStartTime = time;
        clockStarted = true;
        clockTickCount = 0;
        return;
    }
    if (++clockTickCount < 48)
        return;

    const double elapsed = time - clockStartTime;
    if (elapsed > 0.0)
    {
        const double tempo = std::round (60.0 / (elapsed / clockTickCount * 24.0));
        if ((float) tempo != (float) bpm)
            SetBpm (tempo);
    }
    // Clocks that share one time stamp measure nothing; the count starts again.
    clockStartTime = time;
    clockTickCount = 0;
}
