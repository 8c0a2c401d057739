/*
 * Takes live-control lists through XML and back: reading a list against a song, writing it out
 * again, adding a file's controls to a list already in use, and saving and loading a whole song. A
 * control's target is stored as a uid, so reading needs a song to look it up in; FixtureSong
 * supplies one whose two tracks carry the fixture's uids. Reading a list also takes its oscillator
 * flag, while loading a file into a list adds the controls alone and renews their uids. Along the
 * way the tests pin down what happens to missing attributes, bytes out of range, lost targets and
 * unusable files.
 */
#include "ModelTestHelpers.h"

#include "model/LiveControlListData.h"
#include "model/RackData.h"
#include "model/SongData.h"
#include "model/SongXmlNames.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "tests/common/TestSupport.h"
#include "server/DataTypes.h"

#include <cmath>

using namespace ModelTest;

// Live-control lists as songs and live-control files give them, which may come from anywhere.

namespace
{
/** A song with two tracks whose uids the live-control fixture names. */
struct FixtureSong
{
    // The uids have to be in place before a list is read against the song, since that is when
    // stored uids are turned into pointers to these tracks.
    FixtureSong()
    {
        song->AppendChild (first.get());
        song->AppendChild (second.get());
        GiveUid (*first, "0000000000000000000000000000a001");
        GiveUid (*second, "0000000000000000000000000000a002");
    }

    // Sets the uid by reading a one-attribute element. The qualified call runs the base class's
    // ReadXml even if the object's own class overrides it, so no track data is expected in the
    // element.
    static void GiveUid (ServerObject& object, const char* uid)
    {
        const auto element = juce::parseXML (juce::String ("<x uid=\"") + uid + "\"/>");
        object.ServerObject::ReadXml (element.get());
    }

    // Both members are built before the constructor's body runs, so it can append the tracks at
    // once. The Ptr members keep the tracks alive for comparing pointers later.
    SongData::Ptr song = new SongData();
    TrackData::Ptr first = new TrackData(), second = new TrackData();
};

} // namespace

TEST (LiveControlFile, FixtureRoundTripsEveryAttributeAndClampsMidiBytes)
{
    FixtureSong s;
    const auto fixture = juce::parseXML (Fixture ("live_control_list.xml"));
    ASSERT_NE (fixture, nullptr);

    LiveControlListData::Ptr list = new LiveControlListData();
    // The second argument is the song in which target uids are looked up; without these tracks in
    // it the pointer checks below could not hold.
    ASSERT_TRUE (list->ReadXml (fixture.get(), s.song.get()));
    ASSERT_EQ (list->GetCount(), 4) << "other children are ignored";
    EXPECT_FALSE (list->GetSendOscillatorsOut());
    EXPECT_EQ (list->GetSelectedChildIndex(), 1);

    auto* pad = list->GetControl (0);
    EXPECT_EQ (pad->GetTargetX(), s.first.get());
    EXPECT_EQ (pad->GetTargetY(), s.second.get());
    EXPECT_EQ (pad->GetFunctionX(), (int) DF_MUTE);
    EXPECT_EQ (pad->GetTargetKindY(), (int) DT_TRACK);
    EXPECT_EQ (pad->GetNumerator(), 1);
    EXPECT_EQ (pad->GetDenominator(), 8);
    // The uid text is empty once the target itself has been found.
    EXPECT_TRUE (pad->GetTargetUidTextX().isEmpty());
    for (int i = 0; i < list->GetCount(); ++i)
    {
        EXPECT_FALSE (list->GetControl (i)->GetSendOscillatorsOut()) << "the text 0 turns the flag off for every control";
        EXPECT_FALSE (list->GetControl (i)->IsSelected());
    }

    struct Bytes { int channel, one, two, channelY, oneY, twoY; };
    const Bytes expected[] = {
        { 9, 74, 33, 4, 71, 12 },
        { 15, 127, 0, 0, 127, 127 }, // out of range in the file: clamped
        { 3, 60, 90, 3, 60, 90 },    // no Y bytes: the X bytes just read
    };
    // The fourth control is left out here; it is the slider checked below for its position, size
    // and lost target.
    for (int i = 0; i < 3; ++i)
    {
        auto* c = list->GetControl (i);
        // The getters' results go into a local struct because std::tie binds references to
        // variables and cannot take temporaries.
        const Bytes got { c->GetChannel(), c->GetMidiByteOne(), c->GetMidiByteTwo(), c->GetChannelY(), c->GetMidiByteOneY(), c->GetMidiByteTwoY() };
        EXPECT_EQ (std::tie (got.channel, got.one, got.two, got.channelY, got.oneY, got.twoY),
                   std::tie (expected[i].channel, expected[i].one, expected[i].two, expected[i].channelY, expected[i].oneY, expected[i].twoY))
            << "control " << i;
    }

    // The slider names a target the song lacks. Its kind and function go back to 0 and its
    // parameter to -1, so no half-set link remains.
    auto* slider = list->GetControl (3);
    EXPECT_EQ (slider->GetX(), 0) << "a negative position moves to 0";
    EXPECT_EQ (slider->GetHeight(), 23) << "a flat slider gains the room of its arrows";
    EXPECT_EQ (slider->GetY(), 10);
    EXPECT_EQ (slider->GetTargetX(), nullptr) << "a target that is not in the song is lost";
    EXPECT_EQ (slider->GetTargetKindX(), 0);
    EXPECT_EQ (slider->GetFunctionX(), 0);
    EXPECT_EQ (slider->GetParameterX(), -1);

    juce::XmlElement written ("live_control_list");
    list->WriteXml (&written);

    // The fully set control comes back with every attribute of the file.
    const auto* original = fixture->getChildByName ("live_control");
    const auto* copy = written.getChildByName ("live_control");
    ASSERT_NE (copy, nullptr);
    // The count catches an extra attribute. It also catches a missing one whose value is 0,
    // because the lookup below gives an empty string, which reads as 0 too.
    EXPECT_EQ (copy->getNumAttributes(), original->getNumAttributes());
    for (int i = 0; i < original->getNumAttributes(); ++i)
    {
        const auto attribute = original->getAttributeName (i);
        const auto want = original->getAttributeValue (i), got = copy->getStringAttribute (attribute);
        // Numbers are compared by value, since the same number may be written with other digits,
        // such as 0.5 and 0.50. Any other text has to match exactly.
        if (want.containsOnly ("-0123456789."))
            EXPECT_FLOAT_EQ (got.getFloatValue(), want.getFloatValue()) << attribute;
        else
            EXPECT_EQ (got, want) << attribute;
    }
    EXPECT_EQ (written.getChildByName ("send_oscillators_out")->getAllSubText(), "0");
    EXPECT_EQ (written.getStringAttribute ("uid"), fixture->getStringAttribute ("uid"));
    EXPECT_EQ (written.getIntAttribute ("selected_child"), 1);

    // Reading what was written and writing it again changes nothing.
    LiveControlListData::Ptr again = new LiveControlListData();
    // Reads against the same song, so the targets resolve again and their uids can be written a
    // second time.
    ASSERT_TRUE (again->ReadXml (&written, s.song.get()));
    juce::XmlElement rewritten ("live_control_list");
    again->WriteXml (&rewritten);
    // With false the order of attributes counts as well, so the second writing must match the
    // first in order and not just in content.
    EXPECT_TRUE (rewritten.isEquivalentTo (&written, false)) << rewritten.toString() << "\n" << written.toString();
}

TEST (LiveControlFile, ReadingKeepsCurrentValuesAndControlsAlreadyThere)
{
    LiveControlListData::Ptr list = new LiveControlListData();
    LiveControlData::Ptr existing = new LiveControlData();
    // This control is in the list before the read, to show that reading appends and does not
    // replace.
    list->AddControl (existing.get());

    LiveControlData::Ptr control = new LiveControlData();
    // Both values differ from what the element gives, which is nothing but x, so they can only
    // survive if absent attributes are skipped.
    control->SetMidiByteOne (20);
    control->SetLowRangeX (0.25f);
    const auto element = juce::parseXML ("<live_control_list><send_oscillators_out>1</send_oscillators_out>"
                                         "<live_control x=\"1\"/></live_control_list>");
    // The first child is the flag's element, so the next one is the live_control. A null song is
    // accepted here because the control names no target.
    ASSERT_TRUE (control->ReadXml (element->getFirstChildElement()->getNextElement(), nullptr));
    EXPECT_EQ (control->GetMidiByteOne(), 20) << "a missing attribute keeps the current value";
    // With no Y byte in the file, Y takes the X byte as it stands after reading, which is the 20
    // set before.
    EXPECT_EQ (control->GetMidiByteOneY(), 20);
    EXPECT_FLOAT_EQ (control->GetLowRangeX(), 0.25f);
    EXPECT_EQ (control->GetX(), 1);

    ASSERT_TRUE (list->ReadXml (element.get(), nullptr));
    // One control from before plus one from the file; the older one keeps index 0.
    EXPECT_EQ (list->GetCount(), 2);
    EXPECT_EQ (list->GetControl (0), existing.get());
    EXPECT_TRUE (list->GetSendOscillatorsOut());

    // A null element is refused with false by both the list and the control.
    EXPECT_FALSE (list->ReadXml (nullptr, nullptr));
    EXPECT_FALSE (control->ReadXml (nullptr, nullptr));
}

TEST (LiveControlFile, ClampsBytesOnSetAndNamesNoteButtons)
{
    LiveControlData::Ptr c = new LiveControlData();
    // Channels are held to 0..15, so both ends are tried together with the values just outside
    // them.
    const std::pair<int, int> channels[] = { { -1, 0 }, { 0, 0 }, { 15, 15 }, { 16, 15 }, { 300, 15 } };
    for (auto [in, out] : channels)
    {
        c->SetChannel (in);
        c->SetChannelY (in);
        EXPECT_EQ (c->GetChannel(), out) << in;
        EXPECT_EQ (c->GetChannelY(), out) << in;
    }
    const std::pair<int, int> bytes[] = { { -5, 0 }, { 64, 64 }, { 128, 127 }, { 1000, 127 } };
    for (auto [in, out] : bytes)
    {
        c->SetMidiByteOne (in);
        c->SetMidiByteTwo (in);
        c->SetMidiByteOneY (in);
        c->SetMidiByteTwoY (in);
        // One sum covers the four setters: 1000 becomes 127 in each, giving 4 x 127 = 508, and -5
        // becomes 0 in each.
        EXPECT_EQ (c->GetMidiByteOne() + c->GetMidiByteTwo() + c->GetMidiByteOneY() + c->GetMidiByteTwoY(), 4 * out) << in;
    }

    c->SetControlType (LiveControlData::noteButtonControl);
    c->SetMidiByteOne (60);
    c->SetChannel (2);
    // Without a name of its own a note button is named after its note and channel. Note 60 reads
    // as C5, and the stored channel 2 is shown counting from 1, as 3.
    EXPECT_EQ (c->GetName(), "C5 ch: 3");
    juce::XmlElement element ("live_control");
    c->WriteXml (&element);
    EXPECT_EQ (element.getStringAttribute ("name"), "") << "the derived name is not stored, so it follows the note";
    c->SetName ("Kick", true);
    EXPECT_EQ (c->GetName(), "Kick");
}

TEST (LiveControlFile, LoadFileAddsRenewedControlsWithTheirTargets)
{
    FixtureSong s;
    LiveControlListData::Ptr list = new LiveControlListData();
    LiveControlData::Ptr selected = new LiveControlData();
    list->AddControl (selected.get());
    // Adding the control selected it; the deselection checked after the load means nothing unless
    // this holds first.
    ASSERT_TRUE (selected->IsSelected());

    ASSERT_TRUE (list->LoadFile (Fixture ("live_control_list.xml"), s.song.get()));
    ASSERT_EQ (list->GetCount(), 5);
    EXPECT_FALSE (selected->IsSelected()) << "controls already there are deselected";
    EXPECT_TRUE (list->GetSendOscillatorsOut()) << "the file's flag is not read";
    auto* pad = list->GetControl (1);
    // The uid in the file is replaced on loading, and the origin uid follows the new one, so
    // loading a file twice need not give two controls one uid.
    EXPECT_NE (pad->GetUidString(), "00000000000000000000000000000001");
    EXPECT_EQ (pad->GetOriginUid(), pad->GetUid());
    EXPECT_EQ (pad->GetTargetX(), s.first.get());
    // Index 2 is the file's second control, as the list already held one. Its byte out of range is
    // clamped on this path too.
    EXPECT_EQ (list->GetControl (2)->GetMidiByteOne(), 127);

    TempFolder temp;
    const auto other = temp.Get().getChildFile ("other.xml");
    // Three ways to fail: a wrong root element, XML that breaks off, and a file that does not
    // exist. Each returns false, and the count of 5 at the end shows that none added a control.
    ASSERT_TRUE (other.replaceWithText ("<set/>"));
    EXPECT_FALSE (list->LoadFile (other, s.song.get()));
    ASSERT_TRUE (other.replaceWithText ("<live_control_list><live_control"));
    EXPECT_FALSE (list->LoadFile (other, s.song.get()));
    EXPECT_FALSE (list->LoadFile (temp.Get().getChildFile ("missing.xml"), s.song.get()));
    EXPECT_EQ (list->GetCount(), 5);
}

TEST (LiveControlFile, FilesCannotGiveAnOscillatorAPeriodOfZero)
{
    // Time and note value are both zero, so neither way of setting the period is usable as given.
    // Each is raised to its lowest value: the time to 0.03, the note value to 1/1.
    const auto element = juce::parseXML ("<live_control oscillator_type=\"1\" oscillator_time=\"0\" numerator=\"0\""
                                         " denominator=\"0\" oscillator_use_bpm=\"0\"/>");
    LiveControlData::Ptr c = new LiveControlData();
    ASSERT_TRUE (c->ReadXml (element.get(), nullptr));
    EXPECT_FLOAT_EQ (c->GetOscillatorTime(), 0.03f);
    EXPECT_EQ (c->GetNumerator(), 1);
    EXPECT_EQ (c->GetDenominator(), 1);

    LiveControlListData::Ptr list = new LiveControlListData();
    list->AddControl (c.get());
    // The phase comes from dividing by the period, so a period of zero would leave infinity or NaN
    // in the phase and the value. One block is enough to show it.
    list->AdvanceOscillators (120.0, 512);
    EXPECT_TRUE (std::isfinite (c->GetPhase()));
    EXPECT_TRUE (std::isfinite (c->GetValueX()));
}

TEST (LiveControlFile, TheLinkedFlagIsSavedOnlyWhenSetAndCopied)
{
    LiveControlData::Ptr c = new LiveControlData();
    juce::XmlElement plain ("live_control");
    c->WriteXml (&plain);
    EXPECT_FALSE (plain.hasAttribute ("linked")) << "files of unlinked controls stay as they were";

    c->SetLinked (true);
    juce::XmlElement element ("live_control");
    c->WriteXml (&element);
    EXPECT_EQ (element.getIntAttribute ("linked"), 1);
    LiveControlData::Ptr read = new LiveControlData();
    read->ReadXml (&element);
    EXPECT_TRUE (read->GetLinked());
    // Reading the element without the attribute must leave the flag set by the read before, so the
    // same control is used again.
    read->ReadXml (&plain);
    EXPECT_TRUE (read->GetLinked()) << "a file without the attribute keeps the current flag";

    LiveControlData::Ptr copy = new LiveControlData();
    copy->CopyFrom (c.get());
    EXPECT_TRUE (copy->GetLinked());
}

TEST (LiveControlFile, ASongReadFromItsFileKeepsItsControlsLinks)
{
    // A track and a send track, each with its rack, and controls aimed at a track and a rack.
    SongData::Ptr saved = new SongData();
    auto* track = saved->AddNewTrack (1, {});
    auto* send = saved->AddNewTrack (4, {});
    ASSERT_NE (track, nullptr);
    ASSERT_NE (send, nullptr);
    LiveControlData::Ptr onTrack = new LiveControlData(), onRack = new LiveControlData();
    // The three links cover a track, a send track's rack and a track's rack, so loading has to
    // find racks as well as tracks. One control uses both its X and Y targets.
    onTrack->SetTargetX (track, DT_TRACK, DF_MUTE, -1);
    onRack->SetTargetX (send->GetOutputRack(), DT_RACK, DF_POST_GAIN, -1);
    onRack->SetTargetY (track->GetOutputRack(), DT_RACK, DF_PAN_LOGARITHMIC, -1);
    saved->GetLiveControlList()->AddControl (onTrack.get());
    saved->GetLiveControlList()->AddControl (onRack.get());

    TempFolder temp;
    const auto path = temp.Get().getChildFile ("Linked.song").getFullPathName();
    juce::XmlElement written (SongXml::song);
    MovedFilesMap moved;
    ASSERT_TRUE (saved->WriteXml (written, path, moved));

    SongData::Ptr loaded = new SongData();
    juce::ReferenceCountedArray<StreamProcessorData> context;
    // The links can only be restored once the tracks and racks they name exist in the loaded song.
    ASSERT_TRUE (loaded->Load (&written, path, &context));
    auto* controls = loaded->GetLiveControlList();
    ASSERT_EQ (controls->GetCount(), 2);
    auto* loadedTrack = loaded->GetTrack (0);
    auto* loadedSend = loaded->GetTrack (1);
    // Compared with the loaded song's own objects: a link still pointing into the saved song would
    // fail here, though the uids might agree.
    EXPECT_EQ (controls->GetControl (0)->GetTargetX(), loadedTrack);
    EXPECT_EQ (controls->GetControl (1)->GetTargetX(), loadedSend->GetOutputRack());
    EXPECT_EQ (controls->GetControl (1)->GetTargetY(), loadedTrack->GetOutputRack());
    EXPECT_EQ (controls->GetControl (1)->GetFunctionY(), DF_PAN_LOGARITHMIC);
}
