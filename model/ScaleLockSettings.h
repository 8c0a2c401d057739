#pragma once

#include <juce_core/juce_core.h>

/** A scale (a key and a mode) that notes are kept to while the lock is active: the editors show
    only its rows, selection skips notes outside it, transposition moves by scale steps, played
    keys can be mapped onto it, and a change of scale moves the notes onto the new one. Songs,
    patterns and two MIDI effects each own one.

    Pitch classes are the positive remainder of a pitch by 12 and octaves are floor(pitch / 12),
    so the mappings also hold for pitches below 0 and above 127. Plain record, no lock: used
    under the command server's lock like the object that owns it. */
class ScaleLockSettings
{
public:
    static constexpr int numKeys = 13;  // 12 has an empty name and behaves as C
    static constexpr int numModes = 18; // 17 has an empty name and puts every degree on the key
    static constexpr int maxNotesPerOctave = 8;

    ScaleLockSettings();

    bool IsActive() const noexcept { return active; }
    /** Switching on rebuilds the tables. */
    void SetActive (bool on);

    int GetKey() const noexcept { return key; }
    /** Clamped to 0..12. */
    void SetKey (int k);
    int GetMode() const noexcept { return mode; }
    /** Clamped to 0..17; sets the note count of the mode. */
    void SetMode (int m);
    int GetNoteCount() const noexcept { return noteCount; }

    static juce::String KeyName (int k);
    static juce::String ModeName (int m);
    static juce::String ShortModeName (int m);
    /** The semitone offsets of a mode's notes from the key (empty outside 0..17). */
    static juce::Array<int> GetModeIntervals (int m);
    static int GetModeNoteCount (int m) noexcept;

    void CopyFrom (const ScaleLockSettings& other);

    /** Inactive, or a pitch outside 0..127: true. */
    bool IsInScale (int pitch) const noexcept;
    /** White keys play the scale's degrees in order; unchanged when inactive. */
    int MapKeyToScale (int pitch) const noexcept;
    /** The inverse of MapKeyToScale for pitches in the scale; unchanged when inactive. */
    int MapScaleToKey (int pitch) const noexcept;
    /** The note steps scale notes away from the pitch's degree; pitch + steps when inactive. */
    int TransposeInScale (int pitch, int steps) const noexcept;
    /** The count of scale notes below the pitch, from the key's octave at 0; the pitch itself
        when inactive or below 0. */
    int GetScaleIndex (int pitch) const noexcept;

    /** The pitch-class table, for inspection. */
    int GetDegreeOfClass (int pitchClass) const noexcept;
    bool IsClassOutside (int pitchClass) const noexcept;
    bool IsClassBelowKey (int pitchClass) const noexcept;

    /** Reads the first "scale_lock" child of the element, when there is one. */
    void ReadXml (const juce::XmlElement& element);
    /** Adds a "scale_lock" child to the element. */
    void WriteXml (juce::XmlElement& element) const;

private:
    void rebuild() noexcept;
    int scaleIndexOf (int pitch) const noexcept;

    struct ClassEntry
    {
        int degree = 0;
        bool outside = false, belowKey = false;
    };

    bool active = false;
    int key = 0;
    int mode = 0;
    ClassEntry classes[12];
    int scalePitchClasses[7] {};
    int noteCount = 7;
    int intervals[maxNotesPerOctave] {};
};
