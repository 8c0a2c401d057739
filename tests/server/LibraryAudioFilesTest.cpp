// Renaming and deleting the library's loops and drum samples: the file, its ".sad" description
// and the collection change together, a song saved before a rename still finds its audio, and a
// write that fails part way leaves everything as it was. Real files in the harness's library.

#include "app/FileHelpers.h"
#include "app/FileNames.h"
#include "app/OptionsData.h"
#include "instruments/DrumSampler.h"
#include "instruments/DrumSound.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/StreamProcessorData.h"
#include "model/SetData.h"
#include "model/SetManager.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "plugins/SoundManager.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerLock.h"
#include "tests/common/ServerHarness.h"
#include "tests/common/TestSupport.h"
#include "views/editors/AudioFileCollection.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
ServerValue Int (int v) { return ServerValue::FromInt (v); }
ServerValue Text (const juce::String& s) { return ServerValue::FromString (s); }

const char* const loopDescription = R"(<?xml version="1.0" encoding="UTF-8"?>
<TinderboltFiles>
  <File FileName="Groove.wav" Name="Groove" Pack="Funk Pack" Genre="Funk" BPM="120"/>
  <File FileName="Other.wav" Pack="Funk Pack" Genre="Funk"/>
</TinderboltFiles>
)";

const char* const drumDescription = R"(<?xml version="1.0" encoding="UTF-8"?>
<TinderboltFiles>
  <File FileName="Kick.wav" Pack="Kit Pack" InstrumentType="Kick"/>
  <File FileName="Snare.wav" Pack="Kit Pack" InstrumentType="Snare"/>
</TinderboltFiles>
)";

juce::File libraryFolder (LibraryFolder which) { return juce::File (GetOptions().GetLibraryFolderPath (which)); }

/** The entry's attributes as "Name=value" in document order, for the element of that file. */
juce::String describedAs (const juce::File& sad, const juce::String& fileName)
{
    auto root = juce::parseXML (sad);
    if (root == nullptr)
        return "<unparsed>";
    for (auto* element : root->getChildWithTagNameIterator ("File"))
        if (element->getStringAttribute ("FileName") == fileName)
        {
            juce::StringArray pairs;
            for (int i = 0; i < element->getNumAttributes(); ++i)
                pairs.add (element->getAttributeName (i) + "=" + element->getAttributeValue (i));
            return pairs.joinIntoString (" ");
        }
    return "<none>";
}

class LibraryAudioFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto audio = MakeBuffer (2, 4410, [] (int, int i) { return 0.25f * std::sin (0.05f * (float) i); });
        for (const char* name : { "Pack/Groove.wav", "Pack/Other.wav", "Mine.wav" })
            WriteAudioFile (loops.getChildFile (name), audio, 44100.0, 16);
        for (const char* name : { "Kit Pack/Kick.wav", "Kit Pack/Snare.wav" })
            WriteAudioFile (drums.getChildFile (name), audio, 44100.0, 16);
        // A kit of the library names its samples by their paths in the kit folder.
        ASSERT_TRUE (kitFile.replaceWithText (R"(<drumkit name="Beats" version="1">
  <sound name="Kick"><sample filename="Kit Pack/Kick.wav"/></sound>
  <sound name="Snare"><sample filename="Kit Pack/Snare.wav"/></sound>
</drumkit>
)"));
        ASSERT_TRUE (loopSad.replaceWithText (loopDescription));
        ASSERT_TRUE (drumSad.replaceWithText (drumDescription));
        // The library reads both folders at start-up.
        harness.Initialize();
    }

    SoundManager& Library() { return *harness.GetServer().GetSoundManager(); }

    /** The library's list of loops or drum samples, as the browser asks for it: the row of a
        name, -1 when it is not listed. */
    int RowOf (int kind, const juce::String& name)
    {
        int row = -1;
        harness.RunOnMessageThread ([&] {
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            auto& library = Library();
            library.BuildSoundList (kind, kind + 1, {}, 0, true);
            library.SelectGroup (0);
            if (auto* all = library.GetResultsGroup (0))
                for (int i = 0; i < all->GetCount(); ++i)
                    if (all->GetSound (i)->GetName() == name)
                        row = i;
        });
        return row;
    }

    ServerValue Call (int target, int function, const ServerValue& a1, const ServerValue& a2)
    {
        ServerValue result;
        harness.RunOnMessageThread ([&] { result = CallServer (target, function, a1, a2, {}); });
        harness.TakeNotifications();
        return result;
    }

    TempFolder temp;
    ScopedEnvironment trash { "XDG_DATA_HOME", (temp / "data").getFullPathName() };
    ServerHarness harness { false };
    juce::File loops = libraryFolder (LibraryFolder::AudioSamples), drums = libraryFolder (LibraryFolder::DrumKits);
    juce::File loopSad = loops.getChildFile ("Pack/loops.sad"), drumSad = drums.getChildFile ("Kit Pack/kit.sad");
    juce::File kitFile = drums.getChildFile ("Beats.drumkit");
    juce::File renamedRecord = libraryFolder (LibraryFolder::User).getChildFile (FileNames::renamedAudioFiles);
};

TEST_F (LibraryAudioFiles, ARenamedLoopTakesItsDescriptionAlongAndSavedSongsStillFindIt)
{
    // A song that plays the loop, auto-saved: such a song keeps the library file's full path.
    const auto groove = loops.getChildFile ("Pack/Groove.wav");
    const auto asked = temp.Get().getChildFile ("Songs/" + juce::String (FileNames::autoSaveName)).getFullPathName();
    bool saved = false;
    harness.RunOnMessageThread ([&] {
        CallServer (DT_SONG, DF_ADD, Text ("Song"), {}, {});
        CallServer (DT_TRACK, DF_ADD, {}, Int (3), {});
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        PatternData::Ptr audio = new PatternData (PatternData::audioPattern);
        audio->AttachAudioFile (groove.getFullPathName(), 120.0, false, false, 120.0, 1.0, true, {});
        audio->SetEndBeat (4.0);
        harness.GetServer().GetSong (-1)->GetTrack (0)->AddPattern (audio.get());
    });
    harness.RunOnMessageThread ([&] { saved = harness.GetServer().GetSetManager().SaveAs (asked); });
    ASSERT_TRUE (saved) << harness.GetServer().GetSetManager().GetLastError();
    const juce::File setFile (PlanDocumentSaveFile (asked, ".set"));
    ASSERT_TRUE (setFile.loadFileAsString().contains (groove.getFullPathName())) << "the saved song names the library file";

    // Through the server, as the browser's rename dialog calls it.
    const int row = RowOf (DT_AUDIO_FILE_SOUND, "Groove");
    ASSERT_GE (row, 0);
    Call (DT_AUDIO_FILE_SOUND, DF_NAME, Int (row), Text ("Funk Groove"));
    const auto renamed = loops.getChildFile ("Pack/Funk Groove.wav");
    EXPECT_FALSE (groove.exists());
    EXPECT_TRUE (renamed.existsAsFile());
    EXPECT_EQ (describedAs (loopSad, "Funk Groove.wav"), "FileName=Funk Groove.wav Name=Funk Groove Pack=Funk Pack Genre=Funk BPM=120");
    EXPECT_EQ (describedAs (loopSad, "Other.wav"), "FileName=Other.wav Pack=Funk Pack Genre=Funk") << "the other entry is kept as it was";
    EXPECT_EQ (RowOf (DT_AUDIO_FILE_SOUND, "Groove"), -1);
    EXPECT_GE (RowOf (DT_AUDIO_FILE_SOUND, "Funk Groove"), 0);

    // The collection follows: the new name is listed once, with its pack, and the old one is
    // found again at the new place.
    auto* collection = GetAudioFileCollection();
    EXPECT_EQ (collection->GetNumEntries(), 3);
    EXPECT_TRUE (collection->ContainsFile ("Funk Groove.wav"));
    EXPECT_FALSE (collection->ContainsFile ("Groove.wav"));
    EXPECT_EQ (collection->FindFullPath ("C:\\Old Library\\Groove.wav"), renamed.getFullPathName());

    // The library loaded afresh, as at the next start: the loop is still the pack's, and the old
    // name still leads to the file.
    {
        SoundManager reloaded;
        reloaded.Load();
        auto* fresh = reloaded.GetAudioFileCollection();
        EXPECT_EQ (fresh->GetNumEntries(), 3);
        const auto path = fresh->FindFullPath ("Groove.wav");
        EXPECT_EQ (path, renamed.getFullPathName());
        for (int i = 0; i < fresh->GetNumEntries(); ++i)
            if (fresh->GetEntry (i)->GetProperty ("FullPath") == renamed.getFullPathName())
                EXPECT_EQ (fresh->GetEntry (i)->GetProperty ("Pack"), "Funk Pack") << "not taken for a plain file of the user's";
    }

    // The song saved before the rename plays the renamed file.
    bool loaded = false;
    harness.RunOnMessageThread ([&] { loaded = harness.GetServer().GetSetManager().LoadSet (setFile.getFullPathName()); });
    harness.WaitForJobs();
    harness.TakeNotifications();
    ASSERT_TRUE (loaded);
    harness.RunOnMessageThread ([&] {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        auto* pattern = harness.GetServer().GetSong (-1)->GetTrack (0)->GetTimelinePattern (0);
        ASSERT_NE (pattern, nullptr);
        EXPECT_TRUE (pattern->IsAudioPatternWithPlayer());
        EXPECT_EQ (pattern->GetAudioFile(), renamed.getFullPathName());
    });
}

TEST_F (LibraryAudioFiles, RenamesOfPlainFilesAndRenamesInTurnAreFoundUnderEveryFormerName)
{
    // A file of the user's has no description: none is made, yet the old name is remembered.
    ASSERT_TRUE (Library().RenameSound (Library().FirstGroupIndexOf (RowOf (DT_AUDIO_FILE_SOUND, "Mine")), "Take One"));
    ASSERT_TRUE (Library().RenameSound (Library().FirstGroupIndexOf (RowOf (DT_AUDIO_FILE_SOUND, "Take One")), "Take Two"));
    const auto last = loops.getChildFile ("Take Two.wav");
    EXPECT_TRUE (last.existsAsFile());
    EXPECT_EQ (loops.getNumberOfChildFiles (juce::File::findFiles, "*.sad"), 0);

    // Refused: a name taken by a file, or by a collection file under another extension.
    WriteAudioFile (loops.getChildFile ("Taken.ogg"), MakeBuffer (1, 16, [] (int, int) { return 0.0f; }), 44100.0, 16);
    Library().Load();
    for (const char* name : { "Other", "Taken", "../Escape" })
    {
        EXPECT_FALSE (Library().RenameSound (Library().FirstGroupIndexOf (RowOf (DT_AUDIO_FILE_SOUND, "Take Two")), name)) << name;
        EXPECT_TRUE (last.existsAsFile()) << name;
    }

    // A change of case only meets the file itself.
    ASSERT_TRUE (Library().RenameSound (Library().FirstGroupIndexOf (RowOf (DT_AUDIO_FILE_SOUND, "Take Two")), "take two"));
    const auto lower = loops.getChildFile ("take two.wav");
    EXPECT_TRUE (lower.existsAsFile());
    EXPECT_FALSE (last.exists());
    EXPECT_GE (RowOf (DT_AUDIO_FILE_SOUND, "take two"), 0);

    SoundManager reloaded;
    reloaded.Load();
    for (const char* former : { "Mine.wav", "Take One.wav", "Take Two.wav" })
        EXPECT_EQ (reloaded.GetAudioFileCollection()->FindFullPath (former), lower.getFullPathName()) << former;
    EXPECT_EQ (reloaded.GetAudioFileCollection()->GetNumEntries(), 4) << "the pack's two loops, the .ogg and the renamed file, once";
}

TEST_F (LibraryAudioFiles, AKitThatNamesARenamedDrumSampleStillPlaysIt)
{
    const int row = RowOf (DT_DRUM_AUDIO_FILE_SOUND, "Kick");
    ASSERT_GE (row, 0);
    Call (DT_DRUM_AUDIO_FILE_SOUND, DF_NAME, Int (row), Text ("Deep Kick"));
    const auto renamed = drums.getChildFile ("Kit Pack/Deep Kick.wav");
    ASSERT_TRUE (renamed.existsAsFile());
    EXPECT_EQ (describedAs (drumSad, "Deep Kick.wav"), "FileName=Deep Kick.wav Pack=Kit Pack InstrumentType=Kick");
    EXPECT_EQ (Call (DT_DRUM_AUDIO_FILE_SOUND, DF_NAME, Int (RowOf (DT_DRUM_AUDIO_FILE_SOUND, "Deep Kick")), {}).GetString(), "Deep Kick");

    harness.RunOnMessageThread ([&] {
        CallServer (DT_SONG, DF_ADD, Text ("Song"), {}, {});
        CallServer (DT_TRACK, DF_ADD, Text (kitFile.getFullPathName()), Int (2), {});
    });
    harness.WaitForJobs();
    harness.TakeNotifications();
    harness.RunOnMessageThread ([&] {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        auto* slot = harness.GetServer().GetSong (-1)->GetTrack (0)->GetOutputRack()->GetSignalChain (0)->GetInstrument();
        auto* sampler = slot != nullptr ? slot->GetDrumSampler() : nullptr;
        ASSERT_NE (sampler, nullptr);
        ASSERT_EQ (sampler->GetNumSounds(), 2);
        EXPECT_EQ (sampler->GetSound (0)->GetSampleFile(), renamed);
        EXPECT_EQ (sampler->GetSound (1)->GetSampleFile(), drums.getChildFile ("Kit Pack/Snare.wav"));
    });
}

TEST_F (LibraryAudioFiles, ADeletedDrumSampleLeavesItsDescriptionAndTheCollection)
{
    const auto kick = drums.getChildFile ("Kit Pack/Kick.wav");
    const int row = RowOf (DT_DRUM_AUDIO_FILE_SOUND, "Kick");
    ASSERT_GE (row, 0);
    Call (DT_DRUM_AUDIO_FILE_SOUND, DF_REMOVE, Int (row), {});

    EXPECT_FALSE (kick.exists());
    EXPECT_TRUE ((temp / "data/Trash/files/Kick.wav").existsAsFile());
    EXPECT_EQ (describedAs (drumSad, "Kick.wav"), "<none>");
    EXPECT_EQ (describedAs (drumSad, "Snare.wav"), "FileName=Snare.wav Pack=Kit Pack InstrumentType=Snare");
    EXPECT_FALSE (GetDrumAudioFileCollection()->ContainsFile ("Kick.wav"));
    EXPECT_EQ (GetDrumAudioFileCollection()->GetNumEntries(), 1);
    EXPECT_EQ (RowOf (DT_DRUM_AUDIO_FILE_SOUND, "Kick"), -1);
    EXPECT_GE (RowOf (DT_DRUM_AUDIO_FILE_SOUND, "Snare"), 0);

    SoundManager reloaded;
    reloaded.Load();
    EXPECT_EQ (reloaded.GetDrumAudioFileCollection()->GetNumEntries(), 1);
}

/** What a failed change must leave: the files, the description's bytes and the collection. */
struct LibraryState
{
    juce::StringArray files;
    juce::String description, record, groovePath;
    int entries = 0;

    bool operator== (const LibraryState& other) const
    {
        return files == other.files && description == other.description && record == other.record
            && groovePath == other.groovePath && entries == other.entries;
    }
};

void PrintTo (const LibraryState& s, std::ostream* os)
{
    *os << s.files.joinIntoString (", ") << " | " << s.groovePath << " | " << s.entries << " entries | " << s.description << " | " << s.record;
}

TEST_F (LibraryAudioFiles, AChangeThatFailsPartWayLeavesFileAndDescriptionAsTheyWere)
{
    auto state = [&] {
        LibraryState s;
        for (const auto& item : juce::RangedDirectoryIterator (loops, true, "*.wav"))
            s.files.add (item.getFile().getRelativePathFrom (loops));
        s.files.sort (false);
        s.description = loopSad.loadFileAsString();
        s.record = renamedRecord.existsAsFile() ? renamedRecord.loadFileAsString() : "<no record>";
        s.groovePath = GetAudioFileCollection()->FindFullPath ("Groove.wav");
        s.entries = GetAudioFileCollection()->GetNumEntries();
        return s;
    };
    const auto before = state();

    // The file moves, then the description's safe save finds its temporary name taken by a
    // folder that is not empty.
    const juce::File blocker (loopSad.getFullPathName() + ".tmp");
    ASSERT_TRUE (blocker.getChildFile ("in the way").create());
    EXPECT_FALSE (Library().RenameSound (Library().FirstGroupIndexOf (RowOf (DT_AUDIO_FILE_SOUND, "Groove")), "Funk Groove"));
    EXPECT_EQ (state(), before);
    EXPECT_GE (RowOf (DT_AUDIO_FILE_SOUND, "Groove"), 0);

    // A delete whose description cannot be written keeps the file out of the trash.
    EXPECT_FALSE (Library().DeleteSound (Library().FirstGroupIndexOf (RowOf (DT_AUDIO_FILE_SOUND, "Groove"))));
    EXPECT_EQ (state(), before);
    EXPECT_FALSE ((temp / "data/Trash/files/Groove.wav").exists());
    ASSERT_TRUE (blocker.deleteRecursively());

    // A folder the program may not write refuses the move itself (root writes anywhere).
    if (geteuid() != 0)
    {
        const auto pack = loops.getChildFile ("Pack");
        ASSERT_TRUE (pack.setReadOnly (true));
        EXPECT_FALSE (Library().RenameSound (Library().FirstGroupIndexOf (RowOf (DT_AUDIO_FILE_SOUND, "Groove")), "Funk Groove"));
        pack.setReadOnly (false);
        EXPECT_EQ (state(), before);
    }

    // With the way clear the same rename goes through.
    EXPECT_TRUE (Library().RenameSound (Library().FirstGroupIndexOf (RowOf (DT_AUDIO_FILE_SOUND, "Groove")), "Funk Groove"));
    EXPECT_FALSE (state() == before);
}
} // namespace
