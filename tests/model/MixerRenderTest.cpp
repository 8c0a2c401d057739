// Whole paths through the mixer: a chain rendered sample by sample, a song fragment read and
// written back, and a bank of racks of every kind.

#include "app/FileNames.h"
#include "app/OptionsData.h"
#include "model/RackXmlNames.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "tests/model/MixerTestSupport.h"

#include <gtest/gtest.h>

using namespace MixerTest;

namespace
{
constexpr int kSampleDelay = 27, kPhaseInvertor = 28, kCompressor = 1;

// Depends only on the absolute sample number, so the test can work out a delayed sample by asking
// for an earlier n. At 441 Hz and 44100 samples a second one period is 100 samples.
double sineAt (int n)
{
    return 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * n / 44100.0);
}

// Linux lists the files mapped into the process here, and a loaded shared library appears with its
// path. Without such a file the text is empty and the answer is false.
bool isLibraryMapped (const juce::String& path)
{
    return juce::File ("/proc/self/maps").loadFileAsString().contains (path);
}
} // namespace

TEST (MixerRender, AChainOfDelayInvertorAndPluginMatchesItsOwnComputation)
{
    // The options are global, so values left by another test are reset first.
    GetOptions().SetDefaults();
    PreparePools();
    AllowFixture();
    const int B = GetEngineBlockSize();

    SignalChainData::Ptr chain = new SignalChainData (SignalChainData::audioEffectChain);
    StreamProcessorData::Ptr delay = new StreamProcessorData (3), invertor = new StreamProcessorData (3), gain = new StreamProcessorData (3);
    // The slots are appended in signal order: delay, invertor, then the gain plug-in.
    for (auto* slot : { delay.get(), invertor.get(), gain.get() })
        chain->AddProcessor (slot, -1);
    AttachBuiltIn (*delay, kSampleDelay);
    AttachBuiltIn (*invertor, kPhaseInvertor);
    ASSERT_TRUE (gain->CreatePlugin (FixtureDescription(), DT_STREAM_PROCESSOR, 3, false, false));
    const float g = 0.5f, a = 0.8f, b = 0.6f; // the fixture's gain, pre gain, post gain
    gain->SetWetDryMix (0.5);
    gain->SetPreGain (a);
    gain->SetPostGain (b);

    const int bypassOn = 300, bypassOff = 600, numBlocks = 1000;
    // A changed level is reached over one block. The levels were set before the first block, so
    // only block 0 ramps, starting from a new slot's values: 1 for both gains and the wet part, 0
    // for the dry part.
    const auto preFirst = Ramp (B, 1.0f, a), postFirst = Ramp (B, 1.0f, b);
    const auto wetFirst = Ramp (B, 1.0f, 0.5f), dryFirst = Ramp (B, 0.0f, 0.5f);
    // Switching the bypass crossfades over one block as well, between the plug-in's output and its
    // input.
    const auto fadeOut = Ramp (B, 1.0f, 0.0f), fadeIn = Ramp (B, 0.0f, 1.0f);

    for (int block = 0; block < numBlocks; ++block)
    {
        // Switched before Process, so the crossfade falls into this very block, and the formula
        // below treats blocks 300 and 600 on their own.
        if (block == bypassOn)
            gain->SetBypass (true);
        if (block == bypassOff)
            gain->SetBypass (false);

        std::vector<float> x ((size_t) B);
        // The sample number runs on across blocks, so the sine has no jump at a block border.
        for (int i = 0; i < B; ++i)
            x[(size_t) i] = (float) sineAt (block * B + i);
        chain->GetIOBox().PutAudioInput (Particle (x), 0);
        chain->GetIOBox().PutAudioInput (Particle (x), 1);
        chain->Process();
        const auto left = TakeOutput (chain->GetIOBox(), 0), right = TakeOutput (chain->GetIOBox(), 1);

        // The test's own computation of every sample.
        std::vector<float> expected ((size_t) B);
        for (int i = 0; i < B; ++i)
        {
            const int n = block * B + i;
            // The delay is 300 samples long, and silence comes out until the first input sample
            // has passed through it. As n counts from the start of the render, the delay reaches
            // back over block borders.
            const float delayed = n >= 300 ? (float) sineAt (n - 300) : 0.0f;
            // This is what enters the gain plug-in: delayed, turned over by the invertor and
            // scaled by the pre gain. It also feeds the dry part, so the pre gain acts on both
            // parts of the mix.
            const float u = -delayed * (block == 0 ? preFirst[(size_t) i] : a);
            // The plug-in's own output, replaced by its input u while bypassed and blended with it
            // in the two switching blocks.
            float p = g * u;
            if (block == bypassOn)
                p = p * fadeOut[(size_t) i] + u * fadeIn[(size_t) i];
            else if (block > bypassOn && block < bypassOff)
                p = u;
            else if (block == bypassOff)
                p = p * fadeIn[(size_t) i] + u * fadeOut[(size_t) i];
            const float wet = block == 0 ? wetFirst[(size_t) i] : 0.5f, dry = block == 0 ? dryFirst[(size_t) i] : 0.5f;
            // Once settled, p is 0.5 * u and the result 0.6 * (0.25 + 0.5) * u = 0.45 * u, or
            // -0.36 times the delayed input. While bypassed p equals u, which makes it 0.6 * u, or
            // -0.48 times the delayed input.
            expected[(size_t) i] = (block == 0 ? postFirst[(size_t) i] : b) * (p * wet + u * dry);
        }
        // Fatal, so a wrong block stops the test at once instead of reporting hundreds more.
        ASSERT_TRUE (SamplesNear (left, expected, 1e-5f)) << "block " << block;
        ASSERT_TRUE (SamplesNear (right, expected, 1e-5f)) << "block " << block;
    }

    // Each block takes particles for its input and output; one that was not given back during the
    // 1000 blocks would show up here as still in use.
    EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), 0);
    EXPECT_EQ (GetAudioParticlePool().GetNumParticles(), 1024);
    EXPECT_EQ (GetMidiParticlePool().GetNumInUse(), 0);
    EXPECT_EQ (GetMidiParticlePool().GetNumParticles(), 1024);
    // The plug-in list is global, so the fixture must not stay in it for later tests.
    SlotPluginList().Clear();
}

TEST (MixerRender, ASongFragmentRoundTrips)
{
    GetOptions().SetDefaults();
    SlotPluginList().Clear();
    // Only the VST3 fixture is listed, which is what makes the VST2 file below an unlisted one.
    ListPlugin ("VST3", FixtureBundle());
    const ScopedType compressor (kCompressor);

    // Builds one slot as it would stand in a song. The values depend on the index, so a mix-up
    // between slots shows: slot 2 has a wet/dry mix of 0.7 and a post gain of 0.6. The returned
    // raw pointer belongs to the caller until addChildElement takes it over, and an empty state
    // leaves the data element out.
    auto slotElement = [] (int index, const juce::PluginDescription& d, const juce::MemoryBlock& state) {
        auto* e = new juce::XmlElement (RackXml::streamProcessor);
        e->setAttribute ("uid", juce::Uuid().toString());
        e->setAttribute (RackXml::index, index);
        e->setAttribute (RackXml::bypass, 0);
        e->setAttribute (RackXml::wetDryMix, 0.5 + 0.1 * index);
        e->setAttribute (RackXml::preGain, 0.9);
        e->setAttribute (RackXml::postGain, 0.25 * index + 0.1);
        e->setAttribute (RackXml::streamProcessorType, 3);
        e->setAttribute (RackXml::programIndex, index);
        e->addChildElement (d.createXml().release());
        if (! state.isEmpty())
            e->createNewChildElement (FileNames::pluginBlockData)->addTextElement (state.toBase64Encoding());
        return e;
    };

    // Exists only to supply a state block; its 0.375 has to turn up again in the parameter of the
    // slot that is read from it.
    TestProcessor builtIn (kCompressor, 2, 2, 0.375f);
    builtIn.NumberParameters();
    juce::MemoryBlock builtInState;
    builtIn.getStateInformation (builtInState);

    // The fixture's description with a path that does not exist, which stands for a plug-in that
    // was removed.
    juce::PluginDescription missing = FixtureDescription();
    missing.name = "Gone Synth";
    missing.fileOrIdentifier = "/nowhere/Gone Synth.vst3";
    juce::PluginDescription unlisted; // a real plug-in file that the list does not hold
    unlisted.name = "Tinderbolt Fixture Gain";
    unlisted.pluginFormatName = "VST";
    unlisted.fileOrIdentifier = TINDERBOLT_FIXTURE_GAIN_VST2;
    // The file must really exist, or its not being loaded would say nothing about the list.
    ASSERT_TRUE (juce::File (unlisted.fileOrIdentifier).existsAsFile());

    juce::XmlElement fragment (RackXml::rack);
    fragment.setAttribute ("uid", juce::Uuid().toString());
    fragment.setAttribute (RackXml::rackType, 2);
    auto* chainElement = fragment.createNewChildElement (RackXml::signalChain);
    chainElement->setAttribute ("uid", juce::Uuid().toString());
    chainElement->setAttribute (RackXml::signalChainType, 2);
    chainElement->addChildElement (slotElement (0, BuiltIn (kCompressor, "TinderBolt"), builtInState));
    chainElement->addChildElement (slotElement (1, FixtureDescription(), {}));
    // No plug-in will read these bytes; they only have to come back unchanged when the slot is
    // written.
    chainElement->addChildElement (slotElement (2, missing, juce::MemoryBlock ("kept", 4)));
    chainElement->addChildElement (slotElement (3, unlisted, juce::MemoryBlock ("vst2 chunk", 10)));
    auto* frozen = slotElement (4, BuiltIn (kCompressor), builtInState);
    frozen->setAttribute (RackXml::frozen, 1);
    frozen->setAttribute (RackXml::frozenName, "Frozen Compressor");
    chainElement->addChildElement (frozen);

    RackData::Ptr rack = new RackData (0);
    // Collects the slots whose plug-in was made while reading, so its size tells how many of the
    // five came to life.
    juce::ReferenceCountedArray<StreamProcessorData> loaded;
    ASSERT_TRUE (rack->ReadXml (&fragment, "/songs/Song", &loaded));
    auto* chain = rack->GetSignalChain (0);
    ASSERT_NE (chain, nullptr);
    ASSERT_EQ (chain->GetCount(), 5);
    EXPECT_EQ (loaded.size(), 2) << "the built-in and the listed plug-in were made";
    EXPECT_TRUE (chain->GetProcessor (0)->IsBuiltInPlugin());
    EXPECT_NEAR (chain->GetProcessor (0)->GetInternalPlugin()->GetManagedParameter (0)->GetValueAsDouble(), 0.375, 1e-6);
    EXPECT_EQ (chain->GetProcessor (1)->GetFormatKind(), StreamProcessorData::formatVst3);
    EXPECT_EQ (chain->GetProcessor (2)->GetName(), "Gone Synth is Missing");
    EXPECT_FALSE (chain->GetProcessor (3)->IsPluginAvailable());
    EXPECT_FALSE (isLibraryMapped (unlisted.fileOrIdentifier)) << "an unlisted path loads no code";
    EXPECT_TRUE (chain->GetProcessor (4)->IsFrozen());
    // The compressor can be made, as slot 0 shows, yet a frozen slot is left without a plug-in.
    EXPECT_FALSE (chain->GetProcessor (4)->IsPluginAvailable());

    juce::XmlElement written (RackXml::rack);
    rack->WriteXml (&written, "/songs/Song");
    auto* writtenChain = written.getChildByName (RackXml::signalChain);
    ASSERT_NE (writtenChain, nullptr);
    ASSERT_EQ (writtenChain->getNumChildElements(), 5);

    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        auto* before = chainElement->getChildElement (i);
        auto* after = writtenChain->getChildElement (i);
        // Compared as text, so the way numbers are written has to survive too. An attribute that
        // is absent reads as an empty string, so slots 0 to 3, which were read without the frozen
        // attributes, must not come back with values for them.
        for (auto* attribute : { "uid", RackXml::index, RackXml::bypass, RackXml::wetDryMix, RackXml::preGain, RackXml::postGain,
                                 RackXml::streamProcessorType, RackXml::programIndex, RackXml::frozen, RackXml::frozenName })
            EXPECT_EQ (after->getStringAttribute (attribute), before->getStringAttribute (attribute)) << attribute;
        if (i >= 2) // as read: missing, unlisted and frozen slots write back every byte they read
        {
            // The false makes the order of attributes count as well.
            EXPECT_TRUE (after->getChildByName (RackXml::plugin)->isEquivalentTo (before->getChildByName (RackXml::plugin), false));
            EXPECT_EQ (after->getChildElementAllSubText (FileNames::pluginBlockData, {}),
                       before->getChildElementAllSubText (FileNames::pluginBlockData, {}));
        }
    }
    // Slot 1 holds a live plug-in, so the loop leaves its description out; here only the file is
    // checked, which must be the listed bundle.
    EXPECT_EQ (writtenChain->getChildElement (1)->getChildByName (RackXml::plugin)->getStringAttribute ("file"), FixtureBundle());

    // Read again and written again: nothing changes any more (but the time at which a live
    // instance was last described).
    RackData::Ptr again = new RackData (0);
    // Passing null for the list of loaded slots is allowed when the caller does not need it.
    ASSERT_TRUE (again->ReadXml (&written, "/songs/Song", nullptr));
    juce::XmlElement rewritten (RackXml::rack);
    again->WriteXml (&rewritten, "/songs/Song");
    for (auto* doc : { &written, &rewritten })
        for (auto* slot : doc->getChildByName (RackXml::signalChain)->getChildIterator())
            if (auto* description = slot->getChildByName (RackXml::plugin))
                description->removeAttribute ("infoUpdateTime");
    EXPECT_EQ (rewritten.toString(), written.toString());
    SlotPluginList().Clear();
}

TEST (MixerRender, ABankRendersSendsMuteSoloAndTheSoloMemory)
{
    GetOptions().SetDefaults();
    GetOptions().maximize_thread_use = false;
    PreparePools();
    SongData::Ptr song = new SongData();
    auto* bank = song->GetRackBank();

    // Gives every rack a gain of 1, so the levels below are plain sums of what the racks receive.
    // Without a slot the rack gets no signal chain at all.
    auto rackWithSlot = [&] (int type, const juce::String& name, bool slot) {
        RackData::Ptr rack = new RackData (type);
        rack->SetName (name, true);
        rack->SetGain (1.0);
        if (slot)
        {
            rack->AddDefaultSignalChain();
            StreamProcessorData::Ptr s = new StreamProcessorData (3);
            rack->GetSignalChain (0)->AddProcessor (s.get(), -1);
            AttachNew<TestProcessor> (*s, 2, 2, 2, 1.0f);
        }
        bank->InsertRack (rack.get(), -1);
        return rack;
    };
    auto ordinary = rackWithSlot (2, "Ordinary", true);
    auto send = rackWithSlot (6, "Send", true);
    auto chainless = rackWithSlot (2, "Chainless", false);
    auto frozen = rackWithSlot (2, "Frozen", true);
    frozen->Freeze();
    auto* master = bank->GetMasterRack();
    master->SetGain (1.0);

    // Sends are addressed by track: the amount is set for this track, and its output rack is where
    // the sound goes. An amount of 0.5 on an input of 0.5 gives 0.25.
    TrackData::Ptr sendTrack = new TrackData (130);
    sendTrack->SetOutputRack (send.get());
    ordinary->SetSendAmountForTrack (sendTrack.get(), 0.5);

    auto render = [&] {
        float level = 0.0f;
        for (int block = 0; block < 2; ++block) // the second block, once every ramp has settled
        {
            // Input has to be supplied again for each block. The contributions 0.5, 0.25 and 0.125
            // are chosen so that each sum tells which racks were heard.
            ordinary->GetIOBox().PutAudioInput (Constant (0.5f), 0);
            ordinary->GetIOBox().PutAudioInput (Constant (0.5f), 1);
            // This 0.3 appears in none of the expected levels, as a rack without a chain puts
            // nothing out; it is there to show that the particle is given back all the same.
            chainless->GetIOBox().PutAudioInput (Constant (0.3f), 0);
            frozen->GetIOBox().PutAudioInput (Constant (0.125f), 0);
            frozen->GetIOBox().PutAudioInput (Constant (0.125f), 1);

            // The order follows the signal: both passes fill the outputs of the racks, the loop
            // hands these to the master, and only then is the master rendered.
            song->ProcessRackPass (false);
            song->ProcessRackPass (true);
            // Stops before the last rack, which is the master and must not be sent to itself.
            for (int i = 0; i < bank->GetCount() - 1; ++i)
                bank->GetRack (i)->GetIOBox().SendOutputsTo (master->GetIOBox());
            master->ProcessBlock();

            const auto left = TakeOutput (master->GetIOBox(), 0), right = TakeOutput (master->GetIOBox(), 1);
            EXPECT_TRUE (SamplesNear (left, right));
            // An empty output counts as silence. Each block overwrites the level, so the second
            // one's is returned.
            level = left.empty() ? 0.0f : left.back();
            if (! left.empty())
            {
                EXPECT_TRUE (SamplesNear (left, std::vector<float> (left.size(), level)));
            }
        }
        return level;
    };

    // Ordinary 0.5, its send 0.25 through the send rack, the frozen rack's input as it came.
    EXPECT_NEAR (render(), 0.5f + 0.25f + 0.125f, 1e-6);
    ordinary->SetMute (true);
    // Both the rack's own 0.5 and its send of 0.25 disappear, which leaves the frozen rack's
    // 0.125.
    EXPECT_NEAR (render(), 0.125f, 1e-6) << "muted after the fader: no send either";
    ordinary->SetMute (false);

    bank->SetRackSolo (ordinary.get(), true);
    EXPECT_NEAR (render(), 0.5f, 1e-6) << "the others are muted by solo, the send rack too";
    // Solo on the master does not single it out. The first call puts the current solos aside,
    // which brings back the full 0.5 + 0.25 + 0.125 = 0.875, and the same call with the same true
    // restores them.
    bank->SetRackSolo (master, true);
    EXPECT_NEAR (render(), 0.875f, 1e-6) << "the solo memory clears the solo, and every rack sounds";
    bank->SetRackSolo (master, true);
    EXPECT_NEAR (render(), 0.5f, 1e-6) << "and brings it back";
    // With the last solo gone no rack is muted by solo any more, so the full sum returns.
    bank->SetRackSolo (ordinary.get(), false);
    EXPECT_NEAR (render(), 0.875f, 1e-6);

    EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), 0) << "the chainless rack gave its input back";
}
