/*
 * Replaces incoming keys with chords during a block, while the setters, the scale update and the
 * state loader change the chord under the same chordLock. A note-on runs the intervals through
 * ChordNote, raises the first ones for the inversion and stores the resulting notes in held. The
 * matching note-off works from those stored notes, so a chord, inversion or scale changed in
 * between doesn't alter what is released. chordsUsing counts the held chords per channel and note,
 * and must change in step with held. Events other than note-ons and note-offs are passed on as
 * they came.
 */
#include "plugins/midi/RorudivPlugin.h"

#include "app/XmlFileHelpers.h"

namespace
{
struct ChordTypeRow
{
    const char* name;
    int count;
    int intervals[4];
};

// The row number is the type that SetChordType takes and the saved state stores, so rows must keep
// their order. Only the first count intervals are in use; the rest of the four are zeros and must
// not be read as chord notes.
constexpr ChordTypeRow chordTypes[RorudivPlugin::numChordTypes] = {
    { "No Chord", 1, { 0 } },
    { "Major", 3, { 0, 4, 7 } },
    { "Minor", 3, { 0, 3, 7 } },
    { "Diminished", 3, { 0, 3, 6 } },
    { "Augmented", 3, { 0, 4, 8 } },
    { "Suspended 4", 3, { 0, 5, 7 } },
    { "Suspended 2", 3, { 0, 2, 7 } },
    { "Fifth", 2, { 0, 7 } },
    { "Dominant 7", 4, { 0, 4, 7, 10 } },
    { "Major 7", 4, { 0, 4, 7, 11 } },
    { "Minor 7", 4, { 0, 3, 7, 10 } },
    { "Minor Major 7", 4, { 0, 3, 7, 11 } },
    { "Sixth", 4, { 0, 4, 7, 9 } },
    { "Minor 6", 4, { 0, 3, 7, 9 } },
};

constexpr int whiteIndex[12] = { 0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6 };
// Two octaves of white keys, so a step past the seventh key runs on upwards instead of falling
// back: the largest index ChordNote forms is 6 + 6 = 12, for interval 11 on pitch class 11.
constexpr int whiteSemitones[14] = { 0, 2, 4, 5, 7, 9, 11, 12, 14, 16, 17, 19, 21, 23 };

// An interval read as a white-key scale step and an alteration.
struct Step
{
    int step, alteration;
};

// Interval 3 is the same step as 4 but lowered by one, so on a white key the two land a semitone
// apart. An interval without a case gives step 0, the played key itself.
constexpr Step stepOf (int interval) noexcept
{
    switch (interval)
    {
        case 2:  return { 1, 0 };
        case 3:  return { 2, -1 };
        case 4:  return { 2, 0 };
        case 5:  return { 3, 0 };
        case 6:  return { 4, -1 };
        case 7:  return { 4, 0 };
        case 8:  return { 5, 1 };
        case 9:  return { 5, 0 };
        case 10: return { 6, -1 };
        case 11: return { 6, 0 };
        default: return { 0, 0 };
    }
}

constexpr const char* rorudivTag = "rorudiv";
constexpr const char* chordTypeAttribute = "chord_type";
constexpr const char* inversionAttribute = "inversion";
constexpr const char* chordNoteTag = "chord_note";
constexpr const char* noteAttribute = "note";
} // namespace

RorudivPlugin::RorudivPlugin()
{
    // The storage is taken once: clearQuick keeps it and AddChordNote stops at maxChordNotes, so
    // later chord edits need no allocation while they hold the lock.
    intervals.ensureStorageAllocated (maxChordNotes);
    held.reserve (maxHeldChords);
    ResetChord();
    UpdateScaleLock();
    RegisterGuiCallback (this);
}

RorudivPlugin::~RorudivPlugin()
{
    UnregisterGuiCallback (this);
}

juce::String RorudivPlugin::GetChordTypeName (int type)
{
    return juce::isPositiveAndBelow (type, numChordTypes) ? juce::String (chordTypes[type].name) : juce::String();
}

juce::Array<int> RorudivPlugin::GetChordTypeIntervals (int type)
{
    juce::Array<int> result;
    if (juce::isPositiveAndBelow (type, numChordTypes))
        result.addArray (chordTypes[type].intervals, chordTypes[type].count);
    return result;
}

// An unknown type is still stored but leaves the interval list empty, so new keys start no notes.
void RorudivPlugin::SetChordType (int type)
{
    const juce::ScopedLock sl (chordLock);
    chordType = type;
    intervals.clearQuick();
    if (juce::isPositiveAndBelow (type, numChordTypes))
        intervals.addArray (chordTypes[type].intervals, chordTypes[type].count);
}

int RorudivPlugin::GetChordType() const
{
    const juce::ScopedLock sl (chordLock);
    return chordType;
}

void RorudivPlugin::SetInversion (int n)
{
    const juce::ScopedLock sl (chordLock);
    inversion = n;
}

int RorudivPlugin::GetInversion() const
{
    const juce::ScopedLock sl (chordLock);
    return inversion;
}

void RorudivPlugin::AddChordNote (int interval)
{
    const juce::ScopedLock sl (chordLock);
    if (intervals.contains (interval) || intervals.size() >= maxChordNotes)
        return;

    // The order matters to the inversion, which raises the first entries: adding 5 to 0, 4, 7
    // stops at i = 2 and gives 0, 4, 5, 7.
    int i = 0;
    while (i < intervals.size() && intervals.getUnchecked (i) < interval)
        ++i;
    intervals.insert (i, interval);
}

bool RorudivPlugin::HasChordNote (int interval) const
{
    const juce::ScopedLock sl (chordLock);
    return intervals.contains (interval);
}

juce::Array<int> RorudivPlugin::GetChordNotes() const
{
    const juce::ScopedLock sl (chordLock);
    return intervals;
}

// Only the interval list goes back to the played note alone; chordType and inversion keep their
// values.
void RorudivPlugin::ResetChord()
{
    const juce::ScopedLock sl (chordLock);
    intervals.clearQuick();
    intervals.add (0);
}

void RorudivPlugin::UpdateScaleLock()
{
    // Read before locking: the audio thread takes this lock while it holds the server's.
    const auto song = ReadSongScaleLock();
    const juce::ScopedLock sl (chordLock);
    song.CopyTo (scale);
}

bool RorudivPlugin::IsScaleLockActive() const
{
    const juce::ScopedLock sl (chordLock);
    return scale.IsActive();
}

int RorudivPlugin::GetScaleDegreeCount() const
{
    const juce::ScopedLock sl (chordLock);
    return scale.GetNoteCount();
}

int RorudivPlugin::GetScaleKey() const
{
    const juce::ScopedLock sl (chordLock);
    return scale.GetKey();
}

int RorudivPlugin::GetScaleMode() const
{
    const juce::ScopedLock sl (chordLock);
    return scale.GetMode();
}

// Takes no lock itself; ProcessBlockInternal calls it with chordLock held, as scale can be
// replaced at any time. Without a scale lock a white key follows the white keys above it: for 62,
// w is 1, so interval 4 reads entry 3, which is 5, and gives 60 + 5 = 65, not 66.
int RorudivPlugin::ChordNote (int played, int interval) const noexcept
{
    // The scale's row for an interval is the major-degree row that MapKeyToScale reads.
    if (scale.IsActive())
        return played + scale.MapKeyToScale (interval);

    const int w = whiteIndex[((played % 12) + 12) % 12];
    // A black key has no white-key step to count from, so its chord uses plain semitones: 61 with
    // interval 4 gives 65.
    if (w < 0)
        return played + interval;

    const auto s = stepOf (interval);
    return 12 * (played / 12) + whiteSemitones[(w + s.step) % 14] + s.alteration;
}

void RorudivPlugin::PrepareInternal (double sampleRate, int blockSize)
{
    MidiEffectPlugin::PrepareInternal (sampleRate, blockSize);
    const juce::ScopedLock sl (chordLock);
    held.reserve (maxHeldChords);
}

void RorudivPlugin::ProcessBlockInternal (juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
{
    const juce::ScopedLock sl (chordLock);
    if (midi.isEmpty())
        return;

    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        const int t = metadata.samplePosition;
        const int channel = message.getChannel();
        auto& uses = chordsUsing[channel - 1];

        if (message.isNoteOn())
        {
            // Staying within the reserved capacity keeps push_back below from reallocating in the
            // middle of a block.
            if (held.size() >= held.capacity())
                continue; // no room to remember the chord: it is not started

            HeldChord chord;
            chord.channel = channel;
            chord.played = message.getNoteNumber();
            for (int k = 0; k < intervals.size() && chord.count < maxChordNotes; ++k)
            {
                // k counts intervals, so inversion 1 turns 60, 64, 67 into 72, 64, 67, and zero or
                // less raises nothing. Notes outside 0 to 127 are left out, and two intervals that
                // land on one note count once, or the chord would hold it twice in uses.
                const int n = ChordNote (chord.played, intervals.getUnchecked (k)) + (k < inversion ? 12 : 0);
                if (n < 0 || n > 127 || std::find (chord.notes, chord.notes + chord.count, n) != chord.notes + chord.count)
                    continue;

                // A note another chord already sounds is shared, not started twice: its single
                // note-off comes when the last chord that uses it is released.
                if (uses[n] == 0 && ! AddOutput (juce::MidiMessage::noteOn (channel, n, message.getVelocity()), t))
                    continue;
                // Reached only if the note already sounds or its note-on was accepted, so the
                // release never sends a note-off for a note that failed to start.
                ++uses[n];
                chord.notes[chord.count++] = n;
            }
            held.push_back (chord);
        }
        else if (message.isNoteOff())
        {
            const int played = message.getNoteNumber();
            // A key pressed twice without a release has two entries, and the older one is found
            // first. A note-off that matches no held chord is dropped.
            auto chord = std::find_if (held.begin(), held.end(), [&] (const HeldChord& c) { return c.channel == channel && c.played == played; });
            if (chord == held.end())
                continue;

            for (int k = 0; k < chord->count; ++k)
            {
                const int n = chord->notes[k];
                // With Major, no inversion and no scale lock, keys 60 and 64 both hold 64 and 67:
                // releasing 60 takes those counts from 2 to 1 and sends a note-off for 60 alone.
                if (uses[n] > 0 && --uses[n] == 0)
                    AddOutput (juce::MidiMessage::noteOff (channel, n, (juce::uint8) 0), t);
            }
            held.erase (chord);
        }
        else
        {
            AddOutput (metadata.data, metadata.numBytes, t);
        }
    }

    SwapOutput (midi);
}

// The intervals are saved beside the type because AddChordNote can make the chord differ from the
// type's row.
std::unique_ptr<juce::XmlElement> RorudivPlugin::CreateStateXml()
{
    const juce::ScopedLock sl (chordLock);
    auto root = std::make_unique<juce::XmlElement> (rorudivTag);
    root->setAttribute (chordTypeAttribute, chordType);
    root->setAttribute (inversionAttribute, inversion);
    for (int interval : intervals)
        root->createNewChildElement (chordNoteTag)->setAttribute (noteAttribute, interval);
    return root;
}

void RorudivPlugin::LoadStateXml (const juce::XmlElement& element)
{
    if (! element.hasTagName (rorudivTag))
        return;

    {
        const juce::ScopedLock sl (chordLock);
        chordType = GetIntAttributeSafely (element, chordTypeAttribute, chordType);
        inversion = GetIntAttributeSafely (element, inversionAttribute, inversion);
        intervals.clearQuick();
    }
    // The chord comes from these children, not from the row of chordType, and stays empty if there
    // are none. AddChordNote takes the lock for each one and restores order and uniqueness
    // whatever the element holds.
    for (auto* child : element.getChildWithTagNameIterator (chordNoteTag))
        AddChordNote (juce::jlimit (-127, 127, GetIntAttributeSafely (*child, noteAttribute, 0)));
    sendChangeMessage();
}
