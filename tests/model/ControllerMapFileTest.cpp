// The controller map's two files: object-bound actions in the song file, relative actions in
// "global_midi_map.xml" in the library's User folder; and files with hostile values.

#include "model/ControllerMap.h"
#include "model/SongData.h"
#include "app/FileHelpers.h"
#include "app/ProgressWatcherConnection.h"
#include "engine/ControllerValueTable.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
// Gives a null pointer when the text is not well-formed XML. Callers that dereference the result
// at once rely on passing well-formed literals.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    return juce::XmlDocument::parse (text);
}

// Names come out in the order the element stores them, so comparing two of these arrays checks the
// order of writing as well as the set of names.
juce::StringArray attributeNames (const juce::XmlElement& e)
{
    juce::StringArray names;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.add (e.getAttributeName (i));
    return names;
}

// The attributes of a written relative action, compared in exactly this order. A bound action has
// the same list with "target_object_uid" appended, so a new attribute has to be added here at the
// place where it is written.
const juce::StringArray writtenOrder { "control_code", "channel", "target", "function", "parameter_index",
                                       "encoder_sensitivity", "soft_takeover", "invert", "omni", "high_range",
                                       "low_range", "type", "old_type", "product_id", "qv_type" };

// Compares the settings but not the target object: a reloaded action points at a newly made
// object, or at none, so the callers check the binding themselves. The checks are EXPECTs, so one
// run reports every setting that differs.
void expectSameSettings (const ControllerAction& a, const ControllerAction& b)
{
    EXPECT_EQ (a.GetControlCode(), b.GetControlCode());
    EXPECT_EQ (a.GetChannel(), b.GetChannel());
    EXPECT_EQ (a.GetTarget(), b.GetTarget());
    EXPECT_EQ (a.GetFunction(), b.GetFunction());
    EXPECT_EQ (a.GetParameterIndex(), b.GetParameterIndex());
    EXPECT_FLOAT_EQ (a.GetEncoderSensitivity(), b.GetEncoderSensitivity());
    EXPECT_EQ (a.GetSoftTakeover(), b.GetSoftTakeover());
    EXPECT_EQ (a.GetInvert(), b.GetInvert());
    EXPECT_EQ (a.GetOmni(), b.GetOmni());
    EXPECT_FLOAT_EQ (a.GetHighRange(), b.GetHighRange());
    EXPECT_FLOAT_EQ (a.GetLowRange(), b.GetLowRange());
    EXPECT_EQ (a.GetType(), b.GetType());
    EXPECT_EQ (a.GetOldType(), b.GetOldType());
    EXPECT_EQ (a.GetProductId(), b.GetProductId());
    EXPECT_EQ (a.GetQvType(), b.GetQvType());
}

// Gives an action values that survive a write and a read unchanged, so a difference afterwards
// means a lost setting. The low range stays below the high one because reading swaps a reversed
// pair, and 200 fits in the eight bits that reading keeps of the qv type.
void setAway (ControllerAction& a, int type)
{
    a.SetType (ControllerAction::encoder);
    a.SetType (type);   // the encoder becomes the old type
    a.SetInvert (true);
    a.SetSoftTakeover (false);
    a.SetOmni (true);
    a.SetLowRange (0.25f);
    a.SetHighRange (0.75f);
    a.SetEncoderSensitivity (2.5f);
    a.SetProductId (9);
    a.SetQvType (200);
}
} // namespace

// Learns two bound actions and a relative one, saves, checks each file on its own, then drops the
// song and reloads both files to compare the settings with copies taken before.
TEST (ControllerMapFiles, BoundActionsGoToTheSongAndRelativeOnesToTheGlobalFile)
{
    ServerHarness harness;
    const auto globalFile = ControllerMap::GetGlobalFile();
    ASSERT_EQ (globalFile.getParentDirectory(), juce::File (GetUserDirectory()));
    ASSERT_EQ (globalFile.getFileName(), "global_midi_map.xml");

    SongData::Ptr song (new SongData());
    auto* track = song->AddNewTrack (1, {});
    auto& map = song->GetControllerMap();
    map.AddLearnedAction (7, 1, track, DT_TRACK, DF_MUTE, -1);
    // Code 130 belongs to channel 2: codes are the controller number plus 128 for each channel
    // above the first, so 130 is 2 + 128 * (2 - 1). With no object given, the action is relative.
    map.AddLearnedAction (130, 2, nullptr, DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, 4);
    map.AddLearnedAction (12, 1, song.get(), DT_SONG, DF_PLAY, -1);
    // The relative action is listed first.
    setAway (*map.GetAction (1), ControllerAction::toggleButton);
    // Index 0 is the plug-in parameter action although it was learned second; index 1 is the
    // track's mute and index 2 the song's play, which keeps its learned settings.
    setAway (*map.GetAction (0), ControllerAction::encoder);

    const auto path = harness.GetLibrary().getChildFile ("Songs/Mapped/Mapped.song");
    path.getParentDirectory().createDirectory();
    // One save writes both files: the song itself and, because a relative action was learned, the
    // global map.
    ASSERT_TRUE (song->Save (path.getFullPathName()));

    // The song holds the bound actions, each with its object's uid.
    auto written = juce::XmlDocument::parse (path);
    ASSERT_NE (written, nullptr);
    auto* element = written->getChildByName ("controller_map");
    ASSERT_NE (element, nullptr);
    ASSERT_EQ (element->getNumChildElements(), 2);
    auto* first = element->getChildElement (0);
    EXPECT_EQ (first->getTagName(), "controller_action");
    // A copy, because the plain list is needed again below for the relative action, which must not
    // have the uid.
    auto withUid = writtenOrder;
    withUid.add ("target_object_uid");
    EXPECT_EQ (attributeNames (*first), withUid);
    EXPECT_EQ (first->getStringAttribute ("target"), "DT_TRACK");
    EXPECT_EQ (first->getStringAttribute ("function"), "DF_MUTE");
    EXPECT_EQ (first->getStringAttribute ("target_object_uid"), track->GetUidString());
    EXPECT_EQ (element->getChildElement (1)->getStringAttribute ("target_object_uid"), song->GetUidString());

    // The global file holds the relative one, without a uid.
    auto global = juce::XmlDocument::parse (globalFile);
    ASSERT_NE (global, nullptr);
    EXPECT_EQ (global->getTagName(), "controller_map");
    ASSERT_EQ (global->getNumChildElements(), 1);
    EXPECT_EQ (attributeNames (*global->getChildElement (0)), writtenOrder);
    EXPECT_EQ (global->getChildElement (0)->getStringAttribute ("target"), "DT_STREAM_PROCESSOR");

    // Loaded again as after a restart: the global file's actions first, then the song's, bound
    // to the loaded objects.
    std::vector<ControllerAction::Ptr> saved;
    // The copies are made through the XML into separate actions, since releasing the song and
    // reloading the global file replace the originals. They are read without a song, so no uid can
    // be resolved to an object.
    for (int i = 0; i < map.GetNumActions(); ++i)
    {
        juce::XmlElement copy ("copy");
        map.GetAction (i)->WriteXml (copy);
        saved.push_back (new ControllerAction());
        saved.back()->ReadXml (*copy.getChildElement (0), nullptr);
    }
    // Taken before the song is released, because the track pointer must not be used afterwards.
    const auto trackUid = track->GetUidString();
    song = nullptr;
    // The relative actions live in a list shared by all maps, which outlasts the song. Without
    // this reload the new song would find them in memory, and the global file's content would go
    // untested.
    ControllerMap::ReloadGlobalFile();
    SongData::Ptr loaded (new SongData());
    // Loads from the document parsed above, so what was checked attribute by attribute is also
    // what gets read.
    ASSERT_TRUE (loaded->Load (written.get(), path.getFullPathName(), nullptr));
    auto& again = loaded->GetControllerMap();
    ASSERT_EQ (again.GetNumActions(), 3);
    for (int i = 0; i < 3; ++i)
        expectSameSettings (*again.GetAction (i), *saved[(size_t) i]);
    EXPECT_TRUE (again.GetAction (0)->IsRelative());
    auto* boundTrack = again.GetAction (1)->GetTargetObject();
    ASSERT_NE (boundTrack, nullptr);
    EXPECT_EQ (boundTrack->GetUidString(), trackUid);
    // The binding must lead to the loaded song's own track, found again by uid, and not to a
    // separate object carrying the same uid.
    EXPECT_EQ (boundTrack, loaded->FindObjectByUid (trackUid));
    EXPECT_EQ (again.GetAction (2)->GetTargetObject(), loaded.get());
    EXPECT_FALSE (again.GetAction (1)->IsTakenOver());
    // Counter-check: the codes in this map are 130, 7 and 12, so code 1 must not count as mapped.
    EXPECT_FALSE (again.IsControllerMapped (1));

    // Every other song shares the relative action.
    SongData::Ptr other (new SongData());
    ASSERT_EQ (other->GetControllerMap().GetNumActions(), 1);
    expectSameSettings (*other->GetControllerMap().GetAction (0), *saved[0]);

    // A song bound to itself does not keep itself alive.
    EXPECT_EQ (loaded->getReferenceCount(), 1);
}

// Follows the shared relative list through several songs that save or go away in different orders.
// The file may change only when a save follows a change to the list, whichever song made that
// change.
TEST (ControllerMapFiles, AnOlderCopyOfTheRelativeActionsNeverErasesALaterLearn)
{
    ServerHarness harness;
    const auto globalFile = ControllerMap::GetGlobalFile();
    // Returns -1 for a missing or unreadable file, which keeps that case apart from 0, a valid
    // file without actions.
    auto relativeActionsInFile = [&globalFile]
    {
        auto root = juce::XmlDocument::parse (globalFile);
        return root != nullptr ? root->getNumChildElements() : -1;
    };

    SongData::Ptr older (new SongData());   // made while the global file was empty
    {
        SongData::Ptr learner (new SongData());
        learner->GetControllerMap().AddLearnedAction (20, 1, nullptr, DT_GLOBAL, DF_PRE_ROLL, -1);
        juce::XmlElement element ("song");
        // Saving the map takes two steps: this call fills the song's element and prepares the
        // global content, and WritePreparedGlobalFile then puts that content on disk. Until the
        // second step the file is unchanged.
        learner->GetControllerMap().WriteSongXml (element);
        EXPECT_EQ (element.getChildByName ("controller_map")->getNumChildElements(), 0) << "relative actions are not in the song";
        ControllerMap::WritePreparedGlobalFile(); // a save's write step
        EXPECT_EQ (relativeActionsInFile(), 1);
    }

    ASSERT_EQ (older->GetControllerMap().GetNumActions(), 1) << "every song shares the relative actions";
    juce::XmlElement element ("song");
    older->GetControllerMap().WriteSongXml (element);
    ControllerMap::WritePreparedGlobalFile();
    // The element is present but empty: the map has an action, though a relative one that is not
    // written here. Only a map with no actions at all leaves the element out, as the end of this
    // test shows.
    ASSERT_NE (element.getChildByName ("controller_map"), nullptr);
    EXPECT_EQ (element.getChildByName ("controller_map")->getNumChildElements(), 0);
    older = nullptr;
    EXPECT_EQ (relativeActionsInFile(), 1) << "songs that did not change the relative actions leave the file alone";

    SongData::Ptr empty (new SongData());
    ASSERT_EQ (empty->GetControllerMap().GetNumActions(), 1);
    juce::XmlElement emptyElement ("song");
    SongData::Ptr remover (new SongData());
    // Index 0 is the single shared action, so this empties the list for all the open songs.
    remover->GetControllerMap().RemoveAction (0);
    EXPECT_EQ (empty->GetControllerMap().GetNumActions(), 0) << "a removal reaches every song";
    remover = nullptr;
    EXPECT_EQ (relativeActionsInFile(), 1) << "letting a song go writes nothing";

    // The next save rewrites the file without actions; a song without any writes no element.
    empty->GetControllerMap().WriteSongXml (emptyElement);
    // The song that removed the action is already gone, yet its change is written by another
    // song's save: the pending change belongs to the shared list and not to the song that made it.
    ControllerMap::WritePreparedGlobalFile();
    EXPECT_EQ (emptyElement.getChildByName ("controller_map"), nullptr) << "an empty map writes no element";
    EXPECT_EQ (relativeActionsInFile(), 0);
}

// Runs three kinds of save against a hook that records each write of the global file, then checks
// how a progress watcher status holds a write back without losing the change.
TEST (ControllerMapFiles, SavesWriteTheGlobalFileOutsideTheServerLockWhenItsActionsChanged)
{
    ServerHarness harness;
    const auto& serverLock = harness.GetServer().GetServerLock();
    const auto globalFile = ControllerMap::GetGlobalFile();
    // One entry for each write, telling whether the lock was held. The size therefore counts the
    // writes and the values show where they happened.
    std::vector<bool> writesUnderTheLock; // every save here runs on this thread
    ControllerMap::onWriteGlobalFile = [&] (const juce::File& file)
    {
        EXPECT_EQ (file, globalFile);
        writesUnderTheLock.push_back (serverLock.IsHeldByCurrentThread());
    };
    // The hook is static and refers to locals of this test. Resetting it in a destructor also
    // covers the early return of a failed ASSERT, and since this object is declared after those
    // locals it is destroyed before them.
    const struct ResetHook { ~ResetHook() { ControllerMap::onWriteGlobalFile = nullptr; } } resetHook;
    auto relativeActionsInFile = [&globalFile]
    {
        auto root = juce::XmlDocument::parse (globalFile);
        return root != nullptr ? root->getNumChildElements() : -1;
    };

    auto* song = harness.AddSong ("Mapped");
    auto& map = song->GetControllerMap();
    int learned = 0;
    // Adds one relative action with a new code each time: 20, 21, 22 and so on. The counter is
    // thus also the number of actions the global file must hold after a successful save.
    auto learn = [&]
    {
        const ScopedServerLock sl;
        map.AddLearnedAction (20 + learned, 1, nullptr, DT_GLOBAL, DF_PRE_ROLL, learned);
        ++learned;
    };
    const auto folder = harness.GetLibrary().getChildFile ("Songs/Mapped");
    ASSERT_TRUE (folder.createDirectory());
    auto& manager = harness.GetServer().GetSetManager();

    struct Save
    {
        const char* what;
        std::function<bool()> run;
    };
    // Each entry is run twice below, so it has to be repeatable: the first run follows a learn and
    // must write the global file, the second follows no change and must not.
    const std::vector<Save> saves = {
        { "the song's save", [&] { return song->Save (folder.getChildFile ("Mapped.song").getFullPathName()); } },
        { "the auto-save", [&] { return song->AutoSave(); } },
        { "the set's save", [&] { return manager.SaveAs (folder.getChildFile ("Mapped.set").getFullPathName()); } },
    };
    for (const auto& save : saves)
    {
        SCOPED_TRACE (save.what);
        learn();
        writesUnderTheLock.clear();
        ASSERT_TRUE (save.run());
        // The braces make a vector with the single element false: exactly one write, made without
        // the lock. A second write or one under the lock would both fail here.
        EXPECT_EQ (writesUnderTheLock, std::vector<bool> { false }) << "written once, after the lock was released";
        EXPECT_EQ (relativeActionsInFile(), learned);

        writesUnderTheLock.clear();
        ASSERT_TRUE (save.run());
        EXPECT_TRUE (writesUnderTheLock.empty()) << "unchanged actions leave the file alone";
    }

    // A status of the progress watcher while the content is made, or when it is to be written,
    // writes nothing; the next save writes the changed actions.
    auto* watcher = harness.GetServer().GetProgressWatcherConnection();
    // In the first round the status is already true while the XML is made; in the second it is
    // false then and turns true just before the write. Both paths must drop the write.
    for (const bool whileWriting : { false, true })
    {
        SCOPED_TRACE (whileWriting ? "status at the write" : "status while the content is made");
        learn();
        writesUnderTheLock.clear();
        juce::XmlElement element ("song");
        {
            const ScopedServerLock sl;
            watcher->SetStatus (! whileWriting);
            map.WriteSongXml (element);
        }
        watcher->SetStatus (true);
        ControllerMap::WritePreparedGlobalFile();
        watcher->SetStatus (false);
        // With the status cleared, a second attempt still writes nothing, so content held back
        // earlier is not left over for a later call to pick up.
        ControllerMap::WritePreparedGlobalFile();
        EXPECT_TRUE (writesUnderTheLock.empty());
        EXPECT_EQ (relativeActionsInFile(), learned - 1);

        // The dropped write did not mark the actions as saved: this save finds them still changed
        // and brings the file from learned - 1 up to learned.
        ASSERT_TRUE (song->Save (folder.getChildFile ("Mapped.song").getFullPathName()));
        EXPECT_EQ (writesUnderTheLock, std::vector<bool> { false });
        EXPECT_EQ (relativeActionsInFile(), learned);
    }
}

// Feeds out-of-range, non-numeric and unknown attribute values through ReadXml and pins down what
// each becomes, then uses and writes the resulting actions.
TEST (ControllerMapFiles, HostileValuesLoadToDefinedResults)
{
    ServerHarness harness;
    SongData::Ptr song (new SongData());
    auto* track = song->AddNewTrack (1, {});

    // The attributes are pasted into a single controller_action element, and check receives the
    // action read from it.
    struct Case
    {
        juce::String attributes;
        std::function<void (const ControllerAction&)> check;
    };
    // Codes outside 0 to 2047 become -1. A channel out of range is taken from the code: 130 / 128
    // is 1, so channel 2. Reversed ranges are swapped, and 300 & 0xff leaves 44. The two cases
    // with a uid stand last because relative actions are listed ahead of bound ones; a relative
    // case after them would not be found at the end of the list.
    const std::vector<Case> cases = {
        { "control_code=\"5000\" channel=\"1\"", [] (const ControllerAction& a) { EXPECT_EQ (a.GetControlCode(), -1); EXPECT_EQ (a.GetChannel(), 1); } },
        { "control_code=\"-7\"", [] (const ControllerAction& a) { EXPECT_EQ (a.GetControlCode(), -1); } },
        { "control_code=\"99999999999999999999\"", [] (const ControllerAction& a) { EXPECT_TRUE (a.GetControlCode() >= -1 && a.GetControlCode() < 2048); } },
        { "control_code=\"2047\" channel=\"16\"", [] (const ControllerAction& a) { EXPECT_EQ (a.GetControlCode(), 2047); EXPECT_EQ (a.GetChannel(), 16); } },
        { "control_code=\"130\" channel=\"40\"", [] (const ControllerAction& a) { EXPECT_EQ (a.GetChannel(), 2) << "the code's own channel"; } },
        { "control_code=\"-1\" channel=\"-3\"", [] (const ControllerAction& a) { EXPECT_EQ (a.GetChannel(), 1) << "never 0, which matches every channel"; } },
        { "control_code=\"7\" channel=\"0\"", [] (const ControllerAction& a) { EXPECT_EQ (a.GetChannel(), 0); } },
        { "high_range=\"nan\" low_range=\"inf\"", [] (const ControllerAction& a) { EXPECT_EQ (a.GetHighRange(), 1.0f); EXPECT_EQ (a.GetLowRange(), 0.0f); } },
        { "high_range=\"0.1\" low_range=\"0.9\"", [] (const ControllerAction& a) { EXPECT_FLOAT_EQ (a.GetLowRange(), 0.1f); EXPECT_FLOAT_EQ (a.GetHighRange(), 0.9f); } },
        { "high_range=\"7\" low_range=\"-2\"", [] (const ControllerAction& a) { EXPECT_EQ (a.GetHighRange(), 1.0f); EXPECT_EQ (a.GetLowRange(), 0.0f); } },
        { "encoder_sensitivity=\"nan\"", [] (const ControllerAction& a) { EXPECT_EQ (a.GetEncoderSensitivity(), 1.0f); } },
        { "qv_type=\"300\"", [] (const ControllerAction& a) { EXPECT_EQ (a.GetQvType(), 300 & 0xff); } },
        { "soft_takeover=\"0\" invert=\"7\" omni=\"x\"", [] (const ControllerAction& a) { EXPECT_FALSE (a.GetSoftTakeover()); EXPECT_TRUE (a.GetInvert()); EXPECT_FALSE (a.GetOmni()); } },
        { "target=\"DT_NOT_A_TYPE\"", [] (const ControllerAction& a) { EXPECT_EQ (a.GetTarget(), 0); EXPECT_EQ (a.GetFunction(), 0); } },
        { "target_object_uid=\"" + track->GetUidString() + "\"", [track] (const ControllerAction& a) { EXPECT_EQ (a.GetTargetObject(), track); } },
        { "type=\"99\" control_code=\"8\" target=\"DT_TRACK\" function=\"DF_MUTE\" target_object_uid=\"" + track->GetUidString() + "\"",
          [track] (const ControllerAction& a) { EXPECT_EQ (a.GetType(), 99); EXPECT_EQ (a.GetTargetObject(), track); } },
    };

    auto& map = song->GetControllerMap();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        auto root = parse ("<controller_map><controller_action " + c.attributes + "/></controller_map>");
        ASSERT_NE (root, nullptr);
        // The map keeps the actions of the earlier cases, so the count before reading is the index
        // of the new one. Even the worst values must add an action rather than be dropped.
        const int before = map.GetNumActions();
        map.ReadXml (root.get(), song.get());
        ASSERT_EQ (map.GetNumActions(), before + 1);
        c.check (*map.GetAction (before));
    }

    // An action whose object is gone is dropped: as a relative action it would drive whatever
    // is selected.
    const int before = map.GetNumActions();
    // The uid is well formed but belongs to no object in this song, which is different from having
    // no uid at all: that would make the action relative.
    map.ReadXml (parse ("<controller_map><controller_action target=\"DT_TRACK\" function=\"DF_MUTE\" "
                        "target_object_uid=\"{00000000-0000-0000-0000-000000000001}\"/></controller_map>").get(), song.get());
    EXPECT_EQ (map.GetNumActions(), before);

    // Hostile actions in use: every code on every channel, nothing crashes and the unknown type
    // sends nothing.
    const bool muted = track->GetProperty (DF_MUTE, -1).GetBool();
    // The sweep covers the whole code range, from 0 on channel 1 up to 127 + 128 * 15 = 2047 on
    // channel 16, each with its matching channel.
    for (int channel = 1; channel <= 16; ++channel)
        for (int number = 0; number < 128; ++number)
            map.HandleControllerInput (number + 128 * (channel - 1), channel, 1.0f);
    EXPECT_EQ (track->GetProperty (DF_MUTE, -1).GetBool(), muted);

    // Written back, an unknown target has an empty name and reads as 0 again.
    juce::XmlElement element ("song");
    map.WriteSongXml (element);
    juce::XmlElement global ("controller_map");
    // Index 13, counted from 0, is the "DT_NOT_A_TYPE" case. This holds because the map started
    // empty and each case added one action; inserting a case before it shifts the index.
    map.GetAction (13)->WriteXml (global);
    EXPECT_EQ (global.getChildElement (0)->getStringAttribute ("target"), "");
}

// Checks which root elements the global file may have, what unreadable content gives, and how a
// song's own actions combine with the shared list.
TEST (ControllerMapFiles, RootsAndBrokenFiles)
{
    ServerHarness harness;
    const auto globalFile = ControllerMap::GetGlobalFile();
    // This map stays alive through all the reloads below. Its count at the end shows that a reload
    // also reaches maps that already exist.
    ControllerMap map;
    ASSERT_EQ (map.GetNumActions(), 0);

    struct Case
    {
        const char* text;
        int actions;
    };
    // Two root names are accepted, and their case matters: the upper-case root gives 0. Inside an
    // accepted root, other elements are skipped, so one "other" and two actions give 2. Empty or
    // unparsable text counts as no actions, not as an error.
    for (const Case c : { Case { "<global_midi_map><controller_action control_code=\"3\"/></global_midi_map>", 1 },
                          Case { "<controller_map><other/><controller_action/><controller_action/></controller_map>", 2 },
                          Case { "<song><controller_action control_code=\"3\"/></song>", 0 },
                          Case { "<CONTROLLER_MAP><controller_action/></CONTROLLER_MAP>", 0 },
                          Case { "", 0 },
                          Case { "\x01\x02 not xml <<<", 0 } })
    {
        SCOPED_TRACE (c.text);
        ASSERT_TRUE (globalFile.replaceWithText (c.text));
        ControllerMap::ReloadGlobalFile(); // as at the next start
        ControllerMap fromFile;
        EXPECT_EQ (fromFile.GetNumActions(), c.actions);
    }

    // The global file is read once; a song element's actions without an object join the shared
    // list, and a song without a map adds nothing.
    ASSERT_TRUE (globalFile.replaceWithText ("<controller_map><controller_action/></controller_map>"));
    ControllerMap::ReloadGlobalFile();
    // Changes the file after the reload has read it. A second read while the song is loaded would
    // find no actions and make the count below 2 instead of 3.
    ASSERT_TRUE (globalFile.replaceWithText ("<controller_map/>"));
    auto song = parse ("<song><controller_map><controller_action/><controller_action/></controller_map></song>");
    // No song is passed, so nothing can be bound. The two actions without a uid join the one from
    // the global file: 1 + 2 = 3.
    map.ReadSongXml (*song, nullptr);
    EXPECT_EQ (map.GetNumActions(), 3);
    map.ReadSongXml (*parse ("<song><live_control_list/></song>"), nullptr);
    EXPECT_EQ (map.GetNumActions(), 3);
    globalFile.deleteFile();
    ControllerMap::ReloadGlobalFile();
    map.ReadSongXml (*parse ("<song/>"), nullptr);
    EXPECT_EQ (map.GetNumActions(), 0) << "a missing global file gives none";
}

// Separates the two special results of the table: -1 for a valid code that has had no value yet,
// and 0 for a code outside the table.
TEST (ControllerValueTable, StartsWithoutValuesAndKeepsItsSize)
{
    ControllerValueTable table;
    EXPECT_EQ (table.GetValue (7), -1.0) << "no value seen yet";
    table.SetValue (7, 1.0);
    EXPECT_EQ (table.GetValue (7), 1.0);
    // 2047 is the last valid code, so together with 2048 in the loop below it pins the upper edge
    // of the table.
    table.SetValue (2047, 0.5);
    EXPECT_EQ (table.GetValue (2047), 0.5);

    // Codes outside the table, as a hostile file's action may carry, read 0 and store nothing.
    for (int code : { -1, 2048, 5000, std::numeric_limits<int>::max(), std::numeric_limits<int>::min() })
    {
        table.SetValue (code, 0.25);
        EXPECT_EQ (table.GetValue (code), 0.0) << code;
    }
    // Code 0 is still without a value, so the stores to invalid codes such as -1 were dropped and
    // not moved to the nearest valid entry.
    EXPECT_EQ (table.GetValue (0), -1.0);
}

// Two songs are open at once and both learn. The one that closes without saving must not lose its
// relative action, and neither song may see the other's bound ones.
TEST (ControllerMapFiles, TwoOpenSongsKeepEveryRelativeActionAndOnlyTheirOwnBoundOnes)
{
    ServerHarness harness;
    const auto songPath = [&harness] (const char* name) {
        auto file = harness.GetLibrary().getChildFile ("Songs").getChildFile (name).getChildFile (juce::String (name) + ".song");
        file.getParentDirectory().createDirectory();
        return file;
    };
    // Uses EXPECT because a fatal assertion cannot stand in a function that returns a value. The
    // null check comes first in the condition, so a missing file fails the test without being
    // dereferenced.
    const auto load = [] (const juce::File& file) {
        auto xml = juce::XmlDocument::parse (file);
        SongData::Ptr song (new SongData());
        EXPECT_TRUE (xml != nullptr && song->Load (xml.get(), file.getFullPathName(), nullptr));
        return song;
    };
    const auto pathA = songPath ("A"), pathB = songPath ("B");

    // A: a bound encoder with sensitivity 2 and a relative pot with soft take-over.
    {
        SongData::Ptr a (new SongData());
        auto* track = a->AddNewTrack (1, {});
        auto& map = a->GetControllerMap();
        map.AddLearnedAction (21, 1, track, DT_TRACK, DF_POST_GAIN, -1);
        map.AddLearnedAction (22, 1, nullptr, DT_RACK, DF_POST_GAIN, -1);
        // Looked up by code and channel instead of by index, since the order in the map does not
        // follow the order of learning.
        auto* bound = map.GetAction (map.FindActionForControl (21, 1));
        bound->SetType (ControllerAction::encoder);
        bound->SetEncoderSensitivity (2.0f);
        map.GetAction (map.FindActionForControl (22, 1))->SetSoftTakeover (true);
        ASSERT_TRUE (a->Save (pathA.getFullPathName()));
        ASSERT_TRUE (SongData::Ptr (new SongData())->Save (pathB.getFullPathName()));
    }

    // A and B open; each learns a relative action; A closes; B saves.
    {
        auto a = load (pathA);
        auto b = load (pathB);
        ASSERT_EQ (a->GetControllerMap().GetNumActions(), 2);
        ASSERT_EQ (b->GetControllerMap().GetNumActions(), 1) << "B sees A's relative action";
        // Song A is released below without a save. Its new action survives because it went into
        // the shared list, which B's save then writes as a whole.
        a->GetControllerMap().AddLearnedAction (24, 1, nullptr, DT_TRACK, DF_MUTE, -1);
        b->GetControllerMap().AddLearnedAction (23, 2, nullptr, DT_SONG, DF_BPM, -1);
        a = nullptr;
        ASSERT_TRUE (b->Save (pathB.getFullPathName()));
    }

    ControllerMap::ReloadGlobalFile(); // as at the next start
    auto a = load (pathA);
    auto b = load (pathB);
    auto& mapA = a->GetControllerMap();
    auto& mapB = b->GetControllerMap();
    // A has its bound encoder on 21 and the three relative actions on 22, 23 and 24, which makes
    // 4. B has only those three.
    ASSERT_EQ (mapA.GetNumActions(), 4);
    ASSERT_EQ (mapB.GetNumActions(), 3);
    for (auto* map : { &mapA, &mapB })
    {
        auto* pot = map->GetAction (map->FindActionForControl (22, 1));
        ASSERT_NE (pot, nullptr);
        EXPECT_TRUE (pot->IsRelative());
        EXPECT_TRUE (pot->GetSoftTakeover());
        EXPECT_EQ (pot->GetType(), ControllerAction::pot);
        auto* tempo = map->GetAction (map->FindActionForControl (23, 2));
        ASSERT_NE (tempo, nullptr);
        EXPECT_EQ (tempo->GetTarget(), DT_SONG);
        EXPECT_EQ (tempo->GetFunction(), DF_BPM);
        EXPECT_GE (map->FindActionForControl (24, 1), 0) << "what A learned survives B's save";
    }
    auto* encoder = mapA.GetAction (mapA.FindActionForControl (21, 1));
    ASSERT_NE (encoder, nullptr);
    EXPECT_EQ (encoder->GetType(), ControllerAction::encoder);
    EXPECT_FLOAT_EQ (encoder->GetEncoderSensitivity(), 2.0f);
    EXPECT_EQ (encoder->GetTargetObject(), a->GetTrack (0));
    EXPECT_EQ (mapB.FindActionForControl (21, 1), -1) << "only A holds its bound action";
}

// A save must report failure when just the global file cannot be written, keep the old content,
// and leave the change pending for the next attempt.
TEST (ControllerMapFiles, AFailedWriteOfTheSharedFileFailsTheSaveAndLeavesTheOldFileAsItWas)
{
    ServerHarness harness;
    const auto globalFile = ControllerMap::GetGlobalFile();
    const auto path = harness.GetLibrary().getChildFile ("Songs/Held/Held.song");
    path.getParentDirectory().createDirectory();

    SongData::Ptr song (new SongData());
    song->GetControllerMap().AddLearnedAction (30, 1, nullptr, DT_SONG, DF_BPM, -1);
    ASSERT_TRUE (song->Save (path.getFullPathName()));
    juce::MemoryBlock before;
    ASSERT_TRUE (globalFile.loadFileAsData (before));

    // The safe write goes through a ".tmp" file first; a folder that is not empty in its place
    // makes it fail.
    const auto blocker = globalFile.getSiblingFile (globalFile.getFileName() + ".tmp");
    // Creating the file also creates the folder around it, which then occupies the temporary
    // file's name.
    ASSERT_TRUE (blocker.getChildFile ("held").create());
    song->GetControllerMap().AddLearnedAction (31, 1, nullptr, DT_SONG, DF_LOOP, -1);
    EXPECT_FALSE (song->Save (path.getFullPathName())) << "the save says the shared file was not written";
    juce::MemoryBlock after;
    ASSERT_TRUE (globalFile.loadFileAsData (after));
    EXPECT_EQ (after, before) << "the old file is byte for byte as it was";

    ASSERT_TRUE (blocker.deleteRecursively());
    EXPECT_TRUE (song->Save (path.getFullPathName())) << "the next save writes what the failed one could not";
    auto root = juce::XmlDocument::parse (globalFile);
    ASSERT_NE (root, nullptr);
    // Both actions are in the file: code 30 from the first save and code 31, whose write failed
    // before.
    EXPECT_EQ (root->getNumChildElements(), 2);
}

// Deleting a track does not have to clean up the map at once; making the song's XML is the step
// that must have dropped the action and its reference to the track.
TEST (ControllerMapFiles, AnActionWhoseObjectWasRemovedLetsItGoAtTheSave)
{
    ServerHarness harness;
    SongData::Ptr song (new SongData());
    song->AddNewTrack (1, {});
    // A counted pointer keeps the track alive after its deletion, so that its reference count can
    // still be read at the end.
    ServerObject::Ptr track = song->GetTrack (0);
    auto& map = song->GetControllerMap();
    map.AddLearnedAction (40, 1, track.get(), DT_TRACK, DF_MUTE, -1);
    map.AddLearnedAction (41, 1, song.get(), DT_SONG, DF_PLAY, -1);
    // Taken after learning, so the count includes the reference held by the action as well as this
    // test's own pointer.
    const int heldByTheSong = track->getReferenceCount();

    {
        const ScopedServerLock sl;
        song->DeleteTrack (0);
    }
    juce::XmlElement element ("song");
    {
        const ScopedServerLock sl;
        map.WriteSongXml (element);
    }
    EXPECT_EQ (map.FindActionForControl (40, 1), -1) << "the removed track's action is gone";
    EXPECT_GE (map.FindActionForControl (41, 1), 0) << "the song's own stays";
    EXPECT_LT (track->getReferenceCount(), heldByTheSong) << "the action no longer holds the track";
    ASSERT_NE (element.getChildByName ("controller_map"), nullptr);
    // Only the song's play action on code 41 was written; the one for the removed track must not
    // reach the file.
    EXPECT_EQ (element.getChildByName ("controller_map")->getNumChildElements(), 1);
}
