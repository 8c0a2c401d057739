#pragma once

#include "model/ScaleLockSettings.h"
#include "plugins/midi/MidiEffectPlugin.h"

#include <vector>

/** One cell of the phrase: a note of the chord by its pitch rank, from start to end (beats
    from the phrase start), with a velocity and an offset in scale degrees. */
struct ArpCell
{
    int noteInChord = 0;
    int velocity = 127;
    double start = 0.0, end = 0.0;
    int degreeOffset = 0;
    bool played = false;
};

/** A point of the phrase's pitch-bend line; 64 is the centre. */
struct BendPoint
{
    int pitch = 64;
    double position = 0.0;
};

/** "Phrase Arpeggiator": plays a drawn phrase over the held notes. The held notes form a chord;
    each lane of the phrase plays the chord note of its rank (lowest first). The phrase follows
    the song's position while it plays, and runs from the first key pressed while it is stopped
    (or without a play head). Note-ons and the note-offs are consumed; sounding
    notes end at their cell's end, at the phrase's end, or at once when the phrase length
    changes, the position jumps back or the transport starts or stops. */
class PhraseArpPlugin : public MidiEffectPlugin
{
public:
    static constexpr int numLanes = 5;
    static constexpr int maxHeldNotes = 128;
    static constexpr int maxSoundingNotes = 256;

    /** Milliseconds of a steady clock; the high-resolution counter unless a test sets one. */
    using MillisecondClock = double (*)();

    PhraseArpPlugin();
    ~PhraseArpPlugin() override;

    int GetPluginType() const override { return 16; }

    std::unique_ptr<juce::XmlElement> CreateStateXml() override;
    void LoadStateXml (const juce::XmlElement& element) override;
    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    void SetClock (MillisecondClock clock) noexcept;
    double Now() const noexcept;

    // The pattern.
    int AddCell (int rank, double start, double end);
    int FindCellAt (int rank, double position) const;
    ArpCell GetCell (int rank, int index) const;
    void SetCell (int rank, int index, const ArpCell& cell);
    void RemoveCell (int rank, int index);
    int GetCellCount (int rank) const;
    /** Returns the edited cell's index after the cells it covered went. */
    int ResolveOverlaps (int rank, int index);
    /** side: 1 after a point at the same position, 0 before it, else after all points. */
    int AddBendPoint (double position, int pitch, int side);
    int FindBendPoint (double position, double tolerance) const;
    void RemoveBendPoint (int index);
    int GetBendPointCount() const;
    BendPoint GetBendPoint (int index) const;
    void ClearPattern();

    // Settings.
    void SetActive (bool on);
    bool IsActive() const;
    void SetPhraseLength (double beats);
    double GetPhraseLength() const;
    void SetGridCells (int cells);
    int GetGridCells() const;
    void SetChordNoteCount (int count);
    int GetChordNoteCount() const;
    void SetSnap (bool on);
    bool GetSnap() const;
    void SetUseScaleLock (bool on);
    bool GetUseScaleLock() const;
    void SetEndJitter (double fraction);
    double GetEndJitter() const;
    double GetStartJitter() const;

    // For the editor.
    juce::String GetRowLabel (int rank) const;
    bool HasHeldNote (int rank) const;
    int GetHeldNoteCount() const;
    /** Reads and clears the flag. */
    bool TakeChanged();
    bool IsSongScaleLockActive() const;

    void UpdateScaleLock() override;

private:
    struct HeldNote
    {
        int channel, note, velocity;
    };

    struct SoundingNote
    {
        int note, channel;
        double start, end;
    };

    int insertCell (const ArpCell& cell);
    int chordNoteFor (const ArpCell& cell, const HeldNote& held) const noexcept;

    mutable juce::CriticalSection lock;
    bool active = true;
    double phraseLength = 4.0;
    int gridCells = 8;
    int chordNoteCount = 4;
    bool snap = true;
    double startJitter = 0.0, endJitter = 0.0;
    bool useScaleLock = true;
    double startTime = 0.0;
    std::vector<ArpCell> lanes[numLanes];
    std::vector<HeldNote> heldNotes;
    bool changed = false;
    std::vector<SoundingNote> sounding;
    std::vector<BendPoint> bendPoints;
    bool lengthChanged = false;
    ScaleLockSettings scale;

    juce::Random random;
    MillisecondClock clock = nullptr;
    bool wasPlaying = false;
    double expectedPosition = -1.0;

    // A block's note events, gathered so that offs go before ons; fixed room, no allocation.
    struct PendingNote
    {
        int note, channel, offset, velocity = 0, lane = 0;
    };
    PendingNote pendingOffs[maxSoundingNotes + numLanes];
    PendingNote pendingOns[numLanes];
    int numPendingOffs = 0, numPendingOns = 0;
};
