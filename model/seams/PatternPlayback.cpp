// STAND-IN for pattern playback and recording until they land: enough of a pattern's block for
// the track's block step (note-ons and note-offs at their sample offsets, loops unrolled) and
// of a take (open notes from note-ons, closed by note-offs). Audio patterns render nothing here.

#include "model/PatternData.h"

#include "app/NumericHelpers.h"
#include "engine/Particles.h"
#include "model/TrackData.h"

namespace
{
// Sends one note event to the track on MIDI channel 1, stamped with its sample offset inside the
// block. A negative beat offset is clamped to the block start. If no particle is acquired, nothing
// reaches the track and the caller isn't told.
void putNote (TrackData& track, bool on, int noteNumber, int velocity, double beatsIntoBlock, double tempo)
{
    const auto sample = (double) BeatsToSamples (juce::jmax (0.0, beatsIntoBlock), tempo);
    // The lower limit is 1 because MIDI reads a note-on with velocity 0 as a note-off.
    auto message = on ? juce::MidiMessage::noteOn (1, noteNumber, (juce::uint8) juce::jlimit (1, 127, velocity))
                      : juce::MidiMessage::noteOff (1, noteNumber);
    message.setTimeStamp (sample);
    if (auto* particle = AcquireMidiParticleWithMessage (message))
        track.PutMidiOutput (particle, 0);
}
} // namespace

void PatternData::Stop()
{
    StopSoundingNotes();
    playing = false;
    startQueued = false;
}

void PatternData::Launch (double position, double)
{
    // A positive loop length sets the launched span, otherwise the whole pattern does: launched at
    // beat 8 with a loop of 4, it runs from 8 to 12.
    const double length = GetLoopLength() > 0.0 ? GetLoopLength() : GetLength();
    startBeat = position;
    endBeat = position + length;
    // Only queued here; PlayBlock swaps the two flags once it gets past its guard.
    startQueued = true;
    playing = false;
}

void PatternData::PlayBlock (TrackData* track, double position, double length, double offset)
{
    if (track == nullptr || ! HasNotes() || ! active)
        return;

    const double bpm = track->GetTempo() > 0.0 ? track->GetTempo() : tempo;
    // Cuts the block to the launched span: a block from 7 to 9 with startBeat 8 plays only 8 to 9.
    // A block wholly outside leaves from at or above to, so the loop below doesn't run.
    double from = juce::jmax (position, startBeat);
    const double to = juce::jmin (position + length, endBeat);
    startQueued = false;
    playing = true;

    // Walks the span in pieces that do not cross the loop end.
    while (from < to)
    {
        const double content = GetContentPosition (from, false);
        double piece = to - from;
        // With loopEnd 4 and content 3.75, a remaining 0.5 beats is cut to 0.25; the next turn
        // asks for the content position again.
        if (loop && GetLoopLength() > 0.0)
            piece = juce::jmin (piece, loopEnd - content);
        // Without this exit, a content position at or past loopEnd would stop from advancing and
        // the loop would never end.
        if (piece <= 0.0)
            break;

        const double blockBeat = offset + (from - position);
        for (int row = 0; row < 128; ++row)
            if (auto* array = notes->GetRow (row))
                for (auto* note : array->GetNotes())
                {
                    // The window is half open, so a note starting exactly at its end is left to
                    // the next piece and doesn't trigger twice.
                    if (note->GetStart() >= content && note->GetStart() < content + piece)
                    {
                        putNote (*track, true, row, note->GetVelocity(), blockBeat + note->GetStart() - content, bpm);
                        note->SetSounding (true);
                    }
                    // Tested after the note-on, so a note lying wholly inside one piece gets both
                    // events. The sounding flag prevents a note-off for a note whose start was
                    // never played.
                    if (note->GetEnd() >= content && note->GetEnd() < content + piece && note->IsSounding())
                    {
                        putNote (*track, false, row, 0, blockBeat + note->GetEnd() - content, bpm);
                        note->SetSounding (false);
                    }
                }
        from += piece;
    }
}

void PatternData::EndNotesAt (TrackData* track, double beat, double offset)
{
    if (track == nullptr || ! HasNotes())
        return;

    const double bpm = track->GetTempo() > 0.0 ? track->GetTempo() : tempo;
    for (int row = 0; row < 128; ++row)
        if (auto* array = notes->GetRow (row))
            for (auto* note : array->GetNotes())
                if (note->IsSounding())
                {
                    putNote (*track, false, row, 0, offset, bpm);
                    note->SetSounding (false);
                }

    juce::ignoreUnused (beat);
    if (recordingFlag)
        for (auto& open : openNotes)
            open = nullptr;
}

void PatternData::SetRecording (bool on, double beat)
{
    recordingFlag = on;
    if (! on)
    {
        // Has to come before the slots are emptied, since it finds the notes through them. A
        // negative beat leaves the note ends as they are.
        if (beat >= 0.0)
            ExtendOpenNotes (beat);
        for (auto& open : openNotes)
            open = nullptr;
        recordActive = false;
    }
}

void PatternData::RecordEvent (const MidiEvent& event, double beat)
{
    const auto* message = event.GetMessage();
    if (message == nullptr || ! HasNotes())
        return;

    // Maps a song beat to pattern content: with startBeat 8 and loopPlayStart 0, beat 9.5 becomes
    // 1.5.
    const double content = beat - startBeat + loopPlayStart;
    const int number = message->getNoteNumber();
    if (message->isNoteOn())
    {
        // The 0.001 beats are a provisional length, replaced when the note is extended or closed.
        NoteData::Ptr note = AddNote (number, content, content + 0.001);
        if (note != nullptr)
            note->SetVelocity (message->getVelocity());
        openNotes[number & 127] = note;
    }
    else if (message->isNoteOff())
    {
        // JUCE also reports a note-on with velocity 0 as a note-off, so it closes the note here.
        if (auto& open = openNotes[number & 127]; open != nullptr)
        {
            open->SetEnd (content);
            open = nullptr;
        }
    }
}

void PatternData::ExtendOpenNotes (double beat)
{
    // Notes that start at or after this position are skipped, so an end never lands before its
    // start.
    const double content = beat - startBeat + loopPlayStart;
    for (auto& open : openNotes)
        if (open != nullptr && open->GetStart() < content)
            open->SetEnd (content);
}

void PatternData::CloseOpenNote (int noteNumber)
{
    openNotes[noteNumber & 127] = nullptr;
}

void PatternData::RecordAudio (AudioParticle*, AudioParticle*, int, bool) {}

bool PatternData::ReopenPlayer()
{
    if (player == nullptr || player->HasAudio() || player->IsLoading())
        return false;
    player->Reload();
    return true;
}

bool PatternData::LoadAudioFile (const juce::File& file, double songTempo, bool)
{
    // The player kind (streamed past one minute) is chosen by AttachAudioFile itself.
    if (patternType != audioPattern || ! file.existsAsFile())
        return false;
    return AttachAudioFile (file.getFullPathName(), songTempo, false, false, songTempo, 1.0, true, {});
}
