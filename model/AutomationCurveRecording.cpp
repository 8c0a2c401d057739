// The recording side of AutomationCurveData: raw live values during a pass, and their
// conversion into a few nodes and handles when the pass ends.

#include "model/AutomationCurveData.h"

#include "app/NumericHelpers.h"
#include "model/RecordingStock.h"
#include "server/DataTypes.h"

#include <cmath>
#include <vector>

namespace
{
// The fitting tolerance was a float constant; its double value is kept.
constexpr double fitTolerance = (double) 0.1f;

double slope (double x0, double y0, double x1, double y1) noexcept
{
    return LineSlope ({ x0, y0 }, { x1, y1 });
}

// Measures to the endless line through a and b, not to the segment, since t is not clamped to
// 0..1. With a (0, 0), b (2, 0) and p (3, 1), t is 1.5 and the distance is 1.
double distanceToLine (PointD p, PointD a, PointD b) noexcept
{
    const PointD ab = b - a;
    const double lengthSquared = DotProduct (ab, ab);
    // Keeps the division below from dividing by zero when a and b coincide.
    if (lengthSquared == 0.0)
        return PointDistance (p, a); // both ends at one point: the distance to it

    const double t = DotProduct (p - a, ab) / lengthSquared;
    return PointDistance (p, a + ab * t);
}
} // namespace

// Stores the length of a sixth of a second in beats: at 120 bpm, 120 / 6 / 60 = 0.333. RecordValue
// and CommitRecordedPoints treat a wider distance between points as a gap.
double AutomationCurveData::SetTempo (double bpm) noexcept
{
    if (bpm > 0.0 && std::isfinite (bpm))
        minimumSpacing = bpm * (1.0 / 6.0) / 60.0;
    return 0.0;
}

void AutomationCurveData::insertRecorded (double beat, double value)
{
    const juce::ScopedLock sl (recordedLock);

    // After every point at the same position.
    int lo = 0, hi = recorded.size();
    // Finds the first index whose position is greater than beat. Equal positions keep their order
    // of arrival, which RecordValue needs to store a step as two points at one beat.
    while (lo < hi)
    {
        const int mid = lo + (hi - lo) / 2;
        if (static_cast<AutomationPointData*> (recorded.getObjectPointerUnchecked (mid))->GetPosition() > beat)
            hi = mid;
        else
            lo = mid + 1;
    }
    // A point stocked on the message thread; a new one only when the stock has run out, and
    // then not on the audio thread.
    juce::ReferenceCountedObjectPtr<AutomationPointData> point;
    // Only the last spare is tested for its type, because PrepareRecording empties the stock when
    // the type has changed and so keeps all spares alike.
    if (! sparePoints.empty() && sparePoints.back()->GetDataType() == pointDataType)
    {
        point = std::move (sparePoints.back());
        sparePoints.pop_back();
        point->SetPosition (beat);
        point->SetValue (value);
        // Spares are reused as they come, so position, value and node flag are all set here.
        point->SetNode (true);
    }
    else if (RecordingStock::MayAllocate())
        point = new AutomationPointData (pointDataType, beat, value, true);
    else
    {
        RecordingStock::NoteDropped ("recording: no spare automation point, a value was dropped (%d so far)");
        return;
    }
    recorded.insert (lo, point.get());
}

void AutomationCurveData::PrepareRecording (int count)
{
    // Declared before the lock so that it is destroyed after it: the old points are let go once
    // recordedLock is free again, and a recording thread does not wait for that.
    juce::ReferenceCountedArray<ServerObject> released;
    const juce::ScopedLock sl (recordedLock);
    released.swapWith (previousRecorded);
    recorded.ensureStorageAllocated (recorded.size() + count);
    // Both lists get the room because SetRecording swaps them when a pass starts, and the storage
    // goes along with the swap.
    previousRecorded.ensureStorageAllocated (recorded.size() + count);
    if (! sparePoints.empty() && sparePoints.back()->GetDataType() != pointDataType)
        sparePoints.clear();
    sparePoints.reserve ((size_t) count);
    // Tops the stock up to count rather than adding count: with 10 spares left and a count of 64,
    // 54 are made.
    while ((int) sparePoints.size() < count)
        sparePoints.emplace_back (new AutomationPointData (pointDataType, 0.0, 0.0, true));
}

int AutomationCurveData::GetNumSpareRecordedPoints() const
{
    const juce::ScopedLock sl (recordedLock);
    return (int) sparePoints.size();
}

// Each value is stored at its beat, preceded where needed by a second point at the same beat that
// holds the earlier value. With 0.4 recorded at beat 1 and 0.9 at beat 2, a gap wider than the
// spacing gives (2, 0.4) then (2, 0.9): a hold followed by a jump, not a ramp.
void AutomationCurveData::RecordValue (double beat, double value)
{
    if (! std::isfinite (beat) || ! std::isfinite (value))
        return;

    // Must be read before SetRecording, which sets the flag and would hide that this is the first
    // value of the pass.
    const bool wasRecording = recording != 0;
    SetRecording (true, beat);

    if (wasRecording)
    {
        bool hasPoints;
        {
            const juce::ScopedLock sl (recordedLock);
            hasPoints = ! recorded.isEmpty();
        }

        // A gap, or a value held at an end of the range, is kept as a step.
        if (hasPoints && (beat - lastRecordedBeat > minimumSpacing || lastRecordedValue == 0.0 || lastRecordedValue == 1.0))
            insertRecorded (beat, lastRecordedValue);
    }
    else
    {
        lastRecordedBeat = beat;
        lastRecordedValue = value;

        // The first value also gets a point for the state before it: the opposite state on on/off
        // curves, else the existing curve's value, else 0.5 for the pitch wheel.
        if (onOff != 0)
            insertRecorded (beat, value > 0.5 ? 0.0 : 1.0);
        else if (! children.isEmpty())
            insertRecorded (beat, ValueAt (beat));
        else if (function == DF_PITCH_WHEEL)
            insertRecorded (beat, 0.5);
    }

    insertRecorded (beat, value);
    lastRecordedBeat = beat;
    lastRecordedValue = value;
}

// Starting a pass only sets up the recorded list; ending one replaces the curve between
// recordingStart and beat. Calls that don't change the state return at once, so RecordValue can
// call this for every value.
void AutomationCurveData::SetRecording (bool on, double beat)
{
    if (on == (recording != 0))
        return;

    if (on)
    {
        recordingStart = beat;
        wrapped = 0;
        {
            // The last pass's points go aside, to be released on the message thread; the
            // list keeps the room reserved for this pass.
            const juce::ScopedLock sl (recordedLock);
            // After the swap the recorded list is empty but has the storage PrepareRecording
            // reserved. If the older points were not collected yet, the list is emptied in place,
            // and clearQuick keeps its storage.
            if (previousRecorded.isEmpty())
                recorded.swapWith (previousRecorded);
            else
                recorded.clearQuick();
        }
        recording = 1;
        ClearChildSelectedFlags();
        return;
    }

    // All values are sampled before any point is removed, as the removal below changes what
    // ValueAt returns. The recorded value is -1 if nothing was recorded up to e, and AddPoint
    // ignores negative values.
    const double s = recordingStart, e = beat;
    const double valueAtStart = ValueAt (s);
    const double valueAtEndRecorded = RecordedValueAt (e);
    const double valueAtEndCurve = ValueAt (e);
    const bool pointAfterStart = IndexOfFirstPointAfter (s) >= 0;

    for (int i = children.size(); --i >= 0;)
    {
        // RemoveChild can take neighbouring handles along with a node, so the list may shrink by
        // more than one and i has to be brought back into range.
        if (i >= children.size())
            i = children.size() - 1;
        if (i < 0)
            break;

        const double x = GetPoint (i)->GetPosition();
        // Both comparisons are strict: points exactly at the start or end of the pass stay.
        if (s < x && x < e)
            RemoveChild (i, false);
    }

    if (pointAfterStart)
        AddPoint (s, valueAtStart, false, true);
    // The old curve continues after the pass from the value it had at its end.
    if (IndexOfFirstPointAfter (e) >= 0)
        AddPoint (e, valueAtEndCurve, false, true);

    // Two points at e make a vertical return to rest: a wheel left at 0.8 gives (e, 0.8) and (e,
    // 0.5). The branch below does the same with 0.
    if (function == DF_PITCH_WHEEL)
    {
        AddPoint (e, valueAtEndRecorded, false, true);
        AddPoint (e, 0.5, false, true);
    }
    else if (function == DF_SUSTAIN_PEDAL || function == DF_AFTERTOUCH)
    {
        AddPoint (e, valueAtEndRecorded, false, true);
        AddPoint (e, 0.0, false, true);
    }

    // Reads the recorded list without emptying it, so the raw points remain available until the
    // next pass starts.
    CommitRecordedPoints();

    recording = 0;
    ClearChildSelectedFlags();
}

// Holds each value until the next point, without interpolation; where several points share a beat,
// the last one counts. The negated comparison also returns -1 for a NaN beat.
double AutomationCurveData::RecordedValueAt (double beat) const
{
    const juce::ScopedLock sl (recordedLock);
    const int n = recorded.size();
    const auto at = [this] (int i) { return static_cast<const AutomationPointData*> (recorded.getObjectPointerUnchecked (i)); };

    if (n == 0 || ! (beat >= at (0)->GetPosition()))
        return -1.0;
    if (beat >= at (n - 1)->GetPosition())
        return at (n - 1)->GetValue();

    // The last point is known to lie after beat, so the search ends at n - 2. The middle is
    // rounded up because lo = mid would otherwise loop forever with two candidates left.
    int lo = 0, hi = n - 2;
    while (lo < hi)
    {
        const int mid = lo + (hi - lo + 1) / 2;
        if (at (mid)->GetPosition() <= beat)
            lo = mid;
        else
            hi = mid - 1;
    }
    return at (lo)->GetValue();
}

int AutomationCurveData::GetNumRecordedPoints() const
{
    const juce::ScopedLock sl (recordedLock);
    return recorded.size();
}

PointD AutomationCurveData::GetRecordedPoint (int i) const
{
    const juce::ScopedLock sl (recordedLock);
    if (auto* point = static_cast<const AutomationPointData*> (recorded.getObjectPointer (i)))
        return { point->GetPosition(), point->GetValue() };
    return { 0.0, -1.0 };
}

// Returns the last point with a value of exactly 0.5 that lies less than minimumSpacing after
// point j, j included, or -1. While the spacing is still 0 the loop never runs and the result is
// -1.
int AutomationCurveData::FindCentredPitchPoint (int j) const
{
    const juce::ScopedLock sl (recordedLock);
    const auto at = [this] (int i) { return static_cast<const AutomationPointData*> (recorded.getObjectPointerUnchecked (i)); };

    int result = -1;
    if (! juce::isPositiveAndBelow (j, recorded.size()))
        return result;

    for (int k = j; k < recorded.size() && at (k)->GetPosition() - at (j)->GetPosition() < minimumSpacing; ++k)
        if (at (k)->GetValue() == 0.5)
            result = k;
    return result;
}

// Works on a copy, so recordedLock is not held while the curve is built. The samples are split
// into runs at extremes, gaps and turns, and simplify reduces each run to nodes and handles.
void AutomationCurveData::CommitRecordedPoints()
{
    std::vector<Sample> r;
    {
        const juce::ScopedLock sl (recordedLock);
        r.reserve ((size_t) recorded.size());
        for (auto* object : recorded)
        {
            const auto* point = static_cast<const AutomationPointData*> (object);
            r.push_back ({ point->GetPosition(), point->GetValue() });
        }
    }

    const int n = (int) r.size();
    if (n == 0)
        return;

    if (onOff != 0)
    {
        // Only changes of state become points: 0, 1, 1, 0 keeps the first, second and fourth
        // sample.
        for (int j = 0; j < n; ++j)
            if (j == 0 || r[(size_t) j].value != r[(size_t) j - 1].value)
                insertPoint (r[(size_t) j].position, r[(size_t) j].value, true);
        return;
    }

    const bool pitchWheel = function == DF_PITCH_WHEEL;
    const auto s = [&r] (int i) -> const Sample& { return r[(size_t) i]; };

    // d counts the samples in the current run, including the one shared with the run before; a is
    // the slope of the run's first segment.
    int d = 0;
    double a = 0.0;
    for (int j = 0; j < n; ++j)
    {
        ++d;
        bool runEnds = false;

        if (d == 1)
        {
            insertPoint (s (j).position, s (j).value, true);
        }
        else
        {
            const bool hasNext = j + 1 < n;
            const double e = hasNext ? slope (s (j).position, s (j).value, s (j + 1).position, s (j + 1).value) : 0.0;
            if (d == 2)
                a = slope (s (j - 1).position, s (j - 1).value, s (j).position, s (j).value);

            const double v = s (j).value;
            // A slope of 0 on either side counts as a turn, so flat stretches end a run. For
            // values 0.2, 0.6, 0.3 one beat apart, a is 0.4 and e is -0.3, and the run ends at
            // 0.6.
            const bool turning = (e >= 0.0 && a <= 0.0) || (e <= 0.0 && a >= 0.0);
            runEnds = v == 1.0 || v == 0.0 || (pitchWheel && v == 0.5)
                      || (hasNext && s (j + 1).position - s (j).position > minimumSpacing) || turning;

            if (turning && pitchWheel)
            {
                const int centred = FindCentredPitchPoint (j);
                if (centred > j)
                {
                    // d and j grow by the same amount, so the run keeps its first sample: j = 5, d
                    // = 3 starts at 3, and moved to j = 7, d = 5 it still does.
                    d += centred - j;
                    j = centred;
                }
            }
        }

        if ((runEnds || j + 1 >= n) && d > 1)
        {
            simplify (r, j - d + 1, j);
            d = 1; // the end point also starts the next run
        }
    }
}

// Fits one spline through the first, farthest and last sample of a range, and splits the range at
// the farthest sample when any value is off by more than fitTolerance. A range inserts its end but
// not its start.
void AutomationCurveData::simplify (const std::vector<Sample>& r, int first, int last)
{
    // Depth first, as a recursion over (a, h) then (h + 1, b) would go, without its stack depth.
    std::vector<std::pair<int, int>> pending { { first, last } };

    while (! pending.empty())
    {
        const auto [a, b] = pending.back();
        pending.pop_back();

        if (b < a)
            continue;

        if (b - a < 2)
        {
            insertPoint (r[(size_t) b].position, r[(size_t) b].value, true);
            continue;
        }

        const PointD ra { r[(size_t) a].position, r[(size_t) a].value };
        const PointD rb { r[(size_t) b].position, r[(size_t) b].value };

        // The midpoint stays the choice when every sample lies on the line between the ends and no
        // distance exceeds 0.
        int h = (a + b) / 2;
        double farthest = 0.0;
        for (int i = a + 1; i < b; ++i)
        {
            const double distance = distanceToLine ({ r[(size_t) i].position, r[(size_t) i].value }, ra, rb);
            if (distance > farthest)
            {
                farthest = distance;
                h = i;
            }
        }

        const PointD rh { r[(size_t) h].position, r[(size_t) h].value };
        const auto table = BuildHermiteTable (ra, rh, rb);

        // A spline that cannot be built (points at one beat) does not fit.
        bool fits = IsCubicTable (table);
        // The error is the difference in value at the same beat, unlike the distance to the line
        // that chose h.
        for (int i = a + 1; fits && i < b; ++i)
            if (std::abs (r[(size_t) i].value - EvaluateHermiteTable (table, r[(size_t) i].position)) > fitTolerance)
                fits = false;

        if (! fits)
        {
            // The right part is pushed first so that the left one is popped first and points are
            // inserted from left to right. Since h lies strictly between a and b, both parts are
            // smaller and the loop ends.
            pending.push_back ({ h + 1, b });
            pending.push_back ({ a, h });
            continue;
        }

        // The middle sample becomes a handle, not a node, which gives the node, handle, node shape
        // that ValueAt evaluates as a spline.
        if (a < h && h < b)
            insertPoint (rh.x, rh.y, false);
        insertPoint (rb.x, rb.y, true);
    }
}
