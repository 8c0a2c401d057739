// The object handlers' fixture as the views find it through the server after its load: both
// songs, the kinds of Song A's tracks, the chain, the curves and live controls on their
// targets, the kit on the drum track, the scenes, the swing preset, and the model's standing
// rules.

#include "app/OptionsData.h"
#include "model/AutomationCurveData.h"
#include "model/AutomationSetData.h"
#include "model/ClipPatternData.h"
#include "model/LiveControlData.h"
#include "model/LiveControlListData.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "plugins/SoundManager.h"
#include "instruments/DrumSampler.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerLock.h"
#include "tests/common/ServerHarness.h"
#include "tests/model/ModelTestHelpers.h"
#include "tests/server/ModelInvariants.h"
#include "tests/server/ObjectsFixture.h"

#include <gtest/gtest.h>

namespace
{
ServerValue Int (int v) { return ServerValue::FromInt (v); }
} // namespace

TEST (ObjectsFixture, LoadsWithBothSongsItsKitsAndItsSwingPreset)
{
    ServerHarness harness (false);
    ASSERT_EQ (ObjectsFixture::Build (harness), "");

    EXPECT_EQ (FormatValue (CallServer (DT_SONG, DF_LIST_SIZE)), "int:2");
    EXPECT_EQ (FormatValue (CallServer (DT_SONG, DF_NAME)), "str:Song A") << "the saved current song";

    // Song A: kinds 1, 97, 2 and 130, then the master track (master and audio).
    juce::StringArray kinds;
    for (int t = 0; t < 5; ++t)
        kinds.add (FormatValue (CallServer (DT_TRACK, DF_TYPE, Int (t))));
    EXPECT_EQ (kinds.joinIntoString (" "), "int:1 int:97 int:2 int:130 int:18");

    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        auto* set = harness.GetServer().GetCurrentSet();
        ASSERT_NE (set, nullptr);
        auto* songA = set->GetSong (-1);
        auto* songB = set->GetSong (1 - set->IndexOfChildObject (songA));
        ASSERT_NE (songB, nullptr);
        EXPECT_EQ (songB->GetName(), "Song B");
        EXPECT_NE (songB->GetTrack (0)->GetTimelinePattern (0), nullptr);
        EXPECT_EQ (songB->GetTrack (0)->GetTimelinePattern (1), nullptr);

        auto* chain = songA->GetTrack (0)->GetOutputRack()->GetSignalChain (0);
        juce::String slots;
        for (int p = 0; p < chain->GetCount(); ++p)
            slots << chain->GetProcessor (p)->GetProcessorType();
        EXPECT_EQ (slots, "243") << "MIDI effect, instrument, audio effect";

        auto* drums = songA->GetTrack (1)->GetTimelinePattern (0);
        ASSERT_NE (drums, nullptr);
        juce::String rows;
        for (int pitch = 30; pitch < 46; ++pitch)
            rows << drums->GetNoteCountAtPitch (pitch);
        EXPECT_EQ (rows, "0000001111100000") << "one note on each of the pitches 36 to 40";
        auto* audio = songA->GetTrack (2)->GetTimelinePattern (0);
        ASSERT_NE (audio, nullptr);
        // Saved with the song, the file was copied under its name and a random id.
        EXPECT_TRUE (ModelTest::IsGatheredName (juce::File (audio->GetAudioFile()).getFileName(), "Tone", ".wav")) << audio->GetAudioFile();

        for (int c = 0; c < 5; ++c)
        {
            EXPECT_EQ (songA->GetTrack (0)->GetClipPattern (c) != nullptr, c < 4) << "scene " << c;
        }
        // The curves and links found their targets again in the loaded song.
        auto* keysSlot = chain->GetProcessor (1);
        auto* keysRack = songA->GetTrack (0)->GetOutputRack();
        auto targetOf = [] (AutomationSetData* automation) {
            return automation != nullptr && automation->GetCount() == 1 ? automation->GetCurve (0)->GetTargetObject() : nullptr;
        };
        EXPECT_EQ (targetOf (songA->GetTrack (0)->GetTimelinePattern (0)->GetAutomationSet()), keysSlot) << "the pattern's curve";
        EXPECT_EQ (targetOf (songA->GetTrack (0)->GetClipPattern (0)->GetAutomationSet()), keysRack) << "the clip's curve";
        EXPECT_EQ (targetOf (keysRack->GetAutomationSet()), keysRack) << "the rack's curve";
        EXPECT_EQ (targetOf (drums->GetDrumSoundAutomationSetAt (0)), songA->GetTrack (1)->GetOutputRack()) << "the pad's curve";
        auto* controls = songA->GetLiveControlList();
        ASSERT_EQ (controls->GetCount(), 2);
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ (controls->GetControl (c)->GetTargetX(), keysSlot) << "live control " << c;
        }

        const auto broken = BrokenInvariants (*songA, set);
        EXPECT_TRUE (broken.isEmpty()) << broken.joinIntoString ("; ");
    }

    // The kits, as the drum kit box lists them, and the first one's pads on the drum track.
    EXPECT_EQ (FormatValue (CallServer (DT_DRUM_KIT, DF_LIST_SIZE)), "int:2");
    juce::StringArray kits { CallServer (DT_DRUM_KIT, DF_NAME, Int (0)).GetString(), CallServer (DT_DRUM_KIT, DF_NAME, Int (1)).GetString() };
    kits.sort (false);
    EXPECT_EQ (kits.joinIntoString (", "), "Kit A, Kit B") << "in the folder's order";
    CallServer (DT_TRACK, DF_SELECT, Int (1), ServerValue::FromBool (true));
    EXPECT_EQ (FormatValue (CallServer (DT_DRUM_SOUND, DF_LIST_SIZE)), "int:5");
    EXPECT_EQ (FormatValue (CallServer (DT_DRUM_SOUND, DF_NAME, Int (4))), "str:Kit A 5");

    EXPECT_EQ (FormatValue (CallServer (DT_CLIP_SCENE, DF_LIST_SIZE)), "int:4");

    const juce::File swing (GetOptions().GetLibraryFolderPath (LibraryFolder::SwingPresets));
    EXPECT_TRUE (swing.getChildFile ("Light.swing").existsAsFile());
}

// An effect sound loaded for a drum pad goes on the selected pad's own chain, and the kit
// counts as changed; an index that names no sound adds nothing.
TEST (ObjectsFixture, AnEffectLoadedForADrumPadGoesOnThatPadsChain)
{
    ServerHarness harness (false);
    ASSERT_EQ (ObjectsFixture::Build (harness), "");
    CallServer (DT_TRACK, DF_SELECT, Int (1), ServerValue::FromBool (true));   // the drum track

    auto& sounds = *harness.GetServer().GetSoundManager();
    sounds.BuildSoundList (DT_AUDIO_EFFECT_PLUGIN, DT_AUDIO_EFFECT_PLUGIN_CATEGORY, {}, 0, true);
    ASSERT_NE (sounds.GetSound (0), nullptr) << "the built-in effects are listed";

    DrumSampler* sampler = nullptr;
    SignalChainData* padChain = nullptr;
    int before = 0, otherBefore = 0;
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        sampler = harness.GetServer().GetCurrentDrumSampler();
        ASSERT_NE (sampler, nullptr);
        sampler->SetSelectedSoundIndex (1);
        padChain = SignalChainData::OfDrumSound (harness.GetServer().GetDrumSound (ServerValue()));
        ASSERT_NE (padChain, nullptr);
        before = padChain->GetCount();
        if (auto* other = SignalChainData::OfDrumSound (sampler->GetSound (0).get()))
            otherBefore = other->GetCount();
    }

    harness.RunOnMessageThread ([&] { CallServer (DT_DRUM_SOUND_STREAM_PROCESSOR, DF_LOAD, Int (0)); });
    harness.WaitForJobs();
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        EXPECT_EQ (padChain->GetCount(), before + 1);
        EXPECT_TRUE (sampler->IsModified());
        auto* other = SignalChainData::OfDrumSound (sampler->GetSound (0).get());
        ASSERT_NE (other, nullptr);
        EXPECT_NE (other, padChain);
        EXPECT_EQ (other->GetCount(), otherBefore) << "the pad not selected keeps its chain";
    }

    harness.RunOnMessageThread ([&] { CallServer (DT_DRUM_SOUND_STREAM_PROCESSOR, DF_LOAD, Int (999)); });
    harness.WaitForJobs();
    const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
    EXPECT_EQ (padChain->GetCount(), before + 1);
}
