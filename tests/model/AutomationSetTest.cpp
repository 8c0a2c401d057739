/*
 * Tests a set of automation curves as a whole: reading it from XML, finding curves by target,
 * recording MIDI into them, copying and retargeting them. One group covers the combined low/high
 * cut function, which is split on reading into a low cut and a high cut curve where the values
 * cross 0.5; SplineCrossing and LineCrossing find that place. Another group follows targets from
 * stored uids to objects of a song. Curves hold counted references to their targets, so tests with
 * live targets may have to release them at the end.
 */
#include "ModelTestHelpers.h"

#include "model/RackData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"

using namespace ModelTest;

namespace
{
// Copies the points into plain tuples, so a whole curve can be compared with a list in one check.
// That comparison is exact, without a tolerance.
std::vector<std::tuple<double, double, bool>> Points (const AutomationCurveData& curve)
{
    std::vector<std::tuple<double, double, bool>> points;
    for (int i = 0; i < curve.GetNumPoints(); ++i)
        points.emplace_back (curve.GetPoint (i)->GetPosition(), curve.GetPoint (i)->GetValue(), curve.GetPoint (i)->IsNode());
    return points;
}

// Looks a curve up by function because the tests do not rely on the order in which a split adds
// its two curves. It returns null when no curve has the function.
AutomationCurveData* CurveWithFunction (AutomationSetData& set, int function)
{
    for (int i = 0; i < set.GetNumCurves(); ++i)
        if (set.GetCurve (i)->GetFunction() == function)
            return set.GetCurve (i);
    return nullptr;
}

// Builds a set with one curve of the combined function. The count of 100 is higher than the
// records passed in, so the length of the block decides how many are read.
std::unique_ptr<juce::XmlElement> LegacySet (const juce::String& points)
{
    return juce::parseXML ("<automation_set><automation_curve target=\"DT_STREAM_PROCESSOR\" function=\"DF_FILTER_LOW_HIGH_CUT\" parameter=\"1\">"
                           "<automation_curve_points count=\"100\">" + points + "</automation_curve_points></automation_curve></automation_set>");
}

juce::String Block (std::initializer_list<std::tuple<double, double, double>> records)
{
    juce::MemoryBlock block;
    for (const auto& [x, v, n] : records)
        for (double d : { x, v, n })
            block.append (&d, 8);
    return block.toBase64Encoding();
}
} // namespace

TEST (AutomationSet, LegacyLowHighCutSplitsIntoTwoCurves)
{
    auto element = juce::XmlDocument::parse (Fixture ("legacy_low_high_cut.xml"));
    AutomationSetData::Ptr set = new AutomationSetData();
    ASSERT_TRUE (set->ReadXml (element.get()));
    ASSERT_EQ (set->GetNumCurves(), 2);

    auto* low = CurveWithFunction (*set, DF_FILTER_LOW_CUT);
    auto* high = CurveWithFunction (*set, DF_FILTER_HIGH_CUT);
    ASSERT_NE (low, nullptr);
    ASSERT_NE (high, nullptr);
    using P = std::vector<std::tuple<double, double, bool>>;
    // A line from 0.25 at beat 0 to 0.75 at beat 4 gives just these points. It crosses 0.5 at beat
    // 2, where the high cut reaches 1 and the low cut starts from 0. Below the crossing a value is
    // doubled, 0.25 to 0.5; above it the part over 0.5 is doubled, 0.75 to 0.5.
    EXPECT_EQ (Points (*low), (P { { 2.0, 0.0, true }, { 4.0, 0.5, true } }));
    EXPECT_EQ (Points (*high), (P { { 0.0, 0.5, true }, { 2.0, 1.0, true } }));
    // Each half keeps the address of the combined curve. There is no song to look in yet, so the
    // uid stays as text and the object is null.
    EXPECT_EQ (low->GetTargetKind(), DT_STREAM_PROCESSOR);
    EXPECT_EQ (low->GetParameter(), 3);
    EXPECT_EQ (low->GetTargetUidText(), "0000000000000000000000000000c0de");
    EXPECT_EQ (low->GetTargetObject(), nullptr);
    EXPECT_EQ (set->GetSelectedChildIndex(), -1);
}

TEST (AutomationSet, LegacyConversionsWithHandlesAlwaysEnd)
{
    // The cases put handles where a spline lacks a neighbour or has almost no width. With widths
    // of 1e-300 even the square underflows to zero, so coefficients that divide by it are not
    // finite. The test asks only that the conversion ends, that no combined curve is left and that
    // the points are finite and in range.
    struct Case { const char* what; juce::String points; };
    const Case cases[] = {
        { "handle between nodes", Block ({ { 0, 0.1, 1 }, { 2, 0.9, 0 }, { 4, 0.2, 1 } }) },
        { "handle first", Block ({ { 0, 0.1, 0 }, { 2, 0.9, 1 } }) },
        { "handle last", Block ({ { 0, 0.9, 1 }, { 2, 0.1, 0 } }) },
        { "handles at one beat", Block ({ { 1, 0.1, 1 }, { 1, 0.9, 0 }, { 1, 0.2, 1 } }) },
        // Points too close together for a spline: the straight line crosses.
        { "too close for a spline", Block ({ { 0, 0.0, 1 }, { 1e-9, 1.0, 0 }, { 1e12, 0.0, 1 } }) },
        { "steep", Block ({ { 0, 0.49999, 1 }, { 1e-300, 0.50001, 0 }, { 2e-300, 0.49999, 1 } }) },
    };

    for (const auto& c : cases)
    {
        auto element = LegacySet (c.points);
        AutomationSetData::Ptr set = new AutomationSetData();
        ASSERT_TRUE (set->ReadXml (element.get())) << c.what;
        EXPECT_EQ (CurveWithFunction (*set, DF_FILTER_LOW_HIGH_CUT), nullptr) << c.what;
        for (int i = 0; i < set->GetNumCurves(); ++i)
            for (const auto& [x, v, node] : Points (*set->GetCurve (i)))
            {
                EXPECT_TRUE (std::isfinite (x)) << c.what;
                EXPECT_TRUE (v >= 0.0 && v <= 1.0) << c.what;
            }
    }
}

TEST (AutomationSet, ACrossingSearchThatNeverConvergesTakesTheStraightLine)
{
    // Between the node (0, 0.4) and the handle (1, 0.55) the spline crosses 0.5 near 0.47, but
    // the search follows the nearer midpoint towards the handle and never gets within 0.0001.
    const auto spline = BuildHermiteSpline ({ 0, 0.4 }, { 1, 0.55 }, { 3, 0.1 });
    ASSERT_TRUE (spline.IsCubic());
    // The spline reads about 0.4492 at 0.25 and 0.5477 at 0.75. The upper one is slightly nearer
    // to 0.5, 0.0477 against 0.0508, so the search turns away from the crossing near 0.47 and
    // finds nothing.
    ASSERT_FALSE (AutomationSetData::SplineCrossing (spline, 0.0, 1.0, 0.5).has_value());

    auto element = LegacySet (Block ({ { 0, 0.4, 1 }, { 1, 0.55, 0 }, { 3, 0.1, 1 } }));
    AutomationSetData::Ptr set = new AutomationSetData();
    ASSERT_TRUE (set->ReadXml (element.get()));
    auto* low = CurveWithFunction (*set, DF_FILTER_LOW_CUT);
    auto* high = CurveWithFunction (*set, DF_FILTER_HIGH_CUT);
    ASSERT_NE (low, nullptr);
    ASSERT_NE (high, nullptr);

    // The line from (0, 0.4) to (1, 0.55) reaches 0.5 at 2/3.
    const auto hasNode = [] (const AutomationCurveData& curve, double x, double v)
    {
        // The position gets a small tolerance because 2/3 has no exact double; the value must
        // match exactly.
        for (const auto& [px, pv, node] : Points (curve))
            if (node && std::abs (px - x) < 1e-12 && pv == v)
                return true;
        return false;
    };
    // Both curves need a node at the crossing, found as (0.5 - 0.4) / (0.55 - 0.4) = 2/3. The high
    // cut is fully open at 1 there and the low cut begins at 0, so neither jumps when the value
    // passes from one half to the other.
    EXPECT_TRUE (hasNode (*high, 2.0 / 3.0, 1.0));
    EXPECT_TRUE (hasNode (*low, 2.0 / 3.0, 0.0));
    EXPECT_TRUE (hasNode (*high, 0.0, 0.8)) << "the first node's lower half";
    // The last node's value of 0.1 lies in the lower half and is doubled to 0.2.
    EXPECT_TRUE (hasNode (*high, 3.0, 0.2)) << "the falling crossing after the handle still ends at the last node";
    for (auto* curve : { low, high })
        for (int i = 1; i < curve->GetNumPoints(); ++i)
            EXPECT_LE (curve->GetPoint (i - 1)->GetPosition(), curve->GetPoint (i)->GetPosition());
}

TEST (AutomationSet, SplineCrossingIsBounded)
{
    // These three points lie on one line, so the crossing is at 1. The result is checked by its
    // value, within the 0.0001 at which the search stops, and not by its position.
    const auto rising = BuildHermiteSpline ({ 0, 0 }, { 1, 0.5 }, { 2, 1 });
    const auto crossing = AutomationSetData::SplineCrossing (rising, 0.0, 2.0, 0.5);
    ASSERT_TRUE (crossing.has_value());
    EXPECT_NEAR (rising.Evaluate (*crossing), 0.5, 0.0001);

    const auto flat = BuildHermiteSpline ({ 0, 0.1 }, { 1, 0.1 }, { 2, 0.1 });
    // A spline that stays at 0.1 never reaches 0.5. The search must give up with no result instead
    // of running on.
    EXPECT_FALSE (AutomationSetData::SplineCrossing (flat, 0.0, 2.0, 0.5).has_value());

    // The value 0.5 is halfway from 0.25 to 0.75, so the answer is halfway from 0 to 4. When the
    // second point is at the same position or before the first, the first position is returned: 5
    // in the last line, not the 3 that interpolation would give.
    EXPECT_DOUBLE_EQ (AutomationSetData::LineCrossing ({ 0, 0.25 }, { 4, 0.75 }), 2.0);
    EXPECT_DOUBLE_EQ (AutomationSetData::LineCrossing ({ 3, 0.25 }, { 3, 0.75 }), 3.0);
    EXPECT_DOUBLE_EQ (AutomationSetData::LineCrossing ({ 5, 0.25 }, { 1, 0.75 }), 5.0);
}

TEST (AutomationSet, RecordMidiValuesAndCurves)
{
    TrackData::Ptr track = new TrackData();
    AutomationSetData::Ptr set = new AutomationSetData();
    // Kind and tempo are set on the set before any curve exists, and RecordMidi must hand them to
    // the curves it creates.
    set->SetCurveKind (DT_PATTERN_AUTOMATION_CURVE);
    set->SetTempo (120.0);

    // A pitch wheel must give exactly 0.5 at 8192 and exactly 1 at 16383. No single divisor does
    // both: 8192 / 16383 is about 0.50003 and 16383 / 16384 about 0.99994.
    struct Case { juce::MidiMessage message; int function; double value; };
    const Case cases[] = {
        { juce::MidiMessage::pitchWheel (1, 8192), DF_PITCH_WHEEL, 0.5 },
        { juce::MidiMessage::pitchWheel (1, 16383), DF_PITCH_WHEEL, 1.0 },
        { juce::MidiMessage::pitchWheel (1, 0), DF_PITCH_WHEEL, 0.0 },
        { juce::MidiMessage::controllerEvent (1, 1, 64), DF_MOD_WHEEL, 64.0 / 127.0 },
        { juce::MidiMessage::controllerEvent (2, 11, 127), DF_EXPRESSION_PEDAL, 1.0 },
        { juce::MidiMessage::controllerEvent (1, 64, 0), DF_SUSTAIN_PEDAL, 0.0 },
        { juce::MidiMessage::channelPressureChange (1, 100), DF_AFTERTOUCH, 100.0 / 127.0 },
        { juce::MidiMessage::aftertouchChange (1, 60, 30), DF_AFTERTOUCH, 30.0 / 127.0 },
    };

    double beat = 0.0;
    for (const auto& c : cases)
    {
        beat += 1.0;
        set->RecordMidi (c.message, beat, track.get());
        const int index = set->FindCurve (track.get(), DT_TRACK, c.function, -1);
        ASSERT_GE (index, 0) << c.function;
        auto* curve = set->GetCurve (index);
        EXPECT_TRUE (curve->IsRecording());
        // The beats are 1 apart, more than the spacing of 1/3, so a second value for a function
        // brings a hold point at its own beat. Reading at that beat must give the new value, not
        // the held one.
        EXPECT_DOUBLE_EQ (curve->RecordedValueAt (beat), c.value) << c.function;
        EXPECT_DOUBLE_EQ (curve->GetMinimumSpacing(), 1.0 / 3.0);
    }
    // Three pitch wheel messages share one curve and so do channel pressure and key aftertouch,
    // which makes five curves from eight messages.
    EXPECT_EQ (set->GetNumCurves(), 5) << "one curve per function and track";
    EXPECT_EQ (set->GetSelectedChildIndex(), -1) << "the selection stays as it was";

    // A note, a controller with no matching function and a message without a track are all
    // ignored, so no curve is added.
    set->RecordMidi (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 9.0, track.get());
    set->RecordMidi (juce::MidiMessage::controllerEvent (1, 7, 10), 9.0, track.get());
    set->RecordMidi (juce::MidiMessage::pitchWheel (1, 100), 9.0, nullptr);
    EXPECT_EQ (set->GetNumCurves(), 5);

    set->StopRecording (10.0);
    for (int i = 0; i < set->GetNumCurves(); ++i)
        EXPECT_FALSE (set->GetCurve (i)->IsRecording());

    // The curves count the track: teardown releases them.
    set->ClearAllTargets();
}

TEST (AutomationSet, FindCopyAndRetarget)
{
    ServerHarness harness;
    RackData::Ptr rack = new RackData();
    TrackData::Ptr track = new TrackData();
    AutomationSetData::Ptr set = new AutomationSetData();
    // The kind of curve follows from the parent: under a rack, the set gives the curves it
    // receives the rack kind.
    set->SetParent (rack.get());
    EXPECT_EQ (set->GetCurveKind(), DT_RACK_AUTOMATION_CURVE);

    auto* a = set->AddCurve (new AutomationCurveData());
    a->SetTarget (track.get(), DT_TRACK, DF_POST_GAIN, 3);
    a->AddPoint (0.0, 0.5, false, true);
    auto* b = set->AddCurve (new AutomationCurveData());
    b->SetTarget (rack.get(), DT_RACK, DF_POST_GAIN, -1);
    b->AddPoint (1.0, 0.25, false, true);
    EXPECT_EQ (a->GetDataType(), DT_RACK_AUTOMATION_CURVE);
    EXPECT_EQ (set->AddCurve (nullptr), nullptr);

    // The -1 is a wildcard only in the search. The rack curve, stored with -1 itself, is not found
    // when 7 is asked for.
    EXPECT_EQ (set->FindCurve (track.get(), DT_TRACK, DF_POST_GAIN, -1), 0) << "-1 matches any parameter";
    EXPECT_EQ (set->FindCurve (track.get(), DT_TRACK, DF_POST_GAIN, 4), -1);
    EXPECT_EQ (set->FindCurve (rack.get(), DT_RACK, DF_POST_GAIN, 7), -1);

    AutomationSetData::Ptr copy = new AutomationSetData();
    copy->CopyFrom (set.get());
    ASSERT_EQ (copy->GetNumCurves(), 2);
    EXPECT_NE (copy->GetCurve (0)->GetPoint (0), a->GetPoint (0));
    copy->GetCurve (0)->GetPoint (0)->SetValue (0.9);
    EXPECT_EQ (a->GetPoint (0)->GetValue(), 0.5) << "each copy has points of its own";

    // Curves of a copied track follow the copy.
    TrackData::Ptr trackCopy = new TrackData();
    trackCopy->CopyFrom (track.get());
    copy->RetargetCopied (trackCopy.get(), trackCopy.get());
    EXPECT_EQ (copy->GetCurve (0)->GetTargetObject(), trackCopy.get());

    RackData::Ptr otherRack = new RackData();
    // Only the curve aimed at a rack is kept and pointed at the new one. The track curve is
    // dropped, so the rack curve moves from index 1 to index 0.
    copy->RetargetRackCurves (otherRack.get());
    ASSERT_EQ (copy->GetNumCurves(), 1);
    EXPECT_EQ (copy->GetCurve (0)->GetTargetObject(), otherRack.get());

    // Empties what the harness collected during the setup, so that the later call returns only
    // what the removal sent.
    TakeSent (harness);
    set->SetSelectedChild (0);
    set->RemoveCurvesTargeting (track.get());
    EXPECT_EQ (set->GetNumCurves(), 1);
    // The removed curve was the selected one, so the set must end with no selection and not with
    // an index that now names the other curve.
    EXPECT_EQ (set->GetSelectedChildIndex(), -1);
    const auto sent = TakeSent (harness);
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].target, DT_PATTERN_AUTOMATION_CURVE);
    EXPECT_EQ (sent[0].function, DF_REMOVE);
}

TEST (AutomationSet, TargetsResolveAndValidateAgainstTheSong)
{
    SongData::Ptr song = new SongData();
    TrackData::Ptr track = new TrackData();
    TrackData::Ptr second = new TrackData();
    // Both go in ahead of the master track, which gives them the indices 0 and 1. The second curve
    // below relies on this, as its parameter of 1 is used as a track index.
    song->InsertTrack (track.get(), -1); // before the song's master track
    song->InsertTrack (second.get(), -1);

    auto element = juce::parseXML ("<automation_set target_uid=\"0000000000000000000000000000d00d\">"
                                   "<automation_curve target=\"DT_TRACK\" function=\"DF_MUTE\" target_object=\"" + track->GetUidString() + "\"/>"
                                   "<automation_curve target=\"DT_TRACK\" function=\"DF_SOLO\" parameter=\"1\" target_object=\"0000000000000000000000000000dead\"/>"
                                   "<automation_curve target=\"DT_RACK\" function=\"DF_SOLO\" parameter=\"5\" target_object=\"0000000000000000000000000000beef\"/>"
                                   "<other/></automation_set>");
    AutomationSetData::Ptr set = new AutomationSetData();
    ASSERT_TRUE (set->ReadXml (element.get()));
    ASSERT_EQ (set->GetNumCurves(), 3);
    EXPECT_TRUE (set->HasOwnerUid (juce::Uuid (juce::String ("0000000000000000000000000000d00d"))));
    EXPECT_FALSE (set->HasOwnerUid (juce::Uuid::null()));

    // The three curves take three paths: a known uid finds its track, an unknown one falls back to
    // the track index, and a rack that is not found leaves no object and a function of 0. Once a
    // target is found the stored uid text is emptied.
    set->ResolveTargets (song.get());
    EXPECT_EQ (set->GetCurve (0)->GetTargetObject(), track.get());
    EXPECT_EQ (set->GetCurve (1)->GetTargetObject(), second.get()) << "unknown uid: the track at the parameter's index";
    EXPECT_EQ (set->GetCurve (2)->GetTargetObject(), nullptr);
    EXPECT_EQ (set->GetCurve (2)->GetFunction(), 0);
    EXPECT_TRUE (set->GetCurve (0)->GetTargetUidText().isEmpty());

    song->RemoveChildObject (second.get());
    // Only the curve on the removed track goes, three down to two. The rack curve that never had
    // an object is kept.
    set->ValidateTargets (song.get());
    EXPECT_EQ (set->GetNumCurves(), 2);
    set->ClearAllTargets();
}
