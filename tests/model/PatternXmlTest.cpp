/*
 * Checks how PatternData reads and writes its XML, and how an audio pattern finds, stores and
 * times its audio file. The tests share one path: a fixture is parsed to an element, read into a
 * fresh pattern together with a song path and a tempo, then checked through getters or written out
 * and compared as text. The song path matters because audio references are resolved and copied
 * relative to it, so the test fixture places a real loop.wav beside an imaginary song before each
 * test. The progress watcher's status is shared state that stops reads and writes while it is set,
 * and it is cleared again after each test.
 */
#include "ModelTestHelpers.h"

#include "app/FileNames.h"
#include "app/ProgressWatcherConnection.h"
#include "model/ContentXmlNames.h"
#include "views/editors/AudioFileCollection.h"
#include "app/WindowScheme.h"
#include "server/DataTypes.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace ModelTest;

namespace
{
// The text is one line without an XML header, so two writings can be compared as plain strings and
// a difference can only come from the elements themselves.
juce::String ToText (const juce::XmlElement& e)
{
    return e.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// A fixture that does not parse is reported here but still returned as null. Callers then fail at
// ReadXml, which gives false for a null element.
std::unique_ptr<juce::XmlElement> Load (const char* fixture)
{
    auto element = juce::XmlDocument::parse (Fixture (fixture));
    EXPECT_NE (element, nullptr) << fixture;
    return element;
}

// Writes into a bare pattern element and drops the map of moved files. With the default empty song
// path there is no song folder to gather audio into. Writing takes a non-const pattern because a
// save may point the audio player at the stored copy.
juce::String Write (PatternData& pattern, const juce::String& songPath = {})
{
    juce::XmlElement element (ContentXml::pattern);
    MovedFilesMap moved;
    EXPECT_TRUE (pattern.WriteXml (element, songPath, moved));
    return ToText (element);
}

// Makes a mono 16-bit sine file, creating its folder on the way. The old file is deleted first
// because a JUCE file output stream appends to existing content. The fatal assertions only leave
// this helper, not the test that called it.
void WriteWav (const juce::File& file, double seconds, double rate = 44100.0)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::FileOutputStream> stream (file.createOutputStream());
    ASSERT_NE (stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream once it has been created, so the unique_ptr must let go or the
    // stream would be deleted twice. This comes after the null check because a failed creation
    // leaves the stream with the caller.
    stream.release();

    // The length is seconds times rate, cut to whole samples: 2.0 seconds at 44100 Hz give 88200.
    juce::AudioBuffer<float> buffer (1, (int) (seconds * rate));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.5f * (float) std::sin (i * 0.05));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// The position in this list is the attribute's index in the written element, so a new attribute in
// the middle of the writer's sequence must be added here at the same place. Attributes that follow
// the last entry are not compared.
const char* const expectedAttributeOrder[] = {
    "version", "name", "name_set_by_user", "description", "color", "uid", "color_index", "low_note", "high_note",
    "low_note_bounds", "high_note_bounds", "time_signature_numerator", "time_signature_denominator",
    "default_note_size", "start_beat", "end_beat", "fade_in_beat", "fade_out_beat", "loop",
    "start_playing_on_transport", "loop_start_beat", "loop_end_beat", "loop_play_start", "active",
    "play_mutual_exclusive", "pattern_type", "viewport_start", "viewport_end", "viewport_lower_bound",
    "viewport_upper_bound", "grid_size", "snap_to_grid", "show_step_sequencer", "use_adaptive_grid", "use_triplets",
};

// Members are built in the order they are declared: songFile is computed from temp, so it has to
// stay below it.
struct PatternXml : ::testing::Test
{
    ServerHarness harness;
    TempFolder temp;
    juce::File songFile = (temp / "Song").getChildFile ("My.song");

    void SetUp() override
    {
        // Only the audio folder and loop.wav exist on disk. My.song itself is never created, since
        // the tests need nothing but its path.
        WriteWav (songFile.getParentDirectory().getChildFile (FileNames::audioFilesFolder).getChildFile ("loop.wav"), 2.0);
    }

    void TearDown() override
    {
        // Runs even when a fatal assertion leaves a test early, so a status set in the middle of a
        // test is cleared before the harness is torn down.
        SetWatcherStatus (false);
    }

    void SetWatcherStatus (bool on)
    {
        // While the status is on, writes report failure and reads stop taking in further children.
        harness.GetServer().GetProgressWatcherConnection()->SetStatus (on);
    }

    /** Read, write, read the writing again and write: both writings are the same. */
    juce::String RoundTrip (const char* fixture, int type, const juce::String& songPath)
    {
        auto element = Load (fixture);
        PatternData::Ptr first = new PatternData (type);
        EXPECT_TRUE (first->ReadXml (element.get(), songPath, 120.0)) << fixture;
        const auto a = Write (*first, songPath);

        auto again = juce::parseXML (a);
        // A new pattern is used so that nothing kept from the first read can hide a value that was
        // not written. The uid is among the written attributes, so equal texts also show that the
        // uid is read back and not made anew.
        PatternData::Ptr second = new PatternData (type);
        EXPECT_TRUE (second->ReadXml (again.get(), songPath, 120.0)) << fixture;
        const auto b = Write (*second, songPath);
        EXPECT_EQ (a, b) << fixture;

        // The attributes come in their order, after the common ones.
        auto written = juce::parseXML (a);
        // The index runs along with the list. Should the element have too few attributes, JUCE
        // returns an empty name for the missing index and the comparison fails.
        int i = 0;
        for (auto* name : expectedAttributeOrder)
            EXPECT_EQ (written->getAttributeName (i++), juce::String (name)) << fixture;
        return a;
    }
};
} // namespace

TEST_F (PatternXml, EveryFixtureRewritesByteIdentically)
{
    // The type goes to the constructor, so each fixture is paired with the kind of pattern it was
    // made for. The comparison is between two writings, not with the fixture's own text, which
    // lets a fixture use a wordier or older form than the writer does.
    struct Case { const char* fixture; int type; };
    const Case cases[] = { { "midi_compact.xml", PatternData::midiPattern }, { "drum_verbose.xml", PatternData::drumPattern },
                           { "audio_pattern.xml", PatternData::audioPattern }, { "pattern_automation.xml", PatternData::drumPattern },
                           { "audio_pattern_v3.xml", PatternData::audioPattern } };
    for (const auto& c : cases)
        RoundTrip (c.fixture, c.type, songFile.getFullPathName());
}

TEST_F (PatternXml, MidiFixtureReaderCases)
{
    auto element = Load ("midi_compact.xml");
    PatternData::Ptr pattern = new PatternData (PatternData::midiPattern);
    // The tempo is an argument of the read, not something taken from the element: the 110 given
    // here is what GetTempo returns below.
    ASSERT_TRUE (pattern->ReadXml (element.get(), {}, 110.0));

    EXPECT_EQ (pattern->GetFadeOut(), 1.5) << "a negative fade-out reads as its size";
    EXPECT_TRUE (pattern->GetStartPlayingOnTransport()) << "0.5 reads as true";
    EXPECT_TRUE (pattern->GetLoop());
    EXPECT_EQ (pattern->GetColourIndex(), 7);
    EXPECT_EQ (pattern->GetTempo(), 110.0);
    EXPECT_EQ (pattern->GetScaleLock().GetKey(), 2);
    EXPECT_TRUE (pattern->IsScaleLockActive());
    EXPECT_FALSE (pattern->GetShowStepSequencer());
    EXPECT_TRUE (pattern->GetUseTriplets());
    EXPECT_EQ (pattern->GetDefaultNoteSize(), 0.5);
    EXPECT_EQ (pattern->GetNotes()->GetNoteCount(), 4);
    EXPECT_EQ (pattern->GetNoteAtPitch (60, 0)->GetEnd(), 1.0) << "a note ending where the next starts is no overlap: read as written";
    EXPECT_FALSE (pattern->GetNoteAtPitch (64, 0)->IsActive());
    // Selection is a state of the editor, so notes come out of a read unselected.
    for (auto* note : pattern->GetNotes()->GetRow (60)->GetNotes())
        EXPECT_FALSE (note->IsSelected());
    EXPECT_TRUE (IsConsistent (*pattern->GetNotes()));
}

// Reads one element into two kinds of pattern to show which defaults depend on the type, then
// feeds in numbers outside their ranges.
TEST_F (PatternXml, DrumFixtureAndLimitsOfReadValues)
{
    auto element = Load ("drum_verbose.xml");
    PatternData::Ptr drum = new PatternData (PatternData::drumPattern);
    ASSERT_TRUE (drum->ReadXml (element.get(), {}, 120.0));
    EXPECT_TRUE (drum->GetLoop()) << "no loop attribute: a drum pattern keeps looping";
    EXPECT_EQ (drum->GetNoteAtPitch (38, 0)->GetVelocity(), 127);
    EXPECT_EQ (drum->GetNoteAtPitch (36, 0)->GetPan(), -0.5);
    ASSERT_EQ (drum->GetNoteCountAtPitch (42), 2);
    EXPECT_EQ (drum->GetNoteAtPitch (42, 0)->GetStart(), 0.0) << "nan keeps the default";
    EXPECT_EQ (drum->GetNoteAtPitch (42, 0)->GetVelocity(), 1);
    EXPECT_EQ (drum->GetNoteAtPitch (42, 0)->GetPan(), 0.0);
    EXPECT_EQ (drum->GetNoteAtPitch (36, 0)->GetUidString(), "11111111111111111111111111111111");

    // With the drum kit link on, the notes are written as direct children of the pattern and not
    // gathered under a notes element, which gives 1 + 4 + 1 = 6 children.
    drum->SetDrumKitLink (true);
    juce::XmlElement verbose ("pattern");
    MovedFilesMap moved;
    drum->WriteXml (verbose, {}, moved);
    EXPECT_EQ (verbose.getChildByName ("notes"), nullptr);
    EXPECT_EQ (verbose.getNumChildElements(), 1 + 4 + 1) << "scale lock, four notes, automation set";

    PatternData::Ptr midi = new PatternData (PatternData::midiPattern);
    // The same element as above, whose missing loop attribute leaves each pattern at its type's
    // own default: on for drums, off for MIDI.
    ASSERT_TRUE (midi->ReadXml (element.get(), {}, 120.0));
    EXPECT_FALSE (midi->GetLoop()) << "a MIDI pattern keeps its off";

    // Two rules are at work. Finite note numbers are limited to 0..127, so -5 becomes 0 and 300
    // becomes 127, even for the smallest int. Beats and sizes that are nan or infinite are ignored
    // and keep their defaults: start 0, end and loop end 16, grid 0.25. The zero denominator is
    // accepted, and the bar length then comes out as 0 instead of a division by zero.
    auto odd = juce::parseXML (R"(<pattern low_note="-5" high_note="300" low_note_bounds="-2147483648"
        high_note_bounds="999" start_beat="nan" end_beat="inf" loop_end_beat="-inf" grid_size="nan"
        time_signature_denominator="0"/>)");
    PatternData::Ptr limited = new PatternData (PatternData::midiPattern);
    ASSERT_TRUE (limited->ReadXml (odd.get(), {}, 120.0));
    EXPECT_EQ (limited->GetLowNote(), 0);
    EXPECT_EQ (limited->GetHighNote(), 127);
    EXPECT_EQ (limited->GetLowNoteBound(), 0);
    EXPECT_EQ (limited->GetHighNoteBound(), 127);
    EXPECT_EQ (limited->GetStartBeat(), 0.0);
    EXPECT_EQ (limited->GetEndBeat(), 16.0);
    EXPECT_EQ (limited->GetLoopEndBeat(), 16.0);
    EXPECT_EQ (limited->GetGridSize(), 0.25);
    EXPECT_EQ (limited->GetBarLength(), 0.0) << "a denominator of 0 gives no bar";

    PatternData::Ptr missing = new PatternData (PatternData::midiPattern);
    EXPECT_FALSE (missing->ReadXml (nullptr, {}, 120.0));
}

// The fallback has two branches: a pattern that already has a valid index keeps it, and one with
// index -1 draws the next from the shared rotation.
TEST_F (PatternXml, ColourIndexWithoutAttribute)
{
    auto element = Load ("drum_verbose.xml");

    PatternData::Ptr listed = new PatternData (PatternData::drumPattern);
    listed->SetColourIndex (5);
    ASSERT_TRUE (listed->ReadXml (element.get(), {}, 120.0));
    EXPECT_EQ (listed->GetColourIndex(), 5) << "the clip colour index of the pattern's own colour";

    PatternData::Ptr rotated = new PatternData (PatternData::drumPattern);
    rotated->SetColourIndex (-1); // a colour outside the clip colours
    ASSERT_TRUE (rotated->ReadXml (element.get(), {}, 120.0));
    // The rotation is shared by all patterns and may already have moved, so the test takes
    // whatever index came out and checks only its range and its successor. After the last index
    // the modulo leads back to 0. Calling NextColourIndex advances the rotation itself.
    const int first = rotated->GetColourIndex();
    EXPECT_TRUE (juce::isPositiveAndBelow (first, WindowScheme::clipColourCount));
    EXPECT_EQ (PatternData::NextColourIndex(), (first + 1) % WindowScheme::clipColourCount) << "one rotation for every pattern";
}

// The steps build on each other: a pattern attached from the song's folder is auto-saved,
// exported, read back, read with its audio gone, and finally read with the audio in the library.
// The export must come after the auto-save because it changes which file the pattern refers to.
TEST_F (PatternXml, AudioPatternCopiesItsFileUnlessAutoSave)
{
    auto element = Load ("audio_pattern.xml");
    PatternData::Ptr pattern = new PatternData (PatternData::audioPattern);
    ASSERT_TRUE (pattern->ReadXml (element.get(), songFile.getFullPathName(), 120.0));
    ASSERT_TRUE (pattern->IsAudioPatternWithPlayer()) << "the Windows path's name is found in Audio Files";
    EXPECT_EQ (pattern->GetAudioPlayer()->GetGain(), 0.5);
    EXPECT_TRUE (pattern->GetAudioPlayer()->IsPreservePitch());
    EXPECT_EQ (pattern->GetAudioPlayer()->GetKind(), BaseAudioPlayer::memoryPlayer);
    EXPECT_EQ (pattern->GetColourIndex(), 4) << "the read index wins over the one attaching gave";

    // An auto-save keeps the full path and copies nothing.
    const auto autoSave = (temp / "AutoSave Song").getChildFile ("AutoSave.song");
    // The auto-save must leave the pattern's reference alone, so the written attribute is compared
    // with GetAudioFile after the writing.
    auto autoText = juce::parseXML (Write (*pattern, autoSave.getFullPathName()));
    EXPECT_EQ (autoText->getStringAttribute ("audio_file"), pattern->GetAudioFile());
    EXPECT_TRUE (juce::File::isAbsolutePath (autoText->getStringAttribute ("audio_file")));
    EXPECT_FALSE (autoSave.getParentDirectory().getChildFile (FileNames::audioFilesFolder).exists());
    PatternData::Ptr fromAutoSave = new PatternData (PatternData::audioPattern);
    ASSERT_TRUE (fromAutoSave->ReadXml (autoText.get(), autoSave.getFullPathName(), 120.0));
    EXPECT_EQ (fromAutoSave->GetAudioFile(), pattern->GetAudioFile()) << "the full path is read back as it is";

    // Any other save copies the file beside the song and writes its bare name.
    const auto exported = (temp / "Export").getChildFile ("Loop.audiopattern");
    ASSERT_TRUE (pattern->SaveToFile (exported));
    // The copy is looked up by stem and extension, and the later checks use the name that was
    // found, so they do not depend on the exact name the copy was given.
    const auto copy = ModelTest::FindGatheredFile (exported.getParentDirectory().getChildFile (FileNames::audioFilesFolder), "loop", ".wav");
    EXPECT_TRUE (copy.existsAsFile());
    auto saved = juce::XmlDocument::parse (exported);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), "pattern");
    EXPECT_EQ (saved->getStringAttribute ("audio_file"), copy.getFileName());
    EXPECT_EQ (pattern->GetAudioFile(), copy.getFullPathName()) << "the player now plays the stored file";

    PatternData::Ptr reread = new PatternData (PatternData::audioPattern);
    // The bare name is resolved against the folder of the path passed in, so the exported file's
    // own path must be given here, not the song's.
    ASSERT_TRUE (reread->ReadXml (saved.get(), exported.getFullPathName(), 120.0));
    EXPECT_EQ (Write (*reread, exported.getFullPathName()), Write (*pattern, exported.getFullPathName()));

    // Without the file there is no player, but the reference is kept for the next save.
    copy.deleteFile();
    // Both the exported copy and the original folder are removed, so no copy of the audio is left
    // for the read to find.
    songFile.getParentDirectory().getChildFile (FileNames::audioFilesFolder).deleteRecursively();
    PatternData::Ptr lost = new PatternData (PatternData::audioPattern);
    // A missing audio file does not fail the read. The pattern comes back without a player and
    // holds the bare name, which the next write puts out again, so a save made while the file is
    // absent does not lose the reference.
    ASSERT_TRUE (lost->ReadXml (saved.get(), exported.getFullPathName(), 120.0));
    EXPECT_FALSE (lost->IsAudioPatternWithPlayer());
    EXPECT_EQ (lost->GetMissingAudioFile(), copy.getFileName());
    EXPECT_EQ (juce::parseXML (Write (*lost))->getStringAttribute ("audio_file"), copy.getFileName());

    // The library's collection is the last place looked in; names are matched without case.
    const auto library = (temp / "Library").getChildFile (copy.getFileName().toUpperCase());
    WriteWav (library, 1.0);
    GetAudioFileCollection()->AddFile (std::make_unique<AudioFileEntry> (library.getFullPathName()), library.getFileName());
    PatternData::Ptr found = new PatternData (PatternData::audioPattern);
    ASSERT_TRUE (found->ReadXml (saved.get(), exported.getFullPathName(), 120.0));
    EXPECT_EQ (found->GetAudioFile(), library.getFullPathName());
}

TEST_F (PatternXml, VersionThreeAudioPatternScalesItsContent)
{
    auto element = Load ("audio_pattern_v3.xml");
    PatternData::Ptr pattern = new PatternData (PatternData::audioPattern);
    ASSERT_TRUE (pattern->ReadXml (element.get(), songFile.getFullPathName(), 120.0));
    ASSERT_TRUE (pattern->IsAudioPatternWithPlayer());

    // The content is scaled by the stretch ratio, 100 / 120 = 0.8333 here, where 120 is the tempo
    // passed to the read. A loop end of 4 beats therefore becomes 4 / 0.8333 = 4.8, and so does
    // the upper end of the viewport, while the end beat stays at 8.
    const double ratio = 100.0 / 120.0;
    EXPECT_DOUBLE_EQ (pattern->GetAudioPlayer()->GetStretchRatio(), ratio);
    EXPECT_DOUBLE_EQ (pattern->GetLoopEndBeat(), 4.0 / ratio);
    EXPECT_DOUBLE_EQ (pattern->GetViewportUpperBound(), 4.0 / ratio);
    EXPECT_DOUBLE_EQ (pattern->GetEndBeat(), 8.0) << "timeline positions are not scaled";
}

TEST_F (PatternXml, AutomationAndDrumSoundSets)
{
    auto element = Load ("pattern_automation.xml");
    PatternData::Ptr pattern = new PatternData (PatternData::drumPattern);
    ASSERT_TRUE (pattern->ReadXml (element.get(), {}, 90.0));

    auto* set = pattern->GetAutomationSet();
    ASSERT_EQ (set->GetNumCurves(), 2);
    auto* gain = set->GetCurve (0);
    EXPECT_EQ (gain->GetDataType(), DT_PATTERN_AUTOMATION_CURVE);
    EXPECT_EQ (gain->GetTargetKind(), DT_TRACK);
    EXPECT_EQ (gain->GetFunction(), DF_POST_GAIN);
    EXPECT_EQ (gain->GetTargetUidText(), "0000000000000000000000000000beef");
    EXPECT_EQ (gain->GetNumPoints(), 3);
    EXPECT_EQ (gain->GetNumRecordedPoints(), 3);
    EXPECT_TRUE (gain->GetPoint (1)->IsHandle());
    // The spacing is a sixth of a second expressed in beats: at 90 bpm there are 1.5 beats a
    // second, and a sixth of that is 0.25.
    EXPECT_DOUBLE_EQ (gain->GetMinimumSpacing(), 90.0 / 6.0 / 60.0);

    auto* pan = set->GetCurve (1);
    EXPECT_EQ (pan->GetTargetKind(), 48) << "\"48\" reads as the number";
    EXPECT_EQ (pan->GetFunction(), DF_PAN_LOGARITHMIC);
    EXPECT_EQ (pan->GetParameter(), 2);
    // The outer step, (x + 1) * 0.5, maps -1..1 onto 0..1, so the 1.0 expected of the next point
    // corresponds to x = 1.
    EXPECT_DOUBLE_EQ (pan->GetPoint (0)->GetValue(), (PositionToGain (0.0, 0.8, -50.0) + 1.0) * 0.5);
    EXPECT_DOUBLE_EQ (pan->GetPoint (1)->GetValue(), 1.0);

    ASSERT_EQ (pattern->GetNumDrumSoundAutomationSets(), 2);
    // A minimal server object that has nothing but a chosen uid. It was never part of the pattern,
    // so finding a set through it shows that the lookup goes by uid and not by the object's
    // address.
    struct DrumSound : ServerObject
    {
        explicit DrumSound (const char* uidText) { uid = juce::Uuid (juce::String (uidText)); }
    };
    ServerObject::Ptr first = new DrumSound ("00000000000000000000000000000d01");
    ServerObject::Ptr unknown = new DrumSound ("00000000000000000000000000000d09");
    ASSERT_NE (pattern->FindDrumSoundAutomationSet (first.get()), nullptr);
    EXPECT_EQ (pattern->FindDrumSoundAutomationSet (first.get())->GetNumCurves(), 1);
    EXPECT_EQ (pattern->FindDrumSoundAutomationSet (unknown.get()), nullptr);
    // The tempo given to the read is handed on to the drum sound sets as well.
    EXPECT_EQ (pattern->GetDrumSoundAutomationSetAt (0)->GetTempo(), 90.0);

    // Adding makes the set available to a later lookup with the same sound. Without a sound there
    // is no uid to file it under, and null is returned.
    auto* added = pattern->AddDrumSoundAutomationSet (unknown.get());
    EXPECT_EQ (pattern->FindDrumSoundAutomationSet (unknown.get()), added);
    EXPECT_EQ (pattern->AddDrumSoundAutomationSet (nullptr), nullptr);
}

TEST_F (PatternXml, AnInterruptedWriteFailsTheSave)
{
    auto element = Load ("pattern_automation.xml");
    PatternData::Ptr pattern = new PatternData (PatternData::drumPattern);
    ASSERT_TRUE (pattern->ReadXml (element.get(), {}, 120.0));

    SetWatcherStatus (true);
    const auto file = temp / "Interrupted.midipattern";
    // An interrupted save must report failure and leave no file at the target, or half a pattern
    // could later pass for a whole one.
    EXPECT_FALSE (pattern->SaveToFile (file));
    EXPECT_FALSE (file.exists());

    juce::XmlElement curveElement ("automation_curve");
    EXPECT_FALSE (pattern->GetAutomationSet()->GetCurve (0)->WriteCurveXml (curveElement));
    for (auto* block : curveElement.getChildIterator())
        EXPECT_EQ (block->getIntAttribute ("count"), 0) << "the count is the records written";

    // Reading stops as well: the children after the status was set are not read.
    PatternData::Ptr partial = new PatternData (PatternData::drumPattern);
    // An interrupted read still returns true, so the return value alone does not tell a partial
    // pattern from a complete one. The same fixture gives two drum sound sets when nothing
    // interrupts it.
    ASSERT_TRUE (partial->ReadXml (element.get(), {}, 120.0));
    EXPECT_EQ (partial->GetNumDrumSoundAutomationSets(), 0);

    // The same pattern object is saved again, which shows that the failed attempt left it usable
    // and that only the status was in the way.
    SetWatcherStatus (false);
    EXPECT_TRUE (pattern->SaveToFile (file));
}

TEST_F (PatternXml, AudioTimingGuessesAndBeats)
{
    // Three bars at 100 bpm: 7.2 seconds.
    const auto threeBars = (temp / "Takes").getChildFile ("three-bars.wav");
    WriteWav (threeBars, 7.2);
    PatternData::Ptr guessed = new PatternData (PatternData::audioPattern);
    // An original tempo of 0.0 asks for a guess. 7.2 seconds at 100 bpm are 12 beats, which are
    // rounded up to 16, so the guess is 16 / 7.2 * 60 = 133.33 bpm. That is the same as 16 / 12 *
    // 100.
    ASSERT_TRUE (guessed->AttachAudioFile (threeBars.getFullPathName(), 100.0, true, false, 0.0, 1.0, true, {}));
    const double tempo = guessed->GetAudioPlayer()->GetOriginalTempo();
    EXPECT_GT (tempo, 60.0);
    EXPECT_LT (tempo, 180.0);
    EXPECT_NEAR (tempo, 16.0 / 12.0 * 100.0, 1e-6) << "rounded to four bars";
    EXPECT_EQ (guessed->GetName(), "three-bars");
    EXPECT_TRUE (guessed->GetLoop()) << "a memory player loops its adopted length";
    EXPECT_NEAR (guessed->GetEndBeat(), 16.0, 1e-6);

    // A path without a file behind it makes attaching return false.
    EXPECT_FALSE (guessed->AttachAudioFile ((temp / "missing.wav").getFullPathName(), 100.0, false, false, 120.0, 1.0, false, {}));

    // Tempo changes of a pattern that does not stretch scale its content.
    PatternData::Ptr plain = new PatternData (PatternData::audioPattern);
    ASSERT_TRUE (plain->AttachAudioFile (threeBars.getFullPathName(), 120.0, false, false, 120.0, 1.0, true, {}));
    const double loopEnd = plain->GetLoopEndBeat();
    // Without stretching the audio keeps its length in seconds, so its length in beats follows the
    // tempo: 7.2 seconds are 14.4 beats at 120 bpm and 7.2 beats at 60.
    plain->SetTempo (60.0);
    EXPECT_DOUBLE_EQ (plain->GetLoopEndBeat(), loopEnd * 0.5);

    plain->SetTimeStretch (true);
    EXPECT_TRUE (plain->GetAudioPlayer()->IsTimeStretching());
    // The factor would take the original tempo from 120 down to 12. The change is refused as a
    // whole, not cut back to the nearest allowed ratio.
    plain->ScaleOriginalTempo (0.1);
    EXPECT_DOUBLE_EQ (plain->GetAudioPlayer()->GetOriginalTempo(), 120.0) << "a ratio past its limit changes nothing";

    plain->FitLoopToBars (0.0);
    EXPECT_DOUBLE_EQ (plain->GetAudioPlayer()->GetOriginalTempo(), 120.0) << "no bars to fit";

    // Beats come from a memory player only.
    const auto clicks = (temp / "Takes").getChildFile ("clicks.wav");
    {
        // The inner scope destroys the writer before the file is attached, which completes the WAV
        // header and closes the stream. The Takes folder already exists because WriteWav created
        // it for the first file.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (clicks.createOutputStream().release(), 44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> buffer (1, 44100);
        // A new AudioBuffer holds undefined samples, and anything left between the clicks could be
        // taken for a beat.
        buffer.clear();
        for (int click : { 4096, 15360, 26624 })
            for (int i = 0; i < 256; ++i)
                buffer.setSample (0, click + i, 0.8f);
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    PatternData::Ptr beats = new PatternData (PatternData::audioPattern);
    ASSERT_TRUE (beats->AttachAudioFile (clicks.getFullPathName(), 120.0, false, false, 120.0, 1.0, false, {}));
    beats->DetectBeats();
    ASSERT_EQ (beats->GetBeatCount(), 3);
    // Beats sit at the start of the 500-sample frame their click falls in.
    EXPECT_NEAR (beats->GetBeatPosition (0), 4000.0 / 44100.0 * 2.0, 1e-9);
    EXPECT_NEAR (beats->GetBeatPosition (2), 26500.0 / 44100.0 * 2.0, 1e-9);
    EXPECT_GT (beats->GetBeatStrength (1), 0.0);
    // An index past the last beat gives 0.0, so callers must check the count to tell it from a
    // beat at the start.
    EXPECT_EQ (beats->GetBeatPosition (7), 0.0);

    const auto long_ = (temp / "Takes").getChildFile ("long.wav");
    // At 61 seconds the file is streamed, where the 7.2-second take was played from memory. The
    // low rate limits it to 488000 samples.
    WriteWav (long_, 61.0, 8000.0);
    PatternData::Ptr streamed = new PatternData (PatternData::audioPattern);
    ASSERT_TRUE (streamed->AttachAudioFile (long_.getFullPathName(), 120.0, false, false, 120.0, 1.0, true, {}));
    EXPECT_EQ (streamed->GetAudioPlayer()->GetKind(), BaseAudioPlayer::streamPlayer);
    // A stream player does not switch looping on, although the arguments match those of the
    // memory-played pattern above.
    EXPECT_FALSE (streamed->GetLoop());
    streamed->DetectBeats();
    EXPECT_EQ (streamed->GetBeatCount(), 0) << "streamed audio is not analysed";
}
