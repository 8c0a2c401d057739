#include "model/PatternData.h"

#include "app/AudioHelpers.h"
#include "app/EngineGlobals.h"
#include "app/NumericHelpers.h"
#include "engine/AudioMemoryPlayer.h"
#include "engine/AudioStreamPlayer.h"
#include "instruments/DrumSampler.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"

#include <algorithm>

// Playback runs on the audio thread under the command server's lock. Nothing here allocates:
// the note lists keep the room reserved at construction, messages go into pool particles.

namespace
{
// Shorter swung notes are not started.
constexpr double shortestNote = 0.00001;
// The audio crossfade at a loop seam, in beats at 120 bpm (1/1024 s).
constexpr double loopCrossfadeLength = 0.001953125;
// Below the shortest note: a note starting this far after a segment's start began in it.
constexpr double positionTolerance = 1.0e-6;

/** The drum sampler in the first chain of the track's rack whose drum sounds a pattern's notes
    play, or null. A drum track's patterns map their rows to its drum sounds whether or not
    they carry the link. */
DrumSampler* linkedDrumSampler (bool link, const TrackData* track) noexcept
{
    if (track == nullptr || ! (link || track->IsDrumTrack() || track->UsesDrumSampler()))
        return nullptr;
    auto* rack = track->GetOutputRack();
    auto* chain = rack != nullptr ? rack->GetSignalChain (0) : nullptr;
    if (chain == nullptr)
        return nullptr;
    for (int i = 0; i < chain->GetCount(); ++i)
        if (auto* slot = chain->GetProcessor (i))
            if (auto* sampler = slot->GetDrumSampler())
                return sampler;
    return nullptr;
}
} // namespace

int PatternData::sampleOffsetOf (double offsetBeats) const noexcept
{
    return (int) juce::jlimit<juce::int64> (-1, (juce::int64) 1 << 30, BeatsToSamples (offsetBeats, tempo));
}

bool PatternData::ProcessBlock (TrackData* track, double a, double b, double c)
{
    if (track == nullptr)
        return false;

    SetParent (track);

    if (! (b > 0.0))
    {
        // An empty span (a song-loop wrap on the block's first sample) renders nothing, but the
        // note-offs the track sends next belong at its offset.
        segmentStart = GetContentPosition (a, false);
        segmentLength = 0.0;
        segmentOffset = c;
        return false;
    }

    const double blockStart = a - c;   // the song beat at the first sample of the audio block
    const double e = a + b;

    // The end is judged in samples, as the messages are: a pattern whose end sample is this
    // span's end sample stops here, and is not played again by a span that starts there.
    const int spanEndSample = sampleOffsetOf (c + b);
    const int endSample = sampleOffsetOf (c + (endBeat - a));
    if (endSample <= sampleOffsetOf (c))
        return false;
    const bool endsHere = endSample <= spanEndSample || IsLessOrNearlyEqual (endBeat, e);

    if (IsLessOrNearlyEqual (a, startBeat))
    {
        if (! (startBeat < e))
            return false;

        const double d = startBeat - a;
        a = startBeat;
        b -= d;
        c += d;
        if (auto* rack = track->GetOutputRack())
            rack->ArmRestore();
    }

    if (e > endBeat)
        b = endBeat - a;
    if (! (b > 0.0))
        b = 0.0;

    double m = GetContentPosition (a, false);
    const double loopLength = GetLoopLength();

    // Every seam inside the span splits it; the note-offs at a seam go out before the notes
    // after it start. Held recorded notes go on across the seam: released later, they keep
    // their whole length, so a late start can move to the loop start.
    double rest = b, offset = c;
    // A seam on the span's last sample boundary is left to the next span, which begins there.
    while (loop && ! openEndedRecording && loopLength > 0.0 && m < loopEnd && loopEnd < m + rest
           && sampleOffsetOf (offset + (loopEnd - m)) < spanEndSample)
    {
        const double w = loopEnd - m;
        RenderSegment (m, w, offset);
        if (HasNotes())
            StopSoundingNotes (loopEnd);
        m = loopStart;
        rest -= w;
        offset += w;
    }
    RenderSegment (m, rest, offset);

    if (IsAudioPatternWithPlayer())
        applyAudioFades (a, b, c, GetContentPosition (a, false));
    else if (HasNotes() && (fadeIn > 0.0 || fadeOut > 0.0))
        if (auto* rack = track->GetOutputRack())
            if (auto* chain = rack->GetSignalChain (0))
                if (auto* instrument = chain->GetInstrument())
                {
                    instrument->ResetFadeDone();
                    instrument->SetFadeIn (blockStart, startBeat, fadeIn);
                    instrument->SetFadeOut (blockStart, endBeat, fadeOut);
                }

    if (endsHere && ! openEndedRecording)
    {
        StopNotesAt (segmentStart + segmentLength);
        Stop();
        return true;
    }
    return false;
}

void PatternData::applyAudioFades (double a, double b, double c, double m)
{
    auto* track = GetParentTrack();
    if (track == nullptr)
        return;

    auto& buffer = track->GetAudioBuffer();
    const int d = sampleOffsetOf (c);
    const int n = juce::jmin (sampleOffsetOf (c + b), buffer.getNumSamples()) - d;
    if (d < 0 || n <= 0)
        return;

    // A view of this pattern's samples only, so that the ramps leave the rest of the block alone.
    juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), d, n);

    FadeInFrom (view, tempo, a, b, startBeat, fadeIn);
    FadeOutTo (view, tempo, a, b, endBeat, fadeOut);

    if (loop && GetLoopLength() > 0.0)
        ApplyFade (view, tempo, m, b, loopEnd, loopCrossfadeLength, loopStart, loopCrossfadeLength, loopCrossfadePending);
}

void PatternData::BeginSegment (double a, double b, double c) noexcept
{
    playing = true;
    startQueued = false;
    segmentStart = a;
    segmentLength = b;
    segmentOffset = c;
}

void PatternData::RenderSegment (double a, double b, double c)
{
    BeginSegment (a, b, c);

    if (! (GetLoopLength() > 0.0))
        return;

    playPosition = a;
    automation->Update (a);
    for (auto* set : drumSoundAutomation)
        set->Update (a);

    if (! MayPlayRange (a, a + b))
        return;

    if (HasNotes())
        emitNotes (a, b);
    else if (IsAudioPatternWithPlayer())
        renderAudio (a, b, c);
}

void PatternData::emitNotes (double a, double b)
{
    const double e = a + b;
    // A message belongs to this segment when its sample lies before the segment's end sample;
    // a later one is left to the next segment, so a note on a block boundary starts exactly
    // at the next block's first sample.
    const int endSample = sampleOffsetOf (segmentOffset + b);
    const auto inSegment = [this, a, endSample] (double x) { return sampleOffsetOf (x - a + segmentOffset) < endSample; };

    // The sounding notes first: those whose end falls in this segment end there, and those
    // that this segment no longer reaches (the content jumped back at a seam, or forward) end
    // at its start. Their note-offs precede the note-ons of the segment.
    endedNotes.clear();
    for (size_t i = 0; i < soundingNotes.size();)
    {
        auto& note = *soundingNotes[i];
        const bool jumpedBack = note.GetStartLimitedEnd() > a + positionTolerance;
        if (jumpedBack || inSegment (note.GetEndLimitedStart()))
        {
            sendNoteOff (note, jumpedBack ? a : note.GetEndLimitedStart());
            if (! jumpedBack)
                endedNotes.push_back (soundingNotes[i].get());
            soundingNotes.erase (soundingNotes.begin() + (std::ptrdiff_t) i);
        }
        else
        {
            ++i;
        }
    }

    for (int pitch = 0; pitch < 128; ++pitch)
    {
        if (notes->GetRowCount (pitch) == 0)
            continue;

        collectedNotes.clearQuick();
        CollectNotesInRange (pitch, a, e, playbackHints[pitch], collectedNotes);

        for (auto* note : collectedNotes)
        {
            if (note->IsHeld())
                continue;

            double s = note->GetStartLimitedEnd();
            const double f = note->GetEndLimitedStart();

            if (note->IsSounding())
            {
                // Recorded while it played live: it is not started again.
                if (a <= f && f < e)
                    note->SetSounding (false);
                continue;
            }

            // At most one note of a pitch sounds; an overlapping one of the same pitch waits,
            // and a note that has just ended is not started again.
            const bool pitchSounding = std::any_of (soundingNotes.begin(), soundingNotes.end(),
                                                    [pitch] (const NoteData::Ptr& n) { return n->GetSemitone() == pitch; });
            if (pitchSounding || std::find (endedNotes.begin(), endedNotes.end(), note) != endedNotes.end())
                continue;

            s = juce::jmax (s, a);
            if (f - s > shortestNote && inSegment (s))
            {
                // A drum note plays its drum sound at the note's own pan.
                if (auto* sampler = linkedDrumSampler (drumKitLink, GetParentTrack()))
                    sampler->SetNotePan (pitch - drumBaseNote, note->GetPan());
                SendMidiAt (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) note->GetVelocity()), s);
                if (inSegment (f))
                    sendNoteOff (*note, f);
                else
                    soundingNotes.push_back (note);
            }
        }
    }
    collectedNotes.clearQuick();
}

void PatternData::sendNoteOff (NoteData& note, double x)
{
    SendMidiAt (juce::MidiMessage::noteOff (1, note.GetSemitone(), (juce::uint8) 0), x);
}

void PatternData::SendMidiAt (const juce::MidiMessage& message, double x)
{
    auto* track = GetParentTrack();
    if (track == nullptr)
        return;

    // The offset counts from the segment's own start, whose place in the block is known, so a
    // start-trimmed or looping pattern lands where its content plays.
    const double y = juce::jlimit (segmentStart, segmentStart + segmentLength, x);
    const int last = juce::jmax (0, GetEngineBlockSize() - 1);
    const int sample = juce::jlimit (0, last, sampleOffsetOf (y - segmentStart + segmentOffset));
    track->SendMidiMessage (message, sample);
}

void PatternData::renderAudio (double a, double b, double c)
{
    if (player != nullptr)
        RenderPlayerSegment (*player, a, b, c);
}

void PatternData::RenderPlayerSegment (BaseAudioPlayer& source, double a, double b, double c)
{
    auto* track = GetParentTrack();
    if (track == nullptr)
        return;

    auto& buffer = track->GetAudioBuffer();
    // Both ends are rounded from the block's start, so adjacent segments neither overlap nor
    // leave a gap.
    const int d = sampleOffsetOf (c);
    const int n = sampleOffsetOf (c + b) - d;
    if (d < 0 || n <= 0 || buffer.getNumSamples() < d + n)
        return;

    // A stream restarts from disk on every move, so one that is already there within a frame
    // is left running.
    const bool streaming = source.GetKind() == BaseAudioPlayer::streamPlayer;
    if (! streaming || std::abs (BaseAudioPlayer::BeatsToFrames (a, source.GetSongTempo()) - source.GetPosition()) > 1)
        source.SetPosition (a);

    source.ApplyGain ({ &buffer, d, n });
}

void PatternData::StopNotesAt (double x)
{
    if (! HasNotes())
        return;

    for (auto& note : soundingNotes)
        sendNoteOff (*note, x);
    soundingNotes.clear();

    if (recordingFlag)
        FinishHeldNotes (-1, x, true);
}

void PatternData::StopSoundingNotes (double x)
{
    for (auto& note : soundingNotes)
        sendNoteOff (*note, x > 0.0 ? x : note->GetEndLimitedStart());
    soundingNotes.clear();
}

double PatternData::Launch (double a, double q)
{
    notes->ClearSoundingFlags();
    startQueued = true;
    stopQueued = false;

    if (loop)
        return startBeat;

    startBeat = (a == 0.0 || q == 0.0) ? a : a + q - PositiveModulo (a, q);
    return startBeat;
}

void PatternData::Stop()
{
    if (recordingFlag)
        notes->ClearSoundingFlags();

    automation->StopRecording (playPosition);
    for (auto* set : drumSoundAutomation)
        set->StopRecording (playPosition);

    playing = startQueued = stopQueued = false;
    playPosition = loopPlayStart;
    if (player != nullptr)
        player->SetPosition (loopPlayStart);

    StopSoundingNotes (0.0);
    loopCrossfadePending = false;
}

//==============================================================================
void PatternData::RefreshAudioPlayer()
{
    if (patternType != audioPattern || player == nullptr || ! player->IsReady() || ! (tempo > 0.0))
        return;

    const double rate = GetEngineSampleRate();
    const bool wantCopy = loop && rate > 0.0 && (double) BeatsToSamples (GetLoopLength(), tempo) / rate <= 60.0;
    // A copy loads in the background: until then only the stream kept aside tells it apart.
    const bool isCopy = keptStreamPlayer != nullptr || player->GetKind() == BaseAudioPlayer::regionPlayer;
    // A file of a minute or less already plays whole from memory.
    if (! isCopy && player->GetKind() != BaseAudioPlayer::streamPlayer)
        return;

    const double ratio = player->GetOriginalTempo() / tempo;

    if (wantCopy == isCopy && std::abs (player->GetStretchRatio() - ratio) < 1e-12
        && (! isCopy || (copiedLoopStart == loopStart && copiedLoopEnd == loopEnd)))
        return;

    const auto file = player->GetFile();
    const bool stretching = player->IsTimeStretching(), preserving = player->IsPreservePitch();

    if (wantCopy)
    {
        // The loop range of the file, rendered at the pattern's tempo, plays from memory.
        AudioMemoryPlayer::Ptr copy = new AudioMemoryPlayer();
        copy->SetGain (player->GetGain());
        copy->SetPitchRatio (player->GetPitchRatio());
        copy->LoadRegionAsync (file, tempo, player->GetOriginalTempo(), player->GetPeakData().get(), loopStart, loopEnd,
                               stretching, preserving);
        if (! isCopy)
            keptStreamPlayer = player;
        player = copy.get();
        copiedLoopStart = loopStart;
        copiedLoopEnd = loopEnd;
    }
    else if (keptStreamPlayer != nullptr)
    {
        keptStreamPlayer->SetTimeStretching (stretching);
        keptStreamPlayer->SetPreservePitch (preserving);
        keptStreamPlayer->SetSongTempo (tempo);
        player = keptStreamPlayer;
        keptStreamPlayer = nullptr;
    }
    else
    {
        BaseAudioPlayer::Ptr stream = new AudioStreamPlayer();
        stream->SetSongTempo (tempo);
        stream->SetOriginalTempo (player->GetOriginalTempo());
        stream->SetPitchRatio (player->GetPitchRatio());
        stream->SetGain (player->GetGain());
        stream->SetTimeStretching (stretching);
        stream->SetPreservePitch (preserving);
        stream->Load (file, player->GetOriginalTempo(), player->GetPeakData().get());
        player = stream;
    }

    if (loop)
        player->SetJump (2, loopEnd, loopStart);
}
