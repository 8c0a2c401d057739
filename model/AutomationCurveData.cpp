/*
 * Evaluates and edits a curve of points sorted by position, and drives one property of a target
 * object with it. Update is the playback entry: it finds the segment under the beat, computes the
 * value there and hands it to ApplyValue, which sets the property; ValueAt computes the same value
 * without touching the playback cursor. Nodes are the corners of the curve, and a handle between
 * two nodes bends the stretch between them. The searches depend on the sorted order, so
 * InsertSorted and AddPoint look up their index and ReadXml sorts what it loaded. A target read
 * from XML is only a uid text until ResolveTarget finds the object.
 */
#include "model/AutomationCurveData.h"

#include "app/NumericHelpers.h"
#include "app/XmlFileHelpers.h"
#include "model/ContentXmlNames.h"
#include "model/ModelXmlIds.h"
#include "model/RecordBlockReader.h"
#include "model/RackData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerNames.h"

#include <cmath>

namespace
{
// Record sizes in bytes: 24 holds three doubles (position, value, node flag), 16 only the first
// two, and recorded points are read back as nodes.
constexpr int curvePointRecordSize = 24;
constexpr int recordedPointRecordSize = 16;

// For these functions the curve does not slope: each point's value holds until the next point, and
// ApplyValue sends only 0 or 1.
bool isOnOffFunction (int function) noexcept
{
    return function == DF_SOLO || function == DF_MUTE || function == DF_BYPASS || function == DF_NEXT_ITEM
        || function == DF_PREVIOUS_ITEM || function == DF_SUSTAIN_PEDAL;
}

// Made once: a curve that recording starts on the audio thread shares them.
const juce::String pitchWheelName ("Pitch Wheel"), modWheelName ("Mod Wheel"), expressionName ("Expression Pedal"),
    sustainName ("Sustain Pedal"), aftertouchName ("Aftertouch");

// An empty result means that the function is not one of these MIDI ones; SetTarget relies on it.
juce::String midiFunctionName (int function)
{
    switch (function)
    {
        case DF_PITCH_WHEEL:      return pitchWheelName;
        case DF_MOD_WHEEL:        return modWheelName;
        case DF_EXPRESSION_PEDAL: return expressionName;
        case DF_SUSTAIN_PEDAL:    return sustainName;
        case DF_AFTERTOUCH:       return aftertouchName;
        default:                  return {};
    }
}

int pointTypeForCurve (int curveType) noexcept
{
    if (curveType == DT_PATTERN_AUTOMATION_CURVE)
        return DT_PATTERN_AUTOMATION_POINT;
    if (curveType == DT_RACK_AUTOMATION_CURVE)
        return DT_RACK_AUTOMATION_CURVE;
    return 0;
}


// Order for JUCE's sort. Points at one position compare as equal, and the sorts pass true to keep
// such points in their order: two nodes at one position form a jump, whose two sides must not
// swap.
struct ByPosition
{
    static int compareElements (const ServerObject* a, const ServerObject* b) noexcept
    {
        const double pa = static_cast<const AutomationPointData*> (a)->GetPosition();
        const double pb = static_cast<const AutomationPointData*> (b)->GetPosition();
        return pa < pb ? -1 : (pb < pa ? 1 : 0);
    }
};

bool isSortedByPosition (const juce::ReferenceCountedArray<ServerObject>& points) noexcept
{
    // Equal neighbours count as sorted, so a jump alone causes no sort.
    for (int i = 1; i < points.size(); ++i)
        if (static_cast<const AutomationPointData*> (points.getObjectPointerUnchecked (i))->GetPosition()
            < static_cast<const AutomationPointData*> (points.getObjectPointerUnchecked (i - 1))->GetPosition())
            return false;
    return true;
}
} // namespace

AutomationCurveData::AutomationCurveData (int dataType)
{
    SetDataType (dataType);
}

AutomationCurveData::~AutomationCurveData()
{
    ClearTarget();
    children.clear();
    const juce::ScopedLock sl (recordedLock);
    recorded.clear();
}

void AutomationCurveData::SetDataType (int type) noexcept
{
    // Points made from here on get the matching type; those already in the list keep theirs.
    curveDataType = type;
    pointDataType = pointTypeForCurve (type);
}

AutomationPointData* AutomationCurveData::GetPoint (int i) const noexcept
{
    // Only points are ever inserted (InsertSorted), so the cast is safe.
    return static_cast<AutomationPointData*> (children.getObjectPointer (i));
}

juce::String AutomationCurveData::GetName() const
{
    if (targetObject == nullptr)
        return {};

    // Asked for at each call rather than stored, so the curve's name follows the target's.
    const auto targetName = targetObject->GetName();
    switch (function)
    {
        case DF_POST_GAIN:   return targetName + " : " + (targetKind == DT_STREAM_PROCESSOR ? "Post Gain" : "Gain");
        case DF_PRE_GAIN:    return targetName + " : Pre Gain";
        case DF_SOLO:        return "Solo";
        case DF_MUTE:        return "Mute";
        case DF_WET_DRY_MIX: return targetName + " : Wet / Dry Mix";
        case DF_PLUGIN_PARAMETER:
            // Named by the processor slot's plug-in parameter, which the slot will provide.
            return {};
        case DF_FILTER_LOW_CUT:  return "Low Cut";
        case DF_FILTER_HIGH_CUT: return "High Cut";
        case DF_PAN_LOGARITHMIC: return "Pan";
        default:                 return midiFunctionName (function);
    }
}

//==============================================================================
void AutomationCurveData::SetTarget (ServerObject* object, int kind, int newFunction, int newParameter)
{
    // The arguments are copies, so ResolveTarget can pass this curve's own targetKind, function
    // and parameter although they are reset here.
    ClearTarget();
    targetObject = object;
    targetKind = kind;
    function = newFunction;
    parameter = newParameter;
    onOff = isOnOffFunction (function) ? 1 : 0;

    // Only a MIDI function gives the curve a stored name; for the others the stored name is left
    // alone.
    const auto midiName = midiFunctionName (function);
    if (midiName.isNotEmpty())
        SetName (midiName, false);
}

void AutomationCurveData::ClearTarget()
{
    // onOff and targetUidText are not reset here: SetTarget derives onOff again, and ResolveTarget
    // empties the text itself.
    targetObject = nullptr;
    targetKind = 0;
    function = 0;
    parameter = -1;
}

bool AutomationCurveData::ClearTargetIf (const ServerObject* object)
{
    // Objects are compared by address. A null argument matches nothing, not even a curve that has
    // no target.
    if (object == nullptr || targetObject.get() != object)
        return false;
    ClearTarget();
    return true;
}

void AutomationCurveData::SetTargetAddress (int kind, int newFunction, int newParameter, const juce::String& uidText)
{
    // Without an object Update and ApplyValue send nothing, so the curve is silent until
    // ResolveTarget has run.
    targetObject = nullptr;
    targetKind = kind;
    function = newFunction;
    parameter = newParameter;
    onOff = isOnOffFunction (function) ? 1 : 0;
    targetUidText = uidText;
}

void AutomationCurveData::ResolveTarget (SongData* song)
{
    // No text means that nothing is waiting, so a target that was set directly is not disturbed.
    if (targetUidText.isEmpty())
        return;

    ServerObject* found = nullptr;
    if (song != nullptr)
    {
        found = song->FindObjectByUid (targetUidText);
        // When the song has no object with this uid, one is looked up by kind, with the parameter
        // as the second key.
        if (found == nullptr)
            found = song->FindObjectOfKind (targetKind, parameter);
    }

    if (found != nullptr)
        SetTarget (found, targetKind, function, parameter);
    else
        ClearTarget();

    // Emptied whether or not an object was found: a failed lookup is not repeated, and the uid is
    // then no longer written on saving.
    targetUidText = {};
}

bool AutomationCurveData::ValidateTarget (SongData* song)
{
    // True means that nothing had to be cleared, which includes a curve without a target and a
    // call without a song.
    if (song == nullptr || targetObject == nullptr)
        return true;

    if (song->FindObjectByUid (targetObject->GetUidString()) != nullptr)
        return true;

    ClearTarget();
    return false;
}

//==============================================================================
int AutomationCurveData::findSegment (double beat) const noexcept
{
    // The last point at or before the beat, among all but the last point.
    int lo = 0, hi = children.size() - 2;
    // mid is rounded up because lo = mid must make progress: with lo 1 and hi 2, rounding down
    // would give 1 again and never end. For points at 0, 1, 2 and 3 and beat 1.5, hi starts at 2;
    // mid 1 is at or before the beat, mid 2 is not, and segment 1 is returned.
    while (lo < hi)
    {
        const int mid = lo + (hi - lo + 1) / 2;
        if (GetPoint (mid)->GetPosition() <= beat)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// The segment must have a point at both ends, so callers deal with empty curves and beats outside
// the points first. ValueAt passes no cache and builds any spline on the stack. Update passes its
// cursor table, which spares a rebuild on each call while playback stays within the same three
// points.
double AutomationCurveData::segmentValue (int segment, double beat, HermiteTable* cache, int* cachedSegment,
                                          PointD* cachedPoints) const noexcept
{
    const auto* left = GetPoint (segment);
    const auto* right = GetPoint (segment + 1);

    if (onOff != 0)
        return left->GetValue();

    // A handle shapes both halves between its nodes: the spline through node, handle and node
    // covers the stretch up to the handle and the stretch after it.
    int first = -1;
    // With nodes at 0 and 2 and a handle at 1, beat 0.5 finds the handle on its right and beat 1.5
    // finds it on its left; both give first = 0 and so the same spline. A handle without a
    // neighbour on each side makes no spline of its own.
    if (right->IsHandle() && segment + 2 < children.size())
        first = segment;
    else if (left->IsHandle() && segment > 0)
        first = segment - 1;

    if (first >= 0)
    {
        const auto* a = GetPoint (first);
        const auto* b = GetPoint (first + 1);
        const auto* c = GetPoint (first + 2);
        const PointD p0 { a->GetPosition(), a->GetValue() };
        const PointD p1 { b->GetPosition(), b->GetValue() };
        const PointD p2 { c->GetPosition(), c->GetValue() };

        HermiteTable local;
        HermiteTable* table = cache != nullptr ? cache : &local;
        // The positions and values are compared as well as the index, so editing a point during
        // playback rebuilds the table without anyone having to invalidate it.
        const bool cached = cache != nullptr && *cachedSegment == first && cachedPoints[0] == p0
                            && cachedPoints[1] == p1 && cachedPoints[2] == p2;
        if (! cached)
        {
            *table = BuildHermiteTable (p0, p1, p2);
            if (cache != nullptr)
            {
                *cachedSegment = first;
                cachedPoints[0] = p0;
                cachedPoints[1] = p1;
                cachedPoints[2] = p2;
            }
        }

        // Points too close for a spline (a hold point) keep the segment's left value.
        if (! IsCubicTable (*table))
            return left->GetValue();

        // A spline can swing beyond the points it passes through, so the result is held to the 0
        // to 1 range.
        return juce::jlimit (0.0, 1.0, EvaluateHermiteTable (*table, beat));
    }

    const double dx = right->GetPosition() - left->GetPosition();
    // Two points at one position leave no length to divide by.
    if (! (dx > 0.0))
        return left->GetValue();

    // From (0, 0.2) to (4, 1.0), beat 1 gives 0.2 + 1 / 4 * 0.8 = 0.4.
    const double v = left->GetValue() + (beat - left->GetPosition()) / dx * (right->GetValue() - left->GetValue());
    return juce::jlimit (0.0, 1.0, v);
}

double AutomationCurveData::ValueAt (double beat) const noexcept
{
    const int n = children.size();
    if (n == 0)
        return 0.0;

    const auto* first = GetPoint (0);
    const auto* last = GetPoint (n - 1);
    // The last point is tested first, so where all points share one position the last one wins.
    // NaN fails both comparisons and needs its own test, which gives it the first value. After
    // these returns the curve has at least two points, with the beat between them, as segmentValue
    // requires.
    if (beat >= last->GetPosition())
        return last->GetValue();
    if (beat <= first->GetPosition() || std::isnan (beat))
        return first->GetValue();

    return segmentValue (findSegment (beat), beat, nullptr, nullptr, nullptr);
}

void AutomationCurveData::Update (double beat)
{
    if (recording != 0)
    {
        // A recording ends when the beat comes round to its start again. With recordingStart 4 in
        // a loop that jumps back to 0, the call at 0 sets wrapped, and the first later call at 4
        // or beyond stops the recording. Until then the curve sends nothing to its target.
        if (beat < recordingStart)
            wrapped = 1;
        else if (wrapped != 0)
            SetRecording (false, beat);
        return;
    }

    const int n = children.size();
    if (targetObject == nullptr || n == 0)
        return;

    double value;
    const auto* first = GetPoint (0);
    const auto* last = GetPoint (n - 1);

    if (beat >= last->GetPosition())
        value = last->GetValue();
    else if (beat <= first->GetPosition() || std::isnan (beat))
        value = first->GetValue();
    else
    {
        const auto inSegment = [this, beat] (int s)
        {
            // The bounds are checked each time because edits may have shortened the list or moved
            // points since the cursor was stored. A cursor of -1 is simply in no segment.
            return s >= 0 && s + 1 < children.size() && GetPoint (s)->GetPosition() <= beat
                   && beat < GetPoint (s + 1)->GetPosition();
        };

        // Sequential playback stays in its segment or moves into the next one.
        int segment = cursor;
        // The binary search runs only after a jump or when a whole segment was passed over. After
        // a reset to -1, segment 0 is tried first.
        if (! inSegment (segment))
            segment = inSegment (cursor + 1) ? cursor + 1 : findSegment (beat);

        cursor = segment;
        value = segmentValue (segment, beat, &cursorTable, &cursorTableSegment, cursorTablePoints);
    }

    ApplyValue (value);
}

void AutomationCurveData::ApplyValue (double value)
{
    if (targetObject == nullptr || function == 0 || targetKind == 0)
        return;

    // 0.5 already counts as on.
    const double sent = onOff != 0 ? (value < 0.5 ? 0.0 : 1.0) : value;

    // A pattern curve changes its target only on behalf of the pattern, so it registers the
    // property with the rack its track plays into. This comes before SetProperty, while the target
    // still has the value from before this call. If a link from the curve up to the rack is
    // absent, only the entry is left out and the value is still sent.
    if (curveDataType == DT_PATTERN_AUTOMATION_CURVE)
        if (auto* set = GetParent())
            if (auto* pattern = set->GetParent(); pattern != nullptr && pattern->GetDataType() == DT_PATTERN)
                if (auto* track = dynamic_cast<TrackData*> (pattern->GetParent()))
                    if (auto* rack = track->GetOutputRack())
                        rack->AddRestoreEntry (curveDataType, targetObject.get(), function, parameter);

    targetObject->SetProperty (function, parameter, ServerValue::FromDouble (sent));
}

//==============================================================================
int AutomationCurveData::IndexOfFirstPointAfter (double beat) const noexcept
{
    // hi starts one past the last index so that "no such point" can be told apart; it is returned
    // as -1. Positions 0, 1, 1 and 2 with beat 1 give index 3, so a point inserted at beat 1 lands
    // behind those already there.
    int lo = 0, hi = children.size();
    while (lo < hi)
    {
        const int mid = lo + (hi - lo) / 2;
        if (GetPoint (mid)->GetPosition() > beat)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo < children.size() ? lo : -1;
}

void AutomationCurveData::InsertSorted (AutomationPointData* point)
{
    if (point == nullptr)
        return;

    const int after = IndexOfFirstPointAfter (point->GetPosition());
    const int index = after < 0 ? children.size() : after;
    const bool wasSelected = point->IsSelected();
    const int previous = selectedChild;

    ChildListData::InsertChild (point, index);

    // Inserting is not selecting: the point keeps its flag and the current point stays.
    point->SetSelected (wasSelected);
    // selectedChild is an index, so it moves up when the new point lands at or before it: current
    // 3 with an insertion at 2 becomes 4. A value of -1 stays, as index is never negative.
    selectedChild = previous >= index ? previous + 1 : previous;
}

void AutomationCurveData::insertPoint (double position, double value, bool node)
{
    InsertSorted (new AutomationPointData (pointDataType, position, value, node));
}

void AutomationCurveData::AddPoint (double beat, double value, bool selected, bool node)
{
    // Written as a negation so that a NaN value is refused along with negative ones.
    if (! (value >= 0.0) || ! std::isfinite (beat))
        return;

    const int nextIndex = IndexOfFirstPointAfter (beat);
    // Counted pointers rather than indices, because the handles inserted below shift the indices
    // while these keep naming the same points. Places beyond the list give null.
    AutomationPointData::Ptr next = nextIndex >= 0 ? GetPoint (nextIndex) : nullptr;
    AutomationPointData::Ptr next2 = nextIndex >= 0 ? GetPoint (nextIndex + 1) : nullptr;
    AutomationPointData::Ptr prev = nextIndex > 0 ? GetPoint (nextIndex - 1) : nullptr;
    AutomationPointData::Ptr prev2 = nextIndex > 1 ? GetPoint (nextIndex - 2) : nullptr;

    // A handle ahead of the first point would have no node on its left to bend from, so it is
    // refused.
    if (next != nullptr && prev == nullptr && ! node)
        return;

    // A spline needs node, handle, node, so a new handle must not end up beside another one. With
    // a node at 0, a handle at 2 and a node at 4, adding a handle at 3 turns the point at 2 into a
    // node, puts a new handle at (0 + 2) / 2 = 1 with the height of the old spline there, and
    // leaves the stretch from 2 to 4 to the handle at 3.
    if (next != nullptr && prev != nullptr && ! node
        && (next->GetValue() != value || (prev->GetPosition() < beat && beat < next->GetPosition())))
    {
        const auto at = [] (const AutomationPointData* p) { return PointD { p->GetPosition(), p->GetValue() }; };

        // The handles on both sides become nodes; a new handle halfway keeps each outer shape.
        // A spline that cannot be built gives the straight line there.
        if (prev->IsHandle())
        {
            prev->SetNode (true);
            if (prev2 != nullptr)
            {
                double x = (prev2->GetPosition() + prev->GetPosition()) * 0.5, y = 0.0;
                InterpolateSplineSegment (at (prev2.get()), at (prev.get()), at (next.get()), x, y);
                insertPoint (x, y, false);
            }
        }
        if (next->IsHandle())
        {
            next->SetNode (true);
            if (next2 != nullptr)
            {
                double x = (next->GetPosition() + next2->GetPosition()) * 0.5, y = 0.0;
                InterpolateSplineSegment (at (prev.get()), at (next.get()), at (next2.get()), x, y);
                insertPoint (x, y, false);
            }
        }
    }

    AutomationPointData::Ptr point = new AutomationPointData (pointDataType, beat, value, node);
    point->SetSelected (selected);

    // Looked up again, since the handles inserted above may have moved next. Without a next point
    // the new one goes to the end.
    const int index = next != nullptr ? IndexOfChildObject (next.get()) : children.size();
    const int previous = selectedChild;
    ChildListData::InsertChild (point.get(), index);
    point->SetSelected (selected);
    selectedChild = previous >= index ? previous + 1 : previous;

    // Comes last because the adjustment above keeps the former current point; only a selected
    // point replaces it as the current one.
    if (selected)
        SetSelectedChild (index);
}

void AutomationCurveData::RemoveChild (int index, bool)
{
    // A negative index stands for the current point; if there is none, the range check below ends
    // the call.
    if (index < 0)
        index = GetSelectedChildIndex();

    const int n = children.size();
    if (! juce::isPositiveAndBelow (index, n))
        return;

    AutomationPointData::Ptr point = GetPoint (index);
    if (point->IsNode())
    {
        const bool hasPrev = index > 0, hasNext = index + 1 < n;
        const bool prevHandle = hasPrev && GetPoint (index - 1)->IsHandle();
        const bool nextHandle = hasNext && GetPoint (index + 1)->IsHandle();

        bool removePrev = false, removeNext = false;
        // Takes along the handles that would be left without a role. Between two handles both go:
        // node 0, handle 1, node 2, handle 3, node 4 without the node at 2 becomes a straight line
        // from 0 to 4. With a handle on one side only, it stays and bends the longer stretch. At
        // either end of the curve the adjoining handle goes, as it would become the outermost
        // point.
        if (hasPrev && hasNext)
            removePrev = removeNext = prevHandle && nextHandle;
        else if (hasNext)
            removeNext = nextHandle;
        else if (hasPrev)
            removePrev = prevHandle;

        // A selected handle is left in place; RemoveSelectedPoints, which works downwards, still
        // reaches one before the node in its own turn.
        removeNext = removeNext && ! GetPoint (index + 1)->IsSelected();
        removePrev = removePrev && ! GetPoint (index - 1)->IsSelected();

        // The higher index goes first so that the lower ones stay valid. Taking the point before
        // then moves the node itself down by one.
        if (removeNext)
            ChildListData::RemoveChildAt (index + 1, false);
        if (removePrev)
        {
            ChildListData::RemoveChildAt (index - 1, false);
            --index;
        }
    }

    ChildListData::RemoveChildAt (index, false);
}

void AutomationCurveData::InsertChild (ServerObject* child, int index)
{
    // Refusing other types is what keeps the cast in GetPoint valid. The index is used as given,
    // so a caller that does not know the sorted place needs InsertSorted.
    if (dynamic_cast<AutomationPointData*> (child) != nullptr)
        ChildListData::InsertChild (child, index);
}

void AutomationCurveData::RemoveChildAt (int index, bool)
{
    // Takes exactly one point, where RemoveChild may take neighbouring handles too.
    ChildListData::RemoveChildAt (index, false);
}

void AutomationCurveData::RemoveSelectedPoints()
{
    for (int i = children.size(); --i >= 0;)
    {
        // One removal can take up to three points, so i may lie past the new end.
        if (i >= children.size())
            i = children.size() - 1;
        if (i < 0)
            break;

        if (! GetPoint (i)->IsSelected())
            continue;

        const bool wasCurrent = i == GetSelectedChildIndex();
        RemoveChild (i, false);
        // Otherwise the old index would make some neighbouring point the current one.
        if (wasCurrent)
            selectedChild = -1;
    }
}

void AutomationCurveData::SetSelectedChild (int index)
{
    // The flag and the current index are separate: several points can be flagged, while one index
    // names the point that the group edits follow.
    if (auto* point = GetPoint (index))
        point->SetSelected (true);
    ChildListData::SetSelectedChild (index);
}

void AutomationCurveData::MovePoint (AutomationPointData* point, double beat)
{
    const int index = IndexOfChildObject (point);
    if (index < 0 || ! std::isfinite (beat))
        return;

    // These limits apply when there is no unselected point on that side.
    double lower = -2147483648.0, upper = 2147483647.0;

    // Selected neighbours are passed over because they move in the same group edit; the nearest
    // unselected point is the limit. Two nodes may meet and form a jump, but a handle keeps 0.01
    // beats away. Between unselected nodes at 1 and 3, a node can go from 1 to 3 and a handle from
    // 1.01 to 2.99.
    for (int j = index - 1; j >= 0; --j)
        if (auto* q = GetPoint (j); ! q->IsSelected())
        {
            lower = (point->IsNode() && q->IsNode()) ? q->GetPosition() : q->GetPosition() + 0.01;
            break;
        }

    for (int j = index + 1; j < children.size(); ++j)
        if (auto* q = GetPoint (j); ! q->IsSelected())
        {
            upper = (point->IsNode() && q->IsNode()) ? q->GetPosition() : q->GetPosition() - 0.01;
            break;
        }

    // If the limits cross, as for a handle between points less than 0.02 apart, the lower one
    // wins.
    point->SetPosition (juce::jmax (lower, juce::jmin (beat, upper)));
}

void AutomationCurveData::SetSelectedPointPosition (double beat)
{
    AutomationPointData::Ptr current = GetPoint (GetSelectedChildIndex());
    if (current == nullptr || ! std::isfinite (beat))
        return;

    // Taken from the requested beat, not from where the current point finally stops, so each
    // selected point is held back only by its own limits.
    const double offset = beat - current->GetPosition();
    const int n = children.size();

    for (int k = 0; k < n; ++k)
    {
        // Moving down, the first points go first; moving up, the last ones.
        AutomationPointData::Ptr q = GetPoint (offset <= 0.0 ? k : n - 1 - k);
        if (q == nullptr)
            continue;
        if (q == current)
            MovePoint (q.get(), beat);
        else if (q->IsSelected())
            MovePoint (q.get(), q->GetPosition() + offset);
    }
}

void AutomationCurveData::SetSelectedPointValue (double value)
{
    AutomationPointData::Ptr current = GetPoint (GetSelectedChildIndex());
    if (current == nullptr || ! std::isfinite (value))
        return;

    // Worked out before the current point changes. Moving it from 0.4 to 0.6 takes another
    // selected point from 0.1 to 0.3.
    const double delta = value - current->GetValue();
    current->SetValue (value);

    for (int i = 0; i < children.size(); ++i)
    {
        AutomationPointData::Ptr q = GetPoint (i);
        if (q == current || ! q->IsSelected())
            continue;

        double v = q->GetValue() + delta;
        if (onOff != 0)
            v = v < 0.5 ? 0.0 : 1.0;
        q->SetValue (v);
    }
}

void AutomationCurveData::TrimStart (double beat)
{
    if (! std::isfinite (beat))
        return;

    // The value at the cut, also at beat 0: a point exactly there is removed below and put back
    // as the new first node, and must keep its value rather than drop to 0.
    const double v = ValueAt (beat);
    bool removed = false;

    for (int i = children.size(); --i >= 0;)
    {
        if (i >= children.size())
            i = children.size() - 1;
        if (i < 0)
            break;

        AutomationPointData::Ptr point = GetPoint (i);
        const double shifted = point->GetPosition() - beat;
        if (shifted > 0.0)
            point->SetPosition (shifted);
        else
        {
            RemoveChild (i, false);
            removed = true;
        }
    }

    // If the cut lies before the first point, nothing was removed and the points have only
    // shifted, so no node is needed. Otherwise a straight line from (0, 0) to (4, 1) cut at 1
    // becomes (0, 0.25) and (3, 1).
    if (removed)
    {
        AutomationPointData::Ptr start = new AutomationPointData (pointDataType, 0.0, v, true);
        const int previous = selectedChild;
        ChildListData::InsertChild (start.get(), 0);
        start->SetSelected (false);
        selectedChild = previous >= 0 ? previous + 1 : previous;
    }

    ClearChildSelectedFlags();
}

void AutomationCurveData::removeRange (double from, double to, bool inclusive)
{
    // Goes backwards so that removals do not disturb the indices still to come, and removes by
    // RemoveChildAt so that no handle outside the range goes with its node.
    for (int i = children.size(); --i >= 0;)
    {
        const double x = GetPoint (i)->GetPosition();
        const bool inside = inclusive ? (from <= x && x <= to) : (from < x && x < to);
        if (inside)
            ChildListData::RemoveChildAt (i, false);
    }
}

void AutomationCurveData::PasteSegment (const AutomationCurveData& source, double start, double end, bool loop,
                                        double loopLength, double offset)
{
    if (! std::isfinite (start) || ! std::isfinite (end) || ! std::isfinite (offset))
        return;

    // Both border values must be read before the range is cleared; they are put back as nodes at
    // start and end.
    const double valueAtStart = ValueAt (start);
    const double valueAtEnd = ValueAt (end);
    removeRange (start, end, true);
    // This node holds the old value. The first pasted value is added at the same position and
    // lands behind it, which makes a jump from the old curve into the pasted one.
    AddPoint (start, valueAtStart, false, true);

    // Points strictly after the offset are enough, as the value at the offset itself is written as
    // a node of its own.
    int k = source.IndexOfFirstPointAfter (offset);
    if (k < 0)
        return;

    // A loop of no length (a file may carry loop start = end) cannot repeat.
    loop = loop && loopLength > 0.0 && std::isfinite (loopLength);

    // Bounds the copies of a very short loop over a long stretch.
    constexpr int maxRepeats = 10000;

    // m is the beat being written in this curve and o the source beat that belongs to it. The
    // first pass may begin inside the loop; each later one begins at source beat 0.
    double m = start, o = offset;
    for (int repeat = 0;; ++repeat)
    {
        AddPoint (m, source.ValueAt (o), false, true);

        for (int j = k; j < source.GetNumPoints(); ++j)
        {
            const auto* p = source.GetPoint (j);
            const double f = loop ? PositiveModulo (p->GetPosition() - o, end - start) + m : p->GetPosition() + start;
            if (start <= f && f <= end)
                AddPoint (f, p->GetValue(), false, p->IsNode());
        }

        if (! loop)
        {
            AddPoint (end, source.ValueAt (end - start), false, true);
            break;
        }

        // The next pass starts after what is left of the loop, but not beyond end. With start 8,
        // end 16, loop length 4 and offset 1, passes start at 8, 11 and 15, and the last one is
        // cut off at 16.
        const double next = juce::jmin (end, loopLength - o + m);
        // There is no headway when, for example, the offset is at or past the loop length, because
        // next is then not greater than m.
        const bool stuck = ! (next > m) || repeat >= maxRepeats;
        m = next;
        // Two nodes at the join: the value at the loop's end, then the one at its beginning, so
        // that the curve jumps there instead of sloping.
        AddPoint (m, source.ValueAt (loopLength), false, true);
        AddPoint (m, source.ValueAt (0.0), false, true);
        if (m >= end || stuck)
            break;

        o = 0.0;
        k = 0;
    }

    // Added last, so it lands behind the pasted nodes at end and the curve leaves the range with
    // its old value.
    AddPoint (end, valueAtEnd, false, true);
    ClearChildSelectedFlags();
}

void AutomationCurveData::ScalePositions (double factor)
{
    if (! std::isfinite (factor))
        return;

    // Beat 0 is the fixed point: factor 0.5 takes 0, 2 and 8 to 0, 1 and 4. No sort follows, and a
    // positive factor keeps the order that the searches need.
    for (auto* child : children)
    {
        auto* point = static_cast<AutomationPointData*> (child);
        point->SetPosition (point->GetPosition() * factor);
    }
}

void AutomationCurveData::CopyFrom (const ServerObject* other)
{
    auto* source = dynamic_cast<const AutomationCurveData*> (other);
    // Copying a curve onto itself has to stop here, because clearing the children below would
    // empty the source before it is read.
    if (source == nullptr || source == this)
        return;

    ServerObject::CopyFrom (source);
    SetTarget (source->targetObject.get(), source->targetKind, source->function, source->parameter);
    targetUidText = source->targetUidText;

    // The points are duplicated, not shared, so that editing one curve leaves the other alone, and
    // each copy gets this curve as its parent. Recorded points are not copied.
    children.clear();
    for (int i = 0; i < source->GetNumPoints(); ++i)
    {
        auto* copy = new AutomationPointData (pointDataType);
        copy->CopyFrom (source->GetPoint (i));
        children.add (copy);
        copy->SetParent (this);
    }

    selectedChild = source->selectedChild;
    // The cursor belonged to the old points; -1 makes Update find its segment afresh.
    cursor = -1;
}

void AutomationCurveData::ConvertLegacyPan()
{
    // Changing the function keeps the conversion from happening twice: the curve is saved under
    // the new one, and ReadXml converts only DF_PAN.
    function = DF_PAN_LOGARITHMIC;
    onOff = 0;

    for (auto* child : children)
    {
        auto* point = static_cast<AutomationPointData*> (child);
        // A stored value of 0 to 1 becomes a position of -1 to 1, so 0.25 is -0.5 and 0.5 is the
        // centre; the gain is mapped back by (gain + 1) / 2.
        point->SetValue ((PositionToGain (2.0 * point->GetValue() - 1.0, 0.8, -50.0) + 1.0) * 0.5);
    }
}

//==============================================================================
bool AutomationCurveData::ReadXml (const juce::XmlElement* element)
{
    if (! ChildListData::ReadXml (element))
        return false;

    // Only the address of the target is read here, since looking up the object needs the song;
    // ResolveTarget does that later.
    targetKind = ReadDataTypeAttribute (*element, ContentXml::target);
    function = ReadDataFunctionAttribute (*element, ContentXml::function);
    parameter = GetIntAttributeSafely (*element, ContentXml::parameter, parameter);
    targetUidText = element->getStringAttribute (ContentXml::targetObject);
    // Derived from the function, so it cannot disagree with it.
    onOff = isOnOffFunction (function) ? 1 : 0;

    for (auto* child : element->getChildIterator())
    {
        // A stop request ends the reading, but the points read so far are still put in order and
        // the result is still true.
        if (GetProgressWatcherStatus())
            break;

        const bool recordedBlock = IsXmlTag (*child, ContentXml::automationPoints);
        const bool curveBlock = IsXmlTag (*child, ContentXml::automationCurvePoints);
        if (! recordedBlock && ! curveBlock)
            continue;

        const int count = GetIntAttributeSafely (*child, ContentXml::count, 0);
        // A block without a positive count is skipped and leaves the points already held as they
        // are.
        if (count <= 0)
            continue;

        const int recordSize = recordedBlock ? recordedPointRecordSize : curvePointRecordSize;
        RecordBlockReader reader (RecordBlockReader::GetBlockText (*child), (size_t) recordSize, count);
        // Large enough for the longer record; a 16-byte record fills only the first two doubles.
        juce::uint8 record[curvePointRecordSize];

        if (recordedBlock)
        {
            // Held over the clearing, filling and sorting, so that nobody else taking this lock
            // meets a half-read or unsorted list.
            const juce::ScopedLock sl (recordedLock);
            recorded.clear();
            while (reader.ReadNext (record))
            {
                const double x = RecordBlockReader::ReadDouble (record);
                const double v = RecordBlockReader::ReadDouble (record + 8);
                if (std::isfinite (x) && std::isfinite (v))
                    recorded.add (new AutomationPointData (pointDataType, x, v, true));
            }

            if (! isSortedByPosition (recorded))
            {
                ByPosition order;
                recorded.sort (order, true);
            }
        }
        else
        {
            children.clear();
            while (reader.ReadNext (record))
            {
                const double x = RecordBlockReader::ReadDouble (record);
                const double v = RecordBlockReader::ReadDouble (record + 8);
                const double node = RecordBlockReader::ReadDouble (record + 16);
                // A NaN position would make the sort and the binary searches meaningless, so such
                // a record is dropped and the rest are kept.
                if (! std::isfinite (x) || ! std::isfinite (v))
                    continue;

                auto* point = new AutomationPointData (pointDataType, x, v, node > 0.0);
                // Appended directly, without a search for each point, because the order is checked
                // once after all blocks are read. The parent therefore has to be set by hand.
                children.add (point);
                point->SetParent (this);
            }
        }
    }

    // The evaluation searches by position: a hand-edited file out of order is put in order.
    if (! isSortedByPosition (children))
    {
        ByPosition order;
        children.sort (order, true);
    }

    ClearChildSelectedFlags();
    cursor = -1;

    // Runs after the points are loaded and onOff is derived, because it rewrites both.
    if (function == DF_PAN)
        ConvertLegacyPan();

    return true;
}

bool AutomationCurveData::writePointBlock (juce::XmlElement& element, const char* tag,
                                           const juce::ReferenceCountedArray<ServerObject>& points, int recordSize) const
{
    juce::MemoryOutputStream stream;
    int written = 0;
    bool complete = true;

    for (auto* object : points)
    {
        // When stopped, the block is still written with the records gathered so far and a matching
        // count; the false result tells the caller that points are left out.
        if (GetProgressWatcherStatus())
        {
            complete = false;
            break;
        }

        const auto* point = static_cast<const AutomationPointData*> (object);
        // All three doubles are filled in whichever list is written, and recordSize decides how
        // many bytes go out, so a 16-byte record leaves out the node flag.
        juce::uint8 record[curvePointRecordSize];
        RecordBlockReader::WriteDouble (record, point->GetPosition());
        RecordBlockReader::WriteDouble (record + 8, point->GetValue());
        RecordBlockReader::WriteDouble (record + 16, point->IsNode() ? 1.0 : 0.0);
        stream.write (record, (size_t) recordSize);
        ++written;
    }

    auto* child = element.createNewChildElement (tag);
    child->setAttribute (ContentXml::count, written);
    child->addTextElement (EncodeRecordBlock (stream.getMemoryBlock()));
    return complete;
}

bool AutomationCurveData::WriteCurveXml (juce::XmlElement& element) const
{
    ChildListData::WriteXml (&element);

    // An unresolved target keeps its uid, so saving again does not lose it.
    const auto uidText = targetObject != nullptr ? targetObject->GetUidString() : targetUidText;
    if (uidText.isNotEmpty())
        element.setAttribute (ContentXml::targetObject, uidText);

    element.setAttribute (ContentXml::target, DataTypeAttributeText (targetKind));
    element.setAttribute (ContentXml::function, DataFunctionAttributeText (function));
    element.setAttribute (ContentXml::parameter, parameter);

    bool complete = true;
    {
        // The lock covers the whole block, so that recorded cannot be changed by another holder
        // while it is being written.
        const juce::ScopedLock sl (recordedLock);
        if (! recorded.isEmpty())
            complete = writePointBlock (element, ContentXml::automationPoints, recorded, recordedPointRecordSize);
    }

    // After a stop in the recorded block the second block is not begun. Empty lists write no
    // element at all.
    if (complete && ! children.isEmpty())
        complete = writePointBlock (element, ContentXml::automationCurvePoints, children, curvePointRecordSize);

    return complete;
}

void AutomationCurveData::WriteXml (juce::XmlElement* element) const
{
    // Drops the result that tells whether all points were written; a caller that has to know uses
    // WriteCurveXml.
    if (element != nullptr)
        WriteCurveXml (*element);
}
