/*
 * Checks an automation curve against values found another way: by hand for straight segments, by a
 * second spline formula for curved ones. Most tests build a curve of nodes and handles with
 * MakeCurve, edit it, then read it back through ValueAt or point by point. Where sending matters,
 * a RecordingTarget receives what Update or ApplyValue sends, and the test compares that with
 * ValueAt or with the 0 and 1 of an on/off function. The XML tests read a curve, write it, read
 * that into a new curve and write again, so a loss shows up as a difference in text.
 */
#include "ModelTestHelpers.h"

#include "model/ContentXmlNames.h"
#include "model/RackData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"

using namespace ModelTest;

namespace
{
/** A target that keeps the last value it was sent; allocates nothing. */
struct RecordingTarget : ServerObject
{
    void SetProperty (int f, int p, const ServerValue& v) override
    {
        function = f;
        parameter = p;
        value = v.GetDouble();
        kind = v.GetKind();
        ++calls;
    }

    int function = 0, parameter = 0, kind = 0, calls = 0;
    // Lies outside the 0 to 1 range of curve values, so a target that was never sent anything can
    // be told from one that was sent 0.
    double value = -1.0;
};

// Each tuple is position, value and a flag that is true for a node and false for a handle. The
// curve gets a function but no target object, which is enough for rules that depend on the
// function and leaves nothing to release afterwards.
AutomationCurveData::Ptr MakeCurve (std::initializer_list<std::tuple<double, double, bool>> points, int function = DF_POST_GAIN)
{
    AutomationCurveData::Ptr curve = new AutomationCurveData (DT_PATTERN_AUTOMATION_CURVE);
    curve->SetTargetAddress (DT_TRACK, function, -1, {});
    for (const auto& [x, v, node] : points)
        curve->InsertSorted (new AutomationPointData (curve->GetPointDataType(), x, v, node));
    return curve;
}

// The cubic Hermite spline in its basis form, for comparison with the coefficient tables.
double Hermite (double x0, double y0, double d0, double x1, double y1, double d1, double x)
{
    // At t = 0 the weight of y0 is 1 and the others are 0, at t = 1 the same holds for y1, so the
    // result meets both ends. The slopes are per unit of x, so they are multiplied by h to fit t.
    // A width h of zero would divide by zero; callers pass distinct positions.
    const double h = x1 - x0, t = (x - x0) / h;
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * h * d0 + (-2 * t3 + 3 * t2) * y1 + (t3 - t2) * h * d1;
}

// Joins two Hermite pieces at the middle point. Both use the slope of the outer chord there, so
// the join has no corner. For (0, 0.1), (2, 0.9), (4, 0.4) the slopes are 0.4 at the start, 0.3 /
// 4 = 0.075 in the middle and -0.25 at the end.
double IndependentSpline (PointD p0, PointD p1, PointD p2, double x)
{
    const auto slope = [] (PointD a, PointD b) { return (b.y - a.y) / (std::abs (b.x - a.x) < 0.001 ? 0.001 : b.x - a.x); };
    const double d0 = slope (p0, p1), d1 = slope (p0, p2), d2 = slope (p1, p2);
    return x <= p1.x ? Hermite (p0.x, p0.y, d0, p1.x, p1.y, d1, x) : Hermite (p1.x, p1.y, d1, p2.x, p2.y, d2, x);
}
} // namespace

TEST (AutomationCurve, ValuesOfTwoNodesAndOfAMuteCurve)
{
    auto curve = MakeCurve ({ { 0, 0.2, true }, { 4, 0.6, true } });
    // Halfway along the segment: 0.2 + 0.4 * 2 / 4 = 0.4. Outside the points the nearest end value
    // holds, and a curve without points reads 0.
    EXPECT_DOUBLE_EQ (curve->ValueAt (2), 0.4);
    EXPECT_DOUBLE_EQ (curve->ValueAt (-1), 0.2);
    EXPECT_DOUBLE_EQ (curve->ValueAt (9), 0.6);
    EXPECT_EQ (MakeCurve ({})->ValueAt (3.0), 0.0);

    ServerObject::Ptr target = new RecordingTarget();
    auto* recorder = static_cast<RecordingTarget*> (target.get());
    // Changing the function to DF_MUTE makes the same two points an on/off curve: the segment no
    // longer slopes, and 0.2 holds until the node at 4.
    curve->SetTarget (target.get(), DT_TRACK, DF_MUTE, 3);
    EXPECT_TRUE (curve->IsOnOff());
    EXPECT_DOUBLE_EQ (curve->ValueAt (3.9), 0.2) << "a step";
    curve->Update (3.9);
    EXPECT_EQ (recorder->calls, 1);
    EXPECT_EQ (recorder->function, DF_MUTE);
    EXPECT_EQ (recorder->parameter, 3);
    EXPECT_EQ (recorder->kind, ServerValue::kindReal);
    // ValueAt gives the stored 0.2, but what is sent is snapped to 0 or 1. Here 0.2 goes out as 0,
    // and below 0.5 goes out as 1, so exactly half counts as on.
    EXPECT_EQ (recorder->value, 0.0);
    curve->ApplyValue (0.5);
    EXPECT_EQ (recorder->value, 1.0);

    // The recorder stays alive through its own pointer, so its count can still be read after the
    // curve has let go of it. The two calls are the one from Update and the first ApplyValue.
    curve->ClearTarget();
    curve->ApplyValue (0.7);
    EXPECT_EQ (recorder->calls, 2) << "no target, nothing sent";
}

TEST (AutomationCurve, NodeHandleNodeFollowsTheCubicAndUpdateAgreesWithValueAt)
{
    // The points form four stretches: a spline over 0 to 4 shaped by the handle at 2, a flat line
    // from 4 to 6, a spline over 6 to 9 shaped by the handle at 7, and a straight drop to 9.5.
    auto curve = MakeCurve ({ { 0, 0.1, true }, { 2, 0.9, false }, { 4, 0.4, true }, { 6, 0.4, true }, { 7, 0.0, false },
                              { 9, 1.0, true }, { 9.5, 0.2, true } });
    const PointD a { 0, 0.1 }, b { 2, 0.9 }, c { 4, 0.4 };
    // A step of 0.125 is exact in binary, so the loop lands on the handle at 2 and the node at 4
    // without drift.
    for (double x = 0.0; x <= 4.0; x += 0.125)
        EXPECT_NEAR (curve->ValueAt (x), juce::jlimit (0.0, 1.0, IndependentSpline (a, b, c, x)), 1e-12) << x;
    const PointD d { 6, 0.4 }, e { 7, 0.0 }, f { 9, 1.0 };
    // The clamp matters here. The middle slope is 0.6 / 3 = 0.2, so the spline dips below zero
    // just before the handle at 7: at 6.875 it works out to about -0.0074, and the curve must
    // answer 0.
    for (double x = 6.0; x < 9.0; x += 0.125)
        EXPECT_NEAR (curve->ValueAt (x), juce::jlimit (0.0, 1.0, IndependentSpline (d, e, f, x)), 1e-12) << x;
    EXPECT_NEAR (curve->ValueAt (5.0), 0.4, 1e-12) << "straight between nodes";

    ServerObject::Ptr target = new RecordingTarget();
    auto* recorder = static_cast<RecordingTarget*> (target.get());
    curve->SetTarget (target.get(), DT_TRACK, DF_POST_GAIN, -1);

    const auto check = [&] (double x)
    {
        curve->Update (x);
        EXPECT_DOUBLE_EQ (recorder->value, curve->ValueAt (x)) << x;
    };
    // Runs from before the first point to past the last one at 9.5, so the held end values are
    // compared as well as the segments.
    for (double x = -1.0; x < 11.0; x += 0.0625)
        check (x);
    // Goes backwards, repeats 3.0 and jumps between stretches, so Update has to agree with ValueAt
    // whatever position it was given before.
    for (double x : { 8.0, 1.0, 0.5, 9.25, 3.0, 3.0, 7.5 })
        check (x);

    // An edit between blocks is seen by the next block.
    curve->GetPoint (1)->SetValue (0.0);
    check (1.0);
    // Index 4 is the handle at 7. Both 1.0 and 7.5 were checked before the edits, so an Update
    // still working from the shape it had then would send the old value.
    curve->RemoveChild (4, false);
    check (7.5);
}

TEST (AutomationCurve, FixedTableMatchesTheLibrarysSpline)
{
    // The fixed seed gives the same 2000 point triples on each run, so a failure can be repeated.
    juce::Random random (7);
    int cubic = 0;
    for (int i = 0; i < 2000; ++i)
    {
        const double x0 = random.nextDouble() * 100.0 - 50.0;
        // One round in five puts the first two points at the same position. The adjustments
        // further down then make gaps of a few rounding steps: near 50, 1e-15 * 50 is about seven
        // of them.
        double x1 = x0 + (i % 5 == 0 ? 0.0 : random.nextDouble() * 10.0);
        double x2 = x1 + random.nextDouble() * 10.0;
        if (i % 7 == 0)
            x1 = x0 + 1e-15 * std::abs (x0);
        // Has to come after the change to x1, since it takes the very next double above the final
        // x1. The 1e300 only gives the direction.
        if (i % 11 == 0)
            x2 = std::nextafter (x1, 1e300);
        const PointD p0 { x0, random.nextDouble() }, p1 { x1, random.nextDouble() }, p2 { x2, random.nextDouble() };

        const auto library = BuildHermiteSpline (p0, p1, p2);
        const auto table = BuildHermiteTable (p0, p1, p2);
        // The two builders must agree on which triples are too narrow for a cubic. When they do
        // and there is no cubic, there are no coefficients to compare and the round ends.
        ASSERT_EQ (IsCubicTable (table), library.IsCubic()) << x0 << " " << x1 << " " << x2;
        if (! library.IsCubic())
            continue;

        ++cubic;
        for (size_t k = 0; k < table.size(); ++k)
            ASSERT_DOUBLE_EQ (table[k], library.GetTable()[k]) << "entry " << k;
        // Takes both ends, the join and the middle of each piece. The tolerance grows with the
        // value, from 1e-9 near zero, because narrow spans can give large coefficients.
        for (double x : { x0, (x0 + x1) / 2, x1, (x1 + x2) / 2, x2 })
            ASSERT_NEAR (EvaluateHermiteTable (table, x), library.Evaluate (x), 1e-9 * (1.0 + std::abs (library.Evaluate (x))));
    }
    // The three special cases leave about 2000 * 4/5 * 6/7 * 10/11 = 1247 ordinary rounds. The
    // bound shows that the comparison did run and was not skipped nearly every time.
    EXPECT_GT (cubic, 1000);
}

TEST (AutomationCurve, XmlNamesNumbersAndByteIdenticalRewrite)
{
    // The target is given as a number and the function by a name that reads as DF_PAN_LOGARITHMIC.
    // Writing turns both into the names expected below, so the text to compare with is the first
    // written one, not this input. The unknown child element is passed over.
    auto element = juce::parseXML (R"(<automation_curve version="4" name="x" uid="0000000000000000000000000000c0c0"
        target="48" function="DF_PAN" parameter="4" target_object="00000000000000000000000000000abc">
        <other_child/>
        </automation_curve>)");
    AutomationCurveData::Ptr curve = new AutomationCurveData (DT_RACK_AUTOMATION_CURVE);
    ASSERT_TRUE (curve->ReadXml (element.get()));
    EXPECT_EQ (curve->GetTargetKind(), 48);
    EXPECT_EQ (curve->GetFunction(), DF_PAN_LOGARITHMIC);
    EXPECT_EQ (curve->GetParameter(), 4);
    EXPECT_EQ (curve->GetTargetUidText(), "00000000000000000000000000000abc");

    // The third argument selects the new point and the fourth makes it a node, so these calls give
    // a node, a handle and a node, none selected.
    curve->AddPoint (0.0, 0.25, false, true);
    curve->AddPoint (1.0, 0.75, false, false);
    curve->AddPoint (2.0, 1.0, false, true);
    curve->RecordValue (0.5, 0.3);
    curve->SetRecording (false, 0.5);

    juce::XmlElement first ("automation_curve");
    ASSERT_TRUE (curve->WriteCurveXml (first));
    EXPECT_EQ (first.getStringAttribute ("target"), "DT_RACK_AUTOMATION_CURVE");
    EXPECT_EQ (first.getStringAttribute ("function"), "DF_PAN_LOGARITHMIC");
    EXPECT_EQ (first.getStringAttribute ("target_object"), "00000000000000000000000000000abc") << "an unresolved target keeps its uid";
    // Drawn points and recorded points are written as separate children. Both must be present for
    // the later comparison to cover them.
    ASSERT_NE (first.getChildByName ("automation_points"), nullptr);
    ASSERT_NE (first.getChildByName ("automation_curve_points"), nullptr);

    AutomationCurveData::Ptr reread = new AutomationCurveData (DT_RACK_AUTOMATION_CURVE);
    ASSERT_TRUE (reread->ReadXml (&first));
    juce::XmlElement second ("automation_curve");
    ASSERT_TRUE (reread->WriteCurveXml (second));
    // Comparing the whole text covers attributes, their order and the encoded point blocks in one
    // check, down to the last bit of a position or value.
    EXPECT_EQ (first.toString(), second.toString());
    EXPECT_EQ (reread->GetNumPoints(), curve->GetNumPoints());
    EXPECT_EQ (reread->GetNumRecordedPoints(), curve->GetNumRecordedPoints());
    for (int i = 0; i < curve->GetNumPoints(); ++i)
        EXPECT_EQ (reread->GetPoint (i)->IsHandle(), curve->GetPoint (i)->IsHandle()) << i;

    // Unknown ids still round-trip, as their numbers.
    reread->SetTargetAddress (95, 399, -1, {});
    juce::XmlElement numbers ("automation_curve");
    reread->WriteCurveXml (numbers);
    AutomationCurveData::Ptr again = new AutomationCurveData();
    again->ReadXml (&numbers);
    EXPECT_EQ (again->GetTargetKind(), 95);
    EXPECT_EQ (again->GetFunction(), 399);
}

TEST (AutomationCurve, PointBlocksSkipNonFiniteRecordsAndSortByPosition)
{
    // A record is three doubles, 24 bytes: position, value and a node flag. The four records are
    // out of order on purpose.
    juce::MemoryBlock block;
    const auto put = [&block] (double a, double b, double c)
    {
        for (double v : { a, b, c })
            block.append (&v, 8); // little-endian on every machine this builds for
    };
    put (4.0, 0.4, 1.0);
    put (std::numeric_limits<double>::quiet_NaN(), 0.5, 1.0);
    put (1.0, std::numeric_limits<double>::infinity(), 1.0);
    put (2.0, 3.0, 0.0);

    // The count of 99 exceeds the four records in the block, so the reader must stop where the
    // data ends. The records with a NaN position and an infinite value are dropped, which leaves
    // two.
    auto element = juce::parseXML ("<automation_curve><automation_curve_points count=\"99\">" + block.toBase64Encoding()
                                   + "</automation_curve_points><automation_points count=\"-4\">" + block.toBase64Encoding()
                                   + "</automation_points></automation_curve>");
    AutomationCurveData::Ptr curve = new AutomationCurveData();
    ASSERT_TRUE (curve->ReadXml (element.get()));
    ASSERT_EQ (curve->GetNumPoints(), 2);
    // The record at 2.0 was written last but comes first after sorting. Its value 3.0 is cut to
    // 1.0, and its flag of 0 makes it a handle.
    EXPECT_EQ (curve->GetPoint (0)->GetPosition(), 2.0);
    EXPECT_EQ (curve->GetPoint (0)->GetValue(), 1.0) << "clamped";
    EXPECT_TRUE (curve->GetPoint (0)->IsHandle());
    EXPECT_EQ (curve->GetNumRecordedPoints(), 0) << "a count of 0 or less is ignored";
}

TEST (AutomationCurve, AddingPointsTable)
{
    auto curve = MakeCurve ({ { 0, 0.2, true }, { 4, 0.6, true } });
    // The limits are not symmetric: a value below 0 or a NaN is refused and adds no point, while
    // 1.7 further down is accepted and cut to 1.0.
    curve->AddPoint (2.0, -0.1, false, true);
    curve->AddPoint (2.0, std::numeric_limits<double>::quiet_NaN(), false, true);
    EXPECT_EQ (curve->GetNumPoints(), 2);
    curve->AddPoint (2.0, 1.7, true, true);
    ASSERT_EQ (curve->GetNumPoints(), 3);
    EXPECT_EQ (curve->GetPoint (1)->GetValue(), 1.0);
    EXPECT_TRUE (curve->GetPoint (1)->IsSelected());
    EXPECT_EQ (curve->GetSelectedChildIndex(), 1);

    curve->AddPoint (-1.0, 0.5, false, false);
    EXPECT_EQ (curve->GetNumPoints(), 3) << "a handle before the first point is not added";
    curve->AddPoint (-1.0, 0.5, false, true);
    EXPECT_EQ (curve->GetNumPoints(), 4);
    EXPECT_FALSE (curve->GetPoint (0)->IsSelected());

    // A handle added beside handles turns them into nodes, with shaping handles halfway out.
    auto shaped = MakeCurve ({ { 0, 0.0, true }, { 2, 1.0, false }, { 4, 0.0, true }, { 6, 1.0, false }, { 8, 0.0, true } });
    // The new handle lands between the node at 4 and the handle at 6. The order becomes node 0,
    // handle 2, node 4, handle 5, node 6, a new handle between 6 and 8, node 8: four nodes and
    // three handles, with one handle at most between two nodes.
    shaped->AddPoint (5.0, 0.3, false, false);
    int nodes = 0, handles = 0;
    for (int i = 0; i < shaped->GetNumPoints(); ++i)
        (shaped->GetPoint (i)->IsNode() ? nodes : handles)++;
    EXPECT_EQ (nodes, 4) << "the handle after becomes a node";
    EXPECT_EQ (handles, 3) << "the new one, the old one before, a new one halfway to the last node";
    EXPECT_TRUE (shaped->GetPoint (3)->IsHandle());
    EXPECT_EQ (shaped->GetPoint (3)->GetPosition(), 5.0);
    EXPECT_TRUE (shaped->GetPoint (4)->IsNode());
    EXPECT_TRUE (shaped->GetPoint (5)->IsHandle());
    EXPECT_GT (shaped->GetPoint (5)->GetPosition(), 6.0) << "halfway, or at the curve's extreme there";
    EXPECT_LT (shaped->GetPoint (5)->GetPosition(), 8.0);
    // Equal positions are allowed, so the order is checked with less-or-equal.
    for (int i = 1; i < shaped->GetNumPoints(); ++i)
        EXPECT_LE (shaped->GetPoint (i - 1)->GetPosition(), shaped->GetPoint (i)->GetPosition());
}

TEST (AutomationCurve, MovingAndRemovingPoints)
{
    auto curve = MakeCurve ({ { 0, 0.2, true }, { 2, 0.5, false }, { 4, 0.6, true }, { 6, 0.2, false }, { 8, 0.9, true } });

    // The handle at 2 is sent to 10 but the next node stands at 4, so it stops at 4 - 0.01 = 3.99.
    curve->SetSelectedChild (1);
    curve->SetSelectedPointPosition (10.0);
    EXPECT_DOUBLE_EQ (curve->GetPoint (1)->GetPosition(), 3.99) << "a handle stops 0.01 short of a node";
    // SetSelectedChild adds to the selection, so without this the handle would still be selected
    // when the node is moved next.
    curve->DeselectAll();

    curve->SetSelectedChild (2);
    curve->SetSelectedPointPosition (0.0);
    // The handle now stands at 3.99, and 3.99 + 0.01 is 4 again, so the node cannot move left at
    // all. The sum may be off by a rounding step, hence the tolerance.
    EXPECT_NEAR (curve->GetPoint (2)->GetPosition(), 4.0, 1e-12) << "bounded by the handle below";
    curve->MovePoint (curve->GetPoint (4), -100.0);
    EXPECT_DOUBLE_EQ (curve->GetPoint (4)->GetPosition(), 6.01);
    curve->DeselectAll();

    auto nodes = MakeCurve ({ { 0, 0.2, true }, { 4, 0.6, true } });
    nodes->MovePoint (nodes->GetPoint (1), -3.0);
    EXPECT_DOUBLE_EQ (nodes->GetPoint (1)->GetPosition(), 0.0) << "a node may reach a neighbouring node";

    auto middle = MakeCurve ({ { 0, 0.2, true }, { 2, 0.5, false }, { 4, 0.6, true }, { 6, 0.2, false }, { 8, 0.9, true } });
    // Removing a node between two handles takes both along, which leaves the end nodes at 0 and 8
    // with no handle stranded between them.
    middle->RemoveChild (2, false);
    ASSERT_EQ (middle->GetNumPoints(), 2);
    EXPECT_EQ (middle->GetPoint (0)->GetPosition(), 0.0);
    EXPECT_EQ (middle->GetPoint (1)->GetPosition(), 8.0);

    auto first = MakeCurve ({ { 0, 0.2, true }, { 2, 0.5, false }, { 4, 0.6, true } });
    first->RemoveChild (0, false);
    EXPECT_EQ (first->GetNumPoints(), 1) << "the first node takes its following handle";

    auto values = MakeCurve ({ { 0, 0.2, true }, { 2, 0.5, true }, { 4, 0.6, true } }, DF_MUTE);
    values->SetTargetAddress (DT_TRACK, DF_MUTE, -1, {});
    values->SetSelectedChild (0);
    values->SetSelectedChild (2);
    // The point selected last takes 0.9 exactly as given. The other selected point, which held
    // 0.2, ends at 1.0.
    values->SetSelectedPointValue (0.9);
    EXPECT_DOUBLE_EQ (values->GetPoint (2)->GetValue(), 0.9);
    EXPECT_EQ (values->GetPoint (0)->GetValue(), 1.0) << "on/off curves snap the others";
    values->RemoveSelectedPoints();
    EXPECT_EQ (values->GetNumPoints(), 1);
    EXPECT_EQ (values->GetSelectedChildIndex(), -1);
}

TEST (AutomationCurve, TrimStartAndPasteSegment)
{
    auto curve = MakeCurve ({ { 0, 0.0, true }, { 4, 1.0, true }, { 8, 0.0, true } });
    // The line from 0 to 1 passes 0.5 at the cut, so a new first point carries that value. The
    // later points move left by 2, from 4 and 8 to 2 and 6.
    curve->TrimStart (2.0);
    ASSERT_EQ (curve->GetNumPoints(), 3);
    EXPECT_DOUBLE_EQ (curve->GetPoint (0)->GetPosition(), 0.0);
    EXPECT_DOUBLE_EQ (curve->GetPoint (0)->GetValue(), 0.5);
    EXPECT_DOUBLE_EQ (curve->GetPoint (1)->GetPosition(), 2.0);
    EXPECT_DOUBLE_EQ (curve->GetPoint (2)->GetPosition(), 6.0);

    // Cut at 0, where the first point stands: the curve keeps its value there.
    auto fromZero = MakeCurve ({ { 0, 0.2, true }, { 12, 0.8, true } });
    fromZero->TrimStart (0.0);
    // The point made at the cut must not stand beside the old one at the same position, so the
    // count stays at 2.
    ASSERT_EQ (fromZero->GetNumPoints(), 2);
    EXPECT_DOUBLE_EQ (fromZero->GetPoint (0)->GetPosition(), 0.0);
    EXPECT_DOUBLE_EQ (fromZero->GetPoint (0)->GetValue(), 0.2);
    EXPECT_DOUBLE_EQ (fromZero->ValueAt (6.0), 0.5);

    auto source = MakeCurve ({ { 0, 0.0, true }, { 1, 1.0, true } });
    auto target = MakeCurve ({ { 0, 0.5, true }, { 20, 0.5, true } });
    // The source is pasted from 4, with a new pass every 2 beats. At 4.5 the source is read at
    // 0.5, at 5.0 at its end, and at 6.5 at 0.5 again. By 10 the target's own flat 0.5 is back.
    target->PasteSegment (*source, 4.0, 8.0, true, 2.0, 0.0);
    EXPECT_DOUBLE_EQ (target->ValueAt (4.5), 0.5);
    EXPECT_DOUBLE_EQ (target->ValueAt (5.0), 1.0);
    EXPECT_DOUBLE_EQ (target->ValueAt (6.5), 0.5) << "the loop repeats from 6";
    EXPECT_DOUBLE_EQ (target->ValueAt (10.0), 0.5);

    // A loop of no length, or one shorter than the offset, falls back to one pass.
    for (double loopLength : { 0.0, -1.0, 0.5, std::numeric_limits<double>::quiet_NaN(), 1e-300 })
    {
        auto again = MakeCurve ({ { 0, 0.5, true }, { 20, 0.5, true } });
        again->PasteSegment (*source, 4.0, 8.0, true, loopLength, 0.75);
        // Adding 1e-300 to 4.0 leaves 4.0 unchanged, so a loop stepping by that length would never
        // reach 8. The bound on the count also catches a paste that repeats far too often.
        EXPECT_LT (again->GetNumPoints(), 100) << loopLength;
        for (int i = 0; i < again->GetNumPoints(); ++i)
            EXPECT_TRUE (std::isfinite (again->GetPoint (i)->GetValue()));
    }
}

TEST (AutomationCurve, PatternCurvesRegisterWithTheRackOfTheirTrack)
{
    TrackData::Ptr track = new TrackData();
    RackData::Ptr rack = new RackData();
    track->SetOutputRack (rack.get());
    PatternData::Ptr pattern = new PatternData (PatternData::midiPattern);
    track->AddPattern (pattern.get());

    ServerObject::Ptr target = new RecordingTarget();
    // AddCurve gives the plain curve the set's kind, and the type of its points follows from that,
    // so the point is added only afterwards.
    AutomationCurveData::Ptr curve = pattern->GetAutomationSet()->AddCurve (new AutomationCurveData());
    EXPECT_EQ (curve->GetDataType(), DT_PATTERN_AUTOMATION_CURVE);
    EXPECT_EQ (curve->GetPointDataType(), DT_PATTERN_AUTOMATION_POINT);
    curve->SetTarget (target.get(), DT_TRACK, DF_POST_GAIN, 2);
    curve->AddPoint (0, 0.3, false, true);
    // Sending through the set also leaves one restore entry in the rack that the track plays into,
    // with the same target, function and parameter as the curve. The single point at 0 holds its
    // 0.3 at beat 1.
    pattern->GetAutomationSet()->Update (1.0);

    EXPECT_EQ (rack->GetNumRestoreEntries(), 1);
    EXPECT_EQ (rack->GetLastRestoreEntry().target, target.get());
    EXPECT_EQ (rack->GetLastRestoreEntry().function, DF_POST_GAIN);
    EXPECT_EQ (rack->GetLastRestoreEntry().parameter, 2);
    EXPECT_DOUBLE_EQ (static_cast<RecordingTarget*> (target.get())->value, 0.3);
    track->PrepareForDeletion();
}

TEST (AutomationCurve, NamesByFunction)
{
    ServerObject::Ptr target = new RecordingTarget();
    target->SetName ("Bass", true);
    AutomationCurveData::Ptr curve = new AutomationCurveData();
    EXPECT_EQ (curve->GetName(), "");

    // The kind matters as well as the function: DF_POST_GAIN reads Post Gain on a stream processor
    // and Gain on a track. Some functions leave out the target's name, and DF_PLAY has no name at
    // all.
    struct Case { int kind, function; const char* name; };
    const Case cases[] = { { DT_STREAM_PROCESSOR, DF_POST_GAIN, "Bass : Post Gain" }, { DT_TRACK, DF_POST_GAIN, "Bass : Gain" },
                           { DT_TRACK, DF_PRE_GAIN, "Bass : Pre Gain" }, { DT_TRACK, DF_SOLO, "Solo" },
                           { DT_TRACK, DF_WET_DRY_MIX, "Bass : Wet / Dry Mix" }, { DT_TRACK, DF_PITCH_WHEEL, "Pitch Wheel" },
                           { DT_TRACK, DF_FILTER_HIGH_CUT, "High Cut" }, { DT_TRACK, DF_PAN_LOGARITHMIC, "Pan" },
                           { DT_TRACK, DF_PLAY, "" } };
    for (const auto& c : cases)
    {
        // One curve is retargeted for all cases, so a name left over from the case before would
        // show. The last case expects an empty name right after Pan.
        curve->SetTarget (target.get(), c.kind, c.function, -1);
        EXPECT_EQ (curve->GetName(), c.name) << c.function;
    }
    curve->SetTarget (target.get(), DT_TRACK, DF_SUSTAIN_PEDAL, -1);
    EXPECT_TRUE (curve->IsOnOff());
}
