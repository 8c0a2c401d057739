/*
 * Keeps the automation curves of one owner and passes updates, tempo, scaling and target changes
 * on to them. The parent decides the curve kind, and InsertChild stamps that kind on a curve as it
 * comes in, so the parent should be set before curves are added. Incoming MIDI is turned into a
 * function and a 0..1 value, and recordTrackValue finds or makes the curve that stores it.
 * PrepareRecording has to run first where recording may not allocate. Reading XML splits a legacy
 * combined curve into a low-cut and a high-cut curve with the help of the crossing functions.
 */
#include "model/AutomationSetData.h"

#include "app/NumericHelpers.h"
#include "app/XmlFileHelpers.h"
#include "model/ContentXmlNames.h"
#include "model/RecordingStock.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <cmath>

namespace
{
// Stretches 0..0.5 over 0..1 and holds 1 above that: 0.25 gives 0.5, and 0.75 gives 1.
double lowerHalfToCut (double v) noexcept { return juce::jmin (1.0, juce::jmax (0.0, 2.0 * v)); }
// Stretches 0.5..1 over 0..1 and holds 0 below that: 0.75 gives 0.5, and 0.25 gives 0.
double upperHalfToCut (double v) noexcept { return juce::jmin (1.0, juce::jmax (0.0, 2.0 * (v - 0.5))); }

void addPoint (AutomationCurveData& curve, double position, double value, bool node)
{
    curve.InsertSorted (new AutomationPointData (curve.GetPointDataType(), position, value, node));
}

PointD at (const AutomationPointData& p) noexcept { return { p.GetPosition(), p.GetValue() }; }
} // namespace

AutomationSetData::AutomationSetData()
{
    SetOwnerKind (DT_AUTOMATION_SET);
}

AutomationSetData::~AutomationSetData() = default;

int AutomationSetData::GetDataType() const { return DT_AUTOMATION_SET; }

void AutomationSetData::SetParent (ServerObject* newParent)
{
    ServerObject::SetParent (newParent);
    // Detaching keeps the last curve kind, and so does a parent of a type the switch does not
    // list.
    if (newParent == nullptr)
        return;

    switch (newParent->GetDataType())
    {
        case DT_PATTERN:    curveKind = DT_PATTERN_AUTOMATION_CURVE; break;
        case DT_RACK:       curveKind = DT_RACK_AUTOMATION_CURVE; break;
        case DT_DRUM_SOUND: curveKind = DT_DRUM_SOUND; break;
        default:            break;
    }
}

// An index outside the list gives null, and so does an emptied slot, which is why callers test the
// result.
AutomationCurveData* AutomationSetData::GetCurve (int i) const noexcept
{
    // Only curves are ever inserted (InsertChild), so the cast is safe.
    return static_cast<AutomationCurveData*> (children.getObjectPointer (i));
}

void AutomationSetData::InsertChild (ServerObject* child, int index)
{
    // A child of another class is ignored without any report, and its parent is left as it was.
    if (auto* curve = dynamic_cast<AutomationCurveData*> (child))
    {
        curve->SetDataType (curveKind);
        ChildListData::InsertChild (curve, index);
    }
}

void AutomationSetData::SetSelectedChild (int index) { ChildListData::SetSelectedChild (index); }

// Hands back the pointer it was given, null included. The list takes its own counted reference, so
// a curve made just before the call belongs to the set afterwards.
AutomationCurveData* AutomationSetData::AddCurve (AutomationCurveData* curve)
{
    if (curve != nullptr)
        InsertChild (curve, -1);
    return curve;
}

int AutomationSetData::FindCurve (const ServerObject* target, int kind, int function, int parameter) const noexcept
{
    for (int i = 0; i < children.size(); ++i)
    {
        const auto* curve = GetCurve (i);
        // A parameter of -1 matches a curve with any parameter, so the earliest curve in the list
        // wins.
        if (curve != nullptr && curve->GetFunction() == function && curve->GetTargetKind() == kind
            && curve->GetTargetObject() == target && (parameter == -1 || curve->GetParameter() == parameter))
            return i;
    }
    return -1;
}

void AutomationSetData::Update (double beat)
{
    for (int i = 0; i < children.size(); ++i)
    {
        // The local reference keeps the curve alive until its update has returned.
        AutomationCurveData::Ptr curve = GetCurve (i);
        if (curve != nullptr)
            curve->Update (beat);
    }
}

void AutomationSetData::StopRecording (double beat)
{
    for (int i = 0; i < children.size(); ++i)
        if (AutomationCurveData::Ptr curve = GetCurve (i))
            curve->SetRecording (false, beat);
}

void AutomationSetData::SetTempo (double bpm)
{
    // Remembered as well as passed on, because curves made later by recording, reading or
    // converting take their tempo from here.
    tempo = bpm;
    for (int i = 0; i < children.size(); ++i)
        if (auto* curve = GetCurve (i))
            curve->SetTempo (bpm);
}

void AutomationSetData::ScalePositions (double factor)
{
    for (int i = 0; i < children.size(); ++i)
        if (auto* curve = GetCurve (i))
            curve->ScalePositions (factor);
}

void AutomationSetData::ResolveTargets (SongData* song)
{
    for (int i = 0; i < children.size(); ++i)
        if (AutomationCurveData::Ptr curve = GetCurve (i))
            curve->ResolveTarget (song);
}

void AutomationSetData::ValidateTargets (SongData* song)
{
    // Walking from the end keeps the indexes still to be visited valid when a curve is removed.
    for (int i = children.size(); --i >= 0;)
        if (AutomationCurveData::Ptr curve = GetCurve (i); curve != nullptr && ! curve->ValidateTarget (song))
            ChildListData::RemoveChild (i, false);
}

void AutomationSetData::RemoveCurvesTargeting (const ServerObject* object)
{
    for (int i = children.size(); --i >= 0;)
    {
        AutomationCurveData::Ptr curve = GetCurve (i);
        if (curve == nullptr || ! curve->ClearTargetIf (object))
            continue;

        // Dropping the selection before the removal clears the selected flags too. Otherwise
        // RemoveChildAt would leave the index on a neighbouring curve.
        if (i == GetSelectedChildIndex())
            SetSelectedChild (-1);
        ChildListData::RemoveChild (i, false);
        NotifyGui (DT_PATTERN_AUTOMATION_CURVE, DF_REMOVE);
    }
}

void AutomationSetData::RetargetCopied (const ServerObject* copiedObject, ServerObject* newTarget)
{
    if (copiedObject == nullptr)
        return;

    for (int i = 0; i < children.size(); ++i)
        if (AutomationCurveData::Ptr curve = GetCurve (i))
            if (auto* target = curve->GetTargetObject(); target != nullptr && target->GetUid() == copiedObject->GetOriginUid())
                curve->SetTarget (newTarget, curve->GetTargetKind(), curve->GetFunction(), curve->GetParameter());
}

void AutomationSetData::RetargetRackCurves (ServerObject* newRack)
{
    for (int i = children.size(); --i >= 0;)
    {
        AutomationCurveData::Ptr curve = GetCurve (i);
        if (curve == nullptr)
            continue;

        auto* target = curve->GetTargetObject();
        // A curve counts as a rack curve when its target is a rack or has a rack as its owner
        // kind. A curve without a target fails the test and is removed.
        if (target != nullptr && (target->GetDataType() == DT_RACK || target->GetOwnerKind() == DT_RACK))
            curve->SetTarget (newRack, curve->GetTargetKind(), curve->GetFunction(), curve->GetParameter());
        else
            ChildListData::RemoveChild (i, false);
    }
}

void AutomationSetData::ClearAllTargets()
{
    for (int i = 0; i < children.size(); ++i)
        if (auto* curve = GetCurve (i))
            curve->ClearTarget();
}

void AutomationSetData::CopyFrom (const ServerObject* other)
{
    auto* source = dynamic_cast<const AutomationSetData*> (other);
    // Copying onto itself has to stop here, since ClearChildren below would empty the source.
    if (source == nullptr || source == this)
        return;

    // Takes only the common attributes from the base class. The curves are copied one by one
    // below, so the two sets do not share curve objects.
    ServerObject::CopyFrom (source);
    ClearChildren();

    for (int i = 0; i < source->GetNumCurves(); ++i)
        if (auto* curve = source->GetCurve (i))
        {
            AutomationCurveData::Ptr copy = new AutomationCurveData (curveKind);
            copy->CopyFrom (curve);
            AddCurve (copy.get());
        }

    // Adding a curve selects it, so the flags are cleared before the source's index is stored
    // directly, without touching the children's flags again.
    DeselectAll();
    selectedChild = source->selectedChild;
    curveKind = source->curveKind;
}

void AutomationSetData::ResetLastValues()
{
    for (int i = 0; i < children.size(); ++i)
        if (auto* curve = GetCurve (i))
            curve->ResetLastValue();
}

void AutomationSetData::RecordMidi (const juce::MidiMessage& message, double beat, ServerObject* track)
{
    int function = 0;
    double value = 0.0;

    if (message.isPitchWheel())
    {
        function = DF_PITCH_WHEEL;
        // The wheel value has 14 bits, and dropping the lower 7 leaves 0..127. The centre, 8192,
        // becomes 64, which is set to exactly 0.5 because 64 / 127 would give about 0.504.
        const int upper = message.getPitchWheelValue() >> 7;
        value = upper == 64 ? 0.5 : upper / 127.0;
    }
    else if (message.isAftertouch())
    {
        function = DF_AFTERTOUCH;
        value = message.getAfterTouchValue() / 127.0;
    }
    else if (message.isChannelPressure())
    {
        function = DF_AFTERTOUCH;
        value = message.getChannelPressureValue() / 127.0;
    }
    else if (message.isController())
    {
        switch (message.getControllerNumber())
        {
            case 64: function = DF_SUSTAIN_PEDAL; break;
            case 11: function = DF_EXPRESSION_PEDAL; break;
            case 1:  function = DF_MOD_WHEEL; break;
            // Other controllers leave without recording anything.
            default: return;
        }
        value = message.getControllerValue() / 127.0;
    }
    else
    {
        return;
    }

    recordTrackValue (track, function, -1, beat, value);
}

void AutomationSetData::RecordControllerEvent (const juce::MidiMessage& message, double beat, ServerObject* track)
{
    if (! message.isController())
        return;
    // One curve per controller key, the key the controller map gives: number + 128 x (channel - 1).
    const int key = message.getControllerNumber() + 128 * (juce::jlimit (1, 16, message.getChannel()) - 1);
    recordTrackValue (track, DF_MIDI_INPUT_MESSAGE, key, beat, message.getControllerValue() / 127.0);
}

void AutomationSetData::PrepareRecording (int curves, int points)
{
    // Room in the child list itself, so that adding the spare curves later does not make the array
    // grow during recording.
    children.ensureStorageAllocated (children.size() + curves);
    for (int i = 0; i < children.size(); ++i)
        if (auto* curve = GetCurve (i))
            curve->PrepareRecording (points);

    // A set that changed kind (its parent) or was stocked for fewer points starts again.
    if (points != sparePoints
        || (! spareCurves.empty() && spareCurves.back()->GetDataType() != curveKind))
        spareCurves.clear();
    sparePoints = points;
    spareCurves.reserve ((size_t) curves);
    // Only the shortfall is made: with 3 spares left and 8 wanted, 5 are added. A stock that is
    // already larger stays as it is.
    while ((int) spareCurves.size() < curves)
    {
        AutomationCurveData::Ptr curve = new AutomationCurveData (curveKind);
        curve->PrepareRecording (points);
        spareCurves.push_back (std::move (curve));
    }
}

AutomationCurveData::Ptr AutomationSetData::TakeSpareCurve()
{
    if (spareCurves.empty() || spareCurves.back()->GetDataType() != curveKind)
        return nullptr;
    // Moving the pointer out leaves a null slot for pop_back to discard, so the curve itself is
    // not released here.
    auto curve = std::move (spareCurves.back());
    spareCurves.pop_back();
    return curve;
}

AutomationCurveData::Ptr AutomationSetData::TakeCurveForRecording (int kind)
{
    // Spares of another kind stay in the stock and the call goes on to the allocation check.
    if (! spareCurves.empty() && spareCurves.back()->GetDataType() == kind)
    {
        auto curve = std::move (spareCurves.back());
        spareCurves.pop_back();
        return curve;
    }
    if (RecordingStock::MayAllocate())
        return new AutomationCurveData (kind);
    RecordingStock::NoteDropped ("recording: no spare automation curve, a value was dropped (%d so far)");
    return nullptr;
}

void AutomationSetData::recordTrackValue (ServerObject* track, int function, int parameter, double beat, double value)
{
    if (track == nullptr)
        return;

    AutomationCurveData::Ptr curve;
    // Functions recorded with parameter -1 share one curve per track and function, while
    // controller events pass their key and get one curve per key.
    const int index = FindCurve (track, DT_TRACK, function, parameter);
    if (index >= 0)
    {
        curve = GetCurve (index);
    }
    else
    {
        // Recording should not disturb the user's selection. AddCurve selects the new curve, so
        // the index is saved here and restored below, and the new curve's own flag is cleared.
        const int previous = GetSelectedChildIndex();
        curve = TakeCurveForRecording (curveKind);
        if (curve == nullptr)
            return;
        // Target and tempo are set before the curve joins the set, so it is complete by the time
        // it can be found in the list.
        curve->SetTarget (track, DT_TRACK, function, parameter);
        curve->SetTempo (tempo);
        AddCurve (curve.get());
        curve->SetSelected (false);
        SetSelectedChild (previous);
    }

    curve->RecordValue (beat, value);
}

//==============================================================================
std::optional<double> AutomationSetData::SplineCrossing (const CurveSpline& spline, double a, double b, double target)
{
    constexpr double tolerance = 0.0001;
    constexpr int maxHalvings = 64;

    const auto miss = [&spline, target] (double x) { return std::abs (spline.Evaluate (x) - target); };

    // m is the midpoint of a..b at the start of every round. The halves are compared by how close
    // their own midpoints come to the target, and the closer half becomes the new range. On the
    // line y = x over 0..1 with target 0.25, the first m is 0.5, left is 0.25 and right 0.75, so
    // left wins and is returned.
    double m = (a + b) * 0.5;
    if (miss (m) <= tolerance)
        return m;

    for (int i = 0; i < maxHalvings; ++i)
    {
        const double left = (a + m) * 0.5, right = (m + b) * 0.5;
        // A tie goes to the right half.
        if (miss (left) < miss (right))
        {
            b = m;
            m = left;
        }
        else
        {
            a = m;
            m = right;
        }

        if (miss (m) <= tolerance)
            return m;
    }
    return std::nullopt;
}

double AutomationSetData::LineCrossing (PointD q, PointD p) noexcept
{
    const double dx = p.x - q.x;
    // A vertical step, or points in reverse order, has no usable slope, so the crossing is put at
    // q. The flat case below does the same and avoids a division by zero.
    if (q.x >= p.x + 0.0001 || dx == 0.0)
        return q.x;

    const double slope = (p.y - q.y) / dx;
    if (IsNearlyEqual (slope, 0.0))
        return q.x;

    // From q (1, 0.2) to p (3, 0.8) the slope is 0.3, so the crossing lies at 1 + 0.3 / 0.3 = 2.
    return q.x + (0.5 - q.y) / slope;
}

// Walks the old points in order and sends values below 0.5 to the high-cut curve and values above
// it to the low-cut curve, each stretched to 0..1. Where the old curve passes 0.5 between two
// points, both new curves get a node there, 1 for high cut and 0 for low cut. The target is
// carried over as uid text, not as an object.
void AutomationSetData::ConvertLegacyLowHighCut (const AutomationCurveData& old)
{
    AutomationCurveData::Ptr low = new AutomationCurveData (curveKind);
    AutomationCurveData::Ptr high = new AutomationCurveData (curveKind);
    low->SetTargetAddress (old.GetTargetKind(), DF_FILTER_LOW_CUT, old.GetParameter(), old.GetTargetUidText());
    high->SetTargetAddress (old.GetTargetKind(), DF_FILTER_HIGH_CUT, old.GetParameter(), old.GetTargetUidText());
    low->SetTempo (tempo);
    high->SetTempo (tempo);

    const int n = old.GetNumPoints();
    for (int i = 0; i < n; ++i)
    {
        const auto& p = *old.GetPoint (i);
        const auto* q = i > 0 ? old.GetPoint (i - 1) : nullptr;
        bool skipP = false;

        // Both comparisons are strict, so a point at exactly 0.5 is no crossing. It goes to both
        // curves further down, with the same values a crossing would give: 1 for high cut and 0
        // for low cut.
        const bool crosses = q != nullptr
                             && ((q->GetValue() < 0.5 && p.GetValue() > 0.5) || (q->GetValue() > 0.5 && p.GetValue() < 0.5));
        if (crosses)
        {
            std::optional<double> c;
            PointD pts[3];

            if (p.IsHandle() || q->IsHandle())
            {
                // Q, P and the point after P when P is the handle, else the point before Q, Q and P.
                const auto* first = p.IsHandle() ? q : (i > 1 ? old.GetPoint (i - 2) : nullptr);
                const auto* middle = p.IsHandle() ? &p : q;
                const auto* last = p.IsHandle() ? old.GetPoint (i + 1) : &p;

                // A handle at either end of the curve has no third point; the straight line serves.
                if (first != nullptr && last != nullptr)
                {
                    pts[0] = at (*first);
                    pts[1] = at (*middle);
                    pts[2] = at (*last);
                    const auto spline = BuildHermiteSpline (pts[0], pts[1], pts[2]);
                    // Only the stretch between Q and P is searched: the first half of the three
                    // points when P is the handle, the second half when Q is.
                    if (spline.IsCubic())
                        c = p.IsHandle() ? SplineCrossing (spline, pts[0].x, pts[1].x, 0.5)
                                         : SplineCrossing (spline, pts[1].x, pts[2].x, 0.5);
                }
            }

            if (c.has_value())
            {
                const double crossing = *c;
                // The old bend is replaced by two, each with a handle of its own: one placed
                // halfway between the first two points, the other halfway between the crossing and
                // the last point.
                double h1x = (pts[0].x + pts[1].x) * 0.5, h1y = 0.0;
                InterpolateSplineSegment (pts[0], pts[1], { crossing, 0.5 }, h1x, h1y);
                double h2x = (crossing + pts[2].x) * 0.5, h2y = 0.0;
                InterpolateSplineSegment (pts[1], { crossing, 0.5 }, pts[2], h2x, h2y);

                // On a rising curve the part before the crossing belongs to high cut and the part
                // after it to low cut. On a falling curve the roles swap.
                if (p.GetValue() > q->GetValue())
                {
                    addPoint (*high, h1x, lowerHalfToCut (h1y), false);
                    addPoint (*high, crossing, 1.0, true);
                    addPoint (*low, crossing, 0.0, true);
                    addPoint (*low, h2x, upperHalfToCut (h2y), false);
                    addPoint (*low, pts[2].x, upperHalfToCut (pts[2].y), true);
                }
                else
                {
                    addPoint (*low, h1x, upperHalfToCut (h1y), false);
                    addPoint (*low, crossing, 0.0, true);
                    addPoint (*high, crossing, 1.0, true);
                    addPoint (*high, h2x, lowerHalfToCut (h2y), false);
                    addPoint (*high, pts[2].x, lowerHalfToCut (pts[2].y), true);
                }
                // P needs no further point: as a handle it has been replaced by the new ones, and
                // as a node it is pts[2], added above.
                skipP = true;
            }
            else
            {
                // The straight-line case adds just the two crossing nodes. P still goes to its own
                // side below, so a step from 0.25 to 0.75 ends with P in the low-cut curve at 0.5.
                const double crossing = LineCrossing (at (*q), at (p));
                addPoint (*high, crossing, 1.0, true);
                addPoint (*low, crossing, 0.0, true);
            }
        }

        if (skipP)
            continue;

        if (p.GetValue() <= 0.5)
            addPoint (*high, p.GetPosition(), lowerHalfToCut (p.GetValue()), p.IsNode());
        if (p.GetValue() >= 0.5)
            addPoint (*low, p.GetPosition(), upperHalfToCut (p.GetValue()), p.IsNode());
    }

    for (auto* curve : { low.get(), high.get() })
    {
        curve->ClearChildSelectedFlags();
        // An old curve that stayed on one side of 0.5 leaves the other new curve empty, and that
        // one is dropped.
        if (curve->GetNumPoints() > 0)
            AddCurve (curve);
    }
}

//==============================================================================
bool AutomationSetData::ReadXml (const juce::XmlElement* element)
{
    // Runs before the element is checked, so a failed read leaves the set empty.
    ClearChildren();

    if (! ChildListData::ReadXml (element))
        return false;

    // The index the base class has just read is discarded, so a set starts with no curve selected.
    selectedChild = -1;
    ownerUid = juce::Uuid (element->getStringAttribute (ContentXml::targetUid));

    for (auto* child : element->getChildIterator())
    {
        // An interrupted read keeps the curves read so far and still returns true.
        if (GetProgressWatcherStatus())
            break;
        if (! IsXmlTag (*child, ContentXml::automationCurve))
            continue;

        AutomationCurveData::Ptr curve = new AutomationCurveData (curveKind);
        curve->SetTempo (tempo);
        curve->ReadXml (child);

        // The legacy curve itself does not enter the set, only the curves made from it.
        if (curve->GetFunction() == DF_FILTER_LOW_HIGH_CUT)
            ConvertLegacyLowHighCut (*curve);
        else
            AddCurve (curve.get());
    }

    DeselectAll();
    return true;
}

bool AutomationSetData::WriteSetXml (juce::XmlElement& element) const
{
    ChildListData::WriteXml (&element);
    element.setAttribute (ContentXml::targetUid, ownerUid.toString());

    for (int i = 0; i < children.size(); ++i)
    {
        const auto* curve = GetCurve (i);
        if (curve == nullptr)
            continue;

        // Checked before each curve. After false, the element holds only part of the set, so the
        // caller should not treat it as complete.
        if (GetProgressWatcherStatus())
            return false;

        if (! curve->WriteCurveXml (*element.createNewChildElement (ContentXml::automationCurve)))
            return false;
    }
    return true;
}

void AutomationSetData::WriteXml (juce::XmlElement* element) const
{
    if (element != nullptr)
        WriteSetXml (*element);
}
