/*
 * Follows recorded values from RecordValue into a curve's recorded points and, when a pass ends,
 * into its nodes and handles. A pass ends through SetRecording with an end beat, or by itself once
 * Update reaches the start again after going back. The tempo sets the minimum spacing, which
 * decides where a held value is inserted and how far the points are thinned out, so most tests set
 * it before recording. The last test drives the same path through a pattern, which finds or
 * creates the curve for each target.
 */
#include "ModelTestHelpers.h"

#include "model/RackData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"

#include <cmath>

using namespace ModelTest;

namespace
{
AutomationCurveData::Ptr Curve (int function)
{
    AutomationCurveData::Ptr curve = new AutomationCurveData (DT_PATTERN_AUTOMATION_CURVE);
    curve->SetTargetAddress (DT_TRACK, function, -1, {});
    return curve;
}

struct Counts
{
    int nodes = 0, handles = 0;
};

// The conditional picks one of the two members itself, not a copy, so the increment lands in the
// struct.
Counts Count (const AutomationCurveData& curve)
{
    Counts c;
    for (int i = 0; i < curve.GetNumPoints(); ++i)
        (curve.GetPoint (i)->IsNode() ? c.nodes : c.handles)++;
    return c;
}
} // namespace

TEST (AutomationRecording, TempoGivesTheMinimumSpacing)
{
    auto curve = Curve (DF_POST_GAIN);
    // A new curve answers 0 because no tempo was set before. At 120 beats a minute the spacing is
    // a third of a beat, which lasts a sixth of a second; tempos of zero or less leave it as it
    // was.
    EXPECT_EQ (curve->SetTempo (120.0), 0.0);
    EXPECT_DOUBLE_EQ (curve->GetMinimumSpacing(), 1.0 / 3.0);
    curve->SetTempo (0.0);
    curve->SetTempo (-5.0);
    EXPECT_DOUBLE_EQ (curve->GetMinimumSpacing(), 1.0 / 3.0);
}

TEST (AutomationRecording, FirstValuesAndHoldPoints)
{
    auto mute = Curve (DF_MUTE);
    mute->RecordValue (4.0, 0.8);
    // The first value of an on/off curve is preceded by an off point at the same beat, so the
    // curve jumps there and has a defined value before it.
    ASSERT_EQ (mute->GetNumRecordedPoints(), 2);
    EXPECT_EQ (mute->GetRecordedPoint (0), (PointD { 4.0, 0.0 }));
    EXPECT_EQ (mute->GetRecordedPoint (1), (PointD { 4.0, 0.8 }));

    auto gain = Curve (DF_POST_GAIN);
    gain->SetTempo (120.0);
    // Gain has no such starting value, so its first record adds a single point.
    gain->RecordValue (1.0, 0.3);
    gain->RecordValue (1.1, 0.4);
    EXPECT_EQ (gain->GetNumRecordedPoints(), 2) << "close together: no hold point";
    gain->RecordValue (2.0, 0.6);
    // From 1.1 to 2.0 is 0.9 beats, more than the spacing of 1/3. Two points are added at 2.0,
    // first the old 0.4 and then the new 0.6, so the curve steps there and does not slope across
    // the gap.
    ASSERT_EQ (gain->GetNumRecordedPoints(), 4);
    EXPECT_EQ (gain->GetRecordedPoint (2), (PointD { 2.0, 0.4 })) << "a gap holds the previous value";
    EXPECT_DOUBLE_EQ (gain->RecordedValueAt (1.5), 0.4);
    // Before the first recorded point the answer is -1, outside the value range, so a caller can
    // tell that nothing was recorded yet.
    EXPECT_DOUBLE_EQ (gain->RecordedValueAt (0.5), -1.0);
    EXPECT_DOUBLE_EQ (gain->RecordedValueAt (9.0), 0.6);

    auto pitch = Curve (DF_PITCH_WHEEL);
    pitch->RecordValue (0.0, 0.7);
    EXPECT_EQ (pitch->GetRecordedPoint (0), (PointD { 0.0, 0.5 })) << "a pitch wheel starts from its centre";
}

TEST (AutomationRecording, RampAndRiseAndFallCommitToFewPoints)
{
    struct Case { const char* what; std::function<double (double)> shape; int nodes, handles; };
    const Case cases[] = {
        { "ramp", [] (double t) { return 0.1 + 0.8 * t; }, 2, 1 },
        { "rise and fall", [] (double t) { return t < 0.5 ? 0.1 + 1.6 * t : 0.9 - 1.6 * (t - 0.5); }, 3, 2 },
    };

    for (const auto& c : cases)
    {
        auto curve = Curve (DF_POST_GAIN);
        // The spacing has to be known before recording; the next test shows that without it no
        // points are thinned out.
        curve->SetTempo (120.0);
        // 41 values, 0.05 beats apart, run from beat 1 to beat 3. The steps are well below 1/3, so
        // no hold points appear. The second shape peaks at 0.9 on beat 2, which adds a node there
        // and gives each half its own handle.
        for (int i = 0; i <= 40; ++i)
            curve->RecordValue (1.0 + i * 0.05, c.shape (i / 40.0));
        curve->SetRecording (false, 3.0);

        const auto counts = Count (*curve);
        EXPECT_EQ (counts.nodes, c.nodes) << c.what;
        EXPECT_EQ (counts.handles, c.handles) << c.what;
        EXPECT_EQ (curve->GetPoint (0)->GetPosition(), 1.0) << c.what;
        EXPECT_EQ (curve->GetPoint (curve->GetNumPoints() - 1)->GetPosition(), 3.0) << c.what;
        // The committed curve may stray up to 0.1 from the recorded shape; the 1e-9 only allows
        // for rounding.
        for (int i = 0; i <= 40; ++i)
            EXPECT_NEAR (curve->ValueAt (1.0 + i * 0.05), c.shape (i / 40.0), 0.1 + 1e-9) << c.what << " " << i;
        EXPECT_FALSE (curve->IsRecording());
    }
}

TEST (AutomationRecording, WithoutSpacingEveryPointIsANode)
{
    juce::MemoryBlock block;
    // These records are two doubles, position and value, without a node flag. The values zigzag
    // through 0.2, 0.51, 0.22, 0.53, 0.24 and 0.55, so the direction changes at each inner point.
    for (int i = 0; i < 6; ++i)
        for (double d : { i * 0.1, 0.2 + (i % 2) * 0.3 + i * 0.01 })
            block.append (&d, 8);

    auto element = juce::parseXML ("<automation_curve function=\"DF_POST_GAIN\" target=\"DT_TRACK\"><automation_points count=\"6\">"
                                   + block.toBase64Encoding() + "</automation_points></automation_curve>");
    AutomationCurveData::Ptr curve = new AutomationCurveData (DT_PATTERN_AUTOMATION_CURVE);
    ASSERT_TRUE (curve->ReadXml (element.get()));
    ASSERT_EQ (curve->GetNumRecordedPoints(), 6);
    // Reading only fills the recorded points. This call turns them into curve points, and no tempo
    // was set, so all six are kept.
    curve->CommitRecordedPoints();

    const auto counts = Count (*curve);
    EXPECT_EQ (counts.nodes, 6);
    EXPECT_EQ (counts.handles, 0);
}

TEST (AutomationRecording, PassEndsKeepTheCurveAround)
{
    auto pitch = Curve (DF_PITCH_WHEEL);
    pitch->SetTempo (120.0);
    pitch->RecordValue (2.0, 0.8);
    pitch->RecordValue (2.1, 0.9);
    // The last value 0.9 is held up to beat 4 and the wheel then returns to its centre at the same
    // beat. Two points at 4.0 are needed; with the centre alone the curve would slide there from
    // 2.1.
    pitch->SetRecording (false, 4.0);

    bool centred = false, last = false;
    for (int i = 0; i < pitch->GetNumPoints(); ++i)
    {
        const auto* p = pitch->GetPoint (i);
        if (p->GetPosition() == 4.0 && p->GetValue() == 0.5)
            centred = true;
        if (p->GetPosition() == 4.0 && p->GetValue() == 0.9)
            last = true;
    }
    EXPECT_TRUE (last) << "(E, the last value)";
    EXPECT_TRUE (centred) << "(E, 0.5)";

    auto gain = Curve (DF_POST_GAIN);
    gain->SetTempo (120.0);
    for (double x : { 0.0, 4.0, 6.0, 10.0 })
        gain->AddPoint (x, 0.5, false, true);
    gain->RecordValue (3.0, 0.2);
    gain->RecordValue (3.1, 0.25);
    // The pass covers beats 3 to 6. The node at 4 lies inside and is replaced, those at 0 and 10
    // lie outside and stay, and a point must stand at the end beat 6.
    gain->SetRecording (false, 6.0);

    bool before = false, atEnd = false, after = false, inside = false;
    for (int i = 0; i < gain->GetNumPoints(); ++i)
    {
        const double x = gain->GetPoint (i)->GetPosition();
        before = before || x == 0.0;
        atEnd = atEnd || x == 6.0;
        after = after || x == 10.0;
        inside = inside || x == 4.0;
    }
    EXPECT_TRUE (before && atEnd && after);
    EXPECT_FALSE (inside) << "points inside the pass go";
}

TEST (AutomationRecording, HoldPointsAtOneBeatCommitFinitely)
{
    auto curve = Curve (DF_POST_GAIN);
    curve->SetTempo (120.0);
    double beat = 0.0;
    // Each third step is a whole beat, wider than the spacing of 1/3, and brings a hold point at
    // the same beat as the new value. The two steps after it are 0.01. Points at one beat make
    // spans of zero width, where a slope would divide by zero.
    for (int i = 0; i < 30; ++i)
    {
        // Every value comes after a gap, so each one brings a hold point at its own beat.
        beat += (i % 3 == 0) ? 1.0 : 0.01;
        curve->RecordValue (beat, 0.1 + 0.8 * ((i * 7) % 10) / 10.0);
    }
    EXPECT_NO_THROW (curve->SetRecording (false, beat + 1.0));
    ASSERT_GT (curve->GetNumPoints(), 0);
    for (int i = 0; i < curve->GetNumPoints(); ++i)
    {
        EXPECT_TRUE (std::isfinite (curve->GetPoint (i)->GetValue()));
        EXPECT_TRUE (std::isfinite (curve->GetPoint (i)->GetPosition()));
    }
    // Also samples up to two beats past the last value, one beat beyond the end of the pass. The
    // assertion stops at the first bad position instead of reporting each one.
    for (double x = 0.0; x < beat + 2.0; x += 0.01)
        ASSERT_TRUE (std::isfinite (curve->ValueAt (x))) << x;
}

TEST (AutomationRecording, UpdateEndsAPassWhenPlaybackLoops)
{
    auto curve = Curve (DF_POST_GAIN);
    curve->RecordValue (4.0, 0.3);
    curve->Update (5.0);
    EXPECT_TRUE (curve->IsRecording());
    // Going back alone does not end the pass that began at 4. Only the next Update, at 4.5, is
    // past that start again, so a loop is recorded once and not overwritten on its second round.
    curve->Update (1.0);
    EXPECT_TRUE (curve->IsRecording()) << "gone back before the start";
    curve->Update (4.5);
    EXPECT_FALSE (curve->IsRecording()) << "reached again: the pass ends";
    EXPECT_GT (curve->GetNumPoints(), 0);
}

TEST (AutomationRecording, APatternRecordsItsTracksValuesWhileItRecordsAndPlays)
{
    TrackData::Ptr track = new TrackData(), other = new TrackData();
    RackData::Ptr rack = new RackData();
    SignalChainData::Ptr chain = new SignalChainData();
    rack->AppendChild (chain.get());
    track->SetOutputRack (rack.get());

    PatternData::Ptr pattern = new PatternData (PatternData::midiPattern);
    track->SetTempo (120.0); // the track gives its patterns its tempo
    track->AddPattern (pattern.get());
    auto* set = pattern->GetAutomationSet();
    set->AddCurve (Curve (DF_MUTE).get());
    // The curve that is already there is selected, so the checks below can show that new curves do
    // not take over the selection.
    set->SetSelectedChild (0);

    // The three calls are made with neither flag set, with recording only and with playing only.
    // None may create a curve.
    pattern->RecordAutomation (track.get(), DT_TRACK, DF_POST_GAIN, -1, 0.5);
    pattern->SetRecordingFlag (true);
    pattern->RecordAutomation (track.get(), DT_TRACK, DF_POST_GAIN, -1, 0.5);
    pattern->SetRecordingFlag (false);
    pattern->SetPlayingFlag (true);
    pattern->RecordAutomation (track.get(), DT_TRACK, DF_POST_GAIN, -1, 0.5);
    EXPECT_EQ (set->GetNumCurves(), 1) << "only while it records and plays";

    pattern->SetRecordingFlag (true);
    pattern->RecordAutomation (nullptr, DT_TRACK, DF_POST_GAIN, -1, 0.5);
    pattern->RecordAutomation (other.get(), DT_TRACK, DF_POST_GAIN, -1, 0.5);
    EXPECT_EQ (set->GetNumCurves(), 1) << "another track's value is not the pattern's";

    struct Case { ServerObject* object; int kind, function, parameter; double value, stored; };
    // The values cover the limits: 1.5 is stored as 1, -0.5 as 0 and NaN as 0. The last case
    // repeats the first one's track and function with another parameter, so it needs a curve of
    // its own.
    const Case cases[] = {
        { track.get(), DT_TRACK, DF_POST_GAIN, -1, 1.5, 1.0 },
        { rack.get(), DT_RACK, DF_POST_GAIN, 2, -0.5, 0.0 },
        { chain.get(), DT_SIGNAL_CHAIN, DF_PAN, -1, 0.25, 0.25 },
        { track.get(), DT_TRACK, DF_POST_GAIN, 3, std::nan (""), 0.0 },
    };
    for (const auto& c : cases)
    {
        pattern->RecordAutomation (c.object, c.kind, c.function, c.parameter, c.value);
        // Each case creates a curve at the end of the set, so the last one is the curve just
        // recorded into. With the one added before, four cases make five.
        auto* curve = set->GetCurve (set->GetNumCurves() - 1);
        EXPECT_EQ (curve->GetDataType(), DT_PATTERN_AUTOMATION_CURVE) << c.kind;
        EXPECT_EQ (curve->GetTargetObject(), c.object) << c.kind;
        EXPECT_EQ (curve->GetTargetKind(), c.kind);
        EXPECT_EQ (curve->GetFunction(), c.function);
        EXPECT_EQ (curve->GetParameter(), c.parameter);
        EXPECT_DOUBLE_EQ (curve->GetMinimumSpacing(), 1.0 / 3.0) << "the pattern's tempo";
        EXPECT_TRUE (curve->IsRecording());
        EXPECT_DOUBLE_EQ (curve->RecordedValueAt (pattern->GetPlayPosition()), c.stored) << c.kind;
    }
    EXPECT_EQ (set->GetNumCurves(), 5) << "one curve per target, kind, function and parameter";
    EXPECT_EQ (set->GetSelectedChildIndex(), 0) << "the selection stays as it was";

    pattern->RecordAutomation (rack.get(), DT_RACK, DF_POST_GAIN, 2, 0.75);
    EXPECT_EQ (set->GetNumCurves(), 5) << "a known target records into its curve";

    track->PrepareForDeletion(); // the curves count the track, its rack and the chain
}
