#pragma once

// Stand-in for the song model's pattern, replaced when the patterns model lands. It holds only
// what the command server, its lookups and its undo actions call: notes by pitch row, the
// editor viewport and pitch range, the position on the timeline, automation and recording.

#include "model/seams/AutomationSetData.h"
#include "model/seams/NoteData.h"

#include <array>

class DrumSound;

class PatternData : public ServerObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PatternData>;

    PatternData() : automation (new AutomationSetData()) {}

    // Notes, one row per pitch in list order.
    bool HasNotes() const
    {
        for (auto& row : rows)
            if (! row.isEmpty())
                return true;
        return false;
    }

    const juce::ReferenceCountedArray<NoteData>& GetNoteRow (int pitch) const { return rows[(size_t) juce::jlimit (0, 127, pitch)]; }

    /** Note number index of the pitch row, or null. */
    NoteData* GetNoteAtPitch (int pitch, int index) const
    {
        return pitch < 0 || pitch > 127 ? nullptr : rows[(size_t) pitch].getObjectPointer (index);
    }

    NoteData* GetSelectedNote() const { return selectedNote.get(); }
    void SetSelectedNote (NoteData* note) { selectedNote = note; }

    /** Files the note in its pitch row, after the notes that start before it. */
    void AddNote (NoteData* note)
    {
        if (note == nullptr)
            return;
        auto& row = rows[(size_t) note->GetSemitone()];
        int index = 0;
        while (index < row.size() && row.getObjectPointerUnchecked (index)->GetStart() <= note->GetStart())
            ++index;
        row.insert (index, note);
        note->SetParent (this);
    }

    void RemoveAllNotes()
    {
        for (auto& row : rows)
            row.clear();
        selectedNote = nullptr;
    }

    // The editor's viewport (beats) and visible pitch range.
    double GetViewportStart() const noexcept { return viewportStart; }
    double GetViewportEnd() const noexcept { return viewportEnd; }
    void SetViewportStart (double beats) noexcept { viewportStart = beats; }
    void SetViewportEnd (double beats) noexcept { viewportEnd = beats; }
    int GetHighNote() const noexcept { return highNote; }
    int GetLowNote() const noexcept { return lowNote; }
    void SetHighNote (int note) noexcept { highNote = note; }
    void SetLowNote (int note) noexcept { lowNote = note; }

    bool GetShowCurveEditor() const noexcept { return showCurveEditor; }
    void SetShowCurveEditor (bool on) noexcept { showCurveEditor = on; }

    // The place on the timeline.
    double GetStartBeat() const noexcept { return startBeat; }
    double GetEndBeat() const noexcept { return endBeat; }
    double GetLoopPlayStart() const noexcept { return loopPlayStart; }
    void SetStartBeat (double beats) noexcept { startBeat = juce::jmax (0.0, beats); }
    void SetEndBeat (double beats) noexcept { endBeat = beats; }
    void SetLoopPlayStart (double beats) noexcept { loopPlayStart = beats; }

    AutomationSetData* GetAutomationSet() const noexcept { return automation.get(); }

    /** The automation set kept for a drum sound, created on first use. */
    AutomationSetData* GetDrumSoundAutomationSet (DrumSound* sound)
    {
        if (sound == nullptr)
            return nullptr;
        for (auto& entry : drumSoundSets)
            if (entry.sound == sound)
                return entry.set.get();
        drumSoundSets.push_back ({ sound, new AutomationSetData() });
        return drumSoundSets.back().set.get();
    }

    /** The clip's own record state: armed for recording. */
    bool IsRecording() const noexcept { return recording; }
    void SetRecording (bool on) noexcept { recording = on; }

    /** Counts the offers; the real pattern writes them into its curve while it records. */
    void RecordAutomation (ServerObject*, int, int, int, double) { ++automationRecords; }
    int automationRecords = 0;

private:
    std::array<juce::ReferenceCountedArray<NoteData>, 128> rows;
    NoteData::Ptr selectedNote;
    double viewportStart = 0.0, viewportEnd = 16.0;
    int highNote = 84, lowNote = 36;
    bool showCurveEditor = false;
    double startBeat = 0.0, endBeat = 4.0, loopPlayStart = 0.0;
    bool recording = false;
    AutomationSetData::Ptr automation;

    struct DrumSoundSet
    {
        DrumSound* sound;
        AutomationSetData::Ptr set;
    };
    std::vector<DrumSoundSet> drumSoundSets;
};
