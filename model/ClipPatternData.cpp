/*
 * Extends a pattern into a launchable clip that records takes of late-settled length and can play
 * a rendered file in place of its content. Launch turns an asked beat and quantum into start and
 * end beats, ProcessBlock compares each block with them and with the record end, and Stop sets
 * both beats back to 0. A take goes from PrepareRecording through SetRecordedLength to
 * FinishRecording, which runs from the block that reaches the record end; StopRecording ends it at
 * once. Freeze saves the loop before moving it and Unfreeze puts it back, so the saved loop fields
 * have meaning only while the clip is frozen.
 */
#include "model/ClipPatternData.h"

#include "app/EngineGlobals.h"
#include "app/FileNames.h"
#include "app/GridHelpers.h"
#include "app/NumericHelpers.h"
#include "app/OptionsData.h"
#include "app/XmlFileHelpers.h"
#include "engine/AudioMemoryPlayer.h"
#include "model/FrozenPlayerTempo.h"
#include "model/TrackData.h"
#include "model/TrackXmlNames.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <cmath>

namespace
{
// Null when the clip has no track or the track has no song, so callers test the result before they
// use it.
SongData* songOf (const ClipPatternData& clip)
{
    auto* track = clip.GetParentTrack();
    return track != nullptr ? track->GetSong() : nullptr;
}
} // namespace

ClipPatternData::ClipPatternData (int type) : PatternData (type) {}

ClipPatternData::~ClipPatternData()
{
    // An owned file goes with the clip. Once WriteXml has put its name into a song, the clip no
    // longer owns it and the file stays.
    if (frozen && ownsFrozenFile)
        releaseFrozenFile();
}

void ClipPatternData::SetProperty (int function, int, const ServerValue&)
{
    auto* song = songOf (*this);
    auto* track = GetParentTrack();
    // Stays -1 without a song, but is then unused, since both branches below test the song first.
    const int trackIndex = song != nullptr ? song->IndexOfChildObject (track) : -1;
    if (function == DF_RECORD && song != nullptr)
    {
        // The record end is a clip-clock beat, as the track's take compares it.
        if (IsRecording())
            SetRecordedLength (song->GetClipPlayPosition(), song->GetLaunchLength());
        else
            song->RecordClip (trackIndex, sceneIndex);
    }
    else if (function == DF_PLAY && song != nullptr)
    {
        // The launched flag counts too, so a second press stops a launched clip whatever its play
        // state says.
        if (IsPlaying() || IsStartQueued() || IsStopQueued() || launched)
            song->StopClip (trackIndex, sceneIndex, false);
        else
            song->ToggleClip (trackIndex, sceneIndex);
    }
    NotifyGui (DT_CLIP_PATTERN, function);
}

ServerValue ClipPatternData::GetProperty (int function, int)
{
    if (function == DF_RECORD)
        return ServerValue::FromBool (IsRecording());
    if (function == DF_PLAY)
        return ServerValue::FromBool (IsPlaying() || IsStartQueued() || launched);
    return {};
}

// Of the fields this class adds, only the scene index is taken over; the launch, the take and the
// frozen file stay the target's own.
void ClipPatternData::CopyFrom (const ClipPatternData* source, bool full)
{
    if (source == nullptr || source == this)
        return;

    Copy (source, full);
    sceneIndex = source->sceneIndex;
    // The end follows from the target's own start: start 8 with a loop of 4 beats ends at 12.
    if (GetLoop())
        SetEndBeat (GetStartBeat() + GetLoopLength());

    if (auto* song = songOf (*this))
        if (auto* scene = song->GetClipSceneList()->GetScene (sceneIndex))
        {
            const int index = FindColourIndex (scene->GetColour());
            // Without a matching palette entry the clip keeps the colour it already has.
            if (index >= 0)
                SetColourIndex (index);
        }
}

void ClipPatternData::CopyFromPattern (const PatternData* source)
{
    if (source == nullptr)
        return;

    Copy (source, true);
    // Only a looping drum pattern is normalised; other patterns stay as copied.
    if (source->IsDrumPattern() && GetLoop())
    {
        const double p = source->GetLoopPlayStart();
        if (p >= 0.0)
        {
            // Shifts the notes so that the play start becomes beat 0: with a play start of 2, a
            // note at beat 3 moves to beat 1.
            MoveAllNotes (-p, source->GetLoopLength());
            SetLoopPlayStart (0.0);
        }
        // The shorter of the two bounds loop and views: a length of 16 with a loop of 4 gives 4.
        const double x = juce::jmin (source->GetLength(), source->GetLoopLength());
        SetLoopEnd (x);
        SetStepSequencerViewportEnd (x);
        SetViewportEnd (x);
        SetStepSequencerViewportStart (0.0);
        SetViewportStart (0.0);
    }
}

bool ClipPatternData::ReadXml (const juce::XmlElement* element, const juce::String& songFilePath, double songTempo)
{
    const bool read = PatternData::ReadXml (element, songFilePath, songTempo);
    // Done before the result is tested, so that a failed read also leaves the clip with the beats
    // of a stopped one.
    SetStartBeat (0.0);
    SetEndBeat (0.0);
    if (! read)
        return false;

    sceneIndex = GetIntAttributeSafely (*element, TrackXml::sceneIndex, sceneIndex);

    const auto file = FrozenFileBesideSong (element->getStringAttribute (TrackXml::frozenAudioFile), songFilePath);
    if (file != juce::File())
    {
        // Must come before the three reads below, because Freeze fills the same fields from the
        // current loop. It uses only the loop's length for the new bounds, so a loop already
        // shifted to 4 to 8 comes out as 4 to 8 again.
        Freeze (file, false);
        unfrozenPlayStart = GetFiniteDoubleAttribute (*element, TrackXml::unfrozenPlayStartBeat, unfrozenPlayStart);
        unfrozenLoopStart = GetFiniteDoubleAttribute (*element, TrackXml::unfrozenRegionStartBeat, unfrozenLoopStart);
        unfrozenLoopEnd = GetFiniteDoubleAttribute (*element, TrackXml::unfrozenRegionEndBeat, unfrozenLoopEnd);
    }
    return true;
}

bool ClipPatternData::WriteXml (juce::XmlElement& element, const juce::String& songFilePath, MovedFilesMap& moved)
{
    const bool complete = PatternData::WriteXml (element, songFilePath, moved);
    element.setAttribute (TrackXml::sceneIndex, sceneIndex);

    if (frozen && frozenPlayer != nullptr)
    {
        const auto stored = frozenPlayer->GetStoredFileName (juce::File (songFilePath), moved);
        element.setAttribute (TrackXml::frozenAudioFile, stored.getFileName());
        // The song element now names the file, so the clip must not delete it when it is unfrozen
        // or destroyed.
        ownsFrozenFile = false;
        element.setAttribute (TrackXml::unfrozenPlayStartBeat, (float) unfrozenPlayStart);
        element.setAttribute (TrackXml::unfrozenRegionStartBeat, (float) unfrozenLoopStart);
        element.setAttribute (TrackXml::unfrozenRegionEndBeat, (float) unfrozenLoopEnd);
    }
    return complete;
}

// Backslashes are turned first so that paths of either style split alike: "C:\takes\a.wav" becomes
// "C:/takes/a.wav" and then "a.wav". A name without a separator is kept whole.
juce::File ClipPatternData::FrozenFileBesideSong (const juce::String& storedName, const juce::String& songFilePath)
{
    // Only the file-name part: a name from a file never leads outside "Audio Files".
    const auto fileName = juce::File::createLegalFileName (
        storedName.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false));
    // A dot name would mean the folder itself or its parent, not a file in it.
    if (fileName.isEmpty() || fileName == "." || fileName == "..")
        return {};
    return juce::File (songFilePath).getParentDirectory().getChildFile (FileNames::audioFilesFolder).getChildFile (fileName);
}

void ClipPatternData::Freeze (const juce::File& file, bool owns)
{
    if (frozen || ! file.existsAsFile())
        return;

    frozen = true;
    ownsFrozenFile = owns;
    // Saved before the loop is moved below; Unfreeze has no other source for these values.
    unfrozenPlayStart = GetLoopPlayStart();
    unfrozenLoopStart = GetLoopStartBeat();
    unfrozenLoopEnd = GetLoopEndBeat();

    // The file holds one pass before the pass that plays.
    const double length = GetLoopLength();
    // A loop from 0 to 4 becomes 4 to 8 with the play start at 0: beats 0 to 4 sound once, then 4
    // to 8 repeat. The end moves before the start, so that this loop is not empty in between.
    SetViewportUpperBound (juce::jmax (GetViewportUpperBound(), 2.0 * length));
    SetLoopEnd (2.0 * length);
    SetLoopStart (length);
    SetLoopPlayStart (0.0);

    frozenPlayer = new AudioMemoryPlayer();
    // The name is known before the background load ends, so a save meanwhile keeps it.
    frozenPlayer->SetFileName (file);
    // As a frozen track's file, it follows later tempi by varispeed; its pitch-preserving
    // stretch would change what was rendered.
    frozenPlayer->SetPreservePitch (false);
    // The file was rendered at the clip's tempo; before the song gives the clip one, the first
    // tempo it gets is the file's.
    frozenTempoPending = true;
    PassTempoToFrozenPlayer (*frozenPlayer, GetTempo(), frozenTempoPending);
    frozenPlayer->LoadFileAsync (file, GetTempo());
}

void ClipPatternData::SetTempo (double bpm)
{
    PatternData::SetTempo (bpm);
    // Passes on what GetTempo reports after the base has handled the change, not the raw argument.
    if (frozenPlayer != nullptr)
        PassTempoToFrozenPlayer (*frozenPlayer, GetTempo(), frozenTempoPending);
}

void ClipPatternData::Unfreeze()
{
    if (! frozen)
        return;

    frozen = false;
    releaseFrozenFile();
    // The end is first put at or beyond the saved start, so that the start does not pass it. Going
    // from a frozen loop of 4 to 8 back to 16 to 20, the end becomes 20 before the start becomes
    // 16. The exact end follows, which matters when a file stored an end below its start.
    SetLoopEnd (juce::jmax (unfrozenLoopEnd, unfrozenLoopStart));
    SetLoopStart (unfrozenLoopStart);
    SetLoopEnd (unfrozenLoopEnd);
    SetLoopPlayStart (unfrozenPlayStart);
}

juce::File ClipPatternData::GetFrozenFile() const
{
    return frozenPlayer != nullptr ? frozenPlayer->GetFile() : juce::File();
}

void ClipPatternData::releaseFrozenFile()
{
    // Asked for first, since the path is known only through the player that the next line drops.
    const auto file = GetFrozenFile();
    frozenPlayer = nullptr;
    if (ownsFrozenFile && file.existsAsFile())
    {
        juce::File (file.getFullPathName() + ".audiopeak").deleteFile();
        file.deleteFile();
    }
}

void ClipPatternData::PrepareRecording (double songBeat, double quantum)
{
    ResetTapRecordLength();
    if (IsOpenEndedRecording())
    {
        // Nothing recorded yet: the clip grows with the take from its launch.
        SetLaunchBeats (0.0, 1.0);
        SetRecordActive (true);
    }
    SetSelected (true);
    // A clip that already plays or is queued keeps its launch. Otherwise Launch runs after the
    // beats were set above, because it keeps the current end beat for an open-ended clip without a
    // loop.
    if (! IsPlaying() && ! IsStartQueued())
        Launch (songBeat, quantum);
    NotifyGui (DT_PATTERN, DF_RECORD);
}

void ClipPatternData::SetRecordedLength (double songBeat, double quantum)
{
    if (! IsRecording())
        return;

    const double step = quantum > 0.0 ? quantum : 1.0;
    // Launched at 8 with a quantum of 4 and pressed at 13, the take ends at 16; pressed right
    // after the launch it still lasts until 12.
    recordEnd = juce::jmax (NextLaunchBeat (songBeat, step), GetStartBeat() + step);
    // Recording goes on for now; this flag makes ProcessBlock watch for the record end.
    recordedLength = true;

    const double x = recordEnd - GetStartBeat();
    if (IsOpenEndedRecording())
    {
        SetViewportUpperBound (x);
        SetLoopEnd (x);
        SetViewportEnd (x);
        SetRecordActive (false);
        // Comes after recordEnd is set, because the override derives the loop from it.
        SetOpenEndedRecording (false);
    }
    else if (! IsFixedLengthRecording())
    {
        SetViewportUpperBound (x);
        SetViewportEnd (x);
        // Shows the last loop length of the take: 12 beats with a loop of 4 show 8 to 12.
        SetViewportStart (x - GetLoopLength());
    }
}

void ClipPatternData::StopRecording (double beat)
{
    if (IsOpenEndedRecording() && ! recordedLength)
        recordEnd = beat;   // ended before its length was set: what was played is the loop
    SetRecordActive (false);
    SetRecording (false, beat);
    SetOpenEndedRecording (false);
    // Cleared only now, since ending the open-ended mode above reads it.
    recordEnd = 0.0;
    NotifyGui (DT_CLIP_PATTERN, DF_RECORD);
}

namespace
{
// A looping clip plays until it is stopped.
constexpr double openEnd = 3000000.0;
}

bool ClipPatternData::IsStopScheduled() const noexcept
{
    // Launch gives a looping clip the far end beat, so a smaller one means that an end has been
    // set. A clip launched without a loop has such an end from the start.
    return launched && ! IsOpenEndedRecording() && GetEndBeat() < openEnd;
}

double ClipPatternData::Launch (double a, double q)
{
    PatternData::Launch (a, q);
    // Drops the end of an earlier take, which ProcessBlock would otherwise compare with the new
    // one.
    recordedLength = false;
    recordEnd = 0.0;

    // The next launch boundary at or after the asked beat.
    const double m = q != 0.0 ? PositiveModulo (a, q) : 0.0;
    // With a quantum of 4, beat 13 has a remainder of 1 and starts at 13 + 4 - 1 = 16, while beat
    // 12 starts at once. A quantum of 0 starts at the asked beat.
    const double start = m == 0.0 ? a : a + q - m;
    if (GetLoop())
        SetLaunchBeats (start, openEnd);
    else
        SetLaunchBeats (start, IsOpenEndedRecording() ? GetEndBeat() : start + GetLoopLength());
    launched = true;
    return start;
}

void ClipPatternData::Stop()
{
    PatternData::Stop();
    SetLaunchBeats (0.0, 0.0);
    launched = false;
    NotifyGui (DT_CLIP_PATTERN, DF_STOP);
}

//==================================================================================================
// The clip's block (audio thread, under the server lock).

bool ClipPatternData::ProcessBlock (TrackData* track, double a, double b, double c)
{
    if (IsRecording() && recordedLength)
    {
        double end = recordEnd;
        // The input arrives late by the latency, so the take runs on for as long: 480 samples at
        // 48 kHz and 120 bpm add 0.02 beat. A negative setting counts as 0.
        if (IsAudioPatternWithPlayer())
            end += SamplesToBeats ((double) juce::jmax (0, GetOptions().audio_recording_latency_samples.load()), GetTempo());
        // Both bounds are included, so an end between two blocks is met by the first;
        // FinishRecording clears the flag, and the second does not repeat it.
        if (end >= a && end <= a + b)
            FinishRecording (end);
    }

    // A true result from the base skips the end test; otherwise the result tells whether the clip
    // stopped here.
    if (PatternData::ProcessBlock (track, a, b, c))
        return true;

    // An end on the span's last sample is reached here too, not one block late.
    if (launched && IsPlaying() && ! IsOpenEndedRecording() && IsLessOrNearlyEqual (GetEndBeat(), a + b))
    {
        Stop();
        return true;
    }
    return false;
}

void ClipPatternData::RenderSegment (double a, double b, double c)
{
    if (IsStartQueued() || ! IsPlaying())
        NotifyGui (DT_CLIP_PATTERN, DF_PLAY_PENDING);

    if (frozen)
    {
        // No notes and no automation: the file already holds what they made.
        BeginSegment (a, b, c);
        // With an empty loop or no player the segment is begun but nothing is rendered.
        if (GetLoopLength() > 0.0 && frozenPlayer != nullptr)
        {
            SetSegmentPlayPosition (a);
            RenderPlayerSegment (*frozenPlayer, a, b, c);
        }
        return;
    }

    // Back at the loop start the notes recorded while they played sound again.
    if (GetLoop() && ! IsOpenEndedRecording() && GetLoopLength() > 0.0 && a > GetLoopEndBeat())
        GetNotes()->ClearSoundingFlags();

    PatternData::RenderSegment (a, b, c);
}

void ClipPatternData::RecordMidiEvent (const juce::MidiMessage& message, double songBeat)
{
    if (IsPlaying() || IsStartQueued() || IsWaitingForInputToRecord())
        PatternData::RecordMidiEvent (message, songBeat);
}

void ClipPatternData::SetOpenEndedRecording (bool on)
{
    // Read before the base changes it: only the step from on to off fixes the loop.
    const bool was = IsOpenEndedRecording();
    PatternData::SetOpenEndedRecording (on);
    if (on || ! was)
        return;

    const double x = recordEnd - GetStartBeat();
    // Without a record end after the start, the loop stays as it is.
    if (! (x > 0.0))
        return;
    SetViewportLowerBound (0.0);
    SetViewportUpperBound (x);
    // Keeps the end beyond the start while both move: for a take of 8 and a loop of 16 to 20, the
    // end stays 20, the start becomes 0, then the end becomes 8.
    SetLoopEnd (juce::jmax (x, GetLoopEndBeat()));
    SetLoopStart (0.0);
    SetLoopEnd (x);
    SetLoopPlayStart (0.0);
    SetViewportStart (0.0);
    SetViewportEnd (x);
    SetLoop (true);
    // The start is kept, so the loop runs on in phase with the take; clearing the queued stop
    // keeps it from ending.
    SetLaunchBeats (GetStartBeat(), openEnd);
    ClearStopQueued();
}

int ClipPatternData::GetRemainingRecordSamples() const noexcept
{
    if (! IsRecording() || ! recordedLength)
        return -1;
    const auto loopEndSamples = BeatsToSamples (GetLoopEndBeat(), GetTempo());
    const auto* source = GetAudioPlayer();
    const auto recorded = source != nullptr ? (juce::int64) source->GetRecordedFrames() : (juce::int64) 0;
    // With a loop end at sample 192000 and 150000 frames recorded, 42000 remain. An overrun gives
    // 0, which stays distinct from the -1 above; without a player nothing counts as recorded.
    return (int) juce::jmax ((juce::int64) 0, loopEndSamples - recorded);
}

void ClipPatternData::FinishRecording (double songBeat)
{
    if (! IsRecording())
        return;

    // Must precede the clearing of recordEnd, which the override reads when the mode was still on.
    SetOpenEndedRecording (false);
    recordEnd = 0.0;
    recordedLength = false;
    if (IsAudioPatternWithPlayer() && GetLoop())
        GetAudioPlayer()->SetJump (2, GetLoopEndBeat(), GetLoopStartBeat());
    SetRecording (false, songBeat);
    NotifyGui (DT_CLIP_PATTERN, DF_RECORD);
}
