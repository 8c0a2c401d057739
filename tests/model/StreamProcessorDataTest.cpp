/*
 * Exercises one plug-in slot, StreamProcessorData, from the creation of its plug-in through single
 * audio and MIDI blocks to the play head, worker jobs, presets and XML. In the block tests a
 * TestProcessor of known gain is attached, particles are put into the slot's IO box, Process()
 * runs, and what comes out is compared with samples worked out in the test. The options, the
 * plug-in list and the particle pools are shared state, which the Slot fixture resets around a
 * test; SlotJobs adds the worker pools and a library folder. Particles left in an IO box have to
 * be taken or released before a test ends, and a requested job has to be waited for before its
 * result is read.
 */
#include "app/FileNames.h"
#include "app/NumericHelpers.h"
#include "app/OptionsData.h"
#include "app/WorkerThreadPool.h"
#include "instruments/DrumSampler.h"
#include "model/RackXmlNames.h"
#include "server/DataTypes.h"
#include "tests/common/TestSupport.h"
#include "tests/model/MixerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace MixerTest;

namespace
{
// Type numbers of built-in plug-ins, as GetInternalPluginType() returns them. The tests tie 1 to
// the name Compressor and 9 to Limiter; 0, used further down, is the drum sampler's.
constexpr int kCompressor = 1, kDelay = 2, kLimiter = 9, kVoridovEvavo = 23;

// Gives a test default options and an empty plug-in list, and checks afterwards that the particles
// came back. The slots are locals of the test body, so they are already destroyed when TearDown()
// counts.
class Slot : public ::testing::Test
{
protected:
    // The count is taken last, once the pools are prepared, so that it is the level to which
    // TearDown() expects the number of used particles to return.
    void SetUp() override
    {
        GetOptions().SetDefaults();
        SlotPluginList().Clear();
        PreparePools();
        inUseBefore = ParticlesInUse();
    }

    // The list and the options outlive a test, so both are reset here as well. A particle still
    // out at this point, such as an output nobody took, fails the test even if its own checks
    // passed.
    void TearDown() override
    {
        SlotPluginList().Clear();
        GetOptions().SetDefaults();
        EXPECT_EQ (ParticlesInUse(), inUseBefore) << "every particle went back to its pool";
    }

    // Pumps messages while it waits, because a job may need the message thread, which is the
    // thread of the test. The limit is 10 seconds. A failed ASSERT in here leaves this helper
    // alone: the calling test is marked as failed but goes on.
    static void WaitForJobs (StreamProcessorData& slot)
    {
        ASSERT_TRUE (PumpMessagesUntil ([&] { return slot.GetNumPendingJobs() == 0; }, 10000));
    }

    // Read when the fixture is built and constant from then on, so it still holds the old length
    // while a test changes the engine's block size.
    const int blockSize = GetEngineBlockSize();
    int inUseBefore = 0;
};

// A gain slope of n samples, multiplied into a signal to state what a fade should give.
std::vector<float> ramp (int n, float from, float to) { return Ramp (n, from, to); }


// 441 Hz at 44100 samples a second repeats after 100 samples, with a peak of 0.5. The offset moves
// the start along the wave: with offset 25 the first sample is the peak.
std::vector<float> sine (int n, int offset = 0)
{
    std::vector<float> s ((size_t) n);
    for (int i = 0; i < n; ++i)
        s[(size_t) i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * (offset + i) / 44100.0));
    return s;
}
} // namespace

//==================================================================================================
// Creation.

TEST_F (Slot, BuiltInsAreCreatedByNameInEitherSpellingOfTheFormat)
{
    const ScopedType compressor (kCompressor);
    // The spelling goes into the description as its format name. The third one, all in capitals,
    // shows that case makes no difference to the match.
    for (auto* spelling : { "Tinderbolt", "TinderBolt", "TINDERBOLT" })
    {
        StreamProcessorData::Ptr slot = new StreamProcessorData();
        // The 4 is the processor type: 4 is an instrument, 3 an effect and 2 a MIDI effect, as the
        // table in the next test names them.
        ASSERT_TRUE (slot->CreatePlugin (BuiltIn (kCompressor, spelling), DT_STREAM_PROCESSOR, 4, false, false)) << spelling;
        EXPECT_TRUE (slot->IsBuiltInPlugin());
        EXPECT_EQ (slot->GetInternalPluginType(), kCompressor);
        EXPECT_TRUE (slot->IsReady());
        // An external instrument starts at 0.56 instead, which the next test checks.
        EXPECT_DOUBLE_EQ (slot->GetPostGain(), 1.0) << "a built-in instrument keeps its gain";
        EXPECT_EQ (slot->GetName(), "Compressor");
        EXPECT_EQ (slot->GetIOBox().GetNumAudioOutputs(), 2);
        EXPECT_EQ (slot->GetIOBox().GetNumAudioInputs(), 2);
        EXPECT_EQ (slot->GetIOBox().GetNumMidiInputs(), 1);
    }

    // A type whose class is not there leaves the slot missing, and ready.
    const ScopedType noClass (kLimiter, [] (int) { return std::unique_ptr<InternalPlugin>(); });
    StreamProcessorData::Ptr missing = new StreamProcessorData();
    // The factory above returns a null pointer. CreatePlugin() reports that as false but still
    // finishes, so the slot does not stay unready.
    EXPECT_FALSE (missing->CreatePlugin (BuiltIn (kLimiter), DT_STREAM_PROCESSOR, 3, false, false));
    EXPECT_EQ (missing->GetName(), "Limiter is Missing");
    EXPECT_TRUE (missing->IsReady());
    // The description is kept after the failure, with its plain name; the "is Missing" ending
    // belongs to the slot's displayed name.
    EXPECT_EQ (missing->GetPluginDescription().name, "Limiter");
}

TEST_F (Slot, ExternalPluginsNeedAnAllowedListEntry)
{
    // One state of the plug-in list and the options, and whether the fixture plug-in may be
    // created under it.
    struct Case
    {
        const char* what;
        // Runs after the list has been cleared and the container option switched off, so it states
        // everything that differs from that start.
        std::function<void()> prepare;
        int processorType;
        bool created;
    };
    // The two flags of ListPlugin() mark an entry as quarantined and as excluded. An entry has to
    // fit in its format as well: the same bundle listed as VST does not admit a VST3 description.
    // The container option refuses even a plug-in that the list allows.
    const Case cases[] = {
        { "unlisted", [] {}, 3, false },
        { "quarantined", [] { ListPlugin ("VST3", FixtureBundle(), true); }, 3, false },
        { "excluded", [] { ListPlugin ("VST3", FixtureBundle(), false, true); }, 3, false },
        { "listed under another format", [] { ListPlugin ("VST", FixtureBundle()); }, 3, false },
        { "container option", [] { AllowFixture(); GetOptions().load_plugins_into_separate_process = true; }, 3, false },
        { "listed effect", [] { AllowFixture(); }, 3, true },
        { "listed instrument", [] { AllowFixture(); }, 4, true },
        { "listed MIDI effect", [] { AllowFixture(); }, 2, true },
    };

    for (auto& c : cases)
    {
        // Undoes what the case before left behind. The container case, for one, turns its option
        // on, and the three cases after it expect a plug-in to be created.
        SlotPluginList().Clear();
        GetOptions().load_plugins_into_separate_process = false;
        c.prepare();

        StreamProcessorData::Ptr slot = new StreamProcessorData();
        const bool created = slot->CreatePlugin (FixtureDescription(), DT_STREAM_PROCESSOR, c.processorType, false, false);
        EXPECT_EQ (created, c.created) << c.what;
        EXPECT_EQ (slot->IsPluginAvailable(), c.created) << c.what;
        if (! created)
        {
            // The name comes from the description, so a refused slot can still tell the user which
            // plug-in it lacks.
            EXPECT_EQ (slot->GetName(), "Tinderbolt Fixture Gain is Missing") << c.what;
            continue;
        }

        EXPECT_EQ (slot->GetFormatKind(), StreamProcessorData::formatVst3);
        EXPECT_EQ (slot->GetPlugin()->getSampleRate(), GetEngineSampleRate());
        // The plug-in asks its play head for tempo and position during a block, so it has to point
        // at the one inside this very slot.
        EXPECT_EQ (slot->GetPlugin()->getPlayHead(), &slot->GetPlayHead());
        EXPECT_EQ (slot->GetPluginFileName(), "Tinderbolt Fixture Gain");
        // External instruments start quieter, at 0.56; effects and MIDI effects start at 1.
        EXPECT_DOUBLE_EQ (slot->GetPostGain(), c.processorType == 4 ? 0.56 : 1.0) << c.what;
        // Controller blocking starts switched on for effects and instruments but off for a MIDI
        // effect, type 2.
        EXPECT_EQ (slot->GetBlockCcs(), c.processorType != 2) << c.what;
    }
}

//==================================================================================================
// Settings and properties.

TEST_F (Slot, PropertiesFollowTheFaderLawAndBothBypassFunctions)
{
    StreamProcessorData::Ptr slot = new StreamProcessorData();

    // The property carries a fader position and the getter a linear gain. Position 0.8 is gain 1,
    // or 0 dB; position 1.0 is 10 to the power 0.5, about 3.162 or +10 dB; position 0 is exactly
    // 0, which is why it is compared without a tolerance.
    slot->SetProperty (DF_PRE_GAIN, -1, ServerValue::FromDouble (0.8));
    EXPECT_NEAR (slot->GetPreGain(), 1.0, 1e-12);
    slot->SetProperty (DF_POST_GAIN, -1, ServerValue::FromDouble (1.0));
    EXPECT_NEAR (slot->GetPostGain(), std::pow (10.0, 0.5), 1e-9);
    slot->SetProperty (DF_POST_GAIN, -1, ServerValue::FromDouble (0.0));
    EXPECT_DOUBLE_EQ (slot->GetPostGain(), 0.0);
    // Reading the property turns the gain back into a fader position: gain 1 gives 0.8 again, not
    // 1.
    EXPECT_NEAR (slot->GetProperty (DF_PRE_GAIN, -1).GetDouble(), 0.8, 1e-9);

    slot->SetProperty (DF_WET_DRY_MIX, -1, ServerValue::FromDouble (1.7));
    EXPECT_DOUBLE_EQ (slot->GetWetDryMix(), 1.7) << "stored unclamped";

    // The property path reads DF_ACTIVE as the bypass flag itself: true bypasses.
    for (int function : { (int) DF_BYPASS, (int) DF_ACTIVE })
    {
        slot->SetProperty (function, -1, ServerValue::FromBool (true));
        EXPECT_TRUE (slot->GetBypass());
        // 1 stands for a fade into bypass that has yet to be played, 2 for the fade back out. No
        // block runs here, so both values stay as the setter left them; the crossfade test below
        // sees 3 once a block has played the fade in.
        EXPECT_EQ (slot->GetBypassRamp(), 1);
        EXPECT_TRUE (slot->GetProperty (function, -1).GetBool());
        slot->SetProperty (function, -1, ServerValue::FromBool (false));
        EXPECT_FALSE (slot->GetBypass());
        EXPECT_EQ (slot->GetBypassRamp(), 2);
    }
    // A function that the slot does not answer gives an empty value, not a false or a zero.
    EXPECT_TRUE (slot->GetProperty (DF_SOLO, -1).IsEmpty());
}

TEST_F (Slot, ParameterIndicesOutsideTheListAreIgnored)
{
    StreamProcessorData::Ptr slot = new StreamProcessorData (3);
    // The arguments after the slot go to TestProcessor: type, audio inputs, audio outputs and
    // gain. The slot holds the plug-in, so the plain pointer is good only while a slot still does.
    auto* processor = AttachNew<TestProcessor> (*slot, 2, 2, 2, 0.5f);
    ASSERT_EQ (slot->GetNumParameters(), 1);
    EXPECT_EQ (slot->GetParameterName (0), "Gain");

    // With one parameter the valid index is 0, so these are one below the range, the first one
    // past its end, and one well outside.
    for (int index : { -1, 1, 7 })
    {
        slot->SetParameterValue (index, 0.9f);
        EXPECT_EQ (slot->GetParameterValue (index), 0.0f) << index;
        EXPECT_EQ (slot->GetParameterName (index), "") << index;
        EXPECT_FALSE (slot->IsParameterAutomatable (index)) << index;
        slot->audioProcessorParameterChanged (processor, index, 0.9f); // must not write past the cache
    }
    // None of the writes of 0.9 reached the plug-in: its one parameter still has the gain it was
    // made with.
    EXPECT_FLOAT_EQ ((float) processor->GetManagedParameter (0)->GetValueAsDouble(), 0.5f);

    // For this function the second argument is the parameter's index. The value has to arrive in
    // the plug-in itself and not just in what the slot reads back.
    slot->SetProperty (DF_PLUGIN_PARAMETER, 0, ServerValue::FromDouble (0.25));
    EXPECT_FLOAT_EQ ((float) processor->GetManagedParameter (0)->GetValueAsDouble(), 0.25f);
    EXPECT_FLOAT_EQ (slot->GetProperty (DF_PLUGIN_PARAMETER, 0).GetDouble(), 0.25f);
    EXPECT_EQ (slot->GetLastParameter(), 0);
}

//==================================================================================================
// One block, sample by sample.

TEST_F (Slot, OneInputTwoOutputsFanOutAndOnlyTheFirstGetsTheDry)
{
    StreamProcessorData::Ptr slot = new StreamProcessorData (3);
    AttachNew<TestProcessor> (*slot, 2, 1, 2, 0.5f);
    // The IO box takes its jacks from the plug-in, here one input, while both outputs remain.
    ASSERT_EQ (slot->GetIOBox().GetNumAudioInputs(), 1);

    const auto x = sine (blockSize);
    // Plays one block. Both outputs are taken even where a check looks at one, because an output
    // left in its jack would keep its particle out of the pool.
    auto run = [&] {
        slot->GetIOBox().PutAudioInput (Particle (x), 0);
        slot->Process();
        return std::make_pair (TakeOutput (slot->GetIOBox(), 0), TakeOutput (slot->GetIOBox(), 1));
    };

    std::vector<float> processed ((size_t) blockSize);
    for (int i = 0; i < blockSize; ++i)
        processed[(size_t) i] = 0.5f * x[(size_t) i];

    auto [left, right] = run();
    EXPECT_TRUE (SamplesNear (left, processed));
    EXPECT_TRUE (SamplesNear (right, processed)) << "the last channel feeds the other output";

    // Wet 0.5: output 0 ramps from the previous wet (1) to 0.5 and adds the dry ramped up to
    // 0.5; the next block holds both at 0.5. Output 1 has no input of its own: no dry.
    slot->SetWetDryMix (0.5);
    // Halfway through the block wet is about 0.75 and dry about 0.25. An input sample of 0.4 there
    // is 0.2 after the plug-in, so output 0 carries 0.2 * 0.75 + 0.4 * 0.25 = 0.25, while output 1
    // carries the plain 0.2.
    const auto wet = ramp (blockSize, 1.0f, 0.5f), dry = ramp (blockSize, 0.0f, 0.5f);
    std::tie (left, right) = run();
    std::vector<float> mixed ((size_t) blockSize);
    for (int i = 0; i < blockSize; ++i)
        mixed[(size_t) i] = processed[(size_t) i] * wet[(size_t) i] + x[(size_t) i] * dry[(size_t) i];
    EXPECT_TRUE (SamplesNear (left, mixed));
    EXPECT_TRUE (SamplesNear (right, processed));

    // The mix has not changed since the last block, so nothing ramps: output 0 is 0.5 * 0.5 + 0.5
    // = 0.75 times the input throughout.
    std::tie (left, right) = run();
    for (int i = 0; i < blockSize; ++i)
        mixed[(size_t) i] = processed[(size_t) i] * 0.5f + x[(size_t) i] * 0.5f;
    EXPECT_TRUE (SamplesNear (left, mixed));

    // Wet 0: from 0.5 down to the dry signal alone.
    slot->SetWetDryMix (0.0);
    // This block plays the ramp from 0.5 to 0 and its result is dropped; the steady state is
    // checked in the block after it.
    run();
    std::tie (left, right) = run();
    EXPECT_TRUE (SamplesNear (left, x));
}

TEST_F (Slot, OneOutputFeedsBothJacksAndWetOneAddsNoDry)
{
    StreamProcessorData::Ptr slot = new StreamProcessorData (3);
    // Two inputs but a single output, so the slot has to hand the same channel to both of its
    // output jacks.
    AttachNew<TestProcessor> (*slot, 2, 2, 1, 0.25f);

    const auto x = sine (blockSize), y = sine (blockSize, 100);
    slot->GetIOBox().PutAudioInput (Particle (x), 0);
    slot->GetIOBox().PutAudioInput (Particle (y), 1);
    slot->Process();

    // The mix is still at its starting value, fully wet. Any dry signal let through would show at
    // once, as 1.25 times the input instead of 0.25.
    std::vector<float> expected ((size_t) blockSize);
    for (int i = 0; i < blockSize; ++i)
        expected[(size_t) i] = 0.25f * x[(size_t) i];
    EXPECT_TRUE (SamplesNear (TakeOutput (slot->GetIOBox(), 0), expected));
    EXPECT_TRUE (SamplesNear (TakeOutput (slot->GetIOBox(), 1), expected));
}

TEST_F (Slot, BypassCrossfadesInOneBlockAndThenSkipsThePlugin)
{
    StreamProcessorData::Ptr slot = new StreamProcessorData (3);
    auto* processor = AttachNew<TestProcessor> (*slot, 2, 2, 2, 0.5f);

    const auto x = sine (blockSize);
    // Both inputs get the same signal, so the two outputs have to agree, and the left one can
    // stand for both in the checks that follow.
    auto run = [&] {
        slot->GetIOBox().PutAudioInput (Particle (x), 0);
        slot->GetIOBox().PutAudioInput (Particle (x), 1);
        slot->Process();
        auto left = TakeOutput (slot->GetIOBox(), 0);
        auto right = TakeOutput (slot->GetIOBox(), 1);
        EXPECT_TRUE (SamplesNear (left, right));
        return left;
    };
    // The expected crossfade: the plug-in's gain slopes from the first value to the second and the
    // dry gain runs the opposite way, so the two add up to 1. For blend (1, 0) the block starts at
    // 0.5 times the input, passes 0.5 * 0.5 + 0.5 = 0.75 halfway and ends at the input itself.
    auto blend = [&] (float processedFrom, float processedTo) {
        const auto p = ramp (blockSize, processedFrom, processedTo), d = ramp (blockSize, processedTo, processedFrom);
        std::vector<float> out ((size_t) blockSize);
        for (int i = 0; i < blockSize; ++i)
            out[(size_t) i] = 0.5f * x[(size_t) i] * p[(size_t) i] + x[(size_t) i] * d[(size_t) i];
        return out;
    };

    // One ordinary block first, so that the fade starts from a plug-in that is already running.
    run();
    slot->SetBypass (true);
    EXPECT_TRUE (SamplesNear (run(), blend (1.0f, 0.0f)));
    // 3 means that the fade has been played and the bypass is steady.
    EXPECT_EQ (slot->GetBypassRamp(), 3);
    // Counted after the crossfade, since that block still needed the plug-in's output for its
    // fading half.
    const int blocksBefore = processor->blocks.load();
    EXPECT_TRUE (SamplesNear (run(), x));
    EXPECT_EQ (processor->blocks.load(), blocksBefore) << "a steady bypass does not run the plug-in";

    // Coming back takes no extra block: the plug-in runs in the very block that fades it in, hence
    // one more than before.
    slot->SetBypass (false);
    EXPECT_TRUE (SamplesNear (run(), blend (0.0f, 1.0f)));
    EXPECT_EQ (processor->blocks.load(), blocksBefore + 1);
}

TEST_F (Slot, AnInputOfAnotherLengthIsIgnoredButReleased)
{
    StreamProcessorData::Ptr slot = new StreamProcessorData (3);
    AttachNew<TestProcessor> (*slot, 2, 2, 2, 1.0f);

    // The pool's particles keep their length while the engine's block size changes.
    const int poolLength = blockSize;
    // Halves the engine's block, for instance from 512 to 256, while the particle put in next
    // still has the full length. The slot has to notice the mismatch and must not copy from it.
    SetEngineBlockSize (poolLength / 2);
    slot->GetIOBox().PutAudioInput (Constant (0.5f, poolLength), 0);
    slot->Process();
    const auto out = TakeOutput (slot->GetIOBox(), 0);
    // Put back before the first ASSERT, which would leave the function on failure and pass the
    // halved size on to later tests.
    SetEngineBlockSize (poolLength);

    ASSERT_EQ (slot->GetProcessBuffer()->getNumSamples(), poolLength / 2) << "the buffer follows the block size";
    EXPECT_TRUE (SamplesNear (out, std::vector<float> ((size_t) poolLength, 0.0f))) << "not copied";
    // Taken for the sake of the particle count in TearDown(); its samples are not looked at.
    TakeOutput (slot->GetIOBox(), 1);
}

TEST_F (Slot, AFadeOutEndingInTheBlockSilencesTheNextOnes)
{
    StreamProcessorData::Ptr slot = new StreamProcessorData (4);
    AttachNew<TestProcessor> (*slot, 2, 2, 2, 1.0f);
    slot->SetTempo (120.0);

    // The fade is given in beats, so the block's length is converted at the tempo just set.
    // Without the same tempo on both sides the fade would fall on other samples than the ones
    // checked.
    const double blockBeats = SamplesToBeats (blockSize, 120.0);
    const auto x = std::vector<float> ((size_t) blockSize, 0.5f);
    auto run = [&] {
        slot->GetIOBox().PutAudioInput (Particle (x), 0);
        slot->GetIOBox().PutAudioInput (Particle (x), 1);
        slot->Process();
        TakeOutput (slot->GetIOBox(), 1);
        return TakeOutput (slot->GetIOBox(), 0);
    };

    // The fade-out window covers the second quarter of the block and ends in its middle.
    slot->SetFadeOut (0.0, blockBeats / 2, blockBeats / 4);
    const auto out = run();
    // In a block of 512 both values are a quarter, 128: samples 0 to 127 pass unchanged at 0.5,
    // and samples 128 to 255 slope down to silence.
    const int start = (int) BeatsToSamples (blockBeats / 4, 120.0), count = (int) BeatsToSamples (blockBeats / 4, 120.0);
    const auto gains = ramp (count, 1.0f, 0.0f);
    for (int i = 0; i < start; ++i)
        ASSERT_FLOAT_EQ (out[(size_t) i], 0.5f) << i;
    for (int i = 0; i < count; ++i)
        ASSERT_NEAR (out[(size_t) (start + i)], 0.5f * gains[(size_t) i], 1e-6) << i;
    // The block that reaches the end of the fade sets this flag, and the flag is what keeps the
    // next block silent although its input is still 0.5.
    EXPECT_TRUE (slot->IsFadeDone());

    EXPECT_TRUE (SamplesNear (run(), std::vector<float> ((size_t) blockSize, 0.0f)));
    slot->SetPlayingKeepPosition (true);
    EXPECT_FALSE (slot->IsFadeDone()) << "starting to play clears it";
    EXPECT_TRUE (SamplesNear (run(), x));
}

TEST_F (Slot, ASharedInstanceRunsOncePerBlock)
{
    StreamProcessorData::Ptr first = new StreamProcessorData (3), second = new StreamProcessorData (3);
    auto* processor = AttachNew<TestProcessor> (*first, 2, 2, 2, 0.5f);
    // Copying shares the plug-in instance instead of making a second one; the use count of 2 tells
    // how many slots hold it.
    second->CopyFrom (first.get());
    ASSERT_TRUE (second->HasSamePlugin (first.get()));
    EXPECT_EQ (first->GetPluginUseCount(), 2);
    EXPECT_TRUE (second->IsReady());

    for (int block = 1; block <= 3; ++block)
    {
        // The slot that copied goes first and the one the plug-in was attached to follows. After
        // both, the plug-in's block count has risen by one, not two.
        for (auto* slot : { second.get(), first.get() })
        {
            slot->GetIOBox().PutAudioInput (Constant (0.5f), 0);
            slot->Process();
            TakeOutput (slot->GetIOBox(), 0);
            TakeOutput (slot->GetIOBox(), 1);
        }
        EXPECT_EQ (processor->blocks.load(), block);
    }

    // The slot that ran it lets go: the other one takes over.
    first->ReleasePlugin();
    EXPECT_EQ (second->GetPluginUseCount(), 1);
    // Three blocks were counted in the loop, so this one has to be the fourth: the remaining slot
    // now runs the plug-in by itself.
    second->Process();
    EXPECT_EQ (processor->blocks.load(), 4);
    // The outputs of that last block were not taken one by one, so they go back to the pool here.
    second->GetIOBox().ReleaseAllParticles();
}

//==================================================================================================
// MIDI.

TEST_F (Slot, TheMidiInputIsFilteredAndStamped)
{
    struct Case
    {
        const char* what;
        juce::MidiMessage message;
        // The position in samples, counted from the start of the block; it may lie outside the
        // block.
        double stamp;
        // The first is a setting of the slot, the second a global option that concerns the
        // expression pedal.
        bool blockCcs, blockExpression;
        int expectedPosition; // -1: dropped
    };
    // With controllers blocked, volume (7) is dropped while modulation (1), sustain (64) and
    // expression (11) pass; expression has its own option to stop it. A program change is dropped
    // even with controllers let through. A stamp from 0 to 511 is kept as the position; one before
    // or beyond the block becomes 0 and is not moved to the last sample, so the note is still
    // played.
    const Case cases[] = {
        { "volume controller", juce::MidiMessage::controllerEvent (1, 7, 100), 5, true, false, -1 },
        { "modulation wheel", juce::MidiMessage::controllerEvent (1, 1, 100), 5, true, false, 5 },
        { "sustain pedal", juce::MidiMessage::controllerEvent (1, 64, 127), 5, true, false, 5 },
        { "expression pedal", juce::MidiMessage::controllerEvent (1, 11, 90), 5, true, false, 5 },
        { "expression pedal blocked", juce::MidiMessage::controllerEvent (1, 11, 90), 5, true, true, -1 },
        { "volume with controllers passed", juce::MidiMessage::controllerEvent (1, 7, 100), 5, false, false, 5 },
        { "program change", juce::MidiMessage::programChange (1, 3), 5, false, false, -1 },
        { "note at the last sample", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 511, true, false, 511 },
        { "note at the block length", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 512, true, false, 0 },
        { "note beyond the block", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 900, true, false, 0 },
        { "note stamped before the block", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), -3, true, false, 0 },
    };

    // The stamps 511 and 512 in the table sit on either side of the end of a block of exactly this
    // length.
    ASSERT_EQ (blockSize, 512);
    for (auto& c : cases)
    {
        // A new slot and plug-in per case, so that no event or held note from the case before
        // enters the count.
        StreamProcessorData::Ptr slot = new StreamProcessorData (4);
        auto* processor = AttachNew<TestProcessor> (*slot, 2, 0, 2);
        ASSERT_EQ (slot->GetIOBox().GetNumMidiInputs(), 1);
        slot->SetBlockCcs (c.blockCcs);
        GetOptions().block_expression = c.blockExpression;

        auto message = c.message;
        message.setTimeStamp (c.stamp);
        slot->GetIOBox().PutMidiInput (AcquireMidiParticleWithMessage (message), 0);
        slot->Process();
        // The audio outputs are of no interest here but still hold particles.
        slot->GetIOBox().ReleaseAllParticles();

        if (c.expectedPosition < 0)
        {
            EXPECT_EQ (processor->numEvents, 0) << c.what;
            continue;
        }
        ASSERT_EQ (processor->numEvents, 1) << c.what;
        EXPECT_EQ (processor->events[0].position, c.expectedPosition) << c.what;
        EXPECT_EQ (processor->events[0].bytes[0], message.getRawData()[0]) << c.what;
    }
}

TEST_F (Slot, TheNoteOffSweepTakes145BlocksAndTheResetCentresThePitchWheel)
{
    StreamProcessorData::Ptr slot = new StreamProcessorData (4);
    auto* processor = AttachNew<TestProcessor> (*slot, 2, 0, 2);

    slot->StartNoteOffSweep();
    // The loop stops at 1000 blocks, so a sweep that never finishes fails the count below instead
    // of hanging the test.
    int blocks = 0, noteOffs = 0, sustainOffs = 0;
    // MIDI channels count from 1 to 16 in JUCE, so there are 17 entries and entry 0 stays unused.
    std::array<int, 17> perChannel {};
    while (slot->IsNoteOffSweepRunning() && blocks < 1000)
    {
        slot->Process();
        ++blocks;
        for (int i = 0; i < processor->numEvents; ++i)
        {
            // The plug-in recorded raw bytes; they are made into a message again to ask what kind
            // it is.
            const auto& e = processor->events[(size_t) i];
            const juce::MidiMessage m (e.bytes, e.size);
            EXPECT_EQ (e.position, 0);
            if (m.isNoteOff())
            {
                ++noteOffs;
                ++perChannel[(size_t) m.getChannel()];
            }
            else if (m.isControllerOfType (64) && m.getControllerValue() == 0)
            {
                ++sustainOffs;
            }
        }
        slot->GetIOBox().ReleaseAllParticles();
    }
    // The sweep spreads its 16 * 128 = 2048 note-offs and 16 pedal releases over this many blocks,
    // rather than putting more than two thousand events into one.
    EXPECT_EQ (blocks, 145);
    EXPECT_EQ (noteOffs, 16 * 128);
    EXPECT_EQ (sustainOffs, 16);
    for (int channel = 1; channel <= 16; ++channel)
        EXPECT_EQ (perChannel[(size_t) channel], 128) << channel;

    // Asks for the reset, which the next Process() sends: on each of the 16 channels a pitch wheel
    // at 8192, the middle of its range of 0 to 16383, and a channel pressure of 0.
    slot->SetControllerReset();
    slot->Process();
    int wheels = 0, pressures = 0;
    for (int i = 0; i < processor->numEvents; ++i)
    {
        const juce::MidiMessage m (processor->events[(size_t) i].bytes, processor->events[(size_t) i].size);
        if (m.isPitchWheel() && m.getPitchWheelValue() == 8192)
            ++wheels;
        if (m.isChannelPressure() && m.getChannelPressureValue() == 0)
            ++pressures;
    }
    EXPECT_EQ (wheels, 16) << "centred at 8192";
    EXPECT_EQ (pressures, 16);
    slot->Process();
    EXPECT_EQ (processor->numEvents, 0) << "the reset is sent once";
    slot->GetIOBox().ReleaseAllParticles();
}

TEST_F (Slot, StoppingAllNotesEndsWhatThePlugInSoundsInItsNextBlockAheadOfNewNotes)
{
    using M = juce::MidiMessage;
    using Bytes = std::vector<int>;
    StreamProcessorData::Ptr slot = new StreamProcessorData (4);
    auto* processor = AttachNew<TestProcessor> (*slot, 2, 0, 2);
    // Messages without a time stamp of their own have stamp 0, so they land at the start of the
    // block in the order given.
    auto feed = [&] (std::initializer_list<M> messages) {
        for (auto m : messages)
            slot->GetIOBox().PutMidiInput (AcquireMidiParticleWithMessage (m), 0);
    };
    // What the plug-in received in the latest block, as pairs of position and raw bytes, so that
    // order, time and content are compared in one go.
    auto heard = [&] {
        std::vector<std::pair<int, Bytes>> out;
        for (int i = 0; i < processor->numEvents; ++i)
        {
            const auto& e = processor->events[(size_t) i];
            out.push_back ({ e.position, Bytes (e.bytes, e.bytes + e.size) });
        }
        return out;
    };
    auto process = [&] {
        slot->Process();
        slot->GetIOBox().ReleaseAllParticles();
    };

    // Sounding at the plug-in: 60 and 72 on channel 1 and 40 on channel 3; 64 was let go, and
    // 50 on channel 2 was let go under a held pedal.
    feed ({ M::noteOn (1, 60, (juce::uint8) 100), M::noteOn (1, 64, (juce::uint8) 100), M::noteOn (3, 40, (juce::uint8) 90),
            M::controllerEvent (2, 64, 127), M::noteOn (2, 50, (juce::uint8) 80) });
    process();
    // After this block, note 50 no longer counts as held but the plug-in may still sound it
    // through the pedal. Letting go of the pedal on channel 2 is therefore what ends it, not a
    // note-off.
    feed ({ M::noteOff (1, 64), M::noteOff (2, 50), M::noteOn (1, 72, (juce::uint8) 70) });
    process();
    EXPECT_FALSE (slot->IsStopAllNotesPending());

    // This call sends nothing itself. It marks the stop as pending, and the next block that runs
    // the plug-in delivers it.
    slot->StopAllNotes();
    EXPECT_TRUE (slot->IsStopAllNotesPending());
    auto replay = M::noteOn (1, 60, (juce::uint8) 110);
    replay.setTimeStamp (100.0);
    // Two new notes in the same block as the stop: one at sample 0, where the stop is sent too,
    // and one that plays 60 again at sample 100. Both must come after the stop, or it would cut
    // them off at once.
    feed ({ M::noteOn (5, 30, (juce::uint8) 100), replay });
    process();

    // The sounding notes per channel, each channel's pedal let go, then the block's own notes.
    std::vector<std::pair<int, Bytes>> expected;
    const std::map<int, std::vector<int>> sounding { { 1, { 60, 72 } }, { 3, { 40 } } };
    // Note-offs first and the pedal after them, channel by channel. Channel 3 gives 0x82 40 0 and
    // then 0xB2 64 0; channel 2 has no held note and gives just 0xB1 64 0. That makes 3 note-offs
    // and 16 pedal messages, all at position 0.
    for (int channel = 1; channel <= 16; ++channel)
    {
        if (auto it = sounding.find (channel); it != sounding.end())
            for (int note : it->second)
                expected.push_back ({ 0, { 0x80 | (channel - 1), note, 0 } });
        expected.push_back ({ 0, { 0xB0 | (channel - 1), 64, 0 } });
    }
    // 0x94 is a note-on for channel 5, as the low four bits count channels from 0.
    expected.push_back ({ 0, { 0x94, 30, 100 } });
    expected.push_back ({ 100, { 0x90, 60, 110 } });
    EXPECT_EQ (heard(), expected);
    EXPECT_FALSE (slot->IsStopAllNotesPending());
    // The stop knows which notes sound and fits into one block, so it does not start the long
    // sweep over all 128 keys.
    EXPECT_FALSE (slot->IsNoteOffSweepRunning());

    process();
    EXPECT_TRUE (heard().empty()) << "the stop is sent once";

    // While bypassed the plug-in hears nothing, so the stop waits for it; the notes it sounds
    // then are the ones played after the last stop.
    slot->SetBypass (true);
    // Two blocks: the first plays the fade into bypass and still runs the plug-in, the second is
    // the steady bypass. Only then does a stop find a plug-in that is not listening.
    process();
    process();
    slot->StopAllNotes();
    process();
    EXPECT_TRUE (slot->IsStopAllNotesPending());
    slot->SetBypass (false);
    // The fade out of bypass runs the plug-in again, so this first block already carries the
    // waiting stop.
    process();
    EXPECT_FALSE (slot->IsStopAllNotesPending());
    const auto afterBypass = heard();
    // 16 pedal messages and 2 note-offs, for the notes 60 and 30 started along with the last stop.
    // Channel 1 takes entries 0 and 1, channels 2 to 4 one pedal message each in entries 2 to 4,
    // so channel 5's note-off is entry 5.
    ASSERT_EQ (afterBypass.size(), 18u);
    EXPECT_EQ (afterBypass[0].second, (Bytes { 0x80, 60, 0 }));
    EXPECT_EQ (afterBypass[5].second, (Bytes { 0x84, 30, 0 }));
}

TEST_F (Slot, TurningBypassOnEndsTheHeldNotes)
{
    StreamProcessorData::Ptr slot = new StreamProcessorData (4);
    AttachNew<TestProcessor> (*slot, 2, 0, 2);
    ASSERT_EQ (slot->GetIOBox().GetNumMidiOutputs(), 0);

    slot->GetIOBox().PutMidiInput (AcquireMidiParticleWithMessage (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90)), 0);
    // The jack counts the note as held as soon as it is put in; no block has to run first.
    EXPECT_EQ (slot->GetIOBox().GetMidiInputJack (0)->GetNumHeldNotes(), 1);
    slot->SetBypass (true);
    // The held notes end inside SetBypass() itself, without a Process() in between.
    EXPECT_EQ (slot->GetIOBox().GetMidiInputJack (0)->GetNumHeldNotes(), 0);
    slot->GetIOBox().ReleaseAllParticles();
}

//==================================================================================================
// Play head.

TEST_F (Slot, ThePlayHeadHandsBackWhatTheBlockPushed)
{
    StreamProcessorData::Ptr slot = new StreamProcessorData();
    // This is a copy of the position at the time of the call, so it has to be fetched again after
    // the setters below. The checks that follow pin the values of a new slot: 120 beats a minute,
    // 4 beats to the bar, stopped at 0.
    auto position = *slot->GetPlayHead().getPosition();
    EXPECT_EQ (*position.getBpm(), 120.0);
    EXPECT_EQ (position.getTimeSignature()->numerator, 4);
    EXPECT_EQ (*position.getPpqPosition(), 0.0);
    EXPECT_FALSE (position.getIsPlaying());

    slot->SetPlaying (true);
    slot->SetTempo (90.0);
    slot->SetPosition (1234.0, 8.0, 8.0);
    slot->SetTimeSignature (3, 4);
    position = *slot->GetPlayHead().getPosition();
    EXPECT_TRUE (position.getIsPlaying());
    // The time is worked out from the beat position and the tempo, not taken from the 1234 passed
    // above. 8 beats at 90 a minute are 5.333 seconds, which is 235200 samples at 44100 Hz.
    EXPECT_EQ (*position.getTimeInSamples(), BeatsToSamples (8.0, 90.0));
    EXPECT_EQ (position.getTimeSignature()->numerator, 3);
    EXPECT_DOUBLE_EQ (slot->GetTempo(), 90.0);

    slot->SetPlaying (false);
    // A stopped slot reports beat 0 although its last position was beat 8.
    EXPECT_EQ (*slot->GetPlayHead().getPosition()->getPpqPosition(), 0.0);
    slot->SetTempo (0.0);
    slot->SetPosition (0.0, 16.0, 16.0);
    // Stopped and with tempo 0, the time has to read 0 although the position says beat 16; a plain
    // division by the tempo would have no usable result.
    EXPECT_EQ (*slot->GetPlayHead().getPosition()->getTimeInSamples(), 0);
}

//==================================================================================================
// Jobs and programs.

class SlotJobs : public Slot
{
protected:
    // The base class resets the options, so it has to run before the library folders are entered
    // into them. The folders lie in a temporary directory, which keeps exported files away from
    // the user's own library.
    void SetUp() override
    {
        Slot::SetUp();
        GetOptions().CreateLibraryFolders (library.Get().getFullPathName());
        CreateWorkerThreadPools();
    }

    // The worker pools go first, so that no job is still using the options, the plug-in list or
    // particles while the base class clears and counts them.
    void TearDown() override
    {
        DeleteWorkerThreadPools();
        Slot::TearDown();
    }

    // A member of the fixture, so the folder is still there throughout TearDown() and for any job
    // that ends late.
    TempFolder library;
};

TEST_F (SlotJobs, EveryRequestRunsOnTheWorkerPoolWithItsText)
{
    // Written by the test and read by the factory on the worker thread, hence atomic.
    std::atomic<bool> holdCreation { false };
    juce::WaitableEvent creating, release;
    // While the flag is set, the factory reports that it has been entered and then holds the
    // worker inside the creation. The wait ends after 10 seconds at the latest, so a test that
    // fails early does not block the worker for good.
    const ScopedType compressor (kCompressor, [&] (int t) {
        if (holdCreation.load())
        {
            creating.signal();
            release.wait (10000);
        }
        return std::make_unique<TestProcessor> (t, 2, 2);
    });

    StreamProcessorData::Ptr slot = new StreamProcessorData();
    holdCreation = true;
    slot->RequestCreatePlugin (BuiltIn (kCompressor), 3, false, false);
    // The text is set by the request itself, so it can be read before the worker has begun.
    EXPECT_EQ (GetWorkerProgressText(), "Loading Compressor");
    // From here until the release the worker is known to be inside the factory, so the checks on
    // the unfinished slot do not depend on timing.
    ASSERT_TRUE (creating.wait (10000));
    EXPECT_FALSE (slot->IsReady()) << "no block runs while the plug-in is made";
    EXPECT_EQ (slot->GetJobKind(), StreamProcessorData::jobCreatePlugin);
    release.signal();
    WaitForJobs (*slot);
    EXPECT_TRUE (slot->IsReady());
    EXPECT_EQ (slot->GetInternalPluginType(), kCompressor);
    // The unfreezing below calls the same factory, which must not stop there again.
    holdCreation = false;

    // A call that starts a job, with the progress text and the job number expected from it.
    struct Request
    {
        std::function<void()> make;
        juce::String text;
        int kind;
    };
    // Text and kind are read right after the request, and the wait comes afterwards, so the
    // requests run one at a time. The slot has to be ready again after each, whether or not the
    // job found what it was asked to load.
    auto runRequests = [&] (std::initializer_list<Request> requests) {
        for (auto& r : requests)
        {
            r.make();
            EXPECT_EQ (GetWorkerProgressText(), r.text);
            EXPECT_EQ (slot->GetJobKind(), r.kind);
            WaitForJobs (*slot);
            EXPECT_TRUE (slot->IsReady()) << r.text;
        }
    };
    runRequests ({
        { [&] { slot->RequestLoadFile ((library / "pad.sfz").getFullPathName()); }, "Loading pad.sfz", 2 },
        { [&] { slot->RequestProgram (0); }, "Loading Preset", 4 },
        { [&] { slot->RequestAddPreset ("Mine"); }, "Adding Preset", 5 },
        { [&] { slot->RequestRemovePreset (0); }, "Removing Preset", 6 },
    });

    // Unfreezing makes the instance again from what freezing kept, gain included.
    auto* internal = slot->GetInternalPlugin();
    ASSERT_NE (internal, nullptr);
    // A value other than the one the factory gives, so that the check after unfreezing can tell a
    // restored state from a new instance.
    internal->GetManagedParameter (0)->SetValue (0.3, ParameterValueObject::notifyAll);
    slot->SetPostGain (0.7);
    // Freezing lets go of the instance. The pointer fetched above must not be used after this; the
    // checks below ask the slot for the new one.
    slot->Freeze();
    EXPECT_TRUE (slot->IsFrozen());
    EXPECT_FALSE (slot->IsPluginAvailable());
    // A frozen slot goes by its plain name, without the "is Missing" ending, although it has no
    // plug-in either.
    EXPECT_EQ (slot->GetName(), "Compressor");
    slot->RequestUnfreeze();
    EXPECT_EQ (GetWorkerProgressText(), "Unfreezing Plugin");
    WaitForJobs (*slot);
    ASSERT_FALSE (slot->IsFrozen());
    ASSERT_NE (slot->GetInternalPlugin(), nullptr);
    EXPECT_NEAR (slot->GetInternalPlugin()->GetManagedParameter (0)->GetValueAsDouble(), 0.3, 1e-6);
    EXPECT_DOUBLE_EQ (slot->GetPostGain(), 0.7);

    // A drum kit replaces the plug-in with the drum sampler, which the instruments bring.
    runRequests ({
        { [&] { slot->SetLoadRequest ((library / "Rock.drumkit").getFullPathName()); }, "Loading Drumkit", 1 },
        { [&] { slot->SetLoadRequest ((library / "TI.drumkit").getFullPathName()); }, "Loading", 1 },
    });
    // No factory for type 0, the drum sampler, is registered in this test, so the old plug-in is
    // gone and nothing takes its place. The next test registers one.
    EXPECT_FALSE (slot->IsPluginAvailable());
}

TEST_F (SlotJobs, ADrumKitRequestLoadsTheKitIntoTheSlotsDrumSampler)
{
    // Here type 0 makes a real DrumSampler, so the kit requests below have something to load into.
    const ScopedType drums (0, [] (int) { return std::make_unique<DrumSampler>(); });
    const auto hit = library / "hit.wav";
    WriteAudioFile (hit, MakeBuffer (1, 4000, [] (int, int i) { return 0.5f * std::sin (0.05f * (float) i); }), 44100.0);
    const auto rock = library / "Rock.drumkit", newer = library / "Newer.drumkit";
    // Two pads, the first without a sample. That is why two sounds are expected and the file path
    // is looked for at index 1.
    ASSERT_TRUE (rock.replaceWithText ("<drumkit name=\"Rock\" version=\"1\"><sound/><sound><sample filename=\""
                                       + hit.getFullPathName() + "\"/></sound></drumkit>"));
    // Well-formed, but with version 2, which the sampler does not accept.
    ASSERT_TRUE (newer.replaceWithText ("<drumkit name=\"Newer\" version=\"2\"><sound/></drumkit>"));

    StreamProcessorData::Ptr slot = new StreamProcessorData (4);
    EXPECT_EQ (slot->GetDrumSampler(), nullptr);
    // The slot is still empty, so this one request has to make the sampler first and then give it
    // the kit.
    slot->SetLoadRequest (rock.getFullPathName());
    WaitForJobs (*slot);
    auto* sampler = slot->GetDrumSampler();
    ASSERT_NE (sampler, nullptr) << "the slot made the drum sampler";
    EXPECT_EQ (sampler->GetNumSounds(), 2) << "and the sampler loaded the kit";
    EXPECT_EQ (sampler->GetSound (1)->GetSampleFilePath(), hit.getFullPathName());
    EXPECT_EQ (slot->GetDrumKitFile(), rock.getFullPathName());

    // A kit the sampler refuses leaves the pads, and the kit they came from.
    slot->SetLoadRequest (newer.getFullPathName());
    WaitForJobs (*slot);
    // The same pointer as before: the refused kit neither replaced the sampler nor emptied its
    // pads, so the slot goes on naming the first kit as its file.
    EXPECT_EQ (slot->GetDrumSampler(), sampler);
    EXPECT_EQ (sampler->GetNumSounds(), 2);
    EXPECT_EQ (slot->GetDrumKitFile(), rock.getFullPathName());
    EXPECT_TRUE (slot->IsReady());
}

TEST_F (SlotJobs, ProgramsStepAroundAndTheirFilesRoundTrip)
{
    AllowFixture();
    StreamProcessorData::Ptr slot = new StreamProcessorData();
    ASSERT_TRUE (slot->CreatePlugin (FixtureDescription(), DT_STREAM_PROCESSOR, 3, false, false));
    // The fixture has two programs, so the valid indices are 0 and 1. The checks below show that
    // one past the end and -1 give an empty name.
    ASSERT_EQ (slot->GetNumPrograms(), 2);
    EXPECT_EQ (slot->GetProgramName (1), "Quarter");
    EXPECT_EQ (slot->GetProgramName (2), "");
    EXPECT_EQ (slot->GetProgramName (-1), "");

    // A bank (FXB) file holds the state bytes; loading it brings the state back. (A block
    // settles a parameter set from here; the fixture keeps two decimals.)
    const auto fxp = library / "gain.fxp", fxb = library / "gain.fxb";
    slot->SetParameterValue (0, 0.75f);
    ASSERT_NEAR (FixtureGainOf (*slot), 0.75, 1e-6);
    EXPECT_TRUE (slot->SaveFxb (fxb));
    // Moves the gain away from the saved value; otherwise the load below could do nothing and
    // still pass.
    slot->SetParameterValue (0, 1.0f);
    ASSERT_NEAR (FixtureGainOf (*slot), 1.0, 1e-6);
    slot->LoadFxb (fxb);
    EXPECT_NEAR (FixtureGainOf (*slot), 0.75, 1e-6);
    // A VST3 plug-in has no state of the program alone: its preset holds the whole state.
    slot->SetParameterValue (0, 0.5f);
    EXPECT_TRUE (slot->SaveFxp (fxp));
    slot->SetParameterValue (0, 1.0f);
    slot->LoadFxp (fxp);
    EXPECT_NEAR (FixtureGainOf (*slot), 0.5, 1e-6);
    slot->LoadFxb (fxb);

    // A failed save reports it and leaves the old file as it was.
    const auto before = fxb.loadFileAsString();
    // Puts a folder with something in it where the save wants its temporary file, gain.fxb.tmp.
    // The file cannot be written, so the save fails before the real one is touched.
    juce::File (fxb.getFullPathName() + ".tmp").getChildFile ("block").create();
    EXPECT_FALSE (slot->SaveFxb (fxb));
    EXPECT_EQ (fxb.loadFileAsString(), before);

    // Stepping through the programs on the worker pool wraps at both ends.
    const int expected[] = { 1, 0, 1 };
    // With two programs, stepping on from 0 gives 1, then wraps to 0, then gives 1 again.
    for (int next : expected)
    {
        slot->NextProgram();
        EXPECT_EQ (GetWorkerProgressText(), "") << "an external plug-in's program job shows no text";
        WaitForJobs (*slot);
        EXPECT_EQ (slot->GetCurrentProgram(), next);
    }
    slot->PreviousProgram();
    WaitForJobs (*slot);
    EXPECT_EQ (slot->GetCurrentProgram(), 0);
    // From program 0 a step back would be -1; it wraps to the last program, 1.
    slot->PreviousProgram();
    WaitForJobs (*slot);
    EXPECT_EQ (slot->GetCurrentProgram(), 1) << "before the first comes the last";
    // The host passes a worker's program change on from this thread, when its message comes.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return std::abs (FixtureGainOf (*slot) - 0.25) < 1e-6; }, 10000));
    EXPECT_NEAR (FixtureGainOf (*slot), 0.25, 1e-6);

}

TEST_F (SlotJobs, ProgramStatesGoToProgramFilesAndGeneratorPresets)
{
    AllowFixture();
    StreamProcessorData::Ptr slot = new StreamProcessorData();
    ASSERT_TRUE (slot->CreatePlugin (Vst2FixtureDescription(), DT_STREAM_PROCESSOR, 3, false, false));
    ASSERT_EQ (slot->GetFormatKind(), StreamProcessorData::formatVst);

    const auto fxp = library / "gain.fxp";
    // Runs on the calling thread, so no wait for a job is needed before the gain of program 1,
    // 0.25, is checked.
    slot->SelectProgram (1);
    ASSERT_NEAR (FixtureGainOf (*slot), 0.25, 1e-6);
    EXPECT_TRUE (slot->SaveFxp (fxp));
    slot->SetParameterValue (0, 1.0f);
    ASSERT_NEAR (FixtureGainOf (*slot), 1.0, 1e-6);
    slot->LoadFxp (fxp);
    EXPECT_NEAR (FixtureGainOf (*slot), 0.25, 1e-6);

    // Each named program as a generator preset; then program and state as before.
    slot->SetParameterValue (0, 0.75f);
    // The gain now differs from what program 1 itself holds, so the export has an edited state to
    // preserve.
    ASSERT_NEAR (FixtureGainOf (*slot), 0.75, 1e-6);
    slot->ExportPrograms();
    // The export writes a state for both programs, but must leave the slot on program 1 with its
    // edited gain of 0.75, not with the 0.25 stored in the program.
    EXPECT_EQ (slot->GetCurrentProgram(), 1);
    EXPECT_NEAR (FixtureGainOf (*slot), 0.75, 1e-6);

    const auto fileName = slot->GetPluginFileName();
    const juce::File folder (GetOptions().GetLibraryFolderPath (LibraryFolder::Generators));
    // A preset's file name is the plug-in's file name, a space and the program's name. The number
    // is the gain its stored state should bring.
    for (auto [program, gain] : { std::pair<const char*, double> { "Half", 0.5 }, { "Quarter", 0.25 } })
    {
        const auto file = folder.getChildFile (fileName + " " + program + ".generator");
        auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr) << file.getFullPathName();
        EXPECT_EQ (xml->getTagName(), "generator_preset");
        EXPECT_EQ (xml->getChildElementAllSubText ("plugin_name", {}), fileName);
        EXPECT_EQ (xml->getChildElementAllSubText ("preset_name", {}), program);
        juce::MemoryBlock state;
        // JUCE's MemoryBlock has a base64 form of its own, so the text has to be read back with
        // the matching JUCE call.
        ASSERT_TRUE (state.fromBase64Encoding (xml->getChildElementAllSubText ("plugin_block_data", {})));
        slot->SetCurrentProgramStateInformation (state.getData(), (int) state.getSize());
        EXPECT_NEAR (FixtureGainOf (*slot), gain, 1e-6) << program;
    }
    // One file for each of the two programs and nothing else, so the edited state did not become a
    // preset.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);
}

//==================================================================================================
// XML.

TEST_F (Slot, AMissingPluginIsWrittenBackUnchanged)
{
    juce::PluginDescription gone;
    gone.name = "Gone Synth";
    gone.pluginFormatName = "VST3";
    gone.fileOrIdentifier = "/nowhere/Gone Synth.vst3";
    gone.uniqueId = 77;

    juce::XmlElement element (RackXml::streamProcessor);
    element.setAttribute ("uid", juce::Uuid().toString());
    // Deliberately neither 0 nor 1, to see how the slot reads such a value; it is written back as
    // 1 further down.
    element.setAttribute (RackXml::bypass, 2);
    element.setAttribute (RackXml::wetDryMix, 0.4);
    element.setAttribute (RackXml::preGain, 0.9);
    element.setAttribute (RackXml::postGain, 0.7);
    element.setAttribute (RackXml::streamProcessorType, 4);
    element.setAttribute (RackXml::programIndex, 5);
    element.setAttribute (RackXml::index, 3);
    element.addChildElement (gone.createXml().release());
    juce::MemoryBlock state ("opaque state", 12);
    element.createNewChildElement (FileNames::pluginBlockData)->addTextElement (state.toBase64Encoding());
    // The list allows the plug-in, so creation gets past that check and fails because there is
    // nothing at the path.
    ListPlugin ("VST3", gone.fileOrIdentifier);

    StreamProcessorData::Ptr slot = new StreamProcessorData();
    juce::ReferenceCountedArray<StreamProcessorData> loaded;
    // The return value is the slot's index attribute, which is read even though the plug-in could
    // not be made.
    EXPECT_EQ (slot->ReadXml (&element, "/songs", &loaded), 3);
    // A slot without a working plug-in does not join the list of loaded ones.
    EXPECT_TRUE (loaded.isEmpty());
    EXPECT_EQ (slot->GetName(), "Gone Synth is Missing");
    EXPECT_TRUE (slot->GetBypass()) << "\"2\" reads as bypassed";

    juce::XmlElement written (RackXml::streamProcessor);
    slot->WriteXml (&written, 3, "/songs");
    for (auto* attribute : { RackXml::wetDryMix, RackXml::preGain, RackXml::postGain })
        EXPECT_DOUBLE_EQ (written.getDoubleAttribute (attribute), element.getDoubleAttribute (attribute)) << attribute;
    EXPECT_EQ (written.getIntAttribute (RackXml::programIndex), 5);
    EXPECT_EQ (written.getIntAttribute (RackXml::bypass), 1);
    EXPECT_EQ (written.getIntAttribute (RackXml::streamProcessorType), 4);
    ASSERT_NE (written.getChildByName (RackXml::plugin), nullptr);
    // The false asks for the attributes in the same order too, so the plug-in's description must
    // come back exactly as it was read.
    EXPECT_TRUE (written.getChildByName (RackXml::plugin)->isEquivalentTo (element.getChildByName (RackXml::plugin), false));
    // The state is passed through as text, although no plug-in was there to understand it.
    EXPECT_EQ (written.getChildElementAllSubText (FileNames::pluginBlockData, {}), state.toBase64Encoding());

    // Without "PLUGIN" the slot is empty; a missing attribute keeps the current value.
    juce::XmlElement bare (RackXml::streamProcessor);
    StreamProcessorData::Ptr empty = new StreamProcessorData (3);
    empty->SetPostGain (0.3);
    // -1 stands for an element without an index; a null element further down gives the same.
    EXPECT_EQ (empty->ReadXml (&bare, {}, nullptr), -1);
    EXPECT_FALSE (empty->IsPluginAvailable());
    EXPECT_DOUBLE_EQ (empty->GetPostGain(), 0.3);
    EXPECT_EQ (empty->GetProcessorType(), 3);
    EXPECT_EQ (empty->ReadXml (nullptr, {}, nullptr), -1);
}

TEST_F (Slot, BuiltInStateComesAsXmlOrAsBytesAndInstrumentsBecomeInstruments)
{
    const ScopedType voridov (kVoridovEvavo);
    const ScopedType delay (kDelay);

    // Serves only to produce a state with a gain of 0.25; it is never attached to a slot.
    TestProcessor source (kDelay, 2, 2, 0.25f);
    source.NumberParameters();
    auto state = source.CreateStateXml();

    juce::XmlElement asXml (RackXml::streamProcessor);
    asXml.setAttribute (RackXml::streamProcessorType, 3);
    asXml.addChildElement (BuiltIn (kDelay, "TinderBolt").createXml().release());
    // The parent element takes ownership of what is added, so it gets a copy and the original
    // stays with its own pointer.
    asXml.createNewChildElement (RackXml::pluginXmlData)->addChildElement (new juce::XmlElement (*state));

    StreamProcessorData::Ptr slot = new StreamProcessorData();
    juce::ReferenceCountedArray<StreamProcessorData> loaded;
    slot->ReadXml (&asXml, {}, &loaded);
    ASSERT_NE (slot->GetInternalPlugin(), nullptr);
    // A slot whose plug-in was made adds itself to the list, unlike the one in the test before.
    EXPECT_EQ (loaded.size(), 1);
    EXPECT_NEAR (slot->GetInternalPlugin()->GetManagedParameter (0)->GetValueAsDouble(), 0.25, 1e-6);

    // Written back the state travels as bytes, which read back to the same value.
    juce::XmlElement written (RackXml::streamProcessor);
    slot->WriteXml (&written, 0, {});
    // The XML form is accepted when reading but not produced when writing.
    EXPECT_EQ (written.getChildByName (RackXml::pluginXmlData), nullptr);
    ASSERT_TRUE (written.getChildElementAllSubText (FileNames::pluginBlockData, {}).isNotEmpty());
    EXPECT_TRUE (IsInternalPluginFormatName (written.getChildByName (RackXml::plugin)->getStringAttribute ("format")));
    StreamProcessorData::Ptr again = new StreamProcessorData();
    again->ReadXml (&written, {}, &loaded);
    EXPECT_NEAR (again->GetInternalPlugin()->GetManagedParameter (0)->GetValueAsDouble(), 0.25, 1e-6);
    EXPECT_EQ (loaded.size(), 2);
    // Read again, a slot stays in a list that holds it once, and joins one that does not.
    again->ReadXml (&written, {}, &loaded);
    // Both slots are already in the list, so reading them again has to leave it at two.
    slot->ReadXml (&written, {}, &loaded);
    EXPECT_EQ (loaded.size(), 2);
    juce::ReferenceCountedArray<StreamProcessorData> other;
    again->ReadXml (&written, {}, &other);
    again->ReadXml (&written, {}, &other);
    EXPECT_EQ (other.size(), 1);
    // Reading again did not move them either: each still has its first place.
    EXPECT_EQ (loaded.indexOf (slot.get()), 0);
    EXPECT_EQ (loaded.indexOf (again.get()), 1);

    // A built-in instrument stored as an effect loads as an instrument.
    juce::XmlElement instrument (RackXml::streamProcessor);
    // Type 3 says effect, but this built-in is an instrument. The plug-in's own kind wins over the
    // stored number, and the slot ends up as type 4.
    instrument.setAttribute (RackXml::streamProcessorType, 3);
    instrument.addChildElement (BuiltIn (kVoridovEvavo).createXml().release());
    StreamProcessorData::Ptr synth = new StreamProcessorData();
    synth->ReadXml (&instrument, {}, nullptr);
    EXPECT_EQ (synth->GetProcessorType(), 4);
}

TEST_F (Slot, AFrozenSlotCreatesNothingAndKeepsWhatItFroze)
{
    const ScopedType compressor (kCompressor);
    StreamProcessorData::Ptr slot = new StreamProcessorData (3);
    ASSERT_TRUE (slot->CreatePlugin (BuiltIn (kCompressor), DT_STREAM_PROCESSOR, 3, false, false));
    // The value that has to survive the freezing, two rounds of XML and the unfreezing at the end.
    slot->GetInternalPlugin()->GetManagedParameter (0)->SetValue (0.6, ParameterValueObject::notifyAll);
    slot->Freeze();

    juce::XmlElement written (RackXml::streamProcessor);
    slot->WriteXml (&written, 1, {});
    EXPECT_EQ (written.getIntAttribute (RackXml::frozen), 1);
    EXPECT_EQ (written.getStringAttribute (RackXml::frozenName), "Compressor");
    ASSERT_NE (written.getChildByName (RackXml::plugin), nullptr);
    ASSERT_TRUE (written.getChildElementAllSubText (FileNames::pluginBlockData, {}).isNotEmpty());

    // From here on this factory answers for the type in place of the one above, and it counts its
    // calls. A count of 0 after reading proves that a frozen slot is not loaded.
    int created = 0;
    const ScopedType counting (kCompressor, [&] (int t) { ++created; return std::make_unique<TestProcessor> (t, 2, 2); });
    StreamProcessorData::Ptr read = new StreamProcessorData();
    read->ReadXml (&written, {}, nullptr);
    EXPECT_EQ (created, 0);
    EXPECT_TRUE (read->IsFrozen());
    EXPECT_EQ (read->GetName(), "Compressor");

    juce::XmlElement rewritten (RackXml::streamProcessor);
    // Nothing was created, so the slot can only hand on what it read: the frozen name, the
    // description and the state bytes.
    read->WriteXml (&rewritten, 1, {});
    EXPECT_TRUE (rewritten.isEquivalentTo (&written, false));

    // The slot alone in a file of its own.
    TempFolder folder;
    // The file's root element has to equal what WriteXml() wrote for the same index, 1, so a
    // single slot's file and a slot inside a rack share one form.
    ASSERT_TRUE (read->SaveToFile (folder / "Frozen.audiofx", 1));
    auto saved = juce::parseXML (folder / "Frozen.audiofx");
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->isEquivalentTo (&written, false));

    // Works on the calling thread, unlike RequestUnfreeze(), so the instance is there when the
    // call returns.
    read->Unfreeze();
    EXPECT_EQ (created, 1);
    ASSERT_NE (read->GetInternalPlugin(), nullptr);
    EXPECT_NEAR (read->GetInternalPlugin()->GetManagedParameter (0)->GetValueAsDouble(), 0.6, 1e-6);
}

TEST_F (Slot, APastedExternalPluginIsMadeOnTheMessageThreadAtOnce)
{
    AllowFixture();
    StreamProcessorData::Ptr source = new StreamProcessorData();
    ASSERT_TRUE (source->CreatePlugin (FixtureDescription(), DT_STREAM_PROCESSOR, 3, false, false));
    // A changed parameter, mix and name, to see which of them the pasted slot takes over.
    source->SetParameterValue (0, 0.25f);
    ASSERT_NEAR (FixtureGainOf (*source), 0.25, 1e-6);
    source->SetWetDryMix (0.75);
    source->SetName ("My Gain", true);

    // This thread is the message thread: a wait for it here would never end.
    StreamProcessorData::Ptr pasted = new StreamProcessorData();
    ASSERT_TRUE (pasted->DuplicatePluginFrom (source.get(), true));
    // Unlike CopyFrom(), which shares the instance, so changing one slot's parameters leaves the
    // other's alone.
    EXPECT_FALSE (pasted->HasSamePlugin (source.get())) << "an instance of its own";
    EXPECT_NEAR (FixtureGainOf (*pasted), 0.25, 1e-6);
    EXPECT_DOUBLE_EQ (pasted->GetWetDryMix(), 0.75);
    EXPECT_EQ (pasted->GetName(), "My Gain");
    // The name is carried over, but not the mark that the user chose it.
    EXPECT_FALSE (pasted->IsNameSetByUser());
}
