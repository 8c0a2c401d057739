// The song block's smaller steps: live controls, audio cueing, rack automation, audio input
// routing, the metronome and the instrument preview phrase. Audio thread, under the server lock
// and the song lock; nothing here allocates (particles come from the pools).

#include "app/AlienwareLightFX.h"
#include "model/SongData.h"

#include "app/EngineGlobals.h"
#include "app/NumericHelpers.h"
#include "engine/Metronome.h"
#include "engine/Particles.h"
#include "model/SignalChainData.h"
#include "model/StreamProcessorData.h"
#include "server/ServerFacade.h"

#include <cmath>

namespace
{
// A whole beat count that is a whole number of bars (either side of rounding).
bool isOnBar (double beat, double bar) noexcept
{
    // The negated test also turns away a NaN bar length, which a plain "bar <= 0" would let
    // through to the modulo.
    if (! (bar > 0.0))
        return false;
    const double m = PositiveModulo (beat, bar);
    // With a bar of 4, beat 8 gives 0, but a beat that rounding left a hair below 8 gives a hair
    // below 4. Both mean the same bar line, so both ends of the range count.
    return IsNearlyEqual (m, 0.0) || IsNearlyEqual (m, bar);
}

// Cues one audio pattern's player for a position (song beats) outside playback of its span.
void cuePattern (PatternData& pattern, double position, bool playing, bool loopCase, double loopStart, double loopEnd)
{
    if (pattern.GetAudioPlayer() == nullptr)
        return;

    const double start = pattern.GetStartBeat(), end = pattern.GetEndBeat();
    // The cases are tried in order. A position at or before the start cues the first beat. With a
    // loop of 4 to 12, a pattern of 2 to 8 and a position of 10, the pattern is next heard from
    // beat 4 after the wrap, so its player goes there. A position inside the span is sought only
    // while standing; during playback the player is left alone.
    if (IsLessOrNearlyEqual (position, start))
        pattern.SeekAudio (start);
    else if (loopCase && IsLessOrNearlyEqual (start, loopStart) && end > loopStart && end < loopEnd && position > end)
        pattern.SeekAudio (loopStart);
    else if (! playing && position > start && position < end)
        pattern.SeekAudio (position);
}
} // namespace

// A song that is playing but waiting takes the second branch too, so its oscillators advance by
// the block size instead of being set from playPosition.
void SongData::runLiveControls (int blockSize, bool waiting)
{
    // While playing the oscillators follow the song; standing, they run on the list's own clock.
    if (playing && ! waiting)
        liveControls->RunOscillators (true, bpm, (double) BeatsToSamples (playPosition, bpm), playPosition);
    else
        liveControls->AdvanceOscillators (bpm, blockSize);
}

void SongData::CueAudioPatterns()
{
    const bool timeline = IsTimelineViewShown();
    const bool clips = IsClipViewShown();
    if (! timeline && ! clips)
        return;

    for (int t = 0; t < GetCount(); ++t)
    {
        auto* track = GetTrack (t);
        if (track == nullptr)
            continue;

        if (timeline)
        {
            // A frozen audio track takes both steps: the seek of its frozen audio here, then the
            // cue of its patterns below.
            if (track->IsFrozen())
                track->SeekFrozen (playPosition);
            if (track->IsAudioTrack())
                for (int i = 0; i < track->GetCount(); ++i)
                    if (auto* pattern = track->GetTimelinePattern (i))
                        cuePattern (*pattern, playPosition, playing, loop, loopStart, loopEnd);
        }
        else if (track->IsAudioTrack())
        {
            // Clips are measured against clipClock, not playPosition. The loop case is switched
            // off, so the two zero loop bounds are never read.
            for (int slot = 0; slot < track->GetClipSlotCount(); ++slot)
                if (auto* clip = track->GetClipPattern (slot); clip != nullptr && ! clip->IsFrozen())
                    cuePattern (*clip, clipClock, playing, false, 0.0, 0.0);
        }
    }
}

void SongData::PlayRackAutomation (double from, double to)
{
    if (! playing || IsWaitingForInputToRecord() || ! IsTimelineViewShown())
        return;

    // A block that runs over the loop end takes its values from the loop start and passes on the
    // distance to the wrap. With a loop end of 16 and a block from 15.9 to 16.1, that offset is
    // 0.1 beat, or 50 ms at 120 bpm. A block ending exactly on the loop end is an ordinary one.
    if (loop && from < loopEnd && loopEnd < to)
    {
        rackBank->PlayAutomation (loopStart);
        rackBank->SetRampOffset ((int) BeatsToSamples (loopEnd - from, bpm));
    }
    else
    {
        rackBank->PlayAutomation (from);
    }
}

void SongData::routeAudioInputs()
{
    const bool timeline = IsTimelineViewShown();
    for (int t = 0; t < GetCount(); ++t)
    {
        auto* track = GetTrack (t);
        if (track == nullptr || ! track->IsAudioTrack() || track->IsSendTrack())
            continue;
        // Arming counts only in the timeline view, while monitoring or being selected opens the
        // input in either view.
        if (! ((timeline && track->IsArmed()) || track->GetMonitor() || track->IsSelected()))
            continue;

        const int left = track->GetAudioInputChannelLeft();
        const int right = track->GetAudioInputChannelRight();
        // Several tracks may listen to the same channel, so each puts in its own copy of the chain
        // and leaves the box's particle where it is.
        if (auto* input = ioBox.PeekAudioInput (left))
            track->PutAudioInput (CopyAudioParticleChain (input), 0);
        // Equal left and right channels mean a mono source: it is put in once, on input 0.
        if (right != left)
            if (auto* input = ioBox.PeekAudioInput (right))
                track->PutAudioInput (CopyAudioParticleChain (input), 1);
    }
}

void SongData::ProcessMetronome (double beats)
{
    if (metronome == nullptr)
        return;

    const int last = juce::jmax (0, GetEngineBlockSize() - 1);
    // The clamp keeps a click inside the block whatever the rounding: in a block of 512 samples, a
    // result of 512 becomes 511.
    const auto offsetOf = [this, last] (double d) { return (int) juce::jlimit<juce::int64> (0, last, BeatsToSamples (d, bpm)); };
    const double bar = GetBarLength();

    if (preRollActive)
    {
        // Beat 0 is playback's own first click: counted here too, it would sound twice, a
        // sample apart, where the count-in's last block ends.
        const double c = std::ceil (preRollCounter);
        // The counter climbs from a negative beat towards 0. From -3.01 with a block of 0.02
        // beats, c is -3 and the click falls 0.01 beat into the block; in a bar of 4 it is
        // unaccented, while -4 is on the bar.
        if (c < 0.0 && IsLessOrNearlyEqual (preRollCounter, c) && c < preRollCounter + beats + 0.0001)
            metronome->AddClick (isOnBar (c, bar), offsetOf (c - preRollCounter));
    }
    else if (playing)
    {
        const bool clipView = IsClipViewShown();
        const double g = clipView ? clipClock : playPosition;
        const double h = std::ceil (g);
        // The range is half open, so a beat exactly on the block's end is left to the next block.
        // Just the first whole beat of a block is looked at.
        if (IsLessOrNearlyEqual (g, h) && h < g + beats)
        {
            // In the clip view a running clip recording sounds the clicks whatever the two
            // metronome settings say.
            const bool on = metronome->IsActiveOnPlay() || (recording && metronome->IsActiveOnRecord())
                            || (clipView && clipRecording);
            if (on)
                metronome->AddClick (isOnBar (h, bar), offsetOf (h - g));
            // The lights step on the even beats of the bar below its last one (4/4: beats 0 and 2).
            const int beatInBar = (int) std::floor (PositiveModulo (h, bar) + 1.0e-9);
            // This does not depend on the clicks being on. In 3/4 only beat 0 passes, as 2 is the
            // last beat there.
            if (beatInBar % 2 == 0 && beatInBar < numerator - 1)
                PulseLightFX();
        }
    }

    metronome->Render (preRollActive);
    metronome->SendOutputsToOutputs (ioBox);
}

//==================================================================================================
// The instrument preview phrase.

void SongData::StartInstrumentPreview() noexcept
{
    previewClock = 0.0;
    // A next note within 1 to 60 is what arms the phrase in PlayInstrumentPreview; the 0 set when
    // stopping disarms it.
    previewNextNote = 48;
    previewSoundingNote = 0;
}

void SongData::StopInstrumentPreview() noexcept
{
    previewClock = 0.0;
    previewNextNote = 0;
    previewSoundingNote = 0;
}

void SongData::PlayInstrumentPreview (double beats)
{
    const double c = playing ? clipClock : previewClock;
    // A boundary is a change of the whole beat number, as from 3.9 to 4.1. The upper limit of 60
    // also ends the phrase, once the steps below have carried the note past it.
    const bool boundary = (int) (c + beats) != (int) c && previewNextNote >= 1 && previewNextNote <= 60;

    if (boundary)
    {
        int n = previewNextNote;
        if (IsScaleLockOn())
            n = juce::jlimit (0, 127, scaleLock->MapKeyToScale (n));
        // Each boundary either starts or ends a note, so a note lasts from one beat boundary to
        // the next.
        const bool sounding = previewSoundingNote != 0;
        const auto message = sounding ? juce::MidiMessage::noteOff (1, n) : juce::MidiMessage::noteOn (1, n, (juce::uint8) 100);

        bool sent = false;
        for (int r = 0; r < rackBank->GetCount(); ++r)
        {
            auto* rack = rackBank->GetRack (r);
            auto* chain = rack != nullptr ? rack->GetSignalChain (0) : nullptr;
            if (chain == nullptr || ! chain->IsChainTypeFlag1() || ! chain->IsAuditioning())
                continue;
            auto* instrument = chain->GetInstrument();
            if (instrument == nullptr || ! instrument->IsReady())
                continue;
            if (auto* particle = AcquireMidiParticleWithMessage (message))
                rack->GetIOBox().PutMidiInput (particle, 0);
            sent = true;
        }

        // The phrase moves on only where an instrument hears it.
        if (sent)
        {
            if (sounding)
            {
                // The note moves on only after its note-off: 48 is a multiple of 12 and goes to
                // 55, 55 goes to 60, and 60 goes to 67, which is out of range and ends the phrase.
                previewNextNote += previewNextNote % 12 == 0 ? 7 : 5;
                previewSoundingNote = 0;
            }
            else
            {
                previewSoundingNote = n;
            }
        }
    }

    // The preview's own clock runs on even when no instrument was reached or clipClock was used.
    previewClock += beats;
}
