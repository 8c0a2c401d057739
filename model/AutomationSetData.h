#pragma once

#include "model/AutomationCurveData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

class SongData;

/** The automation curves of one owner: a pattern (and one set per drum sound of a drum
    pattern), a rack or a drum sound. The owner updates the set once per block, which makes
    every curve send its value to its target. The set reads and writes its curves, copies
    itself, follows its targets through copies and removals, converts two legacy curve kinds
    and records incoming MIDI controller movements as curves.

    Threads: `Update` runs on the audio thread under the command server's lock, which every
    change of the set also holds; it allocates nothing unless a recording pass ends. */
class AutomationSetData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AutomationSetData>;

    AutomationSetData();
    ~AutomationSetData() override;

    int GetDataType() const override;

    /** A pattern parent gives curves of kind 47, a rack 48, a drum sound 69. */
    void SetParent (ServerObject* newParent) override;

    bool ReadXml (const juce::XmlElement* element) override;
    void WriteXml (juce::XmlElement* element) const override;
    /** As WriteXml; false when the progress watcher interrupted the write. */
    bool WriteSetXml (juce::XmlElement& element) const;

    /** Only curves are taken. */
    void InsertChild (ServerObject* child, int index) override;
    void SetSelectedChild (int index) override;

    int GetCurveKind() const noexcept { return curveKind; }
    void SetCurveKind (int kind) noexcept { curveKind = kind; }

    int GetNumCurves() const noexcept { return children.size(); }
    AutomationCurveData* GetCurve (int i) const noexcept;

    /** Gives the curve the set's curve kind and appends it; null is ignored. */
    AutomationCurveData* AddCurve (AutomationCurveData* curve);
    /** The first curve of that target, kind and function, and of that parameter unless -1. */
    int FindCurve (const ServerObject* target, int kind, int function, int parameter) const noexcept;

    /** Audio thread, under the server lock. */
    void Update (double beat);
    void StopRecording (double beat);
    void SetTempo (double bpm);
    double GetTempo() const noexcept { return tempo; }
    void ScalePositions (double factor);

    void ResolveTargets (SongData* song);
    void ValidateTargets (SongData* song);
    void RemoveCurvesTargeting (const ServerObject* object);
    /** Curves that targeted the object the copy came from now target newTarget. */
    void RetargetCopied (const ServerObject* copiedObject, ServerObject* newTarget);
    /** Rack curves follow the new rack; every other curve goes. */
    void RetargetRackCurves (ServerObject* newRack);
    /** Releases every curve's target: breaks the counted cycle of a curve targeting its owner. */
    void ClearAllTargets();

    void CopyFrom (const ServerObject* other) override;
    void ResetLastValues();

    bool HasOwnerUid (const juce::Uuid& id) const noexcept { return ! ownerUid.isNull() && ownerUid == id; }
    void SetOwnerUid (const juce::Uuid& id) noexcept { ownerUid = id; }
    const juce::Uuid& GetOwnerUid() const noexcept { return ownerUid; }

    /** Pitch wheel, aftertouch and controllers 1, 11 and 64 record into the track's curve of
        that function, made when missing. */
    void RecordMidi (const juce::MidiMessage& message, double beat, ServerObject* track);
    /** A controller other than 1, 11 and 64 records into the track's curve of that controller
        (function DF_MIDI_INPUT_MESSAGE, parameter the controller key), made when missing. */
    void RecordControllerEvent (const juce::MidiMessage& message, double beat, ServerObject* track);

    /** Message thread: curves and points stocked so that recording into this set on the audio
        thread, new curves included, allocates nothing: `curves` spare curves, and room for
        `points` recorded values in every curve. */
    void PrepareRecording (int curves, int points);
    /** A curve of the set's kind made on the message thread, or null when none is left. */
    AutomationCurveData::Ptr TakeSpareCurve();
    /** A curve of that kind for a recording: a spare one, else a new one where RecordingStock
        allows it; null (the value is dropped) when neither. */
    AutomationCurveData::Ptr TakeCurveForRecording (int kind);
    int GetNumSpareCurves() const noexcept { return (int) spareCurves.size(); }

    /** One curve that drove both filters becomes a low-cut and a high-cut curve. */
    void ConvertLegacyLowHighCut (const AutomationCurveData& old);

    /** Where the spline reaches the target within a..b, halving at most 64 times; none when it
        does not come within 0.0001. */
    static std::optional<double> SplineCrossing (const CurveSpline& spline, double a, double b, double target);
    /** Where the straight line from q to p reaches 0.5. */
    static double LineCrossing (PointD q, PointD p) noexcept;

private:
    void recordTrackValue (ServerObject* track, int function, int parameter, double beat, double value);
    int curveKind = 0;
    std::vector<AutomationCurveData::Ptr> spareCurves;   // made on the message thread
    int sparePoints = 0;                                 // the room each spare curve was given
    juce::Uuid ownerUid;
    double tempo = 0.0;
};
