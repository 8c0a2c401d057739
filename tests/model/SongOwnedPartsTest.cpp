// What a song owns beside its tracks (engine box, metronome), the set manager's list of shared
// instruments and the copy buffer's sound groups.

#include "app/OptionsData.h"
#include "engine/Metronome.h"
#include "model/CopyBuffer.h"
#include "model/SetManager.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "plugins/SoundGroupData.h"
#include "tests/model/MixerTestSupport.h"

#include <gtest/gtest.h>

using namespace MixerTest;

namespace
{
// Puts an empty slot of the given kind at the end of the chain; -1 means append. The local Ptr
// holds the slot during the handover, and the caller gets a plain pointer that owns nothing.
StreamProcessorData* AddSlot (SignalChainData& chain, int kind)
{
    StreamProcessorData::Ptr slot = new StreamProcessorData (kind);
    return chain.AddProcessor (slot.get(), -1);
}

// The processor has to be attached before the holder is read, because the holder returned is the
// one that wraps it. Tests compare this pointer to tell instruments apart.
PluginInstanceHolder* AddInstrument (SignalChainData& chain)
{
    auto* slot = AddSlot (chain, StreamProcessorData::instrument);
    AttachNew<TestProcessor> (*slot, 2, 2, 2);
    return slot->GetPluginHolder();
}
} // namespace

// The options are set before the song is built, since the metronome takes its values from them at
// construction. The two cases differ in all three values, so a fixed or swapped setting fails in
// at least one of them.
TEST (SongParts, ANewSongHasItsEngineBoxAndAMetronomeOfTheOptions)
{
    struct Case
    {
        bool onPlay, onRecord;
        double volume;
    };
    for (const auto& c : { Case { false, true, 1.0 }, Case { true, false, 0.25 } })
    {
        GetOptions().SetDefaults();
        GetOptions().metronome_active_on_play = c.onPlay;
        GetOptions().metronome_active_on_record = c.onRecord;
        GetOptions().metronome_volume = c.volume;
        SongData::Ptr song = new SongData();

        auto* metronome = song->GetMetronome();
        ASSERT_NE (metronome, nullptr);
        EXPECT_EQ (metronome->IsActiveOnPlay(), c.onPlay);
        EXPECT_EQ (metronome->IsActiveOnRecord(), c.onRecord);
        EXPECT_DOUBLE_EQ (metronome->GetVolume(), c.volume);

        // The box has the same port counts in both cases, whatever the metronome options say.
        auto& box = song->GetIOBox();
        EXPECT_EQ (box.GetNumMidiInputs(), 1);
        EXPECT_EQ (box.GetNumMidiOutputs(), 1);
        EXPECT_EQ (box.GetNumAudioInputs(), 64);
        EXPECT_EQ (box.GetNumAudioOutputs(), 64);
    }
    // The options are global, so they are put back for the tests that run afterwards.
    GetOptions().SetDefaults();
}

// Fills five slots across two songs, of which three count: the shared holder once, and the two
// instruments of the second song. The effect and the empty track add nothing.
TEST (SongParts, CollectedProcessorsAreEveryInstrumentOfTheSetOnce)
{
    PreparePools();
    SetManager manager;
    manager.CreateSet();
    auto set = manager.GetSet();
    EXPECT_EQ (manager.GetNumCollectedProcessors(), 0);

    // First song: an instrument, a second track sharing it, an effect, a chain without one.
    SongData::Ptr first = new SongData();
    auto* a = first->AddNewTrack (1, {})->GetOutputRack();
    auto* shared = AddInstrument (*a->GetSignalChain (0));
    auto* sharing = first->AddNewTrack (1, {})->GetOutputRack();
    // Gives the second track's slot the very same holder, not a second instance, so a list without
    // a duplicate check would come out one longer.
    AddSlot (*sharing->GetSignalChain (0), StreamProcessorData::instrument)->SetPlugin (shared);
    auto* audio = first->AddNewTrack (3, {})->GetOutputRack();
    AttachNew<TestProcessor> (*AddSlot (*audio->GetSignalChain (0), StreamProcessorData::audioEffect), 2, 2, 2);
    first->AddNewTrack (1, {});

    // Second song: an instrument in its rack's first chain and one in a later chain.
    SongData::Ptr second = new SongData();
    auto* b = second->AddNewTrack (1, {})->GetOutputRack();
    auto* own = AddInstrument (*b->GetSignalChain (0));
    // The rack already has chain 0, so the appended chain becomes index 1. An instrument there
    // shows that the search goes past a rack's first chain.
    b->AddSignalChain (new SignalChainData (SignalChainData::instrumentChain), -1);
    auto* later = AddInstrument (*b->GetSignalChain (1));

    set->InsertSong (first.get(), -1);
    set->InsertSong (second.get(), -1);

    juce::ReferenceCountedArray<PluginInstanceHolder> list;
    manager.CollectProcessors (list);
    ASSERT_EQ (list.size(), 3);
    // The order follows the songs in the set, then the chains in a rack.
    EXPECT_EQ (list[0].get(), shared);
    EXPECT_EQ (list[1].get(), own);
    EXPECT_EQ (list[2].get(), later);

    EXPECT_EQ (manager.GetNumCollectedProcessors(), 3);
    EXPECT_EQ (manager.GetCollectedProcessor (1).get(), own);
    // An index just outside either end, -1 or 3 for a list of three, gives null.
    EXPECT_EQ (manager.GetCollectedProcessor (-1), nullptr);
    EXPECT_EQ (manager.GetCollectedProcessor (3), nullptr);

    // Gathered afresh: a song leaving the set takes its instruments along.
    set->RemoveChild (1, false);
    // The local Ptr still keeps the second song alive here, so it is membership of the set that
    // counts, not lifetime: 3 - 2 = 1.
    EXPECT_EQ (manager.GetNumCollectedProcessors(), 1);
}

TEST (SongParts, TheCopyBufferHoldsACopyOfASoundGroup)
{
    SoundGroupData::Ptr group = new SoundGroupData();
    group->SetName ("Pads", true);
    group->SetDescription ("soft ones");
    // These pointers hold the sounds for the whole test, so comparing addresses stays valid after
    // one is removed from the group.
    SoundData::Ptr one = new SoundData(), two = new SoundData();
    one->SetName ("Soft Pad", false);
    two->SetName ("Glass Pad", false);
    group->InsertChild (one.get(), -1);
    group->InsertChild (two.get(), -1);
    group->SetSelectedChild (0);

    CopyBuffer buffer;
    buffer.CopySoundGroup (nullptr, DT_INSTRUMENT_PLUGIN_CATEGORY);
    EXPECT_TRUE (buffer.IsEmpty());
    EXPECT_EQ (buffer.GetType(), 0) << "nothing for a missing group";

    buffer.CopySoundGroup (group.get(), DT_INSTRUMENT_PLUGIN_CATEGORY);
    // The same group is copied twice on purpose: a buffer that appended would report two objects.
    buffer.CopySoundGroup (group.get(), DT_INSTRUMENT_PLUGIN_CATEGORY);
    EXPECT_EQ (buffer.GetNumObjects(), 1) << "a copy replaces the last";
    EXPECT_TRUE (buffer.CanPasteAs (DT_INSTRUMENT_PLUGIN_CATEGORY));
    // The type given when copying acts as a key; asking under another category finds nothing.
    EXPECT_EQ (buffer.GetSoundGroup (DT_AUDIO_EFFECT_PLUGIN_CATEGORY), nullptr);

    auto* copy = buffer.GetSoundGroup (DT_INSTRUMENT_PLUGIN_CATEGORY);
    ASSERT_NE (copy, nullptr);
    EXPECT_NE (copy, group.get());
    EXPECT_EQ (copy->GetName(), "Pads");
    EXPECT_EQ (copy->GetDescription(), "soft ones");
    ASSERT_EQ (copy->GetCount(), 2);
    // The copy is shallow: a new group object that lists the same sound objects. Editing a sound
    // would therefore be seen through both groups, while each group has its own list and name.
    EXPECT_EQ (copy->GetSound (0), one.get());
    EXPECT_EQ (copy->GetSound (1), two.get());
    EXPECT_EQ (copy->GetSelectedChildIndex(), 0) << "the group's selection comes along";
    EXPECT_EQ (copy->IndexOfSound (two.get()), 1);
    EXPECT_EQ (one->GetParent(), group.get()) << "the sounds stay the group's";

    // The copy is independent of later changes to the group.
    group->RemoveChild (0, false);
    group->SetName ("Changed", true);
    EXPECT_EQ (copy->GetCount(), 2);
    EXPECT_EQ (copy->GetName(), "Pads");

    // Unlike a successful copy, which replaces the content, a null rack leaves the sound group
    // from before in place.
    buffer.CopyRack (nullptr, DT_RACK);
    EXPECT_NE (buffer.GetSoundGroup (DT_INSTRUMENT_PLUGIN_CATEGORY), nullptr) << "a null rack changes nothing";
}
