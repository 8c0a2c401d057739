/*
 * Keeps a pattern's placement, loop, fades and view bounds consistent with each other and drives
 * the audio player behind them. Two beat axes meet here: start, end and fades are measured in song
 * time, while loop, play start and viewport are content beats, and GetContentPosition maps the
 * first to the second. A setter that moves one edge repairs the values depending on it, then
 * passes loop changes on to the player. Audio arrives through AttachAudioFile, which sets the
 * tempo, finds the file, chooses and configures a player, loads it and may take over its length.
 * The edit counter, a 16-bit value that wraps, is raised by most editing operations but not by
 * Copy or SetTempo.
 */
#include "model/PatternData.h"

#include "platform/FolderListing.h"

#include "app/FileHelpers.h"
#include "app/FileNames.h"
#include "app/GridHelpers.h"
#include "app/NumericHelpers.h"
#include "engine/AudioMemoryPlayer.h"
#include "engine/AudioStreamPlayer.h"
#include "views/editors/AudioFileCollection.h"
#include "model/ContentXmlNames.h"
#include "model/TrackData.h"
#include "app/WindowScheme.h"
#include "platform/Log.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <atomic>
#include <cmath>

namespace
{
// Starts at -1 so that the first index handed out is 0.
std::atomic<int> lastColourIndex { -1 };
// Outside the clip colours (no colour index).
const juce::Colour defaultPatternColour { 0xff808080u };

bool isFiniteBeat (double x) noexcept { return std::isfinite (x); }
} // namespace

// Only drum patterns start out looped. The colour index is still -1 here, so GetColour answers
// with the default grey until an index is set.
PatternData::PatternData (int type)
    : patternType (type),
      loop (type == drumPattern),
      notes (new SemitoneArray()),
      automation (new AutomationSetData()),
      scaleLock (std::make_unique<ScaleLockSettings>())
{
    automation->SetParent (this);
    std::fill (std::begin (playbackHints), std::end (playbackHints), -1);
    // Playback never grows these lists on the audio thread.
    soundingNotes.reserve (128);
    heldNotes.reserve (128);
    endedNotes.reserve (128);
    collectedNotes.ensureStorageAllocated (1024);

    colour = WindowScheme::GetCurrentClipColour (0);

    CountVisibleRows();
}

PatternData::~PatternData() = default;

int PatternData::GetDataType() const { return DT_PATTERN; }

juce::Colour PatternData::GetColour() const
{
    if (juce::isPositiveAndBelow (colourIndex, WindowScheme::clipColourCount))
        return WindowScheme::GetCurrentClipColour (colourIndex);
    return defaultPatternColour;
}

// Null when the parent is missing or is some other kind of object.
TrackData* PatternData::GetParentTrack() const noexcept
{
    return dynamic_cast<TrackData*> (parent);
}

bool PatternData::IsEmpty() const noexcept
{
    return ! IsAudioPatternWithPlayer() && notes->IsEmpty() && automation->GetNumCurves() == 0;
}

juce::String PatternData::GetAudioFile() const
{
    return player != nullptr ? player->GetFile().getFullPathName() : juce::String();
}

juce::String PatternData::GetMissingAudioFile() const
{
    return player == nullptr && missingAudio != nullptr ? missingAudio->getStringAttribute (ContentXml::audioFile) : juce::String();
}

int PatternData::GetPeakLength() const noexcept
{
    return player != nullptr ? player->GetPeakCount() : 0;
}

// The player is handed each maximum before its minimum, the reverse of this parameter order, so
// the arguments must not be lined up by position. The count matters only as zero or not zero.
bool PatternData::ReadPeaks (int channel, double beat, float& minimumLeft, float& maximumLeft, float& minimumRight,
                             float& maximumRight, int count)
{
    if (! IsAudioPatternWithPlayer())
        return false;
    return player->GetWaveformPeaks (channel, beat, maximumLeft, minimumLeft, maximumRight, minimumRight, count != 0);
}

bool PatternData::ArePeaksReady() const
{
    return player != nullptr && player->IsPeakDataReady();
}

bool PatternData::MayPlayRange (double from, double to) const
{
    return active && (player == nullptr || player->IsReady());
}

int PatternData::NextColourIndex() noexcept
{
    const int size = WindowScheme::clipColourCount;

    // When another thread changes the counter first, the exchange fails and reloads last, so next
    // is worked out again from the new value and no step is handed out twice. After the last
    // palette entry the modulo returns to 0.
    int last = lastColourIndex.load();
    int next;
    do
        next = (juce::jmax (-1, last) + 1) % size;
    while (! lastColourIndex.compare_exchange_weak (last, next));
    return next;
}

int PatternData::FindColourIndex (juce::Colour c)
{
    return WindowScheme::FindCurrentClipColourIndex (c);
}

//==============================================================================
void PatternData::Copy (const PatternData* source, bool full)
{
    if (source == nullptr || source == this)
        return;

    // Values are assigned directly rather than through the setters, which would limit them against
    // this pattern's old values, rescale content for the tempo and count edits.
    ServerObject::CopyFrom (source);
    tempo = source->tempo;
    timeSignatureNumerator = source->timeSignatureNumerator;
    timeSignatureDenominator = source->timeSignatureDenominator;
    startBeat = source->startBeat;
    endBeat = source->endBeat;
    loopStart = source->loopStart;
    loopEnd = source->loopEnd;
    loopPlayStart = source->loopPlayStart;
    loop = source->loop;
    fadeIn = source->fadeIn;
    fadeOut = source->fadeOut;
    active = source->active;
    playMutualExclusive = source->playMutualExclusive;
    useAdaptiveGrid = source->useAdaptiveGrid;
    useTriplets = source->useTriplets;
    viewportStart = source->viewportStart;
    viewportEnd = source->viewportEnd;
    viewportLowerBound = source->viewportLowerBound;
    viewportUpperBound = source->viewportUpperBound;
    lowNote = source->lowNote;
    highNote = source->highNote;
    lowNoteBound = source->lowNoteBound;
    highNoteBound = source->highNoteBound;
    trackIndex = source->trackIndex;
    defaultNoteSize = source->defaultNoteSize;
    patternType = source->patternType;
    gridSize = source->gridSize;
    snapToGrid = source->snapToGrid;
    drumKitLink = source->drumKitLink;
    swingActive = source->swingActive;
    swingPreset = source->swingPreset;
    colourIndex = source->colourIndex;
    // A pattern that has its own player keeps it, so the source's record of a missing file would
    // not apply to it.
    if (player == nullptr)
        missingAudio = source->missingAudio;

    if (player == nullptr && source->player != nullptr)
    {
        if (full)
        {
            // The new player must be of the source's kind before it takes over the source's state.
            if (source->player->GetKind() == BaseAudioPlayer::streamPlayer)
                player = new AudioStreamPlayer();
            else
                player = new AudioMemoryPlayer();
            player->CopyFrom (*source->player);
        }
        else
        {
            // Both patterns now hold the same player, so a change made through either one reaches
            // the other.
            player = source->player;
        }
    }

    if (full)
    {
        LogLine ("PatternData::Copy() full note copy");

        // New objects: an array shared with another pattern must not change with this copy.
        notes = new SemitoneArray();
        notes->CopyFrom (*source->notes);
        automation = new AutomationSetData();
        automation->SetParent (this);
        automation->CopyFrom (source->automation.get());
        automation->SetTempo (source->automation->GetTempo());
    }
    else
    {
        // Edits to the notes or automation are now seen by both patterns, and the automation set
        // keeps the parent it already had.
        notes = source->notes;
        automation = source->automation;
    }

    drumSoundAutomation.clear();
    for (auto* set : source->drumSoundAutomation)
    {
        if (! full)
        {
            drumSoundAutomation.add (set);
            continue;
        }

        AutomationSetData::Ptr copy = new AutomationSetData();
        copy->CopyFrom (set);
        copy->SetOwnerUid (set->GetOwnerUid()); // the copy still belongs to the same drum sound
        copy->SetTempo (set->GetTempo());
        drumSoundAutomation.add (copy.get());
    }

    // The visible row count is stored, so it has to be worked out again after the note window was
    // replaced.
    CountVisibleRows();
}

//==============================================================================
void PatternData::SetStartBeat (double x)
{
    // Moves the left edge while the content stays where it sounds. With start 4 and play start 0,
    // moving to 6 gives play start 2, and song beat 6 still plays content beat 2.
    if (! isFiniteBeat (x) || x == startBeat)
        return;

    x = juce::jmax (x, 0.0);
    // Taken after x is limited to 0, so the play start shifts by the distance the edge really
    // moves.
    const double d = x - startBeat;

    if (loop)
    {
        startBeat = x;
        // With a loop of 0..4, play start 1 and a shift of 5, the new play start is 6 modulo 4,
        // which is 2.
        SetLoopPlayStart (PositiveModulo (loopPlayStart + d, GetLoopLength()));
    }
    else
    {
        // Without a loop there is nothing to show before content beat 0, so the edge stops there.
        // With start 4 and play start 1, a move to 1 ends at start 3 and play start 0.
        if (loopPlayStart + d < 0.0)
        {
            startBeat -= loopPlayStart;
            loopPlayStart = 0.0;
        }
        else
        {
            loopPlayStart += d;
            startBeat = x;
        }
        UpdateNoteArrays (false);
    }

    UpdateViewportBounds();

    // The fade-in, at the edge that moved, gives way to the fade-out unless the fade-out alone no
    // longer fits. At length 4 with fades of 3 and 2, the fade-in shrinks to 2.
    if (GetLength() < fadeOut)
        fadeOut = 0.0;
    if (GetLength() - fadeOut < fadeIn)
        fadeIn = GetLength() - fadeOut;

    countEdit();
}

void PatternData::SetEndBeat (double x)
{
    if (! isFiniteBeat (x) || x == endBeat)
        return;

    endBeat = x;
    // The mirror of SetStartBeat: here the fade-out gives way. At length 4 with fades of 3 and 2,
    // the fade-in stays and the fade-out becomes 1.
    if (GetLength() < fadeIn)
        fadeIn = GetLength();
    if (fadeIn > GetLength() - fadeOut)
        fadeOut = GetLength() - fadeIn;

    UpdateViewportBounds();
    countEdit();
}

void PatternData::MoveTo (double x, bool absolute)
{
    if (! isFiniteBeat (x))
        return;

    // Sounding notes get their note-offs before the beats they were started against change.
    StopSoundingNotes (0.0);
    const double oldStart = startBeat, oldEnd = endBeat;
    const double length = oldEnd - oldStart;

    // The start stops at 0 and the length is kept: 4..8 moved by -6 becomes 0..4.
    startBeat = juce::jmax (0.0, absolute ? x : startBeat + x);
    endBeat = startBeat + length + (oldEnd > oldStart ? 0.0 : oldEnd);
    countEdit();
}

void PatternData::SetFadeIn (double x)
{
    if (! isFiniteBeat (x))
        return;
    // At length 8 with a fade-out of 3, a request for 6 gives 5. The outer limit makes the result
    // 0 when no room is left.
    fadeIn = juce::jmax (0.0, juce::jmin (x, GetLength() - fadeOut));
    countEdit();
}

void PatternData::SetFadeOut (double x)
{
    if (! isFiniteBeat (x))
        return;
    fadeOut = juce::jmax (0.0, juce::jmin (x, GetLength() - fadeIn));
    countEdit();
}

void PatternData::SetLoop (bool on)
{
    if (on)
    {
        // A loop end of exactly 0 is treated as a loop that was never set, so the loop takes the
        // whole pattern length.
        if (loopEnd == 0.0)
        {
            loopStart = 0.0;
            loopEnd = GetLength();
            loopPlayStart = 0.0;
        }
        // While looping, the play start must lie from the loop start up to but not including the
        // loop end.
        if (loopPlayStart < loopStart || loopPlayStart >= loopEnd)
            loopPlayStart = loopStart;
    }

    // Without the loop the content position jumps: with a loop of 0..4 and play start 0, nine
    // beats in changes from content beat 1 to 9. A note's own end may then never come round, so
    // sounding notes are ended first.
    if (loop && ! on && HasNotes())
        StopSoundingNotes (0.0);

    loop = on;

    if (! on)
        UpdateViewportBounds();

    if (player != nullptr)
    {
        // This may exchange the player, so the jump is set or removed afterwards on whichever
        // player is current.
        RefreshAudioPlayer();
        if (on)
            player->SetJump (2, loopEnd, loopStart);
        else
            player->RemoveJump (2);
    }

    countEdit();
}

void PatternData::SetLoopStart (double x)
{
    if (! isFiniteBeat (x))
        return;

    // The length still uses the old loop start, so the loop moves along with its size kept: 0..4
    // with a new start of 6 becomes 6..10.
    if (x > loopEnd)
        loopEnd = x + GetLoopLength();

    // Audio has no content before beat 0, whereas a note loop may start at a negative beat.
    loopStart = IsAudioPatternWithPlayer() ? juce::jmax (0.0, x) : x;
    RefreshAudioPlayer();

    if (loop)
    {
        loopPlayStart = loopStart;
        if (player != nullptr)
            player->SetJump (2, loopEnd, loopStart);
    }
    countEdit();
}

void PatternData::SetLoopEnd (double x)
{
    if (! isFiniteBeat (x))
        return;

    // An end placed before the loop start pushes the whole loop back: 8..12 with a new end of 6
    // becomes 2..6. Otherwise the end is held at the viewport's upper bound, which is why
    // SetLoopLength raises that bound first.
    if (loopStart > x)
        loopStart = x - GetLoopLength();
    else
        x = juce::jmin (x, viewportUpperBound);

    loopEnd = x;
    RefreshAudioPlayer();

    if (loop)
    {
        if (loopPlayStart > loopEnd)
            loopPlayStart = loopStart;
        if (player != nullptr)
            player->SetJump (2, loopEnd, loopStart);
    }
    countEdit();
}

void PatternData::SetLoopLength (double x)
{
    if (! isFiniteBeat (x))
        return;

    // The bound makes room for the whole new loop, which may start after 0.
    if (loop)
        SetViewportUpperBound (loopStart + x);

    SetLoopEnd (loopStart + x);
}

void PatternData::MoveLoopTo (double x)
{
    if (! isFiniteBeat (x))
        return;

    const double length = GetLoopLength();
    // With bounds of 0..16 and a loop of 4, a request for 14 lands on 12. The lower bound is
    // applied last, so it wins when the loop is longer than the bounds.
    x = juce::jmax (viewportLowerBound, juce::jmin (x, viewportUpperBound - length));
    loopStart = x;
    loopEnd = x + length;
    RefreshAudioPlayer();

    if (loop)
        SetLoopPlayStart (loopStart);
    countEdit();
}

void PatternData::ShiftLoopBackward()
{
    const double length = GetLoopLength();
    // The shift is a whole loop length or nothing: 4..8 becomes 0..4, but 2..6 stays because it
    // would start at -2. The negated test also stops an empty or reversed loop.
    if (! (length > 0.0) || loopStart - length < 0.0)
        return;

    loopStart -= length;
    loopEnd -= length;
    if (loop)
        loopPlayStart = loopStart;
    ViewportMove (viewportStart - length);
    countEdit();
}

void PatternData::ShiftLoopForward()
{
    const double length = GetLoopLength();
    // With an upper bound of 16, 8..12 moves to 12..16, while 10..14 stays put.
    if (! (length > 0.0) || loopEnd + length > viewportUpperBound)
        return;

    loopStart += length;
    loopEnd += length;
    if (loop)
        loopPlayStart = loopStart;
    ViewportMove (viewportStart + length);
    countEdit();
}

void PatternData::SetLoopPlayStart (double x)
{
    if (! isFiniteBeat (x))
        return;

    // A beat outside the loop is ignored and not counted as an edit. The loop end itself is
    // accepted and wraps: in a loop of 4..8, 8 becomes 4.
    if (loop && loopStart <= x && x <= loopEnd)
    {
        const double length = GetLoopLength();
        const double p = loopStart + PositiveModulo (x - loopStart, length);
        loopPlayStart = juce::jmax (loopStart, juce::jmin (p, loopEnd));
    }
    else if (! loop && x < viewportUpperBound)
    {
        loopPlayStart = x;
    }
    else
    {
        return;
    }
    countEdit();
}

// With start 8, play start 2 and a loop of 0..4, song beat 13 gives 13 - 8 + 2 = 7, which wraps to
// 3. Beats outside the pattern answer with the play start.
double PatternData::GetContentPosition (double b, bool endForLoopStart) const noexcept
{
    if (b < startBeat || b > endBeat)
        return loopPlayStart;

    double p = juce::jmax (0.0, b - startBeat + loopPlayStart);
    // Content before the loop start is not wrapped, so a lead-in is passed through once before the
    // loop repeats.
    if (loop && p >= loopStart)
        p = loopStart + PositiveModulo (p - loopStart, GetLoopLength());

    // The seam is both the end of one pass and the start of the next. A caller asking for the end
    // of a range needs the first meaning: in a loop of 0..4, a position that wrapped to 0 is
    // returned as 4.
    if (endForLoopStart && loop && IsNearlyEqual (p, loopStart))
        return loopEnd;
    return p;
}

// The start beat, end beat and fades are left alone, as they are not content positions.
void PatternData::ScaleContentPositions (double k)
{
    if (! isFiniteBeat (k))
        return;

    automation->ScalePositions (k);
    loopStart *= k;
    loopEnd *= k;
    loopPlayStart *= k;
    viewportStart *= k;
    viewportEnd *= k;
    viewportUpperBound *= k;
}

void PatternData::SetTempo (double bpm)
{
    if (! isFiniteBeat (bpm))
        return;

    if (std::abs (bpm - tempo) >= 1e-16)
    {
        // Unstretched audio lasts a fixed time, so its length in beats follows the tempo: going
        // from 120 to 60 turns a loop end of 16 into 8. This needs the old tempo and so runs
        // before it is replaced; a first tempo, set over 0, scales nothing.
        if (IsAudioPatternWithPlayer() && ! player->IsTimeStretching() && tempo > 0.0 && bpm > 0.0)
            ScaleContentPositions (bpm / tempo);

        tempo = bpm;
        automation->SetTempo (bpm);
        for (auto* set : drumSoundAutomation)
            set->SetTempo (bpm);
    }

    // The player is told even when the pattern's own tempo did not change.
    if (player != nullptr)
        player->SetSongTempo (bpm);
}

void PatternData::SetTimeStretch (bool on)
{
    if (player == nullptr || player->IsTimeStretching() == on)
        return;

    // The ratio is read before the mode switches and applied in opposite directions: at 1.5,
    // turning stretching on moves a loop end from 8 to 12, and turning it off brings it back to 8.
    const double ratio = player->GetStretchRatio();
    if (ratio > 0.0)
        ScaleContentPositions (on ? ratio : 1.0 / ratio);
    player->SetTimeStretching (on);
    countEdit();
}

void PatternData::SetPreservePitch (bool on)
{
    if (player != nullptr)
        player->SetPreservePitch (on);
}

void PatternData::SetAudioGain (double gain)
{
    if (player != nullptr && isFiniteBeat (gain))
        player->SetGain (gain);
}

void PatternData::ScaleOriginalTempo (double factor)
{
    if (player == nullptr || ! player->IsTimeStretching() || ! (factor > 0.0) || ! isFiniteBeat (factor))
        return;

    // Both limits are excluded: a ratio of 0.5 with a factor of 2 gives 0.25 and is refused before
    // anything has changed.
    const double ratio = player->GetStretchRatio() / factor;
    if (! (ratio > 0.25 && ratio < 4.0))
        return;

    if (loop)
    {
        loopEnd /= factor;
        loopPlayStart /= factor;
    }
    // Loop positions shrink by the same factor as the original tempo, so the loop covers the same
    // audio: factor 2 turns 120 into 60 and a loop end of 8 into 4.
    loopStart /= factor;
    player->SetOriginalTempo (player->GetOriginalTempo() / factor);
    countEdit();
}

void PatternData::FitLoopToBars (double length)
{
    if (player == nullptr || ! isFiniteBeat (length))
        return;

    const double ratio = player->IsTimeStretching() ? player->GetStretchRatio() : 1.0;
    if (! (ratio > 0.0))
        return;

    // The length with any stretching taken out, so that the new original tempo is worked out from
    // the recording itself.
    const double x = length / ratio;
    const double d = RoundToBarMultiple (x, GetBarLength());
    if (d == 0.0 || x == 0.0)
        return; // nothing to fit: a length outside the bar range, or no bar at all

    // Makes the recording's x beats fill d beats. At a song tempo of 120, 7.5 beats fitted to 8
    // give 8 / 7.5 * 120 = 128.
    player->SetOriginalTempo (d / x * player->GetSongTempo());
    SetLoop (true);
    loopStart *= player->GetStretchRatio();
    loopEnd = loopStart + d;
    UpdateNoteArrays (false);
    countEdit();
}

void PatternData::SetTimeSignature (int numerator, int denominator) noexcept
{
    timeSignatureNumerator = numerator;
    timeSignatureDenominator = denominator;
}

//==============================================================================
juce::File PatternData::findAudioFile (const juce::String& path, const juce::String& songFilePath) const
{
    // Tries the stored absolute path, then the song's audio folder by exact name, then the same
    // folder ignoring case, then the collection. The first regular file wins, and an empty File
    // means that none was found.
    if (path.isEmpty())
        return {};

    if (juce::File::isAbsolutePath (path))
        if (juce::File file (path); IsRegularFile (file))
            return file;

    // A stored name may come from another system: only its last component is looked up.
    const auto name = path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
    // These names would lead to a folder rather than to a file inside it.
    if (name.isEmpty() || name == "." || name == "..")
        return {};

    if (songFilePath.isNotEmpty() && juce::File::isAbsolutePath (songFilePath))
    {
        const auto folder = juce::File (songFilePath).getParentDirectory().getChildFile (FileNames::audioFilesFolder);
        const auto candidate = folder.getChildFile (name);
        if (IsRegularFile (candidate))
            return candidate;

        // On a case-sensitive file system the direct lookup misses a file stored as Kick.WAV when
        // the song says kick.wav.
        for (const auto& entry : FolderListing (folder, false, "*", juce::File::findFiles))
            if (entry.file.getFileName().equalsIgnoreCase (name) && IsRegularFile (entry.file))
                return entry.file;
    }

    auto* collection = GetAudioFileCollection();
    const auto collected = collection != nullptr ? collection->FindFullPath (name) : juce::String();
    return juce::File::isAbsolutePath (collected) && IsRegularFile (juce::File (collected)) ? juce::File (collected) : juce::File();
}

bool PatternData::AttachAudioFile (const juce::String& path, double newTempo, bool timeStretch, bool preservePitch,
                                   double originalTempo, double pitchRatio, bool adoptLength,
                                   const juce::String& songFilePath)
{
    // Done before the search because the loading below uses the member tempo, so the new tempo
    // stays even when no file is found. The player and the record of missing audio are untouched
    // in that case.
    SetTempo (newTempo);

    const auto file = findAudioFile (path, songFilePath);
    if (file == juce::File())
        return false;
    missingAudio.reset();

    const bool stream = BaseAudioPlayer::IsAudioFileLongerThanOneMinute (file);
    if (stream)
        player = new AudioStreamPlayer();
    else
        player = new AudioMemoryPlayer();

    // An original tempo of 0 stands for unknown; it is guessed only for stretched files held in
    // memory.
    if (! stream && timeStretch && originalTempo == 0.0)
    {
        // Guess the tempo from the file's length as whole bars, folded into 60..180.
        player->Load (file, tempo, nullptr);
        const double t = player->GetLengthInBeats (tempo, false);
        if (t > 0.0)
        {
            // If 15 beats at a tempo of 120 round to 16, the guess is 16 / 15 * 120 = 128.
            double f = RoundToBarMultiple (t, GetBarLength()) / t * tempo;
            // The folding loops need a positive finite value: halving infinity or doubling 0 would
            // never end.
            if (f > 0.0 && std::isfinite (f) && tempo > 0.0)
            {
                // A value of 180 folds to 90 and one of 60 to 120. Halving never lands below 90,
                // so the second loop cannot undo the first.
                while (f >= 180.0)
                    f *= 0.5;
                while (f <= 60.0)
                    f *= 2.0;
                originalTempo = f;
            }
        }
    }

    player->SetSongTempo (tempo);
    player->SetOriginalTempo (originalTempo);
    player->SetPitchRatio (pitchRatio);
    player->SetTimeStretching (timeStretch);
    player->SetPreservePitch (preservePitch);
    // After a guess this is a second load; the first one only served to measure the length.
    player->Load (file, tempo, nullptr);

    if (adoptLength)
    {
        // The file's length becomes the content length: 8 beats in a pattern starting at 4 give a
        // loop end of 8 and an end beat of 12. The loop end is set before SetLoop, which would
        // otherwise replace a 0 with the pattern length. Streamed files are left unlooped.
        const double t = player->GetLengthInBeats (tempo, timeStretch);
        viewportUpperBound = t;
        viewportEnd = t;
        loopEnd = t;
        endBeat = startBeat + t;
        SetLoop (! stream);
    }

    if (name.isEmpty())
        SetName (file.getFileNameWithoutExtension(), false);

    colourIndex = NextColourIndex();
    // From here on IsAudioPatternWithPlayer holds, whatever type the pattern was made with.
    patternType = audioPattern;
    return true;
}

bool PatternData::ReopenPlayer()
{
    // A player that is still loading is left alone, so repeated calls do not start the same load
    // again.
    if (patternType != audioPattern || player == nullptr || player->HasAudio() || player->IsLoading())
        return false;
    player->Reload();
    return true;
}

bool PatternData::LoadAudioFile (const juce::File& file, double songTempo)
{
    // AttachAudioFile chooses the player: streamed past one minute, else in memory.
    if (patternType != audioPattern || ! file.existsAsFile())
        return false;
    // The song tempo doubles as the original tempo, with no stretching and a pitch ratio of 1, and
    // the pattern takes the file's length. With no song path, the search has only the absolute
    // path and the collection to go by.
    return AttachAudioFile (file.getFullPathName(), songTempo, false, false, songTempo, 1.0, true, {});
}
