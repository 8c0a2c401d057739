/*
 * Runs a track through one audio block: input is taken, fitted to channel and scale, recorded,
 * passed on or released, then patterns, clips or a frozen file are played and the result goes to
 * the rack. Audio and MIDI travel as pooled particles, and whoever takes one has to hand it on or
 * release it. Timeline and clip view have separate clocks, and a timeline block that crosses a
 * jump is handled as two spans. Recording grows a pattern or clip as the clock moves on, using
 * patterns and players prepared beforehand where allocating is not allowed. The jump list, work
 * buffer and tempo are shared by playing, fading and recording, so they must be current before a
 * block starts.
 */
#include "model/TrackData.h"

#include "app/AppState.h"
#include "app/AudioHelpers.h"
#include "app/EngineGlobals.h"
#include "app/NumericHelpers.h"
#include "app/OptionsData.h"
#include "engine/Particles.h"
#include "engine/VUMeterMaster.h"
#include "model/RecordingStock.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <algorithm>
#include <cmath>

namespace
{
MidiParticle* nextMidi (const MidiParticle* particle)
{
    // Null at the end of the chain, which is what stops the loops below.
    return AsMidiParticle (GetMidiParticlePool().GetNextParticle (particle));
}

bool isRecordedController (const MidiEvent& event)
{
    // Controllers other than the mod wheel, expression and sustain go to the rack's automation.
    return event.IsOtherController();
}
} // namespace

//==============================================================================

void TrackData::ProcessBlock (SongData* song, double length)
{
    // The order below matters: recording reads the input before monitoring and MIDI output give it
    // away, and EndBlock sends the work buffer after everything has been mixed into it.
    if (song == nullptr)
        return;

    if (parent != song)
        SetParent (song);

    // Patterns a take removes here wait for the message thread (a removal frees).
    const juce::ScopedValueSetter<bool> blockStep (inBlockStep, true);

    // Input is still taken and released, so it does not wait at the jacks for a later block.
    // Nothing is played or sent to the rack.
    if (silenced)
    {
        ReleaseParticle (TakeAudioInput (0));
        ReleaseParticle (TakeAudioInput (1));
        ReleaseParticle (TakeMidiInput (0));
        return;
    }

    const double position = song->GetPlayPosition();
    const double clipPosition = song->GetClipPlayPosition();
    const bool playing = song->IsPlaying();
    const bool recording = song->IsRecording();
    const bool preRoll = song->IsPreRollRunning();
    const bool clipView = song->IsClipViewShown();
    // Pausing keeps the playing clip; a full stop forgets it.
    if (! playing && ! song->IsPaused())
        playingClip = -1;

    if (rendersAudio())
    {
        const int blockSize = GetEngineBlockSize();
        if (workBuffer.getNumSamples() != blockSize || workBuffer.getNumChannels() != 2)
            workBuffer.setSize (2, blockSize, false, true, false);   // only when the device changes
        // Cleared for each block, so that a block in which nothing plays sends silence and not the
        // previous sound.
        workBuffer.clear();
    }

    if (! IsMasterTrack() && ! IsApplicationClosing())
        if (auto* meters = GetVUMeterMaster())
        {
            if (IsAudioTrack())
            {
                // An audio track that is neither armed nor focused shows zero, whatever arrives at
                // its input.
                const bool listens = IsArmed() || inputFocus;
                meters->SetLevels (DT_TRACK, DF_AUDIO_INPUT_VU, trackIndex, listens ? (float) GetAudioInputLevel (0) : 0.0f,
                                   listens ? (float) GetAudioInputLevel (1) : 0.0f);
            }
            else if (IsInstrumentTrack())
                meters->SetLevels (DT_TRACK, DF_MIDI_INPUT_VU, trackIndex, (float) GetMidiInputLevel(), 0.0f);
        }

    // From here on this method owns the three chains. Each path below has to pass them on or
    // release them, or the pool would run dry.
    AudioParticle* left = TakeAudioInput (0);
    AudioParticle* right = TakeAudioInput (1);
    MidiParticle* midi = TakeMidiInput (0);

    // Done before recording, so that a take stores the channel and the notes that are also heard.
    if (IsInstrumentTrack() && midi != nullptr)
    {
        ApplyOutputChannel (midi);
        ApplyScaleLock (midi);
    }

    // The timeline needs the song's record state, clip view does not; in both CanRecord asks
    // whether the track is armed. RecordBlock just reads the chains, which stay owned here.
    if ((playing || preRoll) && ! frozen && CanRecord (false) && (clipView || recording))
        RecordBlock (song, length, left, right, midi);

    if (IsAudioTrack() && monitor && ! frozen && IsDeviceNotWindowsAudio() && left != nullptr)
    {
        // A mono input feeds both sides.
        AudioParticle* second = right != nullptr ? right : CopyAudioParticleChain (left);
        // The outputs own the particles now, so both pointers are cleared and the release at the
        // end can't free them a second time.
        PutAudioOutput (left, 0);
        PutAudioOutput (second, 1);
        left = right = nullptr;
    }

    if (midi != nullptr)
    {
        if (frozen)
            ReleaseParticle (midi);
        else if (IsInstrumentTrack())
        {
            // Comes first, while the chain is still ours; the calls below give it away.
            RouteMidiNotesOut (midi);
            if (outputTrack != nullptr)
                outputTrack->PutRoutedMidi (midi);
            else
                PutMidiOutput (midi, 0);
        }
        else
            ReleaseParticle (midi);
        midi = nullptr;
    }

    if (playing)
    {
        if (clipView)
        {
            PlayClips (clipPosition, length);
        }
        else
        {
            // While an armed track records, earlier patterns stay silent unless they are
            // overdubbed.
            const bool onlyOverdub = recording && CanRecord (false);
            JumpList::Jump jump;
            if (! FindJump (position, length, jump))
            {
                PlayTimeline (position, length, onlyOverdub, 0.0);
            }
            else
            {
                // With a loop of 0 to 16 and a block of 0.2 beats at 15.9, the first span plays
                // 0.1 beats from 15.9. The second plays 0.1 beats from 0, placed 0.1 beats into
                // the block.
                const double before = jump.trigger - position;
                PlayTimeline (position, before, onlyOverdub, 0.0);
                if (auto* pattern = GetTimelinePattern (IndexOfPatternAt (jump.trigger)); pattern != nullptr && pattern->HasNotes())
                {
                    // A wrap on the block's first sample plays nothing before it, but the
                    // pattern must still learn that its note-offs belong at offset 0.
                    if (! (before > 0.0))
                        pattern->ProcessBlock (this, position, 0.0, 0.0);
                    // The play position leaves this pattern before its remaining note-offs come
                    // up, so its notes are ended at the point of the jump.
                    pattern->StopNotesAt (pattern->GetContentPosition (jump.trigger, true));
                }
                PlayTimeline (jump.target, length - before, onlyOverdub, before);
            }
        }
    }

    {
        // The pointer is tested and used under one hold of the lock, so code that changes it under
        // the same lock waits until the pattern has been rendered.
        const juce::ScopedLock sl (auditionLock);
        if (auditionPattern != nullptr)
        {
            // While the song plays, the audition follows the clip clock. When it is stopped,
            // auditionPosition serves as a clock of its own.
            const double at = playing ? clipPosition : auditionPosition;
            if (auditionPattern->GetStartBeat() < at + length && auditionPattern->GetEndBeat() > at)
                auditionPattern->ProcessBlock (this, at, length, 0.0);
            if (! playing)
            {
                auditionPosition += length;
                const double patternLength = auditionPattern->GetLength();
                // Wraps with the remainder kept: a 4 beat pattern at 3.9 and a block of 0.2 beats
                // reach 4.1 and go on at 0.1. A pattern without length is left out, as there is
                // nothing to wrap by.
                if (patternLength > 0.0 && IsLessOrNearlyEqual (patternLength, auditionPosition))
                    auditionPosition = PositiveModulo (auditionPosition, patternLength);
            }
        }
    }

    EndBlock (length);

    // Still set unless monitoring passed them on above, in which case both are null.
    ReleaseParticle (left);
    ReleaseParticle (right);
}

// Offers a chain of live input to this track. Accepted events are copied, so the chain stays with
// the caller and can be offered to other tracks.
void TrackData::AcceptMidiInput (const MidiParticle* chain)
{
    if (! IsInstrumentTrack() || chain == nullptr || GetNumMidiInputs() == 0)
        return;

    // Muting, directly or through another track's solo, closes the input even when the track is
    // armed.
    const bool listens = ! mute && ! mute_by_solo && (IsArmed() || inputFocus || monitor);
    auto* jack = GetFirstMidiInputJack();

    MidiParticle* passed = nullptr;
    for (auto* p = chain; p != nullptr; p = nextMidi (p))
    {
        const auto& event = p->GetEvent();
        const int channel = event.GetChannel();
        // Bit 0 stands for channel 1, so flags of 5 accept channels 1 and 3. Zero accepts
        // everything; once a bit is set, events without a channel are turned away.
        if (input_channel_flags != 0 && (channel <= 0 || (input_channel_flags & (1 << (channel - 1))) == 0))
            continue;

        if (! listens)
        {
            // Only releases of notes held at the input get through.
            const auto* message = event.GetMessage();
            if (message == nullptr || ! (message->isNoteOff() || message->isNoteOn()))
                continue;
            bool held = false;
            // Note and channel must both match; the same key held on another channel does not
            // count.
            for (int i = 0; i < jack->GetNumHeldNotes() && ! held; ++i)
                held = jack->GetHeldNote (i) == message->getNoteNumber() && jack->GetHeldNoteChannel (i) == channel;
            // JUCE's isNoteOff also accepts a note-on of velocity 0, since MIDI uses it as a
            // release. Such a message gets through for a held note, and a real note-on does not.
            if (! held || (message->isNoteOn() && message->getVelocity() > 0))
                continue;
        }

        // When no particle can be had, just this event is left out and the rest of the chain still
        // passes.
        if (auto* copy = AcquireMidiParticleFromBuffer (event))
        {
            if (passed == nullptr)
                passed = copy;
            else
                GetMidiParticlePool().AppendChain (passed, copy);
        }
    }

    if (passed != nullptr)
        PutMidiInput (passed, 0);
}

// Rewrites the channel inside the particles, so it may be used only on a chain this track owns. An
// output channel of 0 or less leaves the channels as played.
void TrackData::ApplyOutputChannel (MidiParticle* chain)
{
    if (output_channel <= 0)
        return;
    for (auto* p = chain; p != nullptr; p = nextMidi (p))
        if (auto* message = const_cast<juce::MidiMessage*> (p->GetEvent().GetMessage()))
            if (message->getChannel() > 0)
                message->setChannel (juce::jlimit (1, 16, output_channel));
}

// Moves played notes into the song's scale, in place. Events whose flag is set are passed over,
// and drum tracks are left alone.
void TrackData::ApplyScaleLock (MidiParticle* chain)
{
    auto* song = GetSong();
    if (IsDrumTrack() || song == nullptr || ! song->IsScaleLockOn() || song->GetScaleLock() == nullptr)
        return;

    const auto& lock = *song->GetScaleLock();
    for (auto* p = chain; p != nullptr; p = nextMidi (p))
        if (! p->GetEvent().GetFlag())
            if (auto* message = const_cast<juce::MidiMessage*> (p->GetEvent().GetMessage()))
                if (message->isNoteOnOrOff())
                    message->setNoteNumber (juce::jlimit (0, 127, lock.MapKeyToScale (message->getNoteNumber())));
}

// Sends live notes and gestures to the external controllers on the chosen channel. It works on
// copies, so the chain goes on to the rack unchanged.
void TrackData::RouteMidiNotesOut (const MidiParticle* chain)
{
    if (route_midi_notes_out_channel <= 0 || ! GetOptions().output_input_notes.load())
        return;

    // Read once, so that the whole chain is treated alike even if the option changes meanwhile.
    const bool blockExpression = GetOptions().block_expression.load();
    for (auto* p = chain; p != nullptr; p = nextMidi (p))
    {
        const auto* message = p->GetEvent().GetMessage();
        if (message == nullptr)
            continue;
        // Controllers 64, 1 and 11 are sustain, modulation wheel and expression; an option can
        // hold the last one back.
        const bool passes = message->isNoteOnOrOff() || message->isAftertouch() || message->isPitchWheel()
                            || message->isControllerOfType (64) || message->isControllerOfType (1)
                            || (message->isControllerOfType (11) && ! blockExpression);
        if (passes)
        {
            auto copy = *message;
            copy.setChannel (juce::jlimit (1, 16, route_midi_notes_out_channel));
            SendMidiToControllers (copy);
        }
    }
}

// Plays one unbroken span of the timeline. Position and length are in song beats, while offset
// says how many beats into the block the span starts. ProcessBlock calls it twice when a jump
// falls inside the block.
void TrackData::PlayTimeline (double position, double length, bool onlyOverdub, double offset)
{
    if (length <= 0.0)
        return;

    if (frozen)
    {
        if (frozenPlayer == nullptr)
            return;
        // Both edges are converted from the block's start and then subtracted, so the two spans of
        // a split block meet without a gap or a shared sample. At 120 bpm and 48000 Hz, offset 0.1
        // and length 0.1 give start 2400 and count 2400.
        const int start = (int) BeatsToSamples (offset, tempo);
        const int count = (int) BeatsToSamples (offset + length, tempo) - start;
        // A span that would leave the work buffer is not played.
        if (start < 0 || count <= 0 || start + count > workBuffer.getNumSamples())
            return;
        // A stream restarts from disk on every move, so one already there within a frame plays on.
        if (std::abs (BaseAudioPlayer::BeatsToFrames (position, frozenPlayer->GetSongTempo()) - frozenPlayer->GetPosition()) > 1)
            frozenPlayer->SetPosition (position);
        BaseAudioPlayer::Block block;
        block.buffer = &workBuffer;
        block.start = start;
        block.count = count;
        frozenPlayer->ApplyGain (block);
        return;
    }

    for (int i = 0; i < children.size(); ++i)
        if (auto* pattern = GetTimelinePattern (i))
            if (pattern->GetEndBeat() > position && pattern->GetStartBeat() < position + length && pattern->GetLength() > 0.0)
                if (! onlyOverdub || pattern->GetOverdub())
                    pattern->ProcessBlock (this, position, length, offset);
}

// Plays at most one clip that is already running and then at most one that is launched but not
// running yet. Both can sound in the same block, which lets one clip hand over to the next;
// playingClip then names the newcomer.
void TrackData::PlayClips (double clipPosition, double length)
{
    playingClip = -1;

    auto overlaps = [clipPosition, length] (const ClipPatternData& clip)
    {
        return clip.GetStartBeat() < clipPosition + length && clip.GetEndBeat() > clipPosition;
    };

    for (int i = 0; i < clipSlots.size(); ++i)
        if (auto* clip = clipSlots.getObjectPointerUnchecked (i); clip != nullptr && clip->IsLaunched() && clip->IsPlaying() && overlaps (*clip))
        {
            clip->ProcessBlock (this, clipPosition, length, 0.0);
            playingClip = i;
            break;
        }

    for (int i = 0; i < clipSlots.size(); ++i)
        if (auto* clip = clipSlots.getObjectPointerUnchecked (i); clip != nullptr && clip->IsLaunched() && ! clip->IsPlaying() && overlaps (*clip))
        {
            clip->ProcessBlock (this, clipPosition, length, 0.0);
            playingClip = i;
            break;
        }
}

// Asked twice per block, by ProcessBlock to prepare the work buffer and by EndBlock to send it.
// Plain instrument tracks skip both, and frozen clips count just while clip view is shown.
bool TrackData::rendersAudio() const noexcept
{
    if (IsAudioTrack() || frozen)
        return true;
    // A frozen clip plays its file through the work buffer, on any kind of track.
    auto* song = GetSong();
    if (song == nullptr || ! song->IsClipViewShown())
        return false;
    for (auto* clip : clipSlots)
        if (clip != nullptr && clip->IsFrozen())
            return true;
    return false;
}

void TrackData::EndBlock (double length)
{
    if (rendersAudio() && workBuffer.getNumSamples() > 0)
    {
        // The fade is applied before the samples are copied into particles, as the copies are what
        // the rack receives.
        FadeAtJumps (workBuffer, workBuffer.getNumSamples());
        for (int channel = 0; channel < 2; ++channel)
            if (auto* particle = AcquireAudioParticleWithSamples (workBuffer.getReadPointer (channel), workBuffer.getNumSamples()))
                PutAudioOutput (particle, channel);
    }
    juce::ignoreUnused (length);

    // With no rack the outputs are released, so that their particles return to the pool.
    if (outputRack != nullptr)
        SendOutputsTo (outputRack->GetIOBox());
    else
        ReleaseOutputParticles();
}

// Smooths the sound around a timeline jump with a short fade on each side. Clip view has no such
// jumps, so it is left out.
void TrackData::FadeAtJumps (juce::AudioBuffer<float>& buffer, int length)
{
    auto* song = GetSong();
    if (song == nullptr || song->IsClipViewShown() || length <= 0)
        return;

    double from = 0.0, to = 0.0;
    // A pending jump sets the two points. Without one, and with no fade-in due, the loop's end and
    // start are used; with no loop either, there is nothing to fade.
    if (! song->GetPendingJump (from, to) && ! fadeInDue)
    {
        if (! song->IsLooping())
            return;
        from = song->GetLoopEnd();
        to = song->GetLoopStart();
    }

    // Converts samples to beats: 480 samples at 120 bpm and 48000 Hz are 0.02 beats.
    const double blockBeats = (double) length * tempo / 60.0 / GetEngineSampleRate();
    // In beats, so its time depends on the tempo: at 120 bpm it lasts just under a millisecond,
    // about 47 samples at 48000 Hz.
    const double fade = 1.0 / 512.0;
    ApplyFade (buffer, tempo, song->GetPlayPosition(), blockBeats, from, fade, to, fade, fadeInDue);
}

// Entry 0 of the jump list is the loop and entry 1 a pending jump. An entry that no longer applies
// is removed, so this has to run again after either one changes.
void TrackData::UpdateJumpList()
{
    auto* song = GetSong();
    if (song == nullptr)
        return;

    if (song->IsLooping())
        jumpList.Set (0, song->GetLoopEnd(), song->GetLoopStart());
    else
        jumpList.Remove (0);

    double from = 0.0, to = 0.0;
    if (song->GetPendingJump (from, to))
        jumpList.Set (1, from, to);
    else
        jumpList.Remove (1);

    // Audio patterns read through players with jump entries of their own; these must match the
    // track's, or the audio would run on past the loop end.
    if (IsAudioTrack())
        for (auto* child : children)
            if (auto* pattern = dynamic_cast<PatternData*> (child); pattern != nullptr && pattern->GetAudioPlayer() != nullptr)
            {
                if (song->IsLooping())
                    pattern->GetAudioPlayer()->SetJump (0, song->GetLoopEnd(), song->GetLoopStart());
                else
                    pattern->GetAudioPlayer()->RemoveJump (0);
                if (song->GetPendingJump (from, to))
                    pattern->GetAudioPlayer()->SetJump (1, from, to);
                else
                    pattern->GetAudioPlayer()->RemoveJump (1);
            }
}

// Looks for a jump inside the block, counted in frames. A tempo of 0, before the song has set one,
// is read as 120.
bool TrackData::FindJump (double position, double length, JumpList::Jump& jump) const
{
    const double bpm = tempo > 0.0 ? tempo : 120.0;
    const int start = JumpList::ToFrame (position, bpm);
    // The difference of two converted positions, so that adjoining blocks neither share a frame
    // nor miss one. A block shorter than a frame finds no jump.
    const int span = JumpList::ToFrame (position + length, bpm) - start;
    return span > 0 && jumpList.FindJump (start, span, bpm, jump);
}

// Sends a message to the sound directly, without passing the track's input, so it is neither scale
// locked nor recorded. The output channel is applied to a copy, and an output track takes
// precedence over this track's own output.
void TrackData::SendControllerMessage (const juce::MidiMessage& message)
{
    if (! IsInstrumentTrack())
        return;

    auto copy = message;
    if (output_channel != 0)
        copy.setChannel (juce::jlimit (1, 16, output_channel));

    if (auto* particle = AcquireMidiParticleWithMessage (copy))
    {
        if (outputTrack != nullptr)
            outputTrack->PutRoutedMidi (particle);
        else
            PutMidiOutput (particle, 0);
    }

    if (route_midi_notes_out_channel > 0)
        if (message.isNoteOnOrOff() || message.isAftertouch() || message.isPitchWheel() || message.isControllerOfType (64)
            || message.isControllerOfType (11) || message.isControllerOfType (1))
            SendMidiToControllers (message);
}

void TrackData::SendMidiMessage (const juce::MidiMessage& message, int sampleOffset)
{
    // Patterns play straight into the rack's input.
    if (outputRack == nullptr)
        return;
    // The sample offset travels as the message's time stamp, the same field recordMidiSpan reads
    // for live input.
    if (auto* particle = AcquireMidiParticleWithMessage (message.withTimeStamp ((double) sampleOffset)))
        outputRack->GetIOBox().PutMidiInput (particle, 0);
}

// Puts a note-on at the track's own input, so it is scale locked, recorded and routed like a
// played note. The channel counts from 0, so 0 is MIDI channel 1.
void TrackData::PlayNote (int channel, int note, float velocity)
{
    const int c = juce::jlimit (0, 15, channel);
    // Velocity is on the MIDI scale of 0 to 127, not 0 to 1, and is truncated: 99.7 becomes 99. A
    // velocity of 0 acts as a release.
    const auto message = juce::MidiMessage (0x90 + c, juce::jlimit (0, 127, note), juce::jlimit (0, 127, (int) velocity));
    if (auto* particle = AcquireMidiParticleWithMessage (message))
        PutMidiInput (particle, 0);
}

// Takes MIDI that another track sends here and becomes its owner. It goes straight to the rack,
// past this track's input, recording and scale lock.
void TrackData::PutRoutedMidi (MidiParticle* particle)
{
    if (particle == nullptr)
        return;
    if (outputRack != nullptr)
        outputRack->GetIOBox().PutMidiInput (particle, 0);
    else
        PutMidiOutput (particle, 0);
}

void TrackData::PutMidiMessage (MidiParticle* events)
{
    // Goes in by the normal input, so ProcessBlock treats these events as played ones.
    if (events != nullptr)
        PutMidiInput (events, 0);
}

//==============================================================================
// Recording.

bool TrackData::CanRecord (bool force) const
{
    // Arming is needed in any case; force replaces just the condition on the song's state. A
    // frozen track or one without a song can't record.
    auto* song = GetSong();
    if (song == nullptr || frozen)
        return false;

    // Audio waits until the pre-roll is over, while instruments may record during it;
    // recordMidiSpan handles the releases that fall there.
    const bool may = force || song->IsClipViewShown() || (IsAudioTrack() && song->IsRecording() && ! song->IsPreRollRunning())
                     || (IsInstrumentTrack() && song->IsRecording());
    return may && (IsArmed() || autoArmed);
}

double TrackData::defaultPatternLength() const
{
    auto* song = GetSong();
    if (song == nullptr)
        return 4.0;
    // Bars times beats per bar: a size of 2 with bars of 4 beats gives 8. A result of 0 or less
    // falls back to one beat.
    const double length = song->GetDefaultPatternSize() * song->GetBarLength();
    return length > 0.0 ? length : 1.0;
}

// Starts a timeline take at the given beat, either inside the pattern already there or in a new
// one. A call while a take is running does nothing, so RecordBlock can ask again until one has
// started.
void TrackData::BeginRecording (double beat, bool overdub)
{
    if (IsMasterTrack() || recordingPattern != nullptr)
        return;

    // Audio tracks replace and drum tracks overdub, whatever was asked; just the other tracks
    // follow the argument.
    const bool effective = IsAudioTrack() ? false : (IsDrumTrack() ? true : overdub);

    const int index = IndexOfPatternAt (beat);
    if (auto* covering = GetTimelinePattern (index))
    {
        if (effective)
        {
            recordingPattern = covering;
            SelectPattern (index, true);
        }
        else if (covering->GetStartBeat() < beat && beat < covering->GetEndBeat())
        {
            auto right = splitPattern (*covering, beat);
            if (right == nullptr)
                return;   // the take starts once a split is ready
            AddPattern (right.get());
            right->SetSelected (false);
        }
    }

    if (recordingPattern == nullptr)
    {
        ClearRecordRange (beat, 1.0);
        PatternData* created = nullptr;
        if (! preparedRecordingPatterns.empty())
        {
            // Made on the message thread; it takes the place AddNewPattern would give it.
            auto spare = std::move (preparedRecordingPatterns.back());
            preparedRecordingPatterns.pop_back();
            // Starts as a single beat; RecordBlock pushes the end on with each block.
            spare->MoveTo (beat, true);
            spare->SetEndBeat (beat + 1.0);
            spare->SetLoopEnd (1.0);
            created = AddPattern (spare.get());
        }
        else if (RecordingStock::MayAllocate())
            created = AddNewPattern (beat, 1.0, true);
        else
        {
            RecordingStock::NoteDropped ("recording: no spare pattern, a take's start waits (%d so far)");
            return;
        }
        if (created != nullptr)
        {
            created->SetLoopEnd (defaultPatternLength());
            // Record active means that the pattern's end follows the play position; RecordBlock
            // and ClearRecordRange both depend on it.
            created->SetRecordActive (true);
            created->MoveTo (beat, true);
            recordingPattern = created;
        }
        // Sorts the new pattern into its place and settles the overlaps in favour of the selected
        // one.
        CommitPatternChanges();
    }

    if (recordingPattern != nullptr)
    {
        recordingPattern->SetOverdub (effective);
        recordingPattern->SetRecording (true, -1.0);
    }
}

// Clears the way for a growing take. Recording over beats 4 to 4.5 turns a pattern at 4 to 8 into
// 4.5 to 8. An overdub into an existing pattern clears nothing, since that take is not record
// active.
void TrackData::ClearRecordRange (double beat, double length)
{
    if (recordingPattern == nullptr || ! recordingPattern->IsRecordActive())
        return;

    // Walks the list itself: this runs on the audio thread, where a list of matches would allocate.
    for (int i = children.size(); --i >= 0;)
    {
        auto* pattern = GetTimelinePattern (i);
        // The take itself lies in the range too and must not be trimmed.
        if (pattern == nullptr || pattern->GetUid() == recordingPattern->GetUid())
            continue;
        if (! (pattern->GetEndBeat() > beat && pattern->GetStartBeat() < beat + length))
            continue;
        pattern->SetStartBeat (beat + length);
        // The start has reached or passed the end, so nothing of the pattern is left.
        if (pattern->GetLength() <= 0.0)
        {
            // Removing it here would shrink the list's storage on the block thread: an emptied
            // pattern waits, silent, for the message thread (PrepareRecordingPattern).
            if (! dropPattern (pattern))
                RemovePatternObject (pattern);
        }
    }
}

// Records one block in three steps: the take's bounds follow the clock, audio and notes are
// stored, and controllers go to the rack's automation. The bounds come first, because notes are
// refused by a pattern that does not reach the block. The chains are not released here.
void TrackData::RecordBlock (SongData* song, double length, AudioParticle* left, AudioParticle* right, MidiParticle* midi)
{
    if (song == nullptr)
        return;

    const double p = song->GetPlayPosition();
    const double c = song->GetClipPlayPosition();
    const double loopEnd = song->GetLoopEnd(), loopStart = song->GetLoopStart();
    // True when the loop end lies inside the block, its first sample included. A loop end exactly
    // at the block's end belongs to the next block.
    const bool wraps = song->IsLooping() && IsLessOrNearlyEqual (p, loopEnd) && loopEnd < p + length;
    const bool clipView = song->IsClipViewShown();
    auto* k = recordingClip.get();

    if (! clipView)
    {
        if (recordingPattern == nullptr)
            BeginRecording (p, song->GetOverdub());

        if (wraps)
        {
            // With the loop end at 16 and a block of 0.2 beats at 15.9, this clears 15.9 to 16 and
            // then 0.1 beats from the loop start.
            ClearRecordRange (p, loopEnd - p);
            ClearRecordRange (loopStart, length - (loopEnd - p));
        }
        else
            ClearRecordRange (p, length);

        if (auto* r = recordingPattern.get())
        {
            if (r->IsRecordActive() && p + length > r->GetEndBeat())
            {
                if (! wraps)
                {
                    // The normal case: the take ends where this block ends.
                    if (IsLessOrNearlyEqual (r->GetStartBeat(), p + length))
                        r->SetEndBeat (p + length);
                }
                else if (r->IsRecording())
                {
                    // At the wrap the take stops growing and is closed at the loop end; it can
                    // still go on recording further passes.
                    r->SetEndBeat (loopEnd);
                    r->SetRecordActive (false);
                    NotifyGui (DT_SONG, DF_RECORD);
                }
            }

            if (wraps)
            {
                const double d = loopEnd - loopStart;
                if (r->GetOverdub())
                {
                    // The next pass begins at the loop start, so an overdubbed pattern is extended
                    // back to it.
                    if (r->GetStartBeat() > loopStart)
                        r->SetStartBeat (loopStart);
                }
                else if (IsNearlyEqual (r->GetStartBeat(), loopStart) || std::abs (r->GetStartBeat() - loopStart) < 1e-9)
                {
                    // The take stacks its passes in one pattern: the window moves on by a loop.
                    const double f = r->GetLoopPlayStart() + (loopEnd - r->GetStartBeat());
                    const double g = f + d;
                    r->SetViewportLowerBound (0.0);
                    // The ends move before the starts. In the other order the new start of 16
                    // would meet the old end of 16 and leave an empty range.
                    r->SetViewportUpperBound (g);
                    r->SetLoopEnd (g);
                    r->SetViewportEnd (g);
                    r->SetLoopStart (f);
                    r->SetViewportStart (f);
                    r->SetLoopPlayStart (f);
                    if (r->GetStartBeat() == loopStart && r->GetEndBeat() == loopEnd)
                        r->SetLoop (true);
                    r->MoveTo (loopStart, true);
                }
                else
                    EndRecording();
            }
        }
    }
    else if (k != nullptr)
    {
        const double u = c + length;
        if (k->IsRecordActive())
        {
            if (IsLessOrNearlyEqual (k->GetStartBeat(), u))
                k->SetEndBeat (u);
        }
        else if (k->IsRecording() && ! k->HasRecordedLength() && ! k->GetOverdub())
        {
            // A clip stacks its passes in the same way: from beat 0 with a loop of 0 to 8, the
            // first pass ends at 8 and the window moves to 8 to 16. The next pass then ends at 16.
            const double passEnd = k->GetStartBeat() + k->GetLoopEndBeat();
            if (IsLessOrNearlyEqual (c, passEnd) && u > passEnd)
            {
                const double i = k->GetLoopEndBeat();
                const double j = i + k->GetLoopLength();
                k->SetViewportLowerBound (0.0);
                k->SetViewportUpperBound (j);
                k->SetViewportEnd (j);
                k->SetViewportStart (i);
                k->SetLoopEnd (j);
                k->SetLoopStart (i);
                k->SetLoopPlayStart (i);
                k->SetLoop (true);
            }
        }
    }

    if (IsAudioTrack() && ! song->IsPreRollRunning() && left != nullptr)
    {
        int samples = (int) BeatsToSamples (length, tempo);
        PatternData* target = clipView ? static_cast<PatternData*> (k) : recordingPattern.get();
        // When the record end falls inside this block, just the samples before it are taken: an
        // end 0.1 beats into a block of 0.2 keeps half of them.
        if (clipView && k != nullptr && k->HasRecordedLength() && k->GetRecordEnd() >= c && k->GetRecordEnd() <= c + length)
            samples = (int) BeatsToSamples (k->GetRecordEnd() - c, tempo);
        // A remaining count of 0 or more is a second limit, and the smaller one holds.
        if (clipView && k != nullptr && k->GetRemainingRecordSamples() >= 0)
            samples = juce::jmin (samples, k->GetRemainingRecordSamples());
        if (target != nullptr && target->GetPatternType() == PatternData::audioPattern
            && IsLessOrNearlyEqual (target->GetStartBeat(), (clipView ? c : p) + length))
        {
            // A target's first block needs players. If no spare ones can be given and allocating
            // is not allowed, the block is dropped and counted.
            if (target->GetAudioPlayer() == nullptr && ! giveRecordingPlayers (*target, clipView)
                && ! RecordingStock::MayAllocate())
                RecordingStock::NoteDropped ("recording: no spare players, an audio block was dropped (%d so far)");
            else
                target->RecordAudio (left, right, samples, clipView);
        }
    }

    if (IsInstrumentTrack())
    {
        if (clipView)
            RecordMidiIntoPattern (k, midi, c, length);
        else if (! wraps)
            RecordMidiIntoPattern (recordingPattern.get(), midi, p, length);
        else
        {
            // The wrap is turned into a sample offset: 0.1 beats at 120 bpm and 48000 Hz are 2400
            // samples. Events before sample 2400 are recorded at the loop's end and the rest at
            // its start.
            const double before = loopEnd - p;
            const double bpm = tempo > 0.0 ? tempo : 120.0;
            recordMidiSpan (recordingPattern.get(), midi, p, before, 0.0, before * 60.0 / bpm * GetEngineSampleRate());
            recordMidiSpan (recordingPattern.get(), midi, loopStart, length - before, before * 60.0 / bpm * GetEngineSampleRate(),
                            1.0e12);
        }
    }

    if (! clipView)
        RecordControllerAutomation (midi, p);
    else
    {
        RecordControllerAutomation (midi, c);
        // Checked after audio and notes have been stored, so the last part up to the record end
        // still gets into the clip.
        if (k != nullptr && ! k->IsRecordActive()
            && (! k->IsRecording() || (k->HasRecordedLength() && k->GetRecordEnd() >= c && k->GetRecordEnd() <= c + length)))
            SetRecordingClip (nullptr);
    }
}

void TrackData::RecordMidiIntoPattern (PatternData* pattern, const MidiParticle* chain, double beat, double length)
{
    // These limits lie outside the offsets of a block, so each event of the chain falls within
    // them.
    recordMidiSpan (pattern, chain, beat, length, -1.0, 1.0e12);
}

void TrackData::recordMidiSpan (PatternData* pattern, const MidiParticle* chain, double beat, double length,
                                double fromSample, double toSample)
{
    // Each event is recorded once, on the side of a loop wrap where its sample offset falls.
    if (pattern == nullptr || ! pattern->IsRecording() || ! CanRecord (false))
        return;
    if (! (pattern->GetStartBeat() < beat + length && beat < pattern->GetEndBeat()))
        return;

    // Runs before the new events, so notes already held reach up to just short of this span.
    pattern->ExtendHeldNotes (beat - 1.0e-6);

    auto* song = GetSong();
    const bool preRoll = song != nullptr && song->IsPreRollRunning();
    for (auto* p = chain; p != nullptr; p = nextMidi (p))
    {
        const auto& event = p->GetEvent();
        const auto* message = event.GetMessage();
        // These controllers are left to RecordControllerAutomation, so they are not stored twice.
        if (! event.IsInUse() || message == nullptr || isRecordedController (event))
            continue;
        const double at = message->getTimeStamp();
        // The lower limit is included and the upper one is not, so an event exactly on the wrap
        // goes into the second span alone.
        if (at < fromSample || at >= toSample)
            continue;

        pattern->SetParent (this);
        // During the pre-roll a release just closes the held note at this point; isNoteOff with
        // true also accepts a note-on of velocity 0.
        if (preRoll && message->isNoteOff (true))
            pattern->FinishHeldNotes (message->getNoteNumber(), pattern->GetContentPosition (beat - 1.0e-6, false), false);
        else
            pattern->RecordMidiEvent (*message, beat);
    }
}

// Closes the take at the play position. Just the track's reference to it is dropped; the pattern
// stays among the children.
void TrackData::EndRecording()
{
    if (recordingPattern == nullptr)
        return;
    auto* song = GetSong();
    recordingPattern->SetRecording (false, song != nullptr ? song->GetPlayPosition() : -1.0);
    recordingPattern = nullptr;
}

// A clip starts recording; null ends the recording that is running. The stop has to come before
// the member is overwritten, or the old clip could no longer be reached.
void TrackData::SetRecordingClip (ClipPatternData* clip)
{
    if (clip != nullptr)
        clip->SetRecording (true, -1.0);
    else if (recordingClip != nullptr)
    {
        // A clip's beats are those of the clip clock.
        auto* song = GetSong();
        recordingClip->StopRecording (song != nullptr ? song->GetClipPlayPosition() : 0.0);
    }
    recordingClip = clip;
    NotifyGui (DT_CLIP_PATTERN, DF_RECORD);
}

// Gives the selected pattern a note-on for each key already held at the input, as those were
// pressed earlier and will not arrive again. JUCE expects a velocity of 0 to 1, so 127 becomes
// 1.0.
void TrackData::InjectHeldNotesIntoSelectedPattern()
{
    auto* pattern = GetTimelinePattern (selectedChild);
    if (pattern == nullptr || GetNumMidiInputs() == 0)
        return;

    auto* jack = GetFirstMidiInputJack();
    for (int i = 0; i < jack->GetNumHeldNotes(); ++i)
        pattern->RecordMidiEvent (juce::MidiMessage::noteOn (juce::jlimit (1, 16, jack->GetHeldNoteChannel (i)), jack->GetHeldNote (i),
                                                             (float) jack->GetHeldNoteVelocity (i) / 127.0f),
                                  0.0);
}

// Takes up the controllers recordMidiSpan passes over. All events of a block get the same beat, as
// their sample offsets are not used here.
void TrackData::RecordControllerAutomation (const MidiParticle* chain, double beat)
{
    if (chain == nullptr || outputRack == nullptr || outputRack->GetAutomationSet() == nullptr || ! CanRecord (false))
        return;

    auto* set = outputRack->GetAutomationSet();
    for (auto* p = chain; p != nullptr; p = nextMidi (p))
    {
        const auto& event = p->GetEvent();
        if (event.IsInUse() && event.GetMessage() != nullptr && isRecordedController (event))
            set->RecordControllerEvent (*event.GetMessage(), beat, this);
    }
}

// Stores a parameter change as automation on this track's rack, creating the curve when the first
// value arrives.
void TrackData::RecordAutomationValue (ServerObject* target, int kind, int function, int parameter, double value)
{
    if (target == nullptr || ! CanRecord (false) || outputRack == nullptr)
        return;

    // The target may be the track, its rack or something inside either; a change that belongs
    // elsewhere is ignored here.
    const bool ours = target->GetUid() == uid || IsAncestorOf (target) || target->GetUid() == outputRack->GetUid()
                      || outputRack->IsAncestorOf (target);
    if (! ours)
        return;

    auto* set = outputRack->GetAutomationSet();
    const int found = set->FindCurve (target, kind, function, parameter);
    AutomationCurveData::Ptr curve = found >= 0 ? set->GetCurve (found) : nullptr;
    if (curve == nullptr)
    {
        const int previous = set->GetSelectedChildIndex();
        // Null means that no curve can be had at the moment, and this value is then not recorded.
        curve = set->TakeCurveForRecording (set->GetCurveKind());
        if (curve == nullptr)
            return;
        curve->SetTarget (target, kind, function, parameter);
        curve->SetTempo (tempo);
        set->AddCurve (curve.get());
        curve->SetSelected (false);
        // Adding the curve must not move the user's selection, so the earlier index is put back.
        set->SetSelectedChild (previous);
    }

    if (auto* song = GetSong())
        curve->RecordValue (song->GetPlayPosition(), std::isnan (value) ? 0.0 : juce::jlimit (0.0, 1.0, value));
}
