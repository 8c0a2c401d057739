/*
 * Turns a held chord into a repeating phrase: the held keys, sorted by pitch, are matched to
 * lanes, and a lane's cells say when its note sounds. ProcessBlockInternal takes the notes out of
 * the block's MIDI to keep heldNotes, works out which stretch of the phrase the block covers,
 * collects the note-offs and note-ons due and sends them. The editing and state methods change the
 * same lanes and settings under the same lock. A new phrase length reaches playback through
 * lengthChanged, and TakeChanged tells whether the chord or the playing cells have moved on.
 */
#include "plugins/midi/PhraseArpPlugin.h"

#include "app/NumericHelpers.h"
#include "app/XmlFileHelpers.h"
#include "engine/AudioThreadLog.h"

#include <cmath>

namespace
{
constexpr const char* phraseArpTag = "phrase_arp";
constexpr const char* noteTag = "note";
constexpr const char* bendTag = "pitch_bend";

// In beats. The lower limit also keeps phraseLength above zero, which SetPhraseLength divides by
// and wrapInto takes the remainder of.
constexpr double minLength = 0.5, maxLength = 64.0;
constexpr int maxGridCells = 64;

double defaultClock() { return juce::Time::getMillisecondCounterHiRes(); }


// Folds a position into the range from 0 up to, but not including, length. With a length of 4, 9
// gives 1 and -1 gives 3, because fmod keeps the sign of x. The last test is for rounding: a tiny
// negative x plus 4 can come out as exactly 4, which has to count as 0.
double wrapInto (double x, double length) noexcept
{
    x = std::fmod (x, length);
    if (x < 0.0)
        x += length;
    return x >= length ? 0.0 : x;
}
} // namespace

PhraseArpPlugin::PhraseArpPlugin()
{
    // The room reserved here also bounds both lists: a block adds to them only while they are
    // below their capacity, so adding does not allocate.
    heldNotes.reserve (maxHeldNotes);
    sounding.reserve (maxSoundingNotes);
    // Read once by hand, as notifications come only after registering. Registering is last so that
    // a callback finds the lists and the scale ready.
    UpdateScaleLock();
    RegisterGuiCallback (this);
}

PhraseArpPlugin::~PhraseArpPlugin()
{
    UnregisterGuiCallback (this);
}

void PhraseArpPlugin::SetClock (MillisecondClock c) noexcept
{
    const juce::ScopedLock sl (lock);
    clock = c;
}

// Takes no lock itself: ProcessBlockInternal calls it while holding the one that guards the clock.
// A null clock means the system's millisecond counter.
double PhraseArpPlugin::Now() const noexcept
{
    return clock != nullptr ? clock() : defaultClock();
}

void PhraseArpPlugin::PrepareInternal (double sampleRate, int blockSize)
{
    MidiEffectPlugin::PrepareInternal (sampleRate, blockSize);
    const juce::ScopedLock sl (lock);
    heldNotes.reserve (maxHeldNotes);
    sounding.reserve (maxSoundingNotes);
}

// Pattern ---------------------------------------------------------------------------------------

int PhraseArpPlugin::insertCell (const ArpCell& cell)
{
    // Starts less than a beat apart count as equal; a new cell goes after the ones it equals.
    auto& lane = lanes[cell.noteInChord];
    size_t i = 0;
    // The cast cuts towards zero, so a difference of -0.5 becomes 0 and counts as equal. With
    // starts 1, 2 and 3 in the lane, a cell at 1.5 passes 1 and 2 and stops at 3, where -1.5
    // becomes -1, so it lands behind the cell at 2. A lane is therefore not strictly sorted, and a
    // walk through it cannot stop at the first later start.
    while (i < lane.size() && (int) (cell.start - lane[i].start) >= 0)
        ++i;
    lane.insert (lane.begin() + (std::ptrdiff_t) i, cell);
    return (int) i;
}

// A negative rank goes to lane 0, while a rank of numLanes or more adds nothing and gives -1. The
// index returned holds only until the lane changes again.
int PhraseArpPlugin::AddCell (int rank, double start, double end)
{
    const juce::ScopedLock sl (lock);
    rank = juce::jlimit (0, numLanes, rank);
    if (rank >= numLanes)
        return -1;

    ArpCell cell;
    cell.noteInChord = rank;
    cell.start = start;
    cell.end = end;
    return insertCell (cell);
}

int PhraseArpPlugin::FindCellAt (int rank, double position) const
{
    const juce::ScopedLock sl (lock);
    if (! juce::isPositiveAndBelow (rank, numLanes))
        return -1;
    const auto& lane = lanes[rank];
    // The end is exclusive: with cells at 0 to 1 and 1 to 2, position 1 finds the second.
    for (size_t i = 0; i < lane.size(); ++i)
        if (lane[i].start <= position && position < lane[i].end)
            return (int) i;
    return -1;
}

// Gives a copy, which later edits do not touch; a bad rank or index gives a default cell.
ArpCell PhraseArpPlugin::GetCell (int rank, int index) const
{
    const juce::ScopedLock sl (lock);
    if (! juce::isPositiveAndBelow (rank, numLanes) || ! juce::isPositiveAndBelow (index, (int) lanes[rank].size()))
        return {};
    return lanes[rank][(size_t) index];
}

void PhraseArpPlugin::SetCell (int rank, int index, const ArpCell& cell)
{
    const juce::ScopedLock sl (lock);
    if (! juce::isPositiveAndBelow (rank, numLanes) || ! juce::isPositiveAndBelow (index, (int) lanes[rank].size()))
        return;
    auto& target = lanes[rank][(size_t) index];
    // The whole cell is copied first and then corrected. The lane decides the rank, so that the
    // saved note_in_chord leads back to this lane. The cell keeps its index even when its start
    // moves past a neighbour's.
    target = cell;
    target.noteInChord = rank;
    target.velocity = juce::jlimit (0, 127, cell.velocity);
    target.degreeOffset = juce::jlimit (-24, 24, cell.degreeOffset);
    target.start = juce::jmax (0.0, cell.start);
    target.end = juce::jmin (phraseLength, cell.end);
}

void PhraseArpPlugin::RemoveCell (int rank, int index)
{
    const juce::ScopedLock sl (lock);
    if (juce::isPositiveAndBelow (rank, numLanes) && juce::isPositiveAndBelow (index, (int) lanes[rank].size()))
        lanes[rank].erase (lanes[rank].begin() + index);
}

int PhraseArpPlugin::GetCellCount (int rank) const
{
    const juce::ScopedLock sl (lock);
    return juce::isPositiveAndBelow (rank, numLanes) ? (int) lanes[rank].size() : 0;
}

// Makes room for an edited cell by removing or trimming the others in its lane. Removals can move
// the edited cell, so the caller has to go on with the index returned.
int PhraseArpPlugin::ResolveOverlaps (int rank, int index)
{
    const juce::ScopedLock sl (lock);
    if (! juce::isPositiveAndBelow (rank, numLanes) || ! juce::isPositiveAndBelow (index, (int) lanes[rank].size()))
        return -1;

    auto& lane = lanes[rank];
    // A copy, because erasing moves the lane's cells and a reference could then show another one.
    const ArpCell r = lane[(size_t) index];
    int edited = index;
    for (int i = 0; i < (int) lane.size();)
    {
        if (i == edited)
        {
            ++i;
            continue;
        }
        auto& c = lane[(size_t) i];
        // With the edited cell at 2 to 4, a cell at 2 to 3 is covered and goes, one at 1 to 3 is
        // cut to 1 to 2, and one at 3 to 5 becomes 4 to 5. A cell at 1 to 6 meets the first
        // trimming test and keeps only 1 to 2.
        if (r.start <= c.start && r.end >= c.end)
        {
            // The cells behind move up by one, so edited follows if it was among them, and i stays
            // to look at the cell that took this place.
            lane.erase (lane.begin() + i);
            if (i < edited)
                --edited;
            continue;
        }
        if (c.start < r.start && r.start < c.end)
            c.end = r.start;
        else if (c.start < r.end && r.end < c.end)
            c.start = r.end;
        ++i;
    }
    return edited;
}

int PhraseArpPlugin::AddBendPoint (double position, int pitch, int side)
{
    const juce::ScopedLock sl (lock);
    const BendPoint point { juce::jlimit (0, 127, pitch), position };

    size_t i = 0;
    while (i < bendPoints.size() && bendPoints[i].position < position)
        ++i;
    // At an equal position side picks the place: 0 puts the new point before the existing one, 1
    // directly behind the first such point.
    if (i < bendPoints.size() && bendPoints[i].position == position)
    {
        if (side == 1)
            ++i;
        else if (side != 0)
            i = bendPoints.size();
    }
    bendPoints.insert (bendPoints.begin() + (std::ptrdiff_t) i, point);
    return (int) i;
}

int PhraseArpPlugin::FindBendPoint (double position, double tolerance) const
{
    const juce::ScopedLock sl (lock);
    // The first point within the tolerance wins, even when a later one is nearer.
    for (size_t i = 0; i < bendPoints.size(); ++i)
        if (std::abs (bendPoints[i].position - position) <= tolerance)
            return (int) i;
    return -1;
}

void PhraseArpPlugin::RemoveBendPoint (int index)
{
    const juce::ScopedLock sl (lock);
    if (juce::isPositiveAndBelow (index, (int) bendPoints.size()))
        bendPoints.erase (bendPoints.begin() + index);
}

int PhraseArpPlugin::GetBendPointCount() const
{
    const juce::ScopedLock sl (lock);
    return (int) bendPoints.size();
}

BendPoint PhraseArpPlugin::GetBendPoint (int index) const
{
    const juce::ScopedLock sl (lock);
    return juce::isPositiveAndBelow (index, (int) bendPoints.size()) ? bendPoints[(size_t) index] : BendPoint {};
}

void PhraseArpPlugin::ClearPattern()
{
    const juce::ScopedLock sl (lock);
    for (auto& lane : lanes)
        lane.clear();
    bendPoints.clear();
}

// Settings --------------------------------------------------------------------------------------

void PhraseArpPlugin::SetActive (bool on)          { const juce::ScopedLock sl (lock); active = on; }
bool PhraseArpPlugin::IsActive() const             { const juce::ScopedLock sl (lock); return active; }
double PhraseArpPlugin::GetPhraseLength() const    { const juce::ScopedLock sl (lock); return phraseLength; }
int PhraseArpPlugin::GetGridCells() const          { const juce::ScopedLock sl (lock); return gridCells; }
int PhraseArpPlugin::GetChordNoteCount() const     { const juce::ScopedLock sl (lock); return chordNoteCount; }
void PhraseArpPlugin::SetSnap (bool on)            { const juce::ScopedLock sl (lock); snap = on; }
bool PhraseArpPlugin::GetSnap() const              { const juce::ScopedLock sl (lock); return snap; }
void PhraseArpPlugin::SetUseScaleLock (bool on)    { const juce::ScopedLock sl (lock); useScaleLock = on; }
bool PhraseArpPlugin::GetUseScaleLock() const      { const juce::ScopedLock sl (lock); return useScaleLock; }
double PhraseArpPlugin::GetEndJitter() const       { const juce::ScopedLock sl (lock); return endJitter; }
double PhraseArpPlugin::GetStartJitter() const     { const juce::ScopedLock sl (lock); return startJitter; }

void PhraseArpPlugin::SetEndJitter (double fraction)
{
    const juce::ScopedLock sl (lock);
    // A NaN or infinity keeps the old value; otherwise it would spread into the end times of notes
    // started later.
    endJitter = FiniteOr (fraction, endJitter);
}

void PhraseArpPlugin::SetPhraseLength (double beats)
{
    const juce::ScopedLock sl (lock);
    // A length that is not finite falls back to the current one and so returns at the next test.
    const double x = juce::jlimit (minLength, maxLength, FiniteOr (beats, phraseLength));
    if (x == phraseLength)
        return;

    // Cells keep their share of the phrase: going from 4 to 8 beats the factor is 2, and a cell at
    // 1 to 2 moves to 2 to 4.
    const double factor = x / phraseLength;
    for (auto& lane : lanes)
        for (auto& cell : lane)
        {
            cell.start *= factor;
            cell.end *= factor;
            cell.played = false;
        }
    phraseLength = x;
    // Makes the next block stop what sounds, because those notes carry positions of the old
    // length.
    lengthChanged = true;
}

void PhraseArpPlugin::SetGridCells (int cells)
{
    const juce::ScopedLock sl (lock);
    gridCells = juce::jlimit (1, maxGridCells, cells);
}

void PhraseArpPlugin::SetChordNoteCount (int count)
{
    const juce::ScopedLock sl (lock);
    chordNoteCount = juce::jlimit (1, numLanes, count);
}

// Editor queries --------------------------------------------------------------------------------

juce::String PhraseArpPlugin::GetRowLabel (int rank) const
{
    const juce::ScopedLock sl (lock);
    // A held key shows its name, with middle C as C4. Without one the row shows its number counted
    // from 1, so rank 0 reads 1.
    if (juce::isPositiveAndBelow (rank, (int) heldNotes.size()))
        return juce::MidiMessage::getMidiNoteName (heldNotes[(size_t) rank].note, true, true, 4);
    return juce::String (rank + 1);
}

bool PhraseArpPlugin::HasHeldNote (int rank) const
{
    const juce::ScopedLock sl (lock);
    return juce::isPositiveAndBelow (rank, (int) heldNotes.size());
}

int PhraseArpPlugin::GetHeldNoteCount() const
{
    const juce::ScopedLock sl (lock);
    return (int) heldNotes.size();
}

bool PhraseArpPlugin::TakeChanged()
{
    const juce::ScopedLock sl (lock);
    // Read and cleared under one lock, so that a change the audio thread makes in between is not
    // lost.
    return std::exchange (changed, false);
}

bool PhraseArpPlugin::IsSongScaleLockActive() const
{
    const juce::ScopedLock sl (lock);
    return scale.IsActive();
}

void PhraseArpPlugin::UpdateScaleLock()
{
    // Read before locking: the audio thread takes this lock while it holds the server's.
    const auto song = ReadSongScaleLock();
    const juce::ScopedLock sl (lock);
    song.CopyTo (scale);
    changed = true;
}

// Playback --------------------------------------------------------------------------------------

int PhraseArpPlugin::chordNoteFor (const ArpCell& cell, const HeldNote& held) const noexcept
{
    // The offset goes to TransposeInScale when the song's lock is on and this effect uses it;
    // otherwise it counts semitones, so held note 60 with an offset of 2 gives 62. The limit is
    // needed because note 120 with an offset of 24 would give 144.
    const int d = cell.degreeOffset;
    if (d == 0)
        return held.note;
    const int note = scale.IsActive() && useScaleLock ? scale.TransposeInScale (held.note, d) : held.note + d;
    return juce::jlimit (0, 127, note);
}

void PhraseArpPlugin::ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedLock sl (lock);
    const int blockSize = buffer.getNumSamples();
    // The block's MIDI then stays as it came, since the rebuilt buffer is swapped in only at the
    // end.
    if (! active || blockSize <= 0)
        return;

    // A missing position or tempo counts as no play head: the phrase runs free from the first key.
    double tempo = 120.0, ppq = 0.0;
    bool playing = false;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm > 0.0)
            {
                tempo = *bpm;
                playing = position->getIsPlaying();
                ppq = position->getPpqPosition().orFallback (0.0);
            }
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    // Read once for the whole block. A first key pressed in this block sets startTime to the same
    // value, so a phrase running free begins at exactly 0.
    const double now = Now();

    // 1 and 2: the held chord. Every note-on is consumed, so their note-offs go too: passed on,
    // a released key would cut the phrase's note of the same pitch. The rest stays.
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if (! message.isNoteOnOrOff())
        {
            AddOutput (metadata.data, metadata.numBytes, metadata.samplePosition);
            continue;
        }

        const int note = message.getNoteNumber();
        // A pitch counts once whatever its channel: a second note-on of it changes nothing, and
        // the first note-off releases it.
        auto found = std::find_if (heldNotes.begin(), heldNotes.end(), [note] (const HeldNote& h) { return h.note == note; });
        if (message.isNoteOn())
        {
            if (found == heldNotes.end() && heldNotes.size() < heldNotes.capacity())
            {
                if (heldNotes.empty())
                    startTime = now;
                // Going in before the first higher note keeps the list ascending, so rank 0, and
                // with it lane 0, is the lowest key held.
                auto at = std::find_if (heldNotes.begin(), heldNotes.end(), [note] (const HeldNote& h) { return h.note > note; });
                heldNotes.insert (at, { message.getChannel(), note, message.getVelocity() });
                changed = true;
            }
        }
        else if (found != heldNotes.end())
        {
            heldNotes.erase (found);
            changed = true;
        }
    }

    const double length = phraseLength;
    const int lastOffset = blockSize - 1;
    // Limited to the block, so a cell that began before it, as when a key is pressed in mid-cell,
    // gets offset 0.
    auto offsetOf = [&] (double beats) { return (int) juce::jlimit ((juce::int64) 0, (juce::int64) lastOffset, BeatsToSamples (beats, tempo, rate)); };

    // 3.1 and 3.2: this block's span of the phrase.
    double a = playing ? ppq : (tempo / 60.0) * (now - startTime) / 1000.0;
    // Running free at 120 beats per minute, 500 ms after the first key give 2 * 500 / 1000 = 1
    // beat. With the transport running, song position 9 in a phrase of 4 beats becomes 1.
    a = wrapInto (FiniteOr (a, 0.0), length);
    const double span = SamplesToBeats (blockSize, tempo, rate);
    double e = a + span;
    // With a length of 4, a = 3.9 and a span of 0.2 give e = 0.1, a position in the next turn, so
    // later tests of e have to look at wrapped as well. A short block that ends exactly at 4 does
    // not wrap: the next one starts at 0, well before expectedPosition, and counts as a jump,
    // which stops and re-arms too.
    const bool wrapped = e > length;
    if (wrapped)
        e = std::fmod (e, length);
    // The sample at which the phrase ends. At 120 beats per minute and 48000 Hz, a = 3.99 in a
    // phrase of 4 leaves 0.01 beat, about 240 samples. It has a meaning only when the block wraps.
    const int boundary = offsetOf (length - a);

    // A transport start or stop, a jump back (a song loop, a locate, a new chord while stopped)
    // or a new length moves the phrase: what sounds stops at the block's start and every cell
    // re-arms. A block more than a block's span before the last one's end counts as a jump.
    const bool jumped = playing != wasPlaying || lengthChanged || (expectedPosition >= 0.0 && a < expectedPosition - span);
    // Stored only now, because the jump test needs the values of the last block.
    wasPlaying = playing;
    expectedPosition = e;
    numPendingOffs = numPendingOns = 0;

    // 3.3: note-offs. A wrap's come no later than the phrase boundary, where the next turn's
    // notes start.
    for (int i = (int) sounding.size(); --i >= 0;)
    {
        const auto& s = sounding[(size_t) i];
        // An offset of -1 leaves the note sounding. The first test also ends a note whose start
        // now lies ahead of the block. In the plain case a note ends once e reaches its end: with
        // a = 0.9 and an end at 1.0, the 0.1 beat at 120 beats per minute and 48000 Hz gives about
        // sample 2400.
        int offset = -1;
        if (jumped || a + span <= s.start)
            offset = 0;
        else if (wrapped)
            offset = juce::jmin (boundary, s.end > a ? offsetOf (s.end - a) : 0);
        else if (e >= s.end)
            offset = s.end > a ? offsetOf (s.end - a) : 0;
        if (offset < 0)
            continue;

        // s refers into sounding, so its values have to be copied out before the erase.
        pendingOffs[numPendingOffs++] = { s.note, s.channel, offset };
        sounding.erase (sounding.begin() + i);
        changed = true;
    }
    lengthChanged = false;

    // 3.4: re-arming; after a jump or at the phrase's end every cell plays again.
    for (auto& lane : lanes)
        for (auto& cell : lane)
            if (cell.played && (jumped || wrapped || a >= cell.end || e < cell.start))
            {
                cell.played = false;
                changed = true;
            }

    // 3.5: note-ons, the first playable cell of each lane.
    const size_t earlierNotes = sounding.size();
    // Lane 0 plays the lowest key held, lane 1 the next, and so on. Three keys with a
    // chordNoteCount of 4 use three lanes, and five keys leave the highest one silent.
    const int ranks = juce::jmin (chordNoteCount, (int) heldNotes.size());
    for (int lane = 0; lane < ranks; ++lane)
        for (auto& cell : lanes[lane])
        {
            // A cell is due when it overlaps the block and has not played yet. After a wrap a
            // still lies in the old turn and e in the new one, so the test of the cell's end
            // against a is dropped.
            if (cell.played || ! (e > cell.start) || ! (cell.end > a || wrapped))
                continue;
            if (sounding.size() >= sounding.capacity())
                break;

            const auto& held = heldNotes[(size_t) lane];
            const int note = chordNoteFor (cell, held);
            // After a wrap cell.start - a is negative for a cell at the phrase's start and would
            // give offset 0, before the old turn has ended.
            const int offset = wrapped ? boundary : offsetOf (cell.start - a);
            // Set before the test for a doubled pitch, so that a cell left out there is not tried
            // again in the next block.
            cell.played = true;
            changed = true;

            // Another lane starts this pitch in this block already: one note-on of it is enough.
            if (std::any_of (sounding.begin() + (std::ptrdiff_t) earlierNotes, sounding.end(),
                             [&] (const SoundingNote& s) { return s.note == note && s.channel == held.channel; }))
                break;

            // An earlier note of this pitch ends no later than this one starts, so that its
            // note-off cannot cut the new note.
            for (int i = 0; i < numPendingOffs; ++i)
                if (pendingOffs[i].note == note && pendingOffs[i].channel == held.channel)
                    pendingOffs[i].offset = juce::jmin (pendingOffs[i].offset, offset);
            // Runs backwards because it erases; the test comes before the decrement, as a size_t
            // cannot go below zero.
            for (size_t i = earlierNotes; i-- > 0;)
                if (sounding[i].note == note && sounding[i].channel == held.channel)
                {
                    pendingOffs[numPendingOffs++] = { note, held.channel, offset };
                    sounding.erase (sounding.begin() + (std::ptrdiff_t) i);
                }

            double end = cell.end;
            if (endJitter > 0.0)
            {
                // The end moves by up to half of l either way. A cell of 1 beat with a jitter of
                // 0.5 gives l = 0.5, so its note ends between 0.25 beat early and 0.25 beat late.
                const double l = (cell.end - cell.start) * endJitter;
                end += random.nextFloat() * l - l / 2.0;
            }
            // Pitch, channel and end are kept as sent, so that the note-off still fits when the
            // key, the scale or the cell changes meanwhile.
            sounding.push_back ({ note, held.channel, cell.start, end });
            // A cell may hold velocity 0, but a MIDI note-on with velocity 0 means a note-off,
            // hence at least 1.
            pendingOns[numPendingOns++] = { note, held.channel, offset, juce::jlimit (1, 127, cell.velocity), lane };
            break;
        }

    // Note-offs first: at one sample the buffer keeps the order of adding.
    for (int i = 0; i < numPendingOffs; ++i)
    {
        const auto& off = pendingOffs[i];
        AddOutput (juce::MidiMessage::noteOff (off.channel, off.note, (juce::uint8) 0), off.offset);
        AudioThreadLog::Post ("PhraseArp sent note off %d", off.note);
    }
    for (int i = 0; i < numPendingOns; ++i)
    {
        const auto& on = pendingOns[i];
        if (AddOutput (juce::MidiMessage::noteOn (on.channel, on.note, (juce::uint8) on.velocity), on.offset))
            AudioThreadLog::Post ("PhraseArp sent note on %d chord index %d", on.note, on.lane);
        else // no room: the note was not sent
            sounding.erase (std::find_if (sounding.begin() + (std::ptrdiff_t) earlierNotes, sounding.end(),
                                          [&] (const SoundingNote& n) { return n.note == on.note && n.channel == on.channel; }));
    }

    SwapOutput (midi);
}

// State -----------------------------------------------------------------------------------------

std::unique_ptr<juce::XmlElement> PhraseArpPlugin::CreateStateXml()
{
    const juce::ScopedLock sl (lock);
    auto root = std::make_unique<juce::XmlElement> (phraseArpTag);
    root->setAttribute ("active", active ? 1 : 0);
    root->setAttribute ("snap", snap ? 1 : 0);
    root->setAttribute ("chord_note_count", chordNoteCount);
    root->setAttribute ("phrase_length", phraseLength);
    root->setAttribute ("cell_count", gridCells);
    root->setAttribute ("start_jitter", startJitter);
    root->setAttribute ("end_jitter", endJitter);
    root->setAttribute ("use_scale_lock", useScaleLock ? 1 : 0);
    for (const auto& lane : lanes)
        for (const auto& cell : lane)
        {
            auto* child = root->createNewChildElement (noteTag);
            child->setAttribute ("note_in_chord", cell.noteInChord);
            child->setAttribute ("velocity", cell.velocity);
            child->setAttribute ("start", cell.start);
            child->setAttribute ("end", cell.end);
            child->setAttribute ("degree_offset", cell.degreeOffset);
        }
    for (const auto& point : bendPoints)
    {
        auto* child = root->createNewChildElement (bendTag);
        child->setAttribute ("pitch", point.pitch);
        child->setAttribute ("position", point.position);
    }
    return root;
}

// Attributes are read with the current value as the fallback, while the pattern is replaced as a
// whole. An element with another tag changes nothing.
void PhraseArpPlugin::LoadStateXml (const juce::XmlElement& element)
{
    if (! element.hasTagName (phraseArpTag))
        return;

    {
        const juce::ScopedLock sl (lock);
        auto readDouble = [&element] (const char* name, double fallback)
        { return FiniteOr (element.getDoubleAttribute (name, fallback), fallback); };

        active = element.getBoolAttribute ("active", active);
        snap = element.getBoolAttribute ("snap", snap);
        chordNoteCount = juce::jlimit (1, numLanes, GetIntAttributeSafely (element, "chord_note_count", chordNoteCount));
        const double oldLength = phraseLength;
        // Set directly, because SetPhraseLength would scale the cells. It has to come before the
        // notes, whose times are limited to it: in a phrase of 4 beats a saved end of 6 becomes 4.
        phraseLength = juce::jlimit (minLength, maxLength, readDouble ("phrase_length", phraseLength));
        // A change that no block has seen yet stays marked, even when loading leaves the length as
        // it is.
        lengthChanged = lengthChanged || phraseLength != oldLength;
        gridCells = juce::jlimit (1, maxGridCells, GetIntAttributeSafely (element, "cell_count", gridCells));
        startJitter = readDouble ("start_jitter", startJitter);
        endJitter = readDouble ("end_jitter", endJitter);
        useScaleLock = element.getBoolAttribute ("use_scale_lock", useScaleLock);

        for (auto& lane : lanes)
            lane.clear();
        bendPoints.clear();

        for (auto* child : element.getChildIterator())
        {
            if (child->hasTagName (noteTag))
            {
                const int rank = GetIntAttributeSafely (*child, "note_in_chord", 0);
                // The rank picks the lane, so a note with a bad one is left out rather than moved
                // to another lane.
                if (! juce::isPositiveAndBelow (rank, numLanes))
                    continue;
                ArpCell cell;
                cell.noteInChord = rank;
                cell.velocity = juce::jlimit (0, 127, GetIntAttributeSafely (*child, "velocity", 0));
                cell.start = juce::jlimit (0.0, phraseLength, FiniteOr (child->getDoubleAttribute ("start", 0.0), 0.0));
                cell.end = juce::jlimit (0.0, phraseLength, FiniteOr (child->getDoubleAttribute ("end", 0.0), 0.0));
                cell.degreeOffset = juce::jlimit (-24, 24, GetIntAttributeSafely (*child, "degree_offset", 0));
                insertCell (cell);
            }
            else if (child->hasTagName (bendTag))
            {
                bendPoints.push_back ({ juce::jlimit (0, 127, GetIntAttributeSafely (*child, "pitch", 0)),
                                        FiniteOr (child->getDoubleAttribute ("position", 0.0), 0.0) });
            }
        }
        changed = true;
    }
    // Sent after the lock is released, so that telling the listeners does not hold up a block.
    sendChangeMessage();
}
