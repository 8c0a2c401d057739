/*
 * Drives RackData through its public methods and checks its settings, its XML form, its handling
 * of chains and the audio it puts out. The block tests build a rack, put particles into its two
 * input channels, call ProcessBlock and compare the samples taken from the outputs with products
 * worked out by hand. The fixture compares the number of particles in use before and after a test,
 * so a lost particle fails the test even when the samples were right. The last test stands outside
 * the fixture: it runs a server to publish a meter and then reads the play head of a slot.
 */
#include "app/NumericHelpers.h"
#include "app/OptionsData.h"
#include "model/CountingEvent.h"
#include "model/ModelXmlNames.h"
#include "model/RackXmlNames.h"
#include "model/TrackData.h"
#include "effects/SilenceDetector.h"
#include "server/DataTypes.h"
#include "tests/common/ServerHarness.h"
#include "tests/common/TestSupport.h"
#include "tests/model/MixerTestSupport.h"

#include <gtest/gtest.h>


using namespace MixerTest;

namespace
{
class Rack : public ::testing::Test
{
protected:
    // The options are reset before the pools are prepared, and the count is taken last, so it is a
    // baseline that already includes whatever the preparation itself keeps in use.
    void SetUp() override
    {
        GetOptions().SetDefaults();
        PreparePools();
        inUseBefore = ParticlesInUse();
    }

    void TearDown() override
    {
        GetOptions().SetDefaults();
        // The racks of a test are locals of its body and are gone by now, so particles they gave
        // back on destruction are counted as returned. Only the difference from the baseline
        // matters, not an absolute zero.
        EXPECT_EQ (ParticlesInUse(), inUseBefore) << "every particle went back to its pool";
    }

    /** A rack at unity gain whose first chain holds one slot of the given gain (no slot for a
        gain below 0). */
    static RackData::Ptr makeRack (int type, float slotGain = 1.0f)
    {
        RackData::Ptr rack = new RackData (type);
        // A new rack starts at about 0.501, not at 1.0. Without this line the expected samples of
        // the block tests would all carry that extra factor.
        rack->SetGain (1.0);
        // The chain type has to suit the rack: 1 for an instrument rack, 2 for the others.
        SignalChainData::Ptr chain = new SignalChainData (rack->IsInstrumentRack() ? 1 : 2);
        rack->AddSignalChain (chain.get(), -1);
        // Without a slot the chain passes its input on unchanged, which lets a test see the effect
        // of the rack alone. The default of 1.0 still adds a slot.
        if (slotGain >= 0.0f)
        {
            StreamProcessorData::Ptr slot = new StreamProcessorData (3);
            chain->AddProcessor (slot.get(), -1);
            AttachNew<TestProcessor> (*slot, 2, 2, 2, slotGain);
        }
        return rack;
    }

    // Gives both inputs a constant signal for one block. The inputs are used up by a block, so
    // this has to be called again before each ProcessBlock that should hear something.
    static void feed (RackData& rack, float left, float right)
    {
        rack.GetIOBox().PutAudioInput (Constant (left), 0);
        rack.GetIOBox().PutAudioInput (Constant (right), 1);
    }

    // The expected samples of one block at a constant level. The length is read at each call, so
    // it follows the current engine block size.
    static std::vector<float> flat (float value) { return std::vector<float> ((size_t) GetEngineBlockSize(), value); }

    int inUseBefore = 0;
};
} // namespace

TEST_F (Rack, SettingsFollowTheirLaws)
{
    RackData::Ptr rack = new RackData();
    // The number is 10^(-6/20) = 0.501187.
    EXPECT_NEAR (rack->GetGain(), 0.501187, 1e-6) << "a new rack starts at -6 dB";
    EXPECT_EQ (rack->GetName(), "Rack 1");
    EXPECT_EQ (rack->GetFixedChain()->GetName(), "Master Chain");

    // The low cut is limited to 0.99. The high cut is kept at least 0.01 above the low cut: with
    // the low cut at 0.5, a request for 0.2 gives 0.51.
    rack->SetFilterLowCut (0.995);
    EXPECT_DOUBLE_EQ (rack->GetFilterLowCut(), 0.99);
    rack->SetFilterLowCut (0.5);
    rack->SetFilterHighCut (0.2);
    EXPECT_DOUBLE_EQ (rack->GetFilterHighCut(), 0.51);

    struct Law
    {
        int function;
        double position, gain;
    };
    // The fader position is not the gain: 0.8 is unity, the top is +10 dB (10^(10/20) = 3.1623)
    // and 0 is true silence. Each position is also read back, so the law and its inverse must
    // agree.
    for (auto law : { Law { DF_POST_GAIN, 0.8, 1.0 }, Law { DF_POST_GAIN, 1.0, 3.16227766 }, Law { DF_POST_GAIN, 0.0, 0.0 } })
    {
        rack->SetProperty (law.function, -1, ServerValue::FromDouble (law.position));
        EXPECT_NEAR (rack->GetGain(), law.gain, 1e-6) << law.position;
        EXPECT_NEAR (rack->GetProperty (law.function, -1).GetDouble(), law.position, 1e-9);
    }
    rack->SetProperty (DF_PAN_LOGARITHMIC, -1, ServerValue::FromDouble (1.0));
    EXPECT_DOUBLE_EQ (rack->GetPan(), 1.0);
    // The property runs from 0 to 1 with the centre at 0.5, so 0.75 becomes 2 * 0.75 - 1 = 0.5 on
    // a scale from -1 to 1, and PositionToPan then bends that into the pan value.
    rack->SetProperty (DF_PAN_LOGARITHMIC, -1, ServerValue::FromDouble (0.75));
    EXPECT_NEAR (rack->GetPan(), PositionToPan (0.5), 1e-12);
    EXPECT_NEAR (rack->GetProperty (DF_PAN_LOGARITHMIC, -1).GetDouble(), 0.75, 1e-9);
    // Bypass is not answered through GetProperty: the result is an empty value and not a false
    // one, so a caller has to test for IsEmpty.
    EXPECT_TRUE (rack->GetProperty (DF_BYPASS, -1).IsEmpty());
}

TEST_F (Rack, TheFileFormKeepsItsOldAndNewSpellings)
{
    // One spelling of the file form: the attributes to put on an otherwise empty rack element and
    // the check to run on the rack read from it.
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> attributes;
        std::function<void (const RackData&)> check;
    };
    // When both spellings of the transpose are present the correct one wins, 5 over 3; the
    // misspelt one counts only when it stands alone. A positive combined cut sets the low cut. A
    // negative one returns the low cut to 0.0, even after filter_low_cut gave 0.4, and leaves the
    // high cut at 0.01, the smallest gap above it.
    const Case cases[] = {
        { "both transposes", { { "rack_type", "1" }, { "tranpose", "3" }, { "transpose", "5" } }, [] (const RackData& r) { EXPECT_EQ (r.GetTranspose(), 5); } },
        { "only the old transpose", { { "rack_type", "1" }, { "tranpose", "3" } }, [] (const RackData& r) { EXPECT_EQ (r.GetTranspose(), 3); } },
        { "no rack type", {}, [] (const RackData& r) {
              EXPECT_EQ (r.GetRackType(), 0);
              // The cast is well defined because the rack handed to the check was not created
              // const.
              EXPECT_EQ (const_cast<RackData&> (r).GetIOBox().GetNumAudioInputs(), 0);
              EXPECT_EQ (const_cast<RackData&> (r).GetIOBox().GetNumAudioOutputs(), 2);
          } },
        { "one control for both cuts, low", { { "filter_low_high_cut", "0.3" } }, [] (const RackData& r) { EXPECT_DOUBLE_EQ (r.GetFilterLowCut(), 0.3); } },
        { "one control for both cuts, high", { { "filter_low_cut", "0.4" }, { "filter_low_high_cut", "-0.5" } },
          [] (const RackData& r) { EXPECT_DOUBLE_EQ (r.GetFilterHighCut(), 0.01); EXPECT_DOUBLE_EQ (r.GetFilterLowCut(), 0.0); } },
        { "post_send is not read", { { "post_send", "1" }, { "pre_send", "0" } }, [] (const RackData& r) { EXPECT_TRUE (r.GetPostSend()); } },
    };
    for (auto& c : cases)
    {
        juce::XmlElement element (RackXml::rack);
        for (auto& [k, v] : c.attributes)
            element.setAttribute (k, v);
        RackData::Ptr rack = new RackData (0);
        ASSERT_TRUE (rack->ReadXml (&element, {}, nullptr));
        // The checks are lambdas that do not know which case they belong to, so the trace adds its
        // name to their failure messages.
        SCOPED_TRACE (c.what);
        c.check (*rack);
    }

    // A send to a track: the tap point as one attribute, the target by uid.
    TrackData::Ptr sendTrack = new TrackData (130);
    RackData::Ptr rack = new RackData();
    rack->SetSendAmountForTrack (sendTrack.get(), 0.4);
    // Both tap points are written from the same rack, each into a fresh element, so the second
    // pass also shows that switching back leaves no trace of the first.
    for (bool pre : { true, false })
    {
        rack->SetPreSend (pre);
        juce::XmlElement written (RackXml::rack);
        rack->WriteXml (&written, {});
        EXPECT_EQ (written.getIntAttribute (pre ? "pre_send" : "post_send"), 1);
        // Exactly one of the two attributes is written. A file with both would leave the tap point
        // open to the order of reading.
        EXPECT_FALSE (written.hasAttribute (pre ? "post_send" : "pre_send"));
        auto* send = written.getChildByName (RackXml::sendTrack);
        ASSERT_NE (send, nullptr);
        EXPECT_EQ (send->getStringAttribute (RackXml::sendTrackUid), sendTrack->GetUidString());

        RackData::Ptr read = new RackData (0);
        read->ReadXml (&written, {}, nullptr);
        EXPECT_EQ (read->GetPreSend(), pre);
        ASSERT_EQ (read->GetSendCount(), 1);
        EXPECT_EQ (read->GetSendTrack (0), nullptr) << "the song gives the track after loading";
        // Until this call the send knows only the uid from the file. The track offered here has
        // that uid, so the waiting send takes it, and the amount read earlier is kept.
        read->SetSendTrackByUid (sendTrack.get());
        EXPECT_EQ (read->GetSendTrack (0), sendTrack.get());
        EXPECT_DOUBLE_EQ (read->GetSendAmount (0), 0.4);
    }
}

TEST_F (Rack, ChainsKeepSoloAndTheFixedChain)
{
    RackData::Ptr rack = new RackData (1);
    for (auto* name : { "One", "Two", "Three" })
    {
        SignalChainData::Ptr chain = new SignalChainData (1);
        chain->SetName (name, true);
        rack->AddSignalChain (chain.get(), -1);
    }
    // A newly added chain becomes the selected one, so after three additions the index is 2.
    EXPECT_EQ (rack->GetSelectedChildIndex(), 2);

    // The arguments are the state first and then the index. Soloing chain 1 marks its neighbours
    // as muted by solo and leaves the soloed chain audible.
    rack->SetChainSolo (true, 1);
    EXPECT_TRUE (rack->GetSignalChain (0)->GetMuteBySolo());
    EXPECT_FALSE (rack->GetSignalChain (1)->GetMuteBySolo());
    EXPECT_TRUE (rack->GetSignalChain (2)->GetMuteBySolo());

    // A chain added while another is soloed is silenced by it.
    SignalChainData::Ptr late = new SignalChainData (1);
    rack->AddSignalChain (late.get(), -1);
    EXPECT_TRUE (late->GetMuteBySolo());
    // The late chain was appended at index 3. Taking it out brings back the three chains that the
    // next step counts on.
    rack->RemoveChild (3, false);

    // This removes the soloed chain itself. No solo is left, so the muting must lift from the two
    // chains that remain, or they would stay silent with nothing to release them. "Three" moves
    // down to index 1.
    rack->RemoveChild (1, false);
    EXPECT_EQ (rack->GetCount(), 2);
    EXPECT_FALSE (rack->GetSignalChain (0)->GetMuteBySolo());
    EXPECT_FALSE (rack->GetSignalChain (1)->GetMuteBySolo());

    // A master chain's content goes into the fixed chain, which never becomes a child.
    SignalChainData::Ptr master = new SignalChainData (18);
    master->AddProcessor (new StreamProcessorData (3), -1);
    // AddSignalChain returns the chain that took the content, which for type 18 is the fixed chain
    // and not the argument. A caller must go on with the returned pointer.
    EXPECT_EQ (rack->AddSignalChain (master.get(), -1), rack->GetFixedChain());
    EXPECT_EQ (rack->GetCount(), 2);
    EXPECT_EQ (rack->GetFixedChain()->GetCount(), 1);
    // With two children 5 is no valid place, so the request is refused; moving 0 to 1 is accepted.
    EXPECT_FALSE (rack->MoveChildRequest (0, 5));
    EXPECT_TRUE (rack->MoveChildRequest (0, 1));
}

// The reader joins its chains without AddSignalChain's pass per chain: the solo muting, the
// fixed chain and the targets must come out as adding the chains one by one gives them.
TEST_F (Rack, AReadRackSilencesAndAimsItsChainsAsAddingThemOneByOne)
{
    // The numbers are positions among the six written elements, not child indices. Element 3 goes
    // into the fixed chain, so elements 4 and 5 become children 3 and 4. The cases cover no solo,
    // a solo before the others, one in the middle, one after the others and two at once.
    const std::vector<std::vector<int>> soloCases { {}, { 0 }, { 2 }, { 5 }, { 1, 4 } };
    for (const auto& soloed : soloCases)
    {
        const auto label = "soloed: " + juce::String (soloed.size()) + (soloed.empty() ? "" : " from " + juce::String (soloed[0]));
        juce::XmlElement element (RackXml::rack);
        element.setAttribute (RackXml::rackType, 1);
        juce::StringArray uids;
        // Six chains, the fourth a master chain (it fills the fixed chain); two are named "Chain 1".
        for (int i = 0; i < 6; ++i)
        {
            auto* chain = element.createNewChildElement (RackXml::signalChain);
            uids.add (juce::Uuid().toString());
            chain->setAttribute (ModelXml::name, i == 4 ? juce::String ("Chain 1") : "Chain " + juce::String (i));
            chain->setAttribute (ModelXml::uid, uids[i]);
            chain->setAttribute (RackXml::signalChainType, i == 3 ? 18 : 1);
            // The odd gain of 0.5 marks the master chain, so that its settings can be recognised
            // in the fixed chain below.
            chain->setAttribute (RackXml::gain, i == 3 ? 0.5 : 1.0);
            chain->setAttribute (RackXml::solo, std::find (soloed.begin(), soloed.end(), i) != soloed.end() ? 1 : 0);
        }
        // Element 5 has not been read when element 2 names it, so the target can be settled only
        // once the chains are all there.
        element.getChildElement (2)->setAttribute (RackXml::targetSignalChainUid, uids[5]);   // ahead
        element.getChildElement (5)->setAttribute (RackXml::targetSignalChain, "Chain 1");    // by name: the first
        // A chain must not feed itself, so this target is dropped and comes out as null.
        element.getChildElement (1)->setAttribute (RackXml::targetSignalChainUid, uids[1]);   // itself

        // The rack starts with type 0 and takes its type 1 from the element.
        RackData::Ptr read = new RackData (0);
        ASSERT_TRUE (read->ReadXml (&element, {}, nullptr)) << label;
        RackData::Ptr added = new RackData (1);
        // The reference for the comparison: the same elements, each read on its own and then added
        // through AddSignalChain.
        for (auto* child : element.getChildIterator())
        {
            SignalChainData::Ptr chain = new SignalChainData (0);
            chain->ReadXml (child, {}, nullptr);
            added->AddSignalChain (chain.get(), -1);
        }

        ASSERT_EQ (read->GetCount(), 5) << label;
        ASSERT_EQ (added->GetCount(), 5) << label;
        for (int i = 0; i < read->GetCount(); ++i)
        {
            EXPECT_EQ (read->GetSignalChain (i)->GetName(), added->GetSignalChain (i)->GetName()) << label;
            EXPECT_EQ (read->GetSignalChain (i)->GetMuteBySolo(), added->GetSignalChain (i)->GetMuteBySolo()) << label << ", chain " << i;
            EXPECT_EQ (read->GetSignalChain (i)->GetSolo(), added->GetSignalChain (i)->GetSolo()) << label;
        }
        EXPECT_FLOAT_EQ ((float) read->GetFixedChain()->GetGain(), 0.5f) << label;
        // Reading leaves the first chain selected, whereas adding chains singly selects the newest
        // one. This is why the value is not compared with the other rack.
        EXPECT_EQ (read->GetSelectedChildIndex(), 0) << label;
        // Child 4 is element 5, moved down by one because the master chain is no child.
        EXPECT_EQ (read->GetSignalChain (2)->GetTargetChain(), read->GetSignalChain (4)) << label;
        EXPECT_EQ (read->GetSignalChain (4)->GetTargetChain(), read->GetSignalChain (1)) << label;
        EXPECT_EQ (read->GetSignalChain (1)->GetTargetChain(), nullptr) << label;
    }
}

TEST_F (Rack, ChainTargetsSurviveSavingAndCopiesTargetTheirOwnChains)
{
    RackData::Ptr rack = new RackData (1);
    std::vector<SignalChainData::Ptr> chains;
    for (auto* name : { "Keys", "Pad", "Bass" })
    {
        chains.push_back (new SignalChainData (1));
        chains.back()->SetName (name, true);
        rack->AddSignalChain (chains.back().get(), -1);
    }
    // Pad feeds Bass and Bass feeds Keys, so there is one target further on in the rack and one
    // further back. SetTargetChain needs the rack that holds both chains.
    ASSERT_TRUE (chains[1]->SetTargetChain (chains[2].get(), rack.get()));
    ASSERT_TRUE (chains[2]->SetTargetChain (chains[0].get(), rack.get()));

    juce::XmlElement written (RackXml::rack);
    rack->WriteXml (&written, {});
    RackData::Ptr read = new RackData (0);
    ASSERT_TRUE (read->ReadXml (&written, {}, nullptr));
    // These compare with chains of the rack just read. A pointer into the source rack would fail
    // here even though its name and uid match.
    EXPECT_EQ (read->GetSignalChain (1)->GetTargetChain(), read->GetSignalChain (2));
    EXPECT_EQ (read->GetSignalChain (2)->GetTargetChain(), read->GetSignalChain (0));
    EXPECT_EQ (read->GetSignalChain (0)->GetTargetChain(), nullptr);

    // Older files name the target by its name.
    auto* second = written.getChildElement (1);
    // With the uid gone, the name is the only thing left to find the target by.
    second->removeAttribute (RackXml::targetSignalChainUid);
    second->setAttribute (RackXml::targetSignalChain, "Bass");
    RackData::Ptr old = new RackData (0);
    old->ReadXml (&written, {}, nullptr);
    EXPECT_EQ (old->GetSignalChain (1)->GetTargetChain(), old->GetSignalChain (2));

    RackData::Ptr copy = new RackData (1);
    // The copy has chains of its own, so its targets have to be moved over to them; otherwise the
    // copy would play into chains of the rack it came from.
    copy->CopyFrom (rack.get());
    ASSERT_EQ (copy->GetCount(), 3);
    EXPECT_EQ (copy->GetSignalChain (1)->GetTargetChain(), copy->GetSignalChain (2));
    EXPECT_EQ (copy->GetSignalChain (2)->GetTargetChain(), copy->GetSignalChain (0));

    RackData::Ptr settings = new RackData (1);
    settings->CopyFrom (rack.get());
    // Copying the settings onto chains that already exist must keep the targets inside this rack
    // as well.
    settings->CopyChainSettingsFrom (rack.get(), false);
    EXPECT_EQ (settings->GetSignalChain (1)->GetTargetChain(), settings->GetSignalChain (2));

    // Clears the targets while the racks and their chains still exist, each chain through the rack
    // that holds it.
    for (auto* r : { rack.get(), read.get(), old.get(), copy.get(), settings.get() })
        for (int i = 0; i < r->GetCount(); ++i)
            r->GetSignalChain (i)->SetTargetChain (nullptr, r);
}

//==================================================================================================
// Blocks.

TEST_F (Rack, ForceMonoAddsBothChannelsIntoEach)
{
    RackData::Ptr rack = makeRack (2, -1.0f);
    // The channels are summed, not averaged: 0.5 + 0.25 = 0.75 on both outputs.
    rack->SetForceMono (true);
    feed (*rack, 0.5f, 0.25f);
    rack->ProcessBlock();
    EXPECT_TRUE (SamplesNear (TakeOutput (rack->GetIOBox(), 0), flat (0.75f)));
    EXPECT_TRUE (SamplesNear (TakeOutput (rack->GetIOBox(), 1), flat (0.75f)));

    // A lone right channel from the chain becomes output 0.
    rack->SetForceMono (false);
    rack->GetIOBox().PutAudioInput (Constant (0.25f), 1);
    rack->ProcessBlock();
    EXPECT_TRUE (SamplesNear (TakeOutput (rack->GetIOBox(), 0), flat (0.25f)));
    // Null means that output 1 holds no particle at all, which differs from a block of zeros.
    EXPECT_EQ (rack->GetIOBox().PeekAudioOutput (1), nullptr);
}

TEST_F (Rack, SendsTapBeforeOrAfterTheFader)
{
    // One routing case with the levels expected in a settled block. An expected level of 0 stands
    // for no samples at all.
    struct Case
    {
        const char* what;
        bool pre, mute, muteBySolo, frozenTarget;
        double amount;
        float sent, own;   // what reaches the send rack, what leaves the rack
    };
    // The input is 1, the slot gives 0.5 and the fader 0.8, so the rack puts out 0.4. A post send
    // at amount 0.5 carries 0.2 and a pre send, which skips the fader, 0.25. Mute silences a post
    // send but not a pre send, while muting by solo silences only the rack's own output and leaves
    // both kinds of send running.
    const Case cases[] = {
        { "post", false, false, false, false, 0.5, 0.5f * 0.5f * 0.8f, 0.5f * 0.8f },
        { "pre", true, false, false, false, 0.5, 0.5f * 0.5f, 0.5f * 0.8f },
        { "pre, muted", true, true, false, false, 0.5, 0.5f * 0.5f, 0.0f },
        { "post, muted", false, true, false, false, 0.5, 0.0f, 0.0f },
        { "post, muted by solo", false, false, true, false, 0.5, 0.5f * 0.5f * 0.8f, 0.0f },
        { "pre, muted by solo", true, false, true, false, 0.5, 0.5f * 0.5f, 0.0f },
        { "amount 0", false, false, false, false, 0.0, 0.0f, 0.5f * 0.8f },
        { "frozen target", false, false, false, true, 0.5, 0.0f, 0.5f * 0.8f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RackData::Ptr rack = makeRack (2, 0.5f), sendRack = makeRack (6, 1.0f);
        rack->SetGain (0.8);
        TrackData::Ptr sendTrack = new TrackData (130);
        // A send aims at a track, and its audio arrives at the inputs of that track's output rack.
        sendTrack->SetOutputRack (sendRack.get());
        rack->SetSendAmountForTrack (sendTrack.get(), c.amount);
        rack->SetPreSend (c.pre);
        rack->SetMute (c.mute);
        rack->SetMuteBySolo (c.muteBySolo);
        if (c.frozenTarget)
            sendRack->Freeze();

        // Two blocks: the second runs at the settled fader gain.
        for (int block = 0; block < 2; ++block)
        {
            feed (*rack, 1.0f, 1.0f);
            rack->ProcessBlock();
            const auto own = TakeOutput (rack->GetIOBox(), 0);
            // The right channel is not compared, but it has to be taken so that its particle does
            // not stay behind for the next block.
            TakeOutput (rack->GetIOBox(), 1);
            auto* sent = sendRack->GetIOBox().TakeAudioInput (0);
            // The samples are read before the particle goes back to its pool; afterwards its
            // content may no longer be used.
            const auto sentSamples = Samples (sent);
            ReleaseParticle (sent);
            // The send rack is never processed here, so nothing else would empty its inputs
            // between the two blocks.
            sendRack->GetIOBox().ReleaseAllParticles();
            if (block == 0)
                continue;

            // The exact comparison is sound because the zeros are literals in the table and not
            // results of arithmetic.
            if (c.own == 0.0f)
                EXPECT_TRUE (own.empty());
            else
                EXPECT_TRUE (SamplesNear (own, flat (c.own)));
            if (c.sent == 0.0f)
                EXPECT_TRUE (sentSamples.empty());
            else
                EXPECT_TRUE (SamplesNear (sentSamples, flat (c.sent)));
        }
    }
}

TEST_F (Rack, DelayCompensationDelaysTheOutputByItsSamples)
{
    // Delay compensation has to be switched on in the options; TearDown sets them back to their
    // defaults.
    GetOptions().use_delay_compensation = true;
    RackData::Ptr rack = makeRack (2, -1.0f);
    // The delay of 300 samples is shorter than the block, so an impulse at sample 0 comes out
    // within the same block, at index 300. The rack has no slot that could change it.
    rack->SetDelayCompensation (300, GetEngineBlockSize());

    std::vector<float> impulse ((size_t) GetEngineBlockSize(), 0.0f);
    impulse[0] = 1.0f;
    rack->GetIOBox().PutAudioInput (Particle (impulse), 0);
    rack->GetIOBox().PutAudioInput (Particle (impulse), 1);
    rack->ProcessBlock();
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto out = TakeOutput (rack->GetIOBox(), channel);
        std::vector<float> expected ((size_t) GetEngineBlockSize(), 0.0f);
        expected[300] = 1.0f;
        EXPECT_TRUE (SamplesNear (out, expected)) << channel;
    }
}

TEST_F (Rack, AutomatedValuesComeBackInTheFirstSilentBlock)
{
    RackData::Ptr rack = makeRack (2, 1.0f);
    auto* slot = rack->GetSignalChain (0)->GetProcessor (0);

    // A pattern's curve registers the slot's value before its first automated value.
    rack->AddRestoreEntry (DT_PATTERN_AUTOMATION_CURVE, slot, DF_WET_DRY_MIX, -1);
    rack->AddRestoreEntry (DT_PATTERN_AUTOMATION_CURVE, slot, DF_WET_DRY_MIX, -1);
    rack->AddRestoreEntry (48, slot, DF_PRE_GAIN, -1); // a rack curve's kind has no list
    // Three calls leave one entry: the repeated one for the same slot and function is not added
    // again, and the kind without a list is dropped.
    EXPECT_EQ (rack->GetNumRestoreEntries(), 1);
    // Stands for the automated value. The entry was made before it and so remembers the slot's
    // starting mix of 1.0.
    slot->SetWetDryMix (0.3);

    // Runs one block at the given level and empties the boxes of both the rack and the slot, so
    // that the many rounds below do not pile up particles.
    auto block = [&] (float level) {
        feed (*rack, level, level);
        rack->ProcessBlock();
        rack->GetIOBox().ReleaseOutputParticles();
        slot->GetIOBox().ReleaseAllParticles();
    };

    // Silent means a second of samples without a sample above 1e-4 (the detector's time-out).
    const int B = GetEngineBlockSize();
    // Rounded up, because a second that ends inside a block is complete only with that whole
    // block.
    const int silentBlocksNeeded = (int) std::ceil (GetEngineSampleRate() / B);

    rack->ArmRestore(); // playback stopped
    for (int i = 0; i < 3; ++i)
        block (0.5f);
    // The count starts at 1, so this loop runs one silent block fewer than needed and the single
    // call after it is the one that completes the second.
    for (int i = 1; i < silentBlocksNeeded; ++i)
    {
        block (0.0f);
        ASSERT_DOUBLE_EQ (slot->GetWetDryMix(), 0.3) << "not before the rack has fallen silent, block " << i;
    }
    block (0.0f);
    // The value returns once, and the entry and the armed state go with it, so later silence
    // cannot overwrite a mix that was set by hand.
    EXPECT_DOUBLE_EQ (slot->GetWetDryMix(), 1.0);
    EXPECT_FALSE (rack->IsRestoreArmed());
    EXPECT_EQ (rack->GetNumRestoreEntries(), 0);
}

TEST_F (Rack, ARackWithoutChainsGivesItsInputBack)
{
    RackData::Ptr rack = new RackData (1);
    CountingEvent event;
    juce::ReferenceCountedArray<SignalChainData> jobs;
    for (int block = 0; block < 3; ++block)
    {
        feed (*rack, 0.5f, 0.5f);
        // The middle block goes through the queued path and the others through the direct one.
        // Both must return the input particles although there is no chain to consume them.
        if (block == 1)
            rack->QueueProcessBlock (event, jobs);
        else
            rack->ProcessBlock();
        rack->FinishBlock();
    }
    EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), 0);
    // There are no chains, so the queued path has nothing to hand out as a job.
    EXPECT_TRUE (jobs.isEmpty());

    // A bypassed rack hands its input straight to its outputs.
    RackData::Ptr bypassed = makeRack (2, 0.5f);
    // The slot gain of 0.5 must not show: the levels 0.5 and 0.25 come out as they went in.
    bypassed->SetBypassed (true);
    feed (*bypassed, 0.5f, 0.25f);
    bypassed->ProcessBlock();
    EXPECT_TRUE (SamplesNear (TakeOutput (bypassed->GetIOBox(), 0), flat (0.5f)));
    EXPECT_TRUE (SamplesNear (TakeOutput (bypassed->GetIOBox(), 1), flat (0.25f)));
}

TEST (RackPlayHead, SlotsSeeTheMeterTheAudioThreadPublished)
{
    ServerHarness harness;
    auto* song = harness.AddSong ("Song");
    song->SetTimeSignature (3, 4);
    IOBox engineBox;
    // This has to run before UpdatePlayHead, which takes no meter among its arguments.
    harness.GetServer().ProcessSetBlock (engineBox); // publishes the song's tempo and meter

    RackData::Ptr rack = new RackData (1);
    rack->AddDefaultSignalChain();
    StreamProcessorData::Ptr slot = new StreamProcessorData (4);
    rack->GetSignalChain (0)->AddProcessor (slot.get(), -1);
    // The song position is 4 quarter notes and the last bar started at 3, which fits a 3/4 meter
    // whose second bar starts there. The tempo of 96 is passed in directly.
    rack->UpdatePlayHead (44100.0, 4.0, 3.0, 96.0, true);

    const auto position = *slot->GetPlayHead().getPosition();
    EXPECT_EQ (position.getTimeSignature()->numerator, 3);
    EXPECT_EQ (position.getTimeSignature()->denominator, 4);
    EXPECT_DOUBLE_EQ (*position.getBpm(), 96.0);
    EXPECT_DOUBLE_EQ (*position.getPpqPosition(), 4.0);
    EXPECT_DOUBLE_EQ (*position.getPpqPositionOfLastBarStart(), 3.0);
    EXPECT_TRUE (position.getIsPlaying());
    // The slot's own tempo is updated along with its play head.
    EXPECT_DOUBLE_EQ (slot->GetTempo(), 96.0);
}
