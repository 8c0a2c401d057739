/*
 * Checks that tracks, clips, patterns and generator presets survive the trip to XML and back, and
 * that unusual or interrupted input ends in a fixed result. Most tests go from an XML element to a
 * model object and then compare its state, or the element it writes, with what is expected. The
 * fixture's read and write mirror each other: racks go into the bank first, then tracks, and
 * routing is resolved last. Comparison with a stored file goes through the canonical text, while
 * two saves by the same code are compared character by character. The server's progress status is
 * the one state a test switches for the whole server, so it is set back after each test.
 */
#include "ModelTestHelpers.h"

#include "app/FileNames.h"
#include "app/ProgressWatcherConnection.h"
#include "app/XmlFileHelpers.h"
#include "model/TrackData.h"
#include "model/TrackXmlNames.h"
#include "model/SongData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>

using namespace ModelTest;

namespace
{
/** An XML text in a form that ignores what a rewrite may change without changing meaning:
    attributes sorted, numbers compared at float precision, uids renamed in order of first
    appearance (so references must still agree), blank text dropped. */
class Canonical
{
public:
    // The uid numbering lives in the object and carries on over calls, so two texts can only be
    // compared when each comes from a fresh Canonical.
    juce::String Of (const juce::XmlElement& e)
    {
        juce::String out;
        write (e, out, 0);
        return out;
    }

private:
    // Has to be asked before isNumber: a uid that happens to hold digits only would pass both
    // tests and lose its identity to rounding.
    static bool isUid (const juce::String& text)
    {
        return text.length() == 32 && text.containsOnly ("0123456789abcdef");
    }

    // Looks at the characters only and parses nothing. The last condition keeps a lone "-" or "e"
    // as text, since neither holds a digit.
    static bool isNumber (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("0123456789.-+e") && text.containsAnyOf ("0123456789");
    }

    juce::String value (const juce::String& text)
    {
        if (isUid (text))
        {
            // The size is taken before the insertion, so the first uid becomes uid#0 and the next
            // new one uid#1. A uid seen before keeps its number because emplace leaves an existing
            // entry alone.
            auto [it, added] = uids.emplace (text, (int) uids.size());
            return "uid#" + juce::String (it->second);
        }
        // The detour through float makes "0.1" and "0.10000000149" the same value, printed as
        // 0.1000000, so a file that stored more digits than a float holds still compares equal.
        if (isNumber (text))
            return juce::String ((double) (float) text.getDoubleValue(), 7);
        return text;
    }

    void write (const juce::XmlElement& e, juce::String& out, int depth)
    {
        const juce::String indent = juce::String::repeatedString (" ", depth * 2);
        // A text element has no tag or attributes of its own, so it is finished here. Whitespace
        // between tags gives no line at all.
        if (e.isTextElement())
        {
            if (e.getText().trim().isNotEmpty())
                out << indent << "text " << e.getText().trim() << "\n";
            return;
        }

        // The map's order by name also decides the order in which value() meets the uids, so two
        // elements with shuffled attributes number their uids alike.
        std::map<juce::String, juce::String> sorted;
        for (int i = 0; i < e.getNumAttributes(); ++i)
            sorted[e.getAttributeName (i)] = e.getAttributeValue (i);
        out << indent << e.getTagName();
        for (const auto& [name, text] : sorted)
            out << " " << name << "=" << value (text);
        out << "\n";
        // Children keep their document order, unlike attributes: a swapped pair of tracks or
        // patterns counts as a difference. The growing depth makes a child that moved to another
        // parent level show as well.
        for (auto* child : e.getChildIterator())
            write (*child, out, depth + 1);
    }

    std::map<juce::String, int> uids;
};

// Writes a tenth of a second of stereo silence (4410 frames at 44100 Hz), enough for a reader to
// accept the file as audio.
void writeWav (const juce::File& file)
{
    // The output stream creates the file but not its folders, so the folder has to exist first.
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    // The writer takes over the stream, and its destruction at the end of the function completes
    // and closes the file. Callers can open the file as soon as this returns.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 16, {}, 0));
    juce::AudioBuffer<float> silence (2, 4410);
    // A new AudioBuffer has undefined contents, so without this the file would hold noise.
    silence.clear();
    writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
}

class TrackFile : public ::testing::Test
{
protected:
    // Only the path of the song file is used, the song itself is never saved there. The two frozen
    // files are real, so that names in the XML can resolve to something on disk.
    void SetUp() override
    {
        songFile = temp.Get().getChildFile ("Song/Song.song");
        const auto audio = songFile.getParentDirectory().getChildFile (FileNames::audioFilesFolder);
        writeWav (audio.getChildFile ("Vocals_frozen.wav"));
        writeWav (audio.getChildFile ("clip_frozen.wav"));
    }

    // Runs even when a failed assertion ends a test early, so an interruption switched on by one
    // test can't make the reads and writes of the next one fail.
    void TearDown() override { harness.GetServer().GetProgressWatcherConnection()->SetStatus (false); }

    /** Reads the bank and every track of a "tracks" element into a song, resolving the routing
        uids as the song does after loading. */
    SongData::Ptr read (const juce::XmlElement& root, bool expectSuccess = true)
    {
        SongData::Ptr song = new SongData();
        song->ClearChildren(); // the file's tracks replace the master track a new song has
        if (auto* bank = FindXmlChild (&root, "bank"))
            for (auto* rackElement : bank->getChildWithTagNameIterator ("rack"))
            {
                // The type goes to the constructor, so it is taken from the element before the
                // rack reads the rest. A missing attribute means type 1.
                RackData::Ptr rack = new RackData (rackElement->getIntAttribute ("rack_type", 1));
                // The qualified call runs the ChildListData version whatever RackData overrides.
                // The writing side uses the same version, and the two have to stay a pair.
                rack->ChildListData::ReadXml (rackElement);
                song->GetRackBank()->InsertRack (rack.get(), -1);
            }

        for (auto* element : root.getChildWithTagNameIterator (TrackXml::track))
        {
            TrackData::Ptr track = new TrackData (element->getIntAttribute (TrackXml::type, 1));
            const bool read = track->ReadXml (element, songFile.getFullPathName(), 120.0);
            EXPECT_EQ (read, expectSuccess);
            // A track is added even when its read failed, so track indices keep matching the order
            // of the elements.
            song->AppendChild (track.get());
        }

        // A separate pass, because a track may name one that comes later in the file: track 0 of
        // the fixture plays into track 1, which doesn't exist yet while track 0 is read.
        for (int i = 0; i < song->GetCount(); ++i)
        {
            auto* track = song->GetTrack (i);
            // The cast gives null for an unknown uid and for an object of another kind, and the
            // routing is then left as ReadXml set it.
            if (auto* rack = dynamic_cast<RackData*> (song->FindObjectByUid (track->GetOutputRackUid())))
                track->SetOutputRack (rack);
            if (auto* target = dynamic_cast<TrackData*> (song->FindObjectByUid (track->GetOutputTrackUid())))
                track->SetOutputTrack (target);
        }
        return song;
    }

    // With expectComplete false each track's WriteXml has to report failure; the element is still
    // returned, but is then only partly filled.
    juce::XmlElement write (SongData& song, bool expectComplete = true)
    {
        juce::XmlElement root ("tracks");
        auto* bank = root.createNewChildElement ("bank");
        // The master rack is left out, since a new SongData is expected to bring its own and
        // reading it would add a second one.
        for (int i = 0; i < song.GetRackBank()->GetCount(); ++i)
            if (auto* rack = song.GetRackBank()->GetRack (i); rack != nullptr && ! rack->IsMasterRack())
            {
                auto* element = bank->createNewChildElement ("rack");
                rack->ChildListData::WriteXml (element);
                element->setAttribute ("rack_type", rack->GetRackType());
            }
        // One map serves all tracks of a save, so what one track records in it is there for the
        // tracks after it.
        MovedFilesMap moved;
        for (int i = 0; i < song.GetCount(); ++i)
            EXPECT_EQ (song.GetTrack (i)->WriteXml (*root.createNewChildElement (TrackXml::track), songFile.getFullPathName(), moved),
                       expectComplete);
        return root;
    }

    // Leaves the bank out and numbers uids from the first track on, so only what the tracks write
    // is compared with the stored file.
    static juce::String tracksOnly (const juce::XmlElement& root)
    {
        juce::XmlElement copy ("tracks");
        // A parent element owns its children, so each track is copied: adding the original would
        // make two trees delete it.
        for (auto* element : root.getChildWithTagNameIterator (TrackXml::track))
            copy.addChildElement (new juce::XmlElement (*element));
        return Canonical().Of (copy);
    }

    /** Empty when equal, else the first lines that differ. */
    static juce::String firstDifference (const juce::String& a, const juce::String& b)
    {
        juce::StringArray left, right;
        left.addLines (a);
        right.addLines (b);
        // Runs to the longer text. Indexing a StringArray past its end gives an empty string, so
        // missing lines show up as a difference unless the extra ones are blank.
        for (int i = 0; i < juce::jmax (left.size(), right.size()); ++i)
            if (left[i] != right[i])
            {
                juce::String context;
                for (int j = juce::jmax (0, i - 6); j < i; ++j)
                    context << "  " << left[j] << "\n";
                return "line " + juce::String (i + 1) + " after\n" + context + "  " + left[i] + "\n  " + right[i];
            }
        return {};
    }

    // Keeps attribute order, number formatting and uids as written, which makes it the strict
    // counterpart of the canonical text.
    static juce::String text (const juce::XmlElement& e) { return e.toString (juce::XmlElement::TextFormat().withoutHeader()); }

    ServerHarness harness;
    TempFolder temp;
    juce::File songFile;
};
} // namespace

TEST_F (TrackFile, EveryKindRoundTripsAndASecondSaveIsByteIdentical)
{
    auto fixture = juce::XmlDocument::parse (Fixture ("tracks.xml"));
    ASSERT_NE (fixture, nullptr);

    auto song = read (*fixture);
    // An assertion rather than an expectation, since the indices up to 4 below rely on it.
    ASSERT_EQ (song->GetCount(), 5);
    auto* master = song->GetTrack (4);
    EXPECT_EQ (master->GetNumAudioOutputs() + master->GetNumMidiInputs(), 0) << "no jacks on the master track";
    EXPECT_EQ (master->GetTimelinePattern (0)->GetPatternType(), PatternData::noType) << "saved as kind 0";
    EXPECT_TRUE (song->GetTrack (2)->IsFrozen());
    EXPECT_NE (song->GetTrack (2)->GetFrozenPlayer(), nullptr);
    EXPECT_TRUE (song->GetTrack (0)->GetClipPattern (5)->IsFrozen());
    // Holds only through the routing pass in read, as the element itself carries just a uid.
    EXPECT_EQ (song->GetTrack (0)->GetOutputTrack(), song->GetTrack (1));

    // The stored file may differ in attribute order or digits, so the first save is compared in
    // canonical form. From then on the writer meets its own output and has no excuse for any
    // change, so the second save is compared exactly, bank included.
    const auto first = write (*song);
    EXPECT_EQ (firstDifference (tracksOnly (first), tracksOnly (*fixture)), "");

    auto again = read (first);
    const auto second = write (*again);
    EXPECT_EQ (firstDifference (text (second), text (first)), "") << "a second save is byte-identical";

    // The ".track" file holds the track and its rack, through the safe writer.
    const auto trackFile = temp.Get().getChildFile ("Export/Piano.track");
    ASSERT_TRUE (song->GetTrack (0)->ExportTrackPlusRack (trackFile));
    auto exported = juce::XmlDocument::parse (trackFile);
    ASSERT_NE (exported, nullptr);
    EXPECT_EQ (exported->getTagName(), TrackXml::trackPlusRack);
    EXPECT_EQ (exported->getIntAttribute ("version"), 4);
    EXPECT_NE (FindXmlChild (exported.get(), TrackXml::track), nullptr);
    EXPECT_NE (FindXmlChild (exported.get(), "rack"), nullptr);
    // Piano.track would leave Piano.track.tmp beside it if the temporary file had not been moved
    // into place or removed.
    EXPECT_FALSE (trackFile.withFileExtension (".track.tmp").exists());
}

TEST_F (TrackFile, ReadCasesThatChangeTheInputOnPurpose)
{
    struct Case
    {
        const char* attributes;
        int flags;
    };
    // Channel 3 alone becomes flags 4, which is 1 shifted left by 3 - 1. When the flags are given
    // too they win, so the second case yields 9. Zero, a negative number and 40 select no input at
    // all.
    const Case cases[] = {
        { R"(input_channel="3")", 4 },
        { R"(input_channel="3" input_channel_flags="9")", 9 },
        { R"(input_channel="0")", 0 },
        { R"(input_channel="-4")", 0 },
        { R"(input_channel="40")", 0 },
    };
    for (const auto& c : cases)
    {
        auto e = juce::parseXML (juce::String ("<track version=\"4\" type=\"1\" ") + c.attributes + "/>");
        TrackData::Ptr track = new TrackData (1);
        ASSERT_TRUE (track->ReadXml (e.get(), songFile.getFullPathName(), 120.0));
        EXPECT_EQ (track->GetInputChannelFlags(), c.flags) << c.attributes;

        // The element is written again to show that the single channel is a form that is only
        // read: the flags carry its meaning from here on.
        juce::XmlElement written (TrackXml::track);
        MovedFilesMap moved;
        track->WriteXml (written, songFile.getFullPathName(), moved);
        EXPECT_FALSE (written.hasAttribute (TrackXml::inputChannel)) << "never written";
        EXPECT_FALSE (written.hasAttribute (TrackXml::outputRackName));
    }

    // A negative or far scene index appends the clip instead of naming a slot outside.
    auto e = juce::parseXML (R"(<track version="4" type="1">
        <clip_pattern version="4" name="A" scene_index="-5" start_beat="3" end_beat="9"/>
        <clip_pattern version="4" name="B" scene_index="150"/></track>)");
    TrackData::Ptr track = new TrackData (1);
    ASSERT_TRUE (track->ReadXml (e.get(), songFile.getFullPathName(), 120.0));
    // The 64 slots the track has anyway plus one for each clip. Index 150 takes the next free
    // slot, 65, and leaves no gap up to 150.
    EXPECT_EQ (track->GetClipSlotCount(), 66);
    ASSERT_NE (track->GetClipPattern (64), nullptr);
    EXPECT_EQ (track->GetClipPattern (64)->GetName(), "A");
    // The clip is given the index of the slot it landed in, so the -5 from the file does not come
    // back on the next save.
    EXPECT_EQ (track->GetClipPattern (64)->GetSceneIndex(), 64);
    EXPECT_DOUBLE_EQ (track->GetClipPattern (64)->GetEndBeat(), 0.0) << "a clip reads with start and end 0";
    EXPECT_EQ (track->GetClipPattern (65)->GetName(), "B");
}

TEST_F (TrackFile, FrozenFileNamesNeverLeaveTheSongsAudioFiles)
{
    // A file outside "Audio Files" that a hostile name could reach.
    const auto outside = songFile.getParentDirectory().getParentDirectory().getChildFile ("x.wav");
    // From the audio folder, "../../x.wav" climbs past the Song folder and lands on exactly this
    // file, so following the name literally would find it.
    writeWav (outside);
    // The same file name inside the audio folder gives a name cut down to its last part something
    // to find there.
    writeWav (songFile.getParentDirectory().getChildFile (FileNames::audioFilesFolder).getChildFile ("x.wav"));

    for (const char* name : { "../../x.wav", "..\\..\\x.wav", "/tmp/../x.wav", "..", "" })
    {
        auto e = juce::parseXML (juce::String (R"(<track version="4" type="2" frozen="1" frozen_audio_file=")") + name + "\"/>");
        TrackData::Ptr track = new TrackData (2);
        ASSERT_TRUE (track->ReadXml (e.get(), songFile.getFullPathName(), 120.0)) << name;
        EXPECT_TRUE (track->IsFrozen()) << name;
        // A name that leads to no usable file may leave the track without a player. That is
        // accepted; only a player in another folder is not.
        if (auto* player = track->GetFrozenPlayer())
            EXPECT_EQ (player->GetFile().getParentDirectory().getFileName(), FileNames::audioFilesFolder) << name;
        track->Unfreeze();
        EXPECT_TRUE (outside.existsAsFile()) << name << ": unfreezing a file the song owns keeps it";

        auto clip = juce::parseXML (juce::String (R"(<track version="4" type="1"><clip_pattern version="4" frozen_audio_file=")") + name
                                    + "\"/></track>");
        TrackData::Ptr clipTrack = new TrackData (1);
        ASSERT_TRUE (clipTrack->ReadXml (clip.get(), songFile.getFullPathName(), 120.0));
        // A clip may also end up absent or unfrozen for these names, so the checks apply only when
        // it did take a file.
        if (auto* frozen = clipTrack->GetClipPattern (0); frozen != nullptr && frozen->IsFrozen())
        {
            EXPECT_EQ (frozen->GetFrozenFile().getParentDirectory().getFileName(), FileNames::audioFilesFolder) << name;
            EXPECT_FALSE (frozen->OwnsFrozenFile());
        }
    }
}

TEST_F (TrackFile, AnInterruptedWriteOrReadFails)
{
    auto fixture = juce::XmlDocument::parse (Fixture ("tracks.xml"));
    ASSERT_NE (fixture, nullptr);
    auto song = read (*fixture);

    // Comes after the song is read, because from here on both directions report failure, and the
    // writes below need a complete song to start from.
    harness.GetServer().GetProgressWatcherConnection()->SetStatus (true);
    write (*song, false);
    const auto file = temp / "Interrupted.track";
    EXPECT_FALSE (song->GetTrack (0)->ExportTrackPlusRack (file));
    EXPECT_FALSE (file.exists()) << "nothing is saved from an incomplete element";

    // The returned song is not needed: the expectation inside read checks that each track reports
    // the interruption.
    read (*fixture, false);
}

TEST_F (TrackFile, GeneratorPresetsKeepTheirThreeValues)
{
    GeneratorPreset preset;
    preset.plugin_name = "Pulse";
    preset.preset_name = "Warm";
    // The zero and the 0xff byte show that the state travels as binary data: handling it as a C
    // string would stop after three of the five bytes.
    const char bytes[] = { 1, 2, 3, 0, (char) 0xff };
    preset.state.append (bytes, sizeof (bytes));

    juce::XmlElement e (TrackXml::generatorPreset);
    preset.WriteXml (e);
    GeneratorPreset back;
    back.ReadXml (e);
    EXPECT_EQ (back.plugin_name, "Pulse");
    EXPECT_EQ (back.preset_name, "Warm");
    EXPECT_EQ (back.state, preset.state);

    GeneratorPreset empty, emptyBack;
    juce::XmlElement e2 (TrackXml::generatorPreset);
    empty.WriteXml (e2);
    emptyBack.ReadXml (e2);
    EXPECT_EQ (emptyBack.state.getSize(), 0u);

    // Holds only the state child, and its text can't be decoded. The name set beforehand shows
    // that ReadXml touches only fields whose child is present.
    auto broken = juce::parseXML ("<generator_preset><plugin_block_data>not base 64</plugin_block_data></generator_preset>");
    GeneratorPreset fromBroken;
    fromBroken.plugin_name = "kept";
    fromBroken.ReadXml (*broken);
    EXPECT_EQ (fromBroken.plugin_name, "kept") << "a missing child leaves its field";
    EXPECT_EQ (fromBroken.state.getSize(), 0u);
}

TEST_F (TrackFile, PatternsReadFromAFileAreNamedAndPlacedAsWhenAddedOneByOne)
{
    // Following, touching, overlapping, enclosing, splitting, empty and reversed patterns, and
    // names that collide in any case.
    auto e = juce::parseXML (R"(<track version="4" type="1">
        <pattern name="Riff" start_beat="0" end_beat="4"/>
        <pattern name="riff" start_beat="4" end_beat="8"/>
        <pattern name="Riff #2" start_beat="8" end_beat="8"/>
        <pattern name="RIFF" start_beat="8" end_beat="12"/>
        <pattern name="Riff" start_beat="10" end_beat="14"/>
        <pattern name="Lead" start_beat="20" end_beat="30"/>
        <pattern name="Riff" start_beat="22" end_beat="24"/>
        <pattern name="Lead" start_beat="19" end_beat="31"/>
        <pattern name="Back" start_beat="40" end_beat="36"/>
        <pattern name="Riff" start_beat="40" end_beat="44"/>
        <pattern name="Riff" start_beat="44" end_beat="48"/></track>)");
    ASSERT_NE (e, nullptr);

    // Name, start and end in index order, so one string comparison covers naming, trimming,
    // splitting and the order of the patterns together.
    const auto describe = [] (const TrackData& track)
    {
        juce::StringArray parts;
        for (int i = 0; i < track.GetCount(); ++i)
            if (auto* p = track.GetTimelinePattern (i))
                parts.add (p->GetName() + " " + juce::String (p->GetStartBeat()) + ".." + juce::String (p->GetEndBeat()));
        return parts.joinIntoString (", ");
    };

    TrackData::Ptr read = new TrackData (1);
    ASSERT_TRUE (read->ReadXml (e.get(), songFile.getFullPathName(), 120.0));

    // The reference result: the same elements, each read into a pattern of its own and added
    // singly, so every addition settles names and overlaps against those before it. Reading the
    // whole track has to end in the same list.
    TrackData::Ptr added = new TrackData (1);
    for (auto* child : e->getChildWithTagNameIterator ("pattern"))
    {
        PatternData::Ptr pattern = new PatternData (added->GetPatternKind());
        pattern->ReadXml (child, songFile.getFullPathName(), 120.0);
        added->AddPattern (pattern.get());
    }
    added->DeselectAll();

    EXPECT_EQ (describe (*read), describe (*added));
    juce::StringArray names;
    int patterns = 0;
    for (int i = 0; i < read->GetCount(); ++i)
        if (auto* p = read->GetTimelinePattern (i))
        {
            // Upper case makes "Riff" and "riff" one entry. If both survived, two patterns would
            // give one name and the counts below would differ.
            names.addIfNotAlreadyThere (p->GetName().toUpperCase());
            ++patterns;
        }
    EXPECT_EQ (names.size(), patterns) << "no two patterns share a name: " << describe (*read);
}
