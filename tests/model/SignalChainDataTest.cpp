/*
 * Checks a signal chain from the order of its slots to the audio that runs through them. Slots are
 * added, replaced, moved and removed through the chain, which keeps MIDI effects first, then at
 * most one instrument, then audio effects, and updates its instrument index and selection on the
 * way. Other tests cover what a copy or the XML form carries over, how target links between chains
 * are kept free of loops, and what a block does to samples, MIDI and meters. A shared fixture
 * prepares the particle pools before each test and compares the number in use afterwards.
 */
#include "engine/VUMeterMaster.h"
#include "model/RackXmlNames.h"
#include "server/DataTypes.h"
#include "tests/common/TestSupport.h"
#include "tests/model/MixerTestSupport.h"

#include <gtest/gtest.h>

using namespace MixerTest;

namespace
{
// Fails a test that leaves a particle in use. GoogleTest calls TearDown after the test body has
// returned, so chains held in local Ptr variables are already gone when the count is compared.
class Chain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PreparePools();
        inUseBefore = ParticlesInUse();
    }

    void TearDown() override { EXPECT_EQ (ParticlesInUse(), inUseBefore); }

    // Gives a slot with a kind and a name but no processor attached, which is enough to follow the
    // layout. Callers pass get() of the temporary Ptr: it lives until the end of that call, by
    // which time the chain holds its own reference or, for a kind it refuses, the slot is freed.
    static StreamProcessorData::Ptr slotOfKind (int kind, const juce::String& name)
    {
        StreamProcessorData::Ptr slot = new StreamProcessorData (kind);
        slot->SetName (name, true);
        return slot;
    }

    static juce::String layout (const SignalChainData& chain)
    {
        juce::StringArray names;
        for (int i = 0; i < chain.GetCount(); ++i)
            names.add (chain.GetProcessor (i) != nullptr ? chain.GetProcessor (i)->ServerObject::GetName() : "-");
        return names.joinIntoString (" ") + " | " + juce::String (chain.GetInstrumentIndex()) + (chain.HasInstrument() ? " I" : "");
    }

    int inUseBefore = 0;
};
} // namespace

TEST_F (Chain, SlotsKeepTheirLayout)
{
    SignalChainData::Ptr chain = new SignalChainData (SignalChainData::instrumentChain);
    struct Step
    {
        std::function<void()> act;
        const char* expected;
    };
    // The returned closure runs later, in the loop below, so kind, name and index are captured by
    // value; only the chain is captured by reference. Index -1 leaves the place to the chain.
    auto add = [&] (int kind, const char* name, int index = -1) { return [=, &chain] { chain->AddProcessor (slotOfKind (kind, name).get(), index); }; };
    // Each step starts from the layout the one before it left, so a new or moved step changes the
    // expectations after it. The index names the instrument's place even while it is empty: A1
    // alone gives 0, M1 goes in front and makes it 1, and I1 then takes index 1 and pushes A1 to
    // 2.
    const Step steps[] = {
        { add (3, "A1"), "A1 | 0" },
        { add (2, "M1"), "M1 A1 | 1" },
        { add (4, "I1"), "M1 I1 A1 | 1 I" },
        { add (2, "M2"), "M1 M2 I1 A1 | 2 I" },
        { add (4, "I2"), "M1 M2 I2 A1 | 2 I" },           // the first instrument goes
        { add (3, "A2", 3), "M1 M2 I2 A2 | 2 I" },        // a replacement keeps the layout
        { add (3, "A3", 9), "M1 M2 I2 A2 A3 | 2 I" },     // out of range: appended
        { add (2, "M3", 0), "M3 M2 I2 A2 A3 | 2 I" },     // a MIDI effect replaced in place
        { add (0, "Other"), "M3 M2 I2 A2 A3 | 2 I" },     // no kind a chain holds
        { [&] { EXPECT_FALSE (chain->MoveChildRequest (3, 8)); }, "M3 M2 I2 A2 A3 | 2 I" },
        { [&] { EXPECT_FALSE (chain->MoveChildRequest (3, 2)); }, "M3 M2 I2 A2 A3 | 2 I" },
        { [&] { EXPECT_TRUE (chain->MoveChildRequest (3, 4)); }, "M3 M2 I2 A3 A2 | 2 I" },
        { [&] { EXPECT_FALSE (chain->MoveChildRequest (2, 0)); }, "M3 M2 I2 A3 A2 | 2 I" },   // the instrument stays
        { [&] { EXPECT_FALSE (chain->MoveChildRequest (0, 2)); }, "M3 M2 I2 A3 A2 | 2 I" },   // not behind the instrument
        { [&] { EXPECT_TRUE (chain->MoveChildRequest (0, 1)); }, "M2 M3 I2 A3 A2 | 2 I" },
        { [&] { chain->RemoveProcessor (0); }, "M3 I2 A3 A2 | 1 I" },
        { [&] { chain->RemoveProcessor (1); }, "M3 A3 A2 | 1" },
        { [&] { chain->RemoveProcessor (7); }, "M3 A3 A2 | 1" },
        // Without an instrument the effects start at its place, but not before the MIDI effects.
        { [&] { EXPECT_TRUE (chain->MoveChildRequest (2, 1)); }, "M3 A2 A3 | 1" },
        { [&] { EXPECT_FALSE (chain->MoveChildRequest (2, 0)); }, "M3 A2 A3 | 1" },
    };
    for (auto& step : steps)
    {
        step.act();
        EXPECT_EQ (layout (*chain), step.expected);
    }

    EXPECT_EQ (chain->GetProcessor (0)->GetNotifyDataType(), DT_STREAM_PROCESSOR);
    // With the flag set, a slot added to the chain notifies under the drum sound type. The chain
    // holds M3 A2 A3 here, so A4 lands at index 3.
    chain->SetDrumSoundChain (true);
    chain->AddProcessor (slotOfKind (3, "A4").get(), -1);
    EXPECT_EQ (chain->GetProcessor (3)->GetNotifyDataType(), DT_DRUM_SOUND_STREAM_PROCESSOR);
    EXPECT_EQ (chain->GetProcessor (3)->GetParent(), chain.get());

    // Emptying the chain must reset the instrument index too, which stood at 1 after the steps
    // above.
    chain->ClearChildren();
    EXPECT_EQ (layout (*chain), " | 0");
}

TEST_F (Chain, ACopyRebuildsTheLayoutButNotTheCompression)
{
    SignalChainData::Ptr source = new SignalChainData (SignalChainData::instrumentChain);
    for (auto [kind, name] : { std::pair<int, const char*> { 2, "M1" }, { 2, "M2" }, { 4, "I" }, { 3, "A" } })
        source->AddProcessor (slotOfKind (kind, name).get(), -1);
    // None of these equals its default, so a copied compression would show; the copy must stay at
    // 0, 127, 1.0 and off.
    source->SetMidiCompressionLow (10);
    source->SetMidiCompressionHigh (100);
    source->SetMidiCompressionRatio (0.5);
    source->SetMidiCompressionFullOn (true);
    source->SetTranspose (-5);
    source->SetLowKeyRange (30);
    source->SetHighKeyRange (70);
    source->SetGain (0.4);

    SignalChainData::Ptr copy = new SignalChainData();
    copy->CopyFrom (source.get());
    EXPECT_EQ (layout (*copy), "M1 M2 I A | 2 I");
    EXPECT_EQ (copy->GetInstrumentIndex(), 2);
    EXPECT_TRUE (copy->HasInstrument());
    EXPECT_EQ (copy->GetMidiCompressionLow(), 0);
    EXPECT_EQ (copy->GetMidiCompressionHigh(), 127);
    EXPECT_DOUBLE_EQ (copy->GetMidiCompressionRatio(), 1.0);
    EXPECT_FALSE (copy->GetMidiCompressionFullOn());
    EXPECT_EQ (copy->GetTranspose(), -5);
    EXPECT_EQ (copy->GetLowKeyRange(), 30);
    EXPECT_EQ (copy->GetHighKeyRange(), 70);
    EXPECT_DOUBLE_EQ (copy->GetGain(), 0.4);
    EXPECT_NE (copy->GetProcessor (0), source->GetProcessor (0)) << "slots of its own";
    EXPECT_EQ (copy->GetNumSlotsAfterInstrument(), 1);
}

TEST_F (Chain, SettingsAndTheirFileForm)
{
    struct Case
    {
        const char* what;
        juce::StringPairArray attributes;
        std::function<void (const SignalChainData&)> check;
    };
    auto attrs = [] (std::initializer_list<std::pair<const char*, const char*>> list) {
        juce::StringPairArray a;
        for (auto& [k, v] : list)
            a.set (k, v);
        return a;
    };
    // Some cases depend on the order in which ReadXml applies attributes. Low is stored before
    // high, so 60 stands and 50 is refused, leaving high at 127. Setting solo clears mute, so solo
    // must be applied first for a chain saved with both to come back with both. The spelling
    // "tranpose" is the one the chain reads and writes; changing it would drop the transposition
    // from existing files.
    const Case cases[] = {
        { "high below low is refused", attrs ({ { "low_key_range", "60" }, { "high_key_range", "50" } }),
          [] (const SignalChainData& c) { EXPECT_EQ (c.GetLowKeyRange(), 60); EXPECT_EQ (c.GetHighKeyRange(), 127); } },
        { "keys beyond the ends", attrs ({ { "low_key_range", "-4" }, { "high_key_range", "300" } }),
          [] (const SignalChainData& c) { EXPECT_EQ (c.GetLowKeyRange(), 0); EXPECT_EQ (c.GetHighKeyRange(), 127); } },
        { "input channel 17", attrs ({ { "input_midi_channel", "17" } }), [] (const SignalChainData& c) { EXPECT_EQ (c.GetInputMidiChannel(), 0); } },
        { "input channel -1", attrs ({ { "input_midi_channel", "-1" } }), [] (const SignalChainData& c) { EXPECT_EQ (c.GetInputMidiChannel(), 0); } },
        { "input channel 16", attrs ({ { "input_midi_channel", "16" } }), [] (const SignalChainData& c) { EXPECT_EQ (c.GetInputMidiChannel(), 16); } },
        { "the chain's spelling", attrs ({ { "tranpose", "7" } }), [] (const SignalChainData& c) { EXPECT_EQ (c.GetTranspose(), 7); } },
        { "the other spelling is not read", attrs ({ { "transpose", "7" } }), [] (const SignalChainData& c) { EXPECT_EQ (c.GetTranspose(), 0); } },
        { "solo is read before mute", attrs ({ { "mute", "1" }, { "solo", "2" } }),
          [] (const SignalChainData& c) { EXPECT_TRUE (c.GetSolo()); EXPECT_TRUE (c.GetMute()); } },
        { "type flags build the jacks", attrs ({ { "signal_chain_type", "2" } }),
          [] (const SignalChainData& c) { EXPECT_TRUE (c.IsChainTypeFlag2()); } },
        { "compression", attrs ({ { "midi_compression_low", "3" }, { "midi_compression_ratio", "0.25" }, { "midi_compression_full_on", "1" } }),
          [] (const SignalChainData& c) { EXPECT_EQ (c.GetMidiCompressionLow(), 3); EXPECT_DOUBLE_EQ (c.GetMidiCompressionRatio(), 0.25); EXPECT_TRUE (c.GetMidiCompressionFullOn()); } },
    };

    for (auto& c : cases)
    {
        juce::XmlElement element (RackXml::signalChain);
        for (auto& key : c.attributes.getAllKeys())
            element.setAttribute (key, c.attributes[key]);
        SignalChainData::Ptr chain = new SignalChainData();
        chain->ReadXml (&element, {}, nullptr);
        SCOPED_TRACE (c.what);
        c.check (*chain);

        // Written and read back, every setting stays.
        juce::XmlElement written (RackXml::signalChain);
        // The index 4 given to WriteXml comes back as the result of ReadXml. A fresh chain reads
        // the text, so the values checked again must have come from it.
        chain->WriteXml (&written, 4, {});
        EXPECT_EQ (written.getIntAttribute (RackXml::index), 4);
        EXPECT_FALSE (written.hasAttribute ("transpose"));
        SignalChainData::Ptr again = new SignalChainData();
        EXPECT_EQ (again->ReadXml (&written, {}, nullptr), 4);
        c.check (*again);
    }

    SignalChainData::Ptr chain = new SignalChainData();
    EXPECT_EQ (chain->ReadXml (nullptr, {}, nullptr), -1);
    // An empty range is a low key one above the high key, here 60 and 59, so no key satisfies both
    // bounds.
    chain->SetEmptyKeyRange (60);
    EXPECT_EQ (chain->GetLowKeyRange(), 60);
    EXPECT_EQ (chain->GetHighKeyRange(), 59);
}

TEST_F (Chain, TargetsNeverCloseALoop)
{
    RackData::Ptr owner = new RackData();
    SignalChainData::Ptr a = new SignalChainData (1), b = new SignalChainData (1), c = new SignalChainData (1), audio = new SignalChainData (2);

    EXPECT_FALSE (a->SetTargetChain (b.get(), nullptr)) << "only with an owner";
    EXPECT_FALSE (audio->SetTargetChain (a.get(), owner.get())) << "only an instrument chain";
    EXPECT_FALSE (a->SetTargetChain (a.get(), owner.get())) << "not itself";
    EXPECT_TRUE (a->SetTargetChain (b.get(), owner.get()));
    EXPECT_FALSE (b->SetTargetChain (a.get(), owner.get())) << "A already leads to B";
    // Now A leads to B and B to C, so refusing C to A needs a walk along the whole path, not just
    // a look at the direct target.
    EXPECT_TRUE (b->SetTargetChain (c.get(), owner.get()));
    EXPECT_FALSE (c->SetTargetChain (a.get(), owner.get())) << "through B back to A";
    EXPECT_EQ (a->GetTargetChain(), b.get());
    EXPECT_TRUE (a->SetTargetChain (nullptr, owner.get()));
    EXPECT_EQ (a->GetTargetChain(), nullptr);
    b->SetTargetChain (nullptr, owner.get());
}

TEST_F (Chain, MuteAndSoloFlags)
{
    SignalChainData::Ptr chain = new SignalChainData (1), master = new SignalChainData (18);
    // Both mutes are set first because solo is what clears them; the other way round the checks
    // would not show it.
    chain->SetMute (true);
    chain->SetMuteBySolo (true);
    chain->SetSolo (true);
    EXPECT_FALSE (chain->GetMute());
    EXPECT_FALSE (chain->GetMuteBySolo());
    master->SetMuteBySolo (true);
    EXPECT_FALSE (master->GetMuteBySolo()) << "never on a master chain";
}

TEST_F (Chain, ABlockPassesThroughTheUsableSlotsInOrder)
{
    const float x = 0.5f;

    // Without slots the input reaches the outputs unchanged; the MIDI is released.
    SignalChainData::Ptr empty = new SignalChainData (1);
    empty->GetIOBox().SetNumAudioInputs (2);
    empty->GetIOBox().PutAudioInput (Constant (x), 0);
    empty->GetIOBox().PutAudioInput (Constant (-x), 1);
    empty->GetIOBox().PutMidiInput (AcquireMidiParticleWithMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)), 0);
    empty->Process();
    EXPECT_TRUE (SamplesNear (TakeOutput (empty->GetIOBox(), 0), std::vector<float> ((size_t) GetEngineBlockSize(), x)));
    EXPECT_TRUE (SamplesNear (TakeOutput (empty->GetIOBox(), 1), std::vector<float> ((size_t) GetEngineBlockSize(), -x)));
    EXPECT_EQ (GetMidiParticlePool().GetNumInUse(), 0);

    // [gain 0.5, missing, gain 0.25]: the missing slot is skipped and its input goes on.
    SignalChainData::Ptr chain = new SignalChainData (2);
    StreamProcessorData::Ptr first = new StreamProcessorData (3), missing = new StreamProcessorData (3), last = new StreamProcessorData (3);
    for (auto* slot : { first.get(), missing.get(), last.get() })
        chain->AddProcessor (slot, -1);
    // Only the first and last slot get a processor. The middle one keeps its place in the chain,
    // which is why the last slot's meter below has index 2 and not 1.
    AttachNew<TestProcessor> (*first, 2, 2, 2, 0.5f);
    AttachNew<TestProcessor> (*last, 2, 2, 2, 0.25f);

    // The meter master is installed globally, so it is taken out again right after the block and
    // before this local object ends.
    VUMeterMaster meters;
    SetVUMeterMaster (&meters);
    chain->SetMetering (true, DT_STREAM_PROCESSOR);

    chain->GetIOBox().PutAudioInput (Constant (x), 0);
    chain->GetIOBox().PutAudioInput (Constant (x), 1);
    chain->Process();
    SetVUMeterMaster (nullptr);

    const std::vector<float> expected ((size_t) GetEngineBlockSize(), x * 0.5f * 0.25f);
    EXPECT_TRUE (SamplesNear (TakeOutput (chain->GetIOBox(), 0), expected));
    EXPECT_TRUE (SamplesNear (TakeOutput (chain->GetIOBox(), 1), expected));
    // Meters are indexed by slot: 0.5 goes into slot 0 and leaves at 0.25, and slot 2 brings that
    // down to 0.0625.
    EXPECT_FLOAT_EQ (meters.GetLevels (DT_STREAM_PROCESSOR, DF_AUDIO_INPUT_VU, 0).left, x);
    EXPECT_FLOAT_EQ (meters.GetLevels (DT_STREAM_PROCESSOR, DF_AUDIO_OUTPUT_VU, 0).left, x * 0.5f);
    EXPECT_FLOAT_EQ (meters.GetLevels (DT_STREAM_PROCESSOR, DF_AUDIO_OUTPUT_VU, 2).right, x * 0.125f);
    EXPECT_FLOAT_EQ (meters.GetLevels (DT_STREAM_PROCESSOR, DF_AUDIO_OUTPUT_VU, 1).left, 0.0f) << "the skipped slot meters nothing";
}

TEST_F (Chain, ExportWritesAChainFile)
{
    TempFolder folder;
    SignalChainData::Ptr chain = new SignalChainData (2);
    chain->SetName ("Vocals", true);
    chain->AddProcessor (slotOfKind (3, "A").get(), -1);
    const auto file = folder / "Vocals.audiochain";
    ASSERT_TRUE (chain->Export (file, 0));

    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "signal_chain");
    EXPECT_EQ (xml->getStringAttribute ("name"), "Vocals");
    EXPECT_EQ (xml->getNumChildElements(), 1);
    // A finished export leaves no temporary file next to the target.
    EXPECT_FALSE (juce::File (file.getFullPathName() + ".tmp").exists());
}

TEST_F (Chain, AddPluginPlacesTheSlotByTheEntrysKind)
{
    constexpr int kType = 1;
    const ScopedType type (kType);
    PluginInfo entry;
    entry.filename = "Compressor";
    entry.description = BuiltIn (kType);
    PluginInfo withoutFile = entry;
    withoutFile.filename.clear();

    SignalChainData::Ptr instruments = new SignalChainData (SignalChainData::instrumentChain);
    SignalChainData::Ptr effects = new SignalChainData (SignalChainData::audioEffectChain);
    struct Row
    {
        SignalChainData* chain;
        int dataType;
        const PluginInfo* entry;
        int expectedType; // 0: no slot
    };
    // The accepted rows of the instrument chain add the audio effect, the instrument and the MIDI
    // effect in that order, so the layout checks after the loop show that the kind, not the order
    // of adding, decides the place. Kinds are 2 for a MIDI effect, 3 for an audio effect and 4 for
    // an instrument.
    const Row rows[] = {
        { instruments.get(), DT_INSTRUMENT_PLUGIN, nullptr, 0 },
        { instruments.get(), DT_INSTRUMENT_PLUGIN, &withoutFile, 0 },
        { instruments.get(), 0, &entry, 0 },
        { instruments.get(), DT_AUDIO_EFFECT_PLUGIN, &entry, 3 },
        { instruments.get(), DT_INSTRUMENT_PLUGIN, &entry, 4 },
        { instruments.get(), DT_MIDI_EFFECT_PLUGIN, &entry, 2 },
        { effects.get(), DT_INSTRUMENT_PLUGIN, &entry, 3 }, // an effect chain takes effects only
    };
    for (auto& row : rows)
    {
        const int before = row.chain->GetCount();
        auto* slot = row.chain->AddPlugin (row.dataType, row.entry, false);
        if (row.expectedType == 0)
        {
            EXPECT_EQ (slot, nullptr);
            EXPECT_EQ (row.chain->GetCount(), before);
            continue;
        }
        ASSERT_NE (slot, nullptr);
        EXPECT_EQ (slot->GetProcessorType(), row.expectedType);
        EXPECT_EQ (row.chain->GetCount(), before + 1);
        // Adding a plugin starts work that finishes through the message loop. Pumping until no job
        // is pending, for up to ten seconds, lets each slot settle before the next row changes the
        // chain.
        ASSERT_TRUE (PumpMessagesUntil ([&] { return slot->GetNumPendingJobs() == 0; }, 10000));
    }
    // MIDI effect before the instrument, the effect after it.
    EXPECT_EQ (instruments->GetProcessor (0)->GetProcessorType(), 2);
    EXPECT_EQ (instruments->GetInstrumentIndex(), 1);
    EXPECT_TRUE (instruments->HasInstrument());
    EXPECT_EQ (instruments->GetProcessor (2)->GetProcessorType(), 3);

    // A second instrument takes the place of the first: one instrument, at the same index.
    StreamProcessorData::Ptr old = instruments->GetProcessor (1);
    // The extra reference in old keeps the replaced slot alive, so its address can still be looked
    // up after it left the chain. The count must not grow, since the new instrument replaces and
    // does not add.
    const int count = instruments->GetCount();
    auto* replacement = instruments->AddPlugin (DT_INSTRUMENT_PLUGIN, &entry, false);
    ASSERT_NE (replacement, nullptr);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return replacement->GetNumPendingJobs() == 0; }, 10000));
    EXPECT_EQ (instruments->GetCount(), count);
    EXPECT_EQ (instruments->GetInstrumentIndex(), 1);
    EXPECT_EQ (instruments->GetProcessor (1), replacement);
    EXPECT_LT (instruments->IndexOfChildObject (old.get()), 0) << "the old instrument left the chain";
}

TEST_F (Chain, RemovingASlotKeepsTheSelectedSlotSelected)
{
    struct Case { int selected, removed, expected; };
    const Case cases[] = {
        { 2, 0, 1 },  // one before it goes: the same slot, one index down
        { 0, 2, 0 },  // one after it goes: unchanged
        { 2, 2, 1 },  // the selected last slot goes: the one before it
        { 1, 1, 1 },  // the selected slot in the middle goes: the next one takes its index
    };
    for (const auto& c : cases)
    {
        SignalChainData::Ptr chain = new SignalChainData (SignalChainData::instrumentChain);
        for (auto name : { "A1", "A2", "A3" })
            chain->AddProcessor (slotOfKind (3, name).get(), -1);
        chain->SetSelectedChild (c.selected);
        // Only a raw pointer: once the selected slot itself is removed it may point to a freed
        // object, so the comparison below is made just where another slot went. In the first case
        // A3 is selected at 2, A1 goes, and A3 must then be found at 1.
        const auto* kept = chain->GetProcessor (c.selected);
        chain->RemoveProcessor (c.removed);
        EXPECT_EQ (chain->GetSelectedChildIndex(), c.expected) << c.selected << " " << c.removed;
        if (c.removed != c.selected)
            EXPECT_EQ (chain->GetProcessor (chain->GetSelectedChildIndex()), kept);
    }
}
