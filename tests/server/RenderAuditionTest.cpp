// The verified mixdown through DF_MIXDOWN and the browser's audition player through
// DF_AUDITION, on the server's own engine: the rendered reference against the test's own mix,
// a reference that survives refused, stopped and failed renders, the audition player's output
// against the sine's formula, and a sound auditioned in a chain hearing the preview phrase.

#include "engine/BaseAudioPlayer.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "model/SignalChainData.h"
#include "plugins/InternalPluginFactory.h"
#include "plugins/InternalPluginType.h"
#include "plugins/PluginInfo.h"
#include "plugins/PluginList.h"
#include "plugins/SoundManager.h"
#include "server/ServerLock.h"
#include "tests/common/TestSupport.h"
#include "tests/server/MidiLogSupport.h"
#include "tests/server/MixdownSupport.h"

#include <atomic>
#include <tuple>
#include <vector>

using namespace MixdownTest;

namespace
{
struct SavedSong
{
    explicit SavedSong (Rig& rig)
    {
        keys.name = "Keys";
        keys.level = 0.25f;
        keys.notes = { { 0.5, 1.5 }, { 2.0, 3.5 } };
        song = rig.NewSong ("Saved");
        rig.AddInstrument (song, keys);
        folder = rig.Library().getChildFile ("Songs").getChildFile ("Saved");
        folder.createDirectory();
        const ServerLock::ScopedLockType sl (rig.server().GetServerLock());
        saved = song->Save (folder.getChildFile ("Saved.song").getFullPathName());
    }

    juce::File Reference() const { return folder.getChildFile ("VerifiedMixdown").getChildFile ("verified_mixdown.wav"); }

    TrackModel keys;
    SongData* song = nullptr;
    juce::File folder;
    bool saved = false;
};

/** The names in a folder, sorted, hidden files included. */
juce::StringArray Entries (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

ServerValue mixdown (int options, const juce::String& path)
{
    return CallServer (DT_SONG, DF_MIXDOWN, ServerValue::FromInt (options), ServerValue::FromString (path));
}
} // namespace

TEST (VerifiedMixdown, RendersTheWholeSongBesideTheSongWhateverA2Holds)
{
    Rig rig;
    ASSERT_TRUE (rig.opened);
    SavedSong demo (rig);
    ASSERT_TRUE (demo.saved);
    const auto elsewhere = rig.Library().getChildFile ("elsewhere.wav");

    EXPECT_TRUE (mixdown (0x10, elsewhere.getFullPathName()).IsEmpty());
    ASSERT_TRUE (rig.renderer().WaitForEnd (120000));
    EXPECT_FALSE (elsewhere.exists());
    const auto rendered = ReadWav (demo.Reference());
    ASSERT_GE (rendered.getNumSamples(), Frame (3.5)) << "the whole song, with its tail";
    EXPECT_TRUE (SameAudio (rendered, Expected ({ &demo.keys }, rendered.getNumSamples())));
}

TEST (VerifiedMixdown, TheLastReferenceSurvivesARefusedAStoppedAndAFailedRender)
{
    Rig rig;
    ASSERT_TRUE (rig.opened);
    SavedSong demo (rig);
    ASSERT_TRUE (demo.saved);
    ASSERT_TRUE (demo.Reference().getParentDirectory().createDirectory());
    ASSERT_TRUE (demo.Reference().replaceWithText ("the last good reference"));
    const auto keep = demo.folder.getChildFile ("VerifiedMixdown").getChildFile ("notes.txt");
    ASSERT_TRUE (keep.replaceWithText ("kept"));

    // Refused: another render runs.
    const auto other = rig.Library().getChildFile ("other.wav");
    ASSERT_TRUE (mixdown (0x05, other.getFullPathName()).IsEmpty());
    EXPECT_FALSE (mixdown (0x10, {}).IsEmpty()) << "the renderer's refusal comes back as a text";
    ASSERT_TRUE (rig.renderer().WaitForEnd (120000));
    EXPECT_EQ (demo.Reference().loadFileAsString(), "the last good reference");
    EXPECT_EQ (keep.loadFileAsString(), "kept") << "nothing in the folder is deleted";

    // Stopped before it completes.
    EXPECT_TRUE (mixdown (0x10, {}).IsEmpty());
    rig.renderer().Cancel();
    ASSERT_TRUE (rig.renderer().WaitForEnd (120000));
    EXPECT_EQ (demo.Reference().loadFileAsString(), "the last good reference");

    // Stopped part way, once the render has written audio: the part does not replace the
    // reference, and nothing is left beside it.
    rig.renderer().onBlock = [&rig] (int phase, juce::int64 frame) {
        if (phase == 1 && frame >= Frame (2.0))
            rig.renderer().RequestStop();
    };
    EXPECT_TRUE (mixdown (0x10, {}).IsEmpty());
    ASSERT_TRUE (rig.renderer().WaitForEnd (120000));
    rig.renderer().onBlock = nullptr;
    EXPECT_TRUE (rig.renderer().WasStopped());
    EXPECT_EQ (demo.Reference().loadFileAsString(), "the last good reference");
    EXPECT_EQ (Entries (demo.Reference().getParentDirectory()), juce::StringArray ({ "notes.txt", "verified_mixdown.wav" }));

    // Failed part way: the disk refuses the audio once the file has grown past a limit (the
    // process's file-size limit stands in for a full disk). The failure is the render's result,
    // not a written file.
    {
        DiskLimit full (256 * 1024);
        ASSERT_TRUE (full.set);
        EXPECT_TRUE (mixdown (0x10, {}).IsEmpty());
        ASSERT_TRUE (rig.renderer().WaitForEnd (120000));
    }
    EXPECT_TRUE (rig.renderer().GetLastError().contains ("the disk refused the audio")) << rig.renderer().GetLastError();
    EXPECT_TRUE (rig.renderer().GetWrittenFiles().isEmpty());
    EXPECT_FALSE (rig.renderer().WasStopped());
    EXPECT_EQ (demo.Reference().loadFileAsString(), "the last good reference");
    EXPECT_EQ (Entries (demo.Reference().getParentDirectory()), juce::StringArray ({ "notes.txt", "verified_mixdown.wav" }));

    // A missing folder is made.
    ASSERT_TRUE (demo.folder.getChildFile ("VerifiedMixdown").deleteRecursively());
    EXPECT_TRUE (mixdown (0x10, {}).IsEmpty());
    ASSERT_TRUE (rig.renderer().WaitForEnd (120000));
    EXPECT_GT (ReadWav (demo.Reference()).getNumSamples(), 0);
}

TEST (VerifiedMixdown, AnUnsavedSongWithAnEmptyPathRendersNothing)
{
    Rig rig;
    ASSERT_TRUE (rig.opened);
    TrackModel keys;
    keys.notes = { { 0.0, 1.0 } };
    auto* song = rig.NewSong ("Unsaved");
    rig.AddInstrument (song, keys);
    EXPECT_TRUE (mixdown (0x10, {}).IsEmpty());
    EXPECT_FALSE (rig.renderer().IsRendering());
    // With a path it renders there.
    const auto there = rig.Library().getChildFile ("there.wav");
    EXPECT_TRUE (mixdown (0x10, there.getFullPathName()).IsEmpty());
    ASSERT_TRUE (rig.renderer().WaitForEnd (120000));
    EXPECT_GT (ReadWav (there).getNumSamples(), 0);
}

TEST (Audition, TheBrowsersPlayerPlaysTheFileAndAnEmptyPathReleasesIt)
{
    Rig rig;
    ASSERT_TRUE (rig.opened);
    const auto file = rig.Library().getChildFile ("audition.wav");
    SineFile (file);
    EXPECT_TRUE (CallServer (DT_GLOBAL, DF_AUDITION, {}, ServerValue::FromString (file.getFullPathName())).GetBool());
    auto* player = rig.server().GetAuditionPlayer();
    ASSERT_NE (player, nullptr);
    for (int i = 0; i < 1000 && ! (player->IsReady() && player->HasAudio()); ++i)
        juce::Thread::sleep (10);
    ASSERT_TRUE (player->IsReady() && player->HasAudio());
    EXPECT_FALSE (player->IsTimeStretching());

    // Two blocks over silent outputs: the second is past any gain ramp.
    juce::AudioBuffer<float> outputs (2, 512);
    juce::AudioBuffer<float> second (2, 512);
    LockServer();
    for (int block = 0; block < 2; ++block)
    {
        outputs.clear();
        RenderAuditionBlock (&outputs);
        if (block == 1)
            second.makeCopyOf (outputs);
    }
    UnlockServer();
    double worst = 0.0;
    for (int n = 0; n < 512; ++n)
    {
        const double s = std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * (512 + n) / rate);
        worst = std::max (worst, std::abs (second.getSample (0, n) - 0.5 * s));
        worst = std::max (worst, std::abs (second.getSample (1, n) - 0.25 * s));
    }
    EXPECT_LT (worst, 1e-6);

    EXPECT_TRUE (CallServer (DT_GLOBAL, DF_AUDITION, {}, ServerValue::FromString ({})).GetBool());
    EXPECT_EQ (rig.server().GetAuditionPlayer(), nullptr);
    EXPECT_TRUE (CallServer (DT_GLOBAL, DF_AUDITION, {}, {}).GetBool()) << "no player: true";
}

// A browsed instrument auditioned in the selected chain: it joins the chain, and once it is
// ready the song plays it the preview phrase, one MIDI message at each beat crossing (48 on, off,
// 55 on, off, 60 on, off, velocity 100 on channel 1) and then nothing; false takes it out again.
// The built-in instrument of the browsed entry is a logging stand-in, so the notes it hears show.
TEST (Audition, ASoundAuditionedInTheChainHearsThePreviewPhraseAndFalseRemovesIt)
{
    Rig rig;
    ASSERT_TRUE (rig.opened);
    constexpr int instrumentType = 13;
    static std::atomic<MidiLog*> heard { nullptr };
    RegisterInternalPluginClass (instrumentType, [] (int) {
        auto log = std::make_unique<MidiLog>();
        heard = log.get();
        return std::unique_ptr<InternalPlugin> (std::move (log));
    });
    struct Unregister { ~Unregister() { UnregisterInternalPluginClass (instrumentType); heard = nullptr; } } unregister;

    auto* song = rig.NewSong ("Preview");
    SignalChainData* chain = nullptr;
    int row = -1;
    {
        const ServerLock::ScopedLockType sl (rig.server().GetServerLock());
        auto* track = song->AddNewTrack (1, {});
        chain = selectFirstChainOf (*song, *track);

        auto& sounds = *rig.server().GetSoundManager();
        PluginInfo entry;
        entry.name = GetInternalPluginName (instrumentType);
        entry.built_in = true;
        entry.description.name = entry.name;
        entry.description.pluginFormatName = kInternalPluginFormatName;
        entry.description.isInstrument = true;
        entry.description.numOutputChannels = 2;
        ASSERT_NE (sounds.GetPluginList().AddPluginInfo (entry), nullptr);
        sounds.BuildCatalogue();
        sounds.BuildSoundList (DT_INSTRUMENT_PLUGIN, DT_BUILT_IN_INSTRUMENT_SOUND_CATEGORY, {}, 0, true);
        for (int i = 0; sounds.GetSound (i) != nullptr && row < 0; ++i)
            if (sounds.GetSound (i)->GetName() == entry.name)
                row = i;
    }
    ASSERT_GE (row, 0) << "the browsed list shows the instrument";
    const int slots = chain->GetCount();

    EXPECT_TRUE (CallServer (DT_STREAM_PROCESSOR, DF_AUDITION, ServerValue::FromInt (row), ServerValue::FromInt (DT_INSTRUMENT_PLUGIN)).GetBool());
    EXPECT_EQ (chain->GetCount(), slots + 1);
    ASSERT_TRUE (WaitUntil ([&] {
        const ServerLock::ScopedLockType sl (rig.server().GetServerLock());
        auto* instrument = chain->GetInstrument();
        return heard.load() != nullptr && instrument != nullptr && instrument->IsReady();
    }, 30000)) << "the auditioned instrument loaded";

    // The song is stopped: the phrase keeps its own beats from the call, a block being 512 / 22050
    // of a beat at 120 bpm.
    std::vector<std::tuple<int, int, int, int>> notes;
    const int blocks = 8 * 22050 / 512;
    for (int k = 0; k < blocks; ++k)
    {
        ASSERT_EQ (rig.harness->RunBlocks (1), 1);
        auto* log = heard.load();
        for (int i = 0; i < log->numEvents; ++i)
        {
            const auto& e = log->events[(size_t) i];
            notes.emplace_back (k, e.bytes[0], e.bytes[1], e.bytes[2]);
        }
    }
    std::vector<std::tuple<int, int, int, int>> want;
    const int phrase[] = { 48, 48, 55, 55, 60, 60 };
    for (int beat = 1; beat <= 6; ++beat)
    {
        const bool on = beat % 2 == 1;
        want.emplace_back (beat * 22050 / 512, on ? 0x90 : 0x80, phrase[beat - 1], on ? 100 : 0);
    }
    EXPECT_EQ (notes, want);

    EXPECT_FALSE (CallServer (DT_STREAM_PROCESSOR, DF_AUDITION, ServerValue::FromBool (false), ServerValue::FromInt (0)).GetBool());
    EXPECT_EQ (chain->GetCount(), slots) << "the auditioned instrument is gone";
}
