#pragma once

#include "model/ScaleLockSettings.h"
#include "plugins/midi/MidiEffectPlugin.h"

#include <vector>

/** "Rorudiv": turns every played note into a chord of the chosen type and inversion, built on
    the white-key scale degrees of the played note, or on the song's scale when its lock is on.
    The played note sounds only through the interval 0. Chords that share a note on a channel
    share one sounding note: it starts with the first chord that has it and its note-off comes
    when the last of them is released, so a release never cuts a note another key holds. */
class RorudivPlugin : public MidiEffectPlugin
{
public:
    static constexpr int numChordTypes = 14;
    static constexpr int maxChordNotes = 24;
    static constexpr int maxHeldChords = 256;

    RorudivPlugin();
    ~RorudivPlugin() override;

    int GetPluginType() const override { return 15; }

    std::unique_ptr<juce::XmlElement> CreateStateXml() override;
    void LoadStateXml (const juce::XmlElement& element) override;
    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** Type 0 keeps the single interval 0, so notes pass through as in a new Rorudiv. */
    void SetChordType (int type);
    int GetChordType() const;
    void SetInversion (int n);
    int GetInversion() const;
    /** Kept ascending without duplicates; nothing once the chord has maxChordNotes notes. */
    void AddChordNote (int interval);
    bool HasChordNote (int interval) const;
    juce::Array<int> GetChordNotes() const;
    void ResetChord();

    void UpdateScaleLock() override;
    bool IsScaleLockActive() const;
    int GetScaleDegreeCount() const;
    int GetScaleKey() const;
    int GetScaleMode() const;

    /** The chord note of a played note for an interval, before the inversion. */
    int ChordNote (int played, int interval) const noexcept;

    static juce::String GetChordTypeName (int type);
    static juce::Array<int> GetChordTypeIntervals (int type);

private:
    struct HeldChord
    {
        int channel = 1, played = 0;
        int count = 0; // the notes this chord holds
        int notes[maxChordNotes] {};
    };

    mutable juce::CriticalSection chordLock;
    int inversion = 0, chordType = 0;
    juce::Array<int> intervals;
    std::vector<HeldChord> held;
    juce::uint16 chordsUsing[16][128] {}; // per channel and note: the held chords holding it
    ScaleLockSettings scale;
};
