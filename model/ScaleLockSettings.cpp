/*
 * Maps pitches between the white keys, a chosen scale and plain step numbers. rebuild() turns key
 * and mode into tables: the seven scale pitch classes, and for each of the twelve classes its
 * degree, whether it lies outside the scale and whether it sits below the key. The pitch queries
 * read those tables, so a change of key or mode has to end in rebuild(). While the lock is off,
 * pitches stay as they are or move by plain semitones.
 */
#include "model/ScaleLockSettings.h"

#include "app/XmlFileHelpers.h"
#include "model/ContentXmlNames.h"

namespace
{
struct Mode
{
    const char* name;
    const char* shortName;
    int count;
    int intervals[ScaleLockSettings::maxNotesPerOctave];
};

// The row number is what WriteXml saves as the mode, so reordering rows would change stored songs.
// The unnamed last row has only zero intervals, which leaves just the key itself in the scale.
constexpr Mode modes[ScaleLockSettings::numModes] = {
    { "Major", "Major", 7, { 0, 2, 4, 5, 7, 9, 11 } },
    { "Minor (Natural)", "Minor", 7, { 0, 2, 3, 5, 7, 8, 10 } },
    { "Minor (Harmonic)", "H. Minor", 7, { 0, 2, 3, 5, 7, 8, 11 } },
    { "Pentatonic", "Pentatonic", 5, { 0, 2, 4, 7, 9 } },
    { "Dorian", "Dorian", 7, { 0, 2, 3, 5, 7, 9, 10 } },
    { "Phrygian", "Phrygian", 7, { 0, 1, 3, 5, 7, 8, 10 } },
    { "Lydian", "Lydian", 7, { 0, 2, 4, 6, 7, 9, 11 } },
    { "Mixolydian", "Mixolydian", 7, { 0, 2, 4, 5, 7, 9, 10 } },
    { "Locrian", "Locrian", 7, { 0, 1, 3, 5, 6, 8, 10 } },
    { "Gypsy", "Gypsy", 7, { 0, 2, 3, 6, 7, 8, 10 } },
    { "Augmented", "Augmented", 6, { 0, 3, 4, 7, 8, 11 } },
    { "Arabian", "Arabian", 8, { 0, 2, 3, 5, 6, 8, 9, 11 } },
    { "Byzantine", "Byzantine", 7, { 0, 1, 4, 5, 7, 8, 11 } },
    { "Far East", "Far East", 7, { 0, 1, 4, 5, 6, 9, 11 } },
    { "Japanese", "Japanese", 5, { 0, 2, 3, 5, 8 } },
    { "Indian", "Indian", 5, { 0, 1, 5, 7, 8 } },
    { "Jewish", "Jewish", 7, { 0, 1, 4, 5, 7, 8, 10 } },
    { "", "", 7, { 0, 0, 0, 0, 0, 0, 0 } },
};

constexpr const char* keyNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
// Black keys share the degree of the white key below: C# counts as degree 0, like C.
constexpr int majorDegree[12] = { 0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6 };
constexpr int majorInterval[7] = { 0, 2, 4, 5, 7, 9, 11 };

// C++ division rounds towards zero, but pitch -1 must fall in octave -1 to match classOf, which
// gives it class 11.
constexpr int floorDiv (int a, int b) noexcept { return a >= 0 ? a / b : -((-a + b - 1) / b); }
constexpr int classOf (int pitch) noexcept { return ((pitch % 12) + 12) % 12; }
} // namespace

ScaleLockSettings::ScaleLockSettings() { rebuild(); }

void ScaleLockSettings::SetActive (bool on)
{
    const bool switchedOn = on && ! active;
    active = on;
    if (switchedOn)
        rebuild();
}

void ScaleLockSettings::SetKey (int k)
{
    k = juce::jlimit (0, numKeys - 1, k);
    if (k != key)
    {
        key = k;
        rebuild();
    }
}

void ScaleLockSettings::SetMode (int m)
{
    m = juce::jlimit (0, numModes - 1, m);
    if (m != mode)
    {
        mode = m;
        // Has to be set before rebuild(), which uses it as a modulus and to find the last valid
        // interval.
        noteCount = GetModeNoteCount (m);
        rebuild();
    }
}

juce::String ScaleLockSettings::KeyName (int k)
{
    return juce::isPositiveAndBelow (k, 12) ? juce::String (keyNames[k]) : juce::String();
}

juce::String ScaleLockSettings::ModeName (int m)
{
    return juce::isPositiveAndBelow (m, numModes) ? juce::String (modes[m].name) : juce::String();
}

juce::String ScaleLockSettings::ShortModeName (int m)
{
    return juce::isPositiveAndBelow (m, numModes) ? juce::String (modes[m].shortName) : juce::String();
}

juce::Array<int> ScaleLockSettings::GetModeIntervals (int m)
{
    juce::Array<int> result;
    if (juce::isPositiveAndBelow (m, numModes))
        result.addArray (modes[m].intervals, modes[m].count);
    return result;
}

int ScaleLockSettings::GetModeNoteCount (int m) noexcept
{
    // A bad index gives seven rather than zero, because the count serves as a divisor.
    return juce::isPositiveAndBelow (m, numModes) ? modes[m].count : 7;
}

void ScaleLockSettings::CopyFrom (const ScaleLockSettings& other)
{
    key = other.key;
    mode = other.mode;
    active = other.active;
    noteCount = other.noteCount;
    rebuild();
}

void ScaleLockSettings::rebuild() noexcept
{
    for (int i = 0; i < maxNotesPerOctave; ++i)
        intervals[i] = i < modes[mode].count ? modes[mode].intervals[i] : 0;

    // Modes with fewer than seven notes repeat their last note; an eighth note is not listed.
    for (int i = 0; i < 7; ++i)
        scalePitchClasses[i] = (key + intervals[juce::jmin (i, noteCount - 1)]) % 12;

    // Walks up from the key, giving each class the degree of the last scale note reached. In C
    // major, C# gets degree 0 and is outside, D gets degree 1 and is inside.
    int degree = 0;
    bool outside = false;
    for (int i = 0; i < 12; ++i)
    {
        const int c = (key + i) % 12;
        classes[c] = { degree, outside, c < key };

        // Degrees stay within the seven listed notes: the class after degree 6 of an
        // eight-note mode is outside, whatever the key.
        const int next = (degree + 1) % noteCount;
        if (next >= 7)
        {
            outside = true;
            continue;
        }

        outside = ((c + 1) % 12) != scalePitchClasses[next];
        if (! outside)
            degree = next;
    }
}

bool ScaleLockSettings::IsInScale (int pitch) const noexcept
{
    if (! active || pitch < 0 || pitch > 127)
        return true;
    return ! classes[classOf (pitch)].outside;
}

int ScaleLockSettings::MapKeyToScale (int pitch) const noexcept
{
    if (! active)
        return pitch;

    const int s = scalePitchClasses[majorDegree[classOf (pitch)]];
    // Keys C to F shift the row up and F# to B shift it down, so C lands on the nearest key note.
    // In D major 60 gives 2 + 12 + 60 - 12 = 62; 71 gives class 1, which is below the key, so 1 +
    // 24 + 60 - 12 = 73.
    return s + 12 * ((s < key ? 1 : 0) + (key < 6 ? 1 : 0)) + floorDiv (pitch, 12) * 12 - 12;
}

int ScaleLockSettings::MapScaleToKey (int pitch) const noexcept
{
    if (! active)
        return pitch;

    // The octave follows the pitch's own place relative to the key, so that the mapping undoes
    // MapKeyToScale for every scale note.
    const auto& entry = classes[classOf (pitch)];
    const int w = majorInterval[entry.degree];
    // In D major 73 has degree 6 and lies below the key: 11 - 12 + 72 = 71. An outside note maps
    // like the scale note under it, so 63 gives 60, just as 62 does.
    return w + 12 * ((entry.belowKey ? 0 : 1) - (key < 6 ? 1 : 0)) + floorDiv (pitch, 12) * 12;
}

// Counts scale steps in octaves that start at the key: in D major 61 is 4 * 7 + 6 = 34 and 62 is 5
// * 7 + 0 = 35.
int ScaleLockSettings::scaleIndexOf (int pitch) const noexcept
{
    const auto& entry = classes[classOf (pitch)];
    return (floorDiv (pitch, 12) - (entry.belowKey ? 1 : 0)) * noteCount + entry.degree;
}

int ScaleLockSettings::GetScaleIndex (int pitch) const noexcept
{
    if (! active || pitch < 0)
        return pitch;
    return scaleIndexOf (pitch);
}

int ScaleLockSettings::TransposeInScale (int pitch, int steps) const noexcept
{
    // Far beyond any pitch row either way; keeps the arithmetic within int.
    steps = juce::jlimit (-100000, 100000, steps);

    if (! active)
        return pitch + steps;

    // Octaves count from the key, as the degrees do.
    const int i = scaleIndexOf (pitch) + steps;
    // In D major, 62 moved by 2 gives index 37, octave 5 and remainder 2, so 60 + 2 + 4 = 66. An
    // outside pitch starts from the scale note below it: even zero steps turn 63 into 62.
    const int octave = floorDiv (i, noteCount);
    return 12 * octave + key + intervals[i - octave * noteCount];
}

int ScaleLockSettings::GetDegreeOfClass (int pitchClass) const noexcept { return classes[classOf (pitchClass)].degree; }
bool ScaleLockSettings::IsClassOutside (int pitchClass) const noexcept  { return classes[classOf (pitchClass)].outside; }
bool ScaleLockSettings::IsClassBelowKey (int pitchClass) const noexcept { return classes[classOf (pitchClass)].belowKey; }

void ScaleLockSettings::ReadXml (const juce::XmlElement& element)
{
    auto* lock = FindXmlChild (&element, ContentXml::scaleLock);
    if (lock == nullptr)
        return;

    // Can be set directly, because the tables do not depend on it. Key and mode go through their
    // setters, which clamp what the file holds and rebuild on a change.
    active = lock->getBoolAttribute (ContentXml::active, active);
    SetKey (GetIntAttributeSafely (*lock, ContentXml::key, key));
    SetMode (GetIntAttributeSafely (*lock, ContentXml::mode, mode));
}

void ScaleLockSettings::WriteXml (juce::XmlElement& element) const
{
    auto* lock = element.createNewChildElement (ContentXml::scaleLock);
    lock->setAttribute (ContentXml::active, active ? 1 : 0);
    lock->setAttribute (ContentXml::key, key);
    lock->setAttribute (ContentXml::mode, mode);
}
