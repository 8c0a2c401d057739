#pragma once

#include "app/CurveSpline.h"
#include "model/AutomationPointData.h"

#include <vector>

class SongData;

/** Automates one property of one model object over musical time: the target's address (object,
    data type, function, parameter), the points (children, in position order) that give a value
    0..1 at every beat, and, while live movements are recorded, a second list of raw recorded
    points that becomes curve points when the pass ends.

    Threads: points and target are changed under the command server's lock, which the audio
    thread also holds while `Update` runs; `Update`, `ValueAt` and `ApplyValue` allocate nothing
    (the segment's spline is a fixed table kept between calls). The recorded list has its own
    lock (`recordedLock`), the only lock `RecordValue` takes. The target is counted: a curve that
    targets its own owner forms a cycle, which the owner's teardown breaks with `ClearTarget`. */
class AutomationCurveData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AutomationCurveData>;

    explicit AutomationCurveData (int dataType = 0);
    ~AutomationCurveData() override;

    int GetDataType() const override { return curveDataType; }
    /** Also decides the data type of the points the curve creates (45 in pattern curves, 48 in
        rack curves, else 0). */
    void SetDataType (int type) noexcept;
    int GetPointDataType() const noexcept { return pointDataType; }

    /** By function: the target's name with the property's, or the MIDI function's name. */
    juce::String GetName() const override;

    bool ReadXml (const juce::XmlElement* element) override;
    void WriteXml (juce::XmlElement* element) const override;
    /** As WriteXml; false when the progress watcher interrupted a point block (whose count is
        then the records actually written). */
    bool WriteCurveXml (juce::XmlElement& element) const;

    //==============================================================================
    void SetTarget (ServerObject* object, int kind, int function, int parameter);
    void ClearTarget();
    bool ClearTargetIf (const ServerObject* object);
    /** The address without an object, as a file or a conversion gives it; resolved later. */
    void SetTargetAddress (int kind, int function, int parameter, const juce::String& uidText);
    void ResolveTarget (SongData* song);
    bool ValidateTarget (SongData* song);

    ServerObject* GetTargetObject() const noexcept { return targetObject.get(); }
    int GetTargetKind() const noexcept { return targetKind; }
    int GetFunction() const noexcept { return function; }
    int GetParameter() const noexcept { return parameter; }
    const juce::String& GetTargetUidText() const noexcept { return targetUidText; }
    bool IsOnOff() const noexcept { return onOff != 0; }

    //==============================================================================
    int GetNumPoints() const noexcept { return children.size(); }
    AutomationPointData* GetPoint (int i) const noexcept;

    /** 0 without points; the end values outside the points; a step on on/off curves; the
        spline through node, handle, node; else a straight line. Clamped to 0..1. */
    double ValueAt (double beat) const noexcept;
    /** Per block, audio thread, under the server lock. */
    void Update (double beat);
    /** Sends the value (0 or 1 on on/off curves) to the target's property setter. */
    void ApplyValue (double value);
    void ResetLastValue() noexcept {}

    //==============================================================================
    int IndexOfFirstPointAfter (double beat) const noexcept;
    /** Before the first point with a greater position; the point's selected flag stays. */
    void InsertSorted (AutomationPointData* point);
    /** A value below 0 or NaN adds nothing; see the handles rule for points between others. */
    void AddPoint (double beat, double value, bool selected, bool node);
    /** -1 is the current point; a node takes its unselected neighbouring handles along. */
    void RemoveChild (int index, bool keepSlot = false) override;
    void RemoveSelectedPoints();
    /** Only points are taken; the command server's handlers insert through here. */
    void InsertChild (ServerObject* child, int index) override;
    /** Never leaves an empty slot: the evaluation walks every point. */
    void RemoveChildAt (int index, bool keepSlot) override;
    void SetSelectedChild (int index) override;
    void MovePoint (AutomationPointData* point, double beat);
    void SetSelectedPointPosition (double beat);
    void SetSelectedPointValue (double value);

    void SetLassoStart (double x) noexcept { lassoStart = x; }
    void SetLassoEnd (double x) noexcept { lassoEnd = x; }
    void SetDragOrigin (double beat, double value) noexcept { dragOrigin = { beat, value }; }
    void SetDragPosition (double beat, double value) noexcept { dragPosition = { beat, value }; }
    double GetLassoStart() const noexcept { return lassoStart; }
    double GetLassoEnd() const noexcept { return lassoEnd; }
    PointD GetDragOrigin() const noexcept { return dragOrigin; }
    PointD GetDragPosition() const noexcept { return dragPosition; }

    /** Cuts the curve at beat and shifts it so that beat becomes 0. */
    void TrimStart (double beat);
    /** Replaces start..end by the source curve from offset on, looped by loopLength when loop
        is set. */
    void PasteSegment (const AutomationCurveData& source, double start, double end, bool loop,
                       double loopLength, double offset);
    void ScalePositions (double factor);
    /** Attributes, target and a copy of every point; recorded points are not copied. */
    void CopyFrom (const ServerObject* other) override;
    /** The legacy pan scale: values on the fader law, function DF_PAN_LOGARITHMIC. */
    void ConvertLegacyPan();

    //==============================================================================
    // Recording.

    /** The beats of one sixth of a second; returns 0. A tempo of 0 or less changes nothing. */
    double SetTempo (double bpm) noexcept;
    double GetMinimumSpacing() const noexcept { return minimumSpacing; }
    /** Adds a live value and starts a pass when none runs. Takes only the recorded list's lock. */
    void RecordValue (double beat, double value);
    void SetRecording (bool on, double beat);
    bool IsRecording() const noexcept { return recording != 0; }
    double RecordedValueAt (double beat) const;
    int GetNumRecordedPoints() const;
    /** The recorded point i as (position, value); (0, -1) out of range. */
    PointD GetRecordedPoint (int i) const;
    int FindCentredPitchPoint (int j) const;
    void CommitRecordedPoints();
    /** Message thread: stocks the points and list room the next `count` recorded values need,
        so that recording them on the audio thread allocates nothing, and releases what the
        last pass started there let go of. */
    void PrepareRecording (int count);
    int GetNumSpareRecordedPoints() const;

    juce::CriticalSection& GetRecordedLock() const noexcept { return recordedLock; }

private:
    struct Sample
    {
        double position, value;
    };

    double segmentValue (int segment, double beat, HermiteTable* cache, int* cachedSegment,
                         PointD* cachedPoints) const noexcept;
    int findSegment (double beat) const noexcept;
    void removeRange (double from, double to, bool inclusive);
    void insertRecorded (double beat, double value);
    void simplify (const std::vector<Sample>& samples, int a, int b);
    void insertPoint (double position, double value, bool node);
    bool writePointBlock (juce::XmlElement& element, const char* tag,
                          const juce::ReferenceCountedArray<ServerObject>& points, int recordSize) const;

    int curveDataType = 0;
    ServerObject::Ptr targetObject;
    int targetKind = 0, function = 0, parameter = -1;
    int pointDataType = 0;
    juce::uint8 onOff = 0;
    double minimumSpacing = 0.0;
    double lastRecordedBeat = 0.0, lastRecordedValue = 0.0;
    juce::uint8 recording = 0;
    double recordingStart = 0.0;
    juce::uint8 wrapped = 0;
    juce::ReferenceCountedArray<ServerObject> recorded;
    // Both under recordedLock: points made on the message thread for recorded values, and the
    // previous pass's points, set aside when a pass starts and released on the message thread.
    std::vector<juce::ReferenceCountedObjectPtr<AutomationPointData>> sparePoints;
    juce::ReferenceCountedArray<ServerObject> previousRecorded;
    mutable juce::CriticalSection recordedLock;
    juce::String targetUidText;

    // Update's sequential evaluation: the segment last used and its spline.
    int cursor = -1;
    HermiteTable cursorTable {};
    int cursorTableSegment = -1;
    PointD cursorTablePoints[3];

    double lassoStart = 0.0, lassoEnd = 0.0;
    PointD dragOrigin, dragPosition;

    JUCE_DECLARE_NON_COPYABLE (AutomationCurveData)
};
