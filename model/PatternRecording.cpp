#include "model/PatternData.h"

#include "app/OptionsData.h"
#include "engine/AudioMemoryPlayer.h"
#include "engine/AudioStreamPlayer.h"
#include "engine/Particles.h"
#include "model/RecordingStock.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

// Recording runs on the audio thread under the command server's lock (the track's block step),
// except SetRecording, which the song may also call from the message thread under that lock.

namespace
{
// A recorded note ends just before the beat that released it.
constexpr double releaseGap = 0.000001;
// Every recorded drum hit gets this length.
constexpr double drumNoteLength = 0.249999;
// A note starting this close before the loop end and held across it belongs to the loop start.
constexpr double lateStartWindow = 0.125;
} // namespace

void PatternData::RecordMidiEvent (const juce::MidiMessage& message, double songBeat)
{
    if (! recordingFlag)
        return;

    const double p = juce::jmax (0.0, GetContentPosition (songBeat, false));

    if (message.isNoteOff (true))
    {
        FinishHeldNotes (message.getNoteNumber(), p, false);
        return;
    }

    if (! message.isNoteOn())
    {
        if (message.isController() || message.isPitchWheel() || message.isAftertouch() || message.isChannelPressure())
            automation->RecordMidi (message, playPosition, GetParentTrack());
        return;
    }

    const int pitch = message.getNoteNumber();
    for (auto& held : heldNotes)
        if (held->GetSemitone() == pitch)
            return; // the key is still down: a second note-on is ignored

    if (heldNotes.size() >= heldNotes.capacity())
        return;   // one held note per pitch: the room never runs out

    // A note from the track's stock, made on the message thread.
    NoteData::Ptr note;
    if (auto* track = GetParentTrack())
        note = track->TakeSpareNote();
    if (note == nullptr)
    {
        if (! RecordingStock::MayAllocate())
        {
            // The take is marked; the track tells the user on the message thread.
            ++lostRecordedNotes;
            RecordingStock::NoteDropped ("recording: no spare note, a note-on was dropped (%d so far)");
            return;
        }
        note = new NoteData();
    }
    note->StartRecorded (pitch, message.getVelocity(), p);
    heldNotes.push_back (note);
}

bool PatternData::addRecordedNote (NoteData& note)
{
    if (note.GetLength() == 0.0)
        note.SetEnd (note.GetStart() + defaultNoteSize);

    if (notes->AddNoteInRoom (&note, droppedNotes))
    {
        ++notesSincePreparation;
        countEdit();
        if (! notes->RemoveOverlappingInPlace (&note, droppedNotes, noteScratch))
        {
            if (RecordingStock::MayAllocate())
                notes->RemoveOverlapping (&note);
            else
                RecordingStock::NoteDropped ("recording: no room to replace the notes under a recorded note (%d so far)");
        }
        return true;
    }

    if (! RecordingStock::MayAllocate())
    {
        // The row is full: the note waits beside the rows for the message thread, which adds it
        // as an edit would (and grows the rows for the next interval).
        if (parkedNotes.size() >= parkedNotes.capacity())
            return false;
        parkedNotes.push_back (&note);
        ++notesSincePreparation;
        return true;
    }
    AddNoteObject (&note);
    notes->RemoveOverlapping (&note);
    return true;
}

void PatternData::giveBackNote (NoteData::Ptr note)
{
    note->SetHeld (false);
    auto* track = GetParentTrack();
    if (track != nullptr && track->ReturnSpareNote (note))
        return;
    // Released on the message thread; a note that finds no room there goes now.
    if (droppedNotes.size() < droppedNotes.capacity())
        droppedNotes.push_back (std::move (note));
}

void PatternData::PrepareNoteRecording (int rowRoom, int parkedRoom)
{
    ReleaseDroppedNotes();
    if (! HasNotes())
        return;
    AddParkedNotes();
    // A fast roll on one key fills its row quicker than the base room: the next interval gets
    // twice what the last one took, so the row keeps ahead of the player.
    const int room = juce::jmax (rowRoom, 2 * notesSincePreparation);
    notesSincePreparation = 0;
    notes->PrepareRoom (room);
    noteScratch.reserve ((size_t) (notes->GetLongestRowCount() + room + 1));
    // What a pass of finished notes may replace before the next preparation.
    droppedNotes.reserve ((size_t) juce::jmax (256, 8 * room));
    parkedNotes.reserve ((size_t) juce::jmax (0, parkedRoom));
}

void PatternData::ReleaseDroppedNotes()
{
    droppedNotes.clear();
}

void PatternData::AddParkedNotes()
{
    if (parkedNotes.empty() || ! RecordingStock::MayAllocate())
        return;
    for (auto& note : parkedNotes)
    {
        AddNoteObject (note.get());
        notes->RemoveOverlapping (note.get());
    }
    // The vector keeps its room for the next interval.
    parkedNotes.clear();
    NotifyGui (DT_NOTE, DF_ADD);
}

void PatternData::FinishHeldNotes (int pitch, double p, bool all)
{
    bool finished = false;
    const double loopLength = GetLoopLength();

    for (size_t i = heldNotes.size(); i-- > 0;)
    {
        NoteData::Ptr note = heldNotes[i];
        if (! all && note->GetSemitone() != pitch)
            continue;

        note->SetHeld (false);

        if (note->GetLength() >= 0.0)
        {
            if (IsDrumPattern())
            {
                note->SetLength (drumNoteLength);
            }
            else
            {
                // Released after the loop wrapped: the note lasted past the loop end.
                double q = p;
                if (loop && loopLength > 0.0 && q < note->GetStart())
                    q += loopLength;
                if (q > note->GetEnd())
                    note->SetEnd (q - releaseGap);
            }

            auto& options = GetOptions();
            if (options.quantize_on_record.load())
                note->Quantize (options.quantize_on_record_grid_size.load(), GetQuantizeStrength());

            if (p <= note->GetEnd())
                note->SetSounding (true);

            if (loop && note->GetStart() > loopEnd - lateStartWindow && note->GetEnd() > loopEnd)
                note->Move (loopStart, true);

            if (! addRecordedNote (*note))
            {
                RecordingStock::NoteDropped ("recording: a note row had no room, a recorded note was dropped (%d so far)");
                giveBackNote (note);
            }
            sendNoteOff (*note, p > 0.0 ? p : note->GetEnd());
        }
        else
        {
            giveBackNote (note);
        }

        heldNotes.erase (heldNotes.begin() + (std::ptrdiff_t) i);
        countEdit();
        NotifyGui (DT_NOTE, DF_ADD);
        finished = true;
    }

    if (finished)
        DeselectAllNotes();
}

void PatternData::ExtendHeldNotes (double songBeat)
{
    const double position = GetContentPosition (songBeat, false);
    for (auto& note : heldNotes)
        if (note->GetEnd() < position)
            note->SetEnd (position - releaseGap);
}

void PatternData::CancelHeldNote (int pitch)
{
    for (size_t i = heldNotes.size(); i-- > 0;)
    {
        NoteData::Ptr note = heldNotes[i];
        if (note->GetSemitone() != pitch)
            continue;

        heldNotes.erase (heldNotes.begin() + (std::ptrdiff_t) i);
        giveBackNote (note);   // never in the note rows
    }
}

//==============================================================================
void PatternData::RecordAudio (AudioParticle* left, AudioParticle* right, int count, bool toMemory)
{
    if (patternType != audioPattern || left == nullptr || count <= 0)
        return;

    const int channels = right != nullptr ? 2 : 1;
    if (player == nullptr || recordingPlayersGiven)
    {
        // The first recorded block starts the take in the players the track gave (made on the
        // message thread), or makes them; later blocks only append.
        if (player == nullptr)
        {
            if (toMemory)
            {
                player = new AudioMemoryPlayer();
                secondRecordPlayer = new AudioStreamPlayer();
            }
            else
            {
                player = new AudioStreamPlayer();
            }
        }
        recordingPlayersGiven = false;
        recordingFailureTaken = false;
        if (secondRecordPlayer != nullptr)
        {
            secondRecordPlayer->SetSongTempo (tempo);
            secondRecordPlayer->BeginRecording (channels);
        }
        player->SetSongTempo (tempo);
        player->BeginRecording (channels);
    }

    auto& pool = GetAudioParticlePool();
    for (auto* l = left, *r = right; l != nullptr;)
    {
        float* pointers[2] = { l->GetBuffer().getWritePointer (0),
                               r != nullptr ? r->GetBuffer().getWritePointer (0) : nullptr };
        const int n = juce::jmin (count, l->GetNumSamples(), r != nullptr ? r->GetNumSamples() : count);
        juce::AudioBuffer<float> pair (pointers, r != nullptr ? 2 : 1, n);
        const BaseAudioPlayer::Block block { &pair, 0, n };

        player->RecordInput (block);
        if (secondRecordPlayer != nullptr)
            secondRecordPlayer->RecordInput (block);

        l = AsAudioParticle (pool.GetNextParticle (l));
        r = r != nullptr ? AsAudioParticle (pool.GetNextParticle (r)) : nullptr;
    }

    // The memory take is full: the stream, which has every block too, goes on alone.
    if (secondRecordPlayer != nullptr && player->IsRecordingFull())
    {
        dropPlayer (std::move (player));
        player = std::move (secondRecordPlayer);
    }

    countEdit();
}

void PatternData::GiveRecordingPlayers (BaseAudioPlayer* first, BaseAudioPlayer* second)
{
    if (patternType != audioPattern || player != nullptr || first == nullptr)
        return;
    player = first;
    secondRecordPlayer = second;
    recordingPlayersGiven = true;
}

void PatternData::dropPlayer (BaseAudioPlayer::Ptr dropped)
{
    // Released here only when every slot is taken: the message thread empties them.
    for (auto& slot : droppedPlayers)
        if (slot == nullptr)
        {
            slot = std::move (dropped);
            return;
        }
}

void PatternData::ReleaseDroppedPlayers()
{
    // A stream whose take is still being written keeps it: releasing the player would stop
    // its recorder before the file is complete.
    for (auto& slot : droppedPlayers)
        if (auto* stream = dynamic_cast<AudioStreamPlayer*> (slot.get()); stream == nullptr || stream->IsRecordingWritten())
            slot = nullptr;
    droppedPeaks = nullptr;
}

bool PatternData::TakeRecordingFailure (juce::File& file, juce::String& reason)
{
    if (recordingFailureTaken)
        return false;
    for (auto* p : { player.get(), secondRecordPlayer.get() })
        if (p != nullptr && p->GetRecordingFailure (file, reason))
        {
            recordingFailureTaken = true;
            return true;
        }
    return false;
}

int PatternData::GetDroppedRecordedFrames() const
{
    // A clip's stream goes on as the take's player, or is let go of when the take ends while
    // its recorder may still be writing: each counts once.
    int frames = 0;
    for (auto* p : { player.get(), secondRecordPlayer.get(), droppedPlayers[0].get(), droppedPlayers[1].get() })
        if (p != nullptr)
            frames += p->GetDroppedRecordingFrames();
    return frames;
}

void PatternData::SetTapRecordLength (int beats)
{
    tapRecordLength = beats;
    SetEndBeat (startBeat + beats);
    SetLoopEnd (beats);
    NotifyGui (DT_SONG, DF_TAP_BEAT_RECORD, ServerValue::FromInt (beats));
}

void PatternData::SetRecording (bool on, double beat)
{
    if (recordingFlag && ! on)
    {
        if (HasNotes())
        {
            FinishHeldNotes (-1, juce::jmax (0.0, GetContentPosition (beat, false)), true);
            notes->ClearSoundingFlags();
            if (! IsDrumPattern())
                ZoomToFitNotes (false);
        }
        else if (IsAudioPatternWithPlayer())
        {
            const int frames = BaseAudioPlayer::BeatsToFrames (loopEnd, tempo);
            player->FinishRecording (frames);
            if (secondRecordPlayer != nullptr)
            {
                secondRecordPlayer->FinishRecording (frames);
                player->SetFileName (secondRecordPlayer->GetFile());
                if (droppedPeaks == nullptr)
                    droppedPeaks = player->GetPeakData();
                player->SetPeakData (secondRecordPlayer->GetPeakData().get());
                dropPlayer (std::move (secondRecordPlayer));
            }
        }

        UpdateViewportBounds();
        viewportStart = viewportLowerBound;
        viewportEnd = viewportUpperBound;
        if (! loop)
            loopEnd = viewportUpperBound;
        SetOpenEndedRecording (false);
    }

    recordingFlag = on;
}

void PatternData::SetOpenEndedRecording (bool on)
{
    openEndedRecording = on;
}
