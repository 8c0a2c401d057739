// A tone track's send to a send track, changed between blocks through the real server's mix
// handlers (routing, amount, fader, pan, pre and post fader, mute, solo, the send track's fader,
// unrouting), the master output captured and compared with the mix that mix_reference.py
// computes from the fixture and the same calls. One core and the "SignalChain Pool" must give the
// same samples.

#include "app/OptionsData.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerLock.h"
#include "tests/model/mix/SongRenderHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <vector>

namespace
{
constexpr int numBlocks = 112;

juce::File fixtureFolder()
{
    return juce::File (TINDERBOLT_MIX_FIXTURE);
}

ServerValue Int (int v) { return ServerValue::FromInt (v); }
ServerValue Real (double v) { return ServerValue::FromDouble (v); }
ServerValue Bool (bool v) { return ServerValue::FromBool (v); }

struct Call
{
    int block;   // made before this block
    int target, function;
    ServerValue a1, a2, a3;
};

// Track 0 is the tone, track 1 the send track; the script's table holds the same sequence.
std::vector<Call> calls()
{
    return {
        { 8, DT_TRACK, DF_ROUTE_TO_SEND, Int (0), Int (1), {} },
        { 16, DT_TRACK, DF_SEND_AMOUNT, Int (0), Int (0), Real (0.6) },
        { 24, DT_TRACK, DF_POST_GAIN, Int (0), Real (0.4), {} },
        { 32, DT_TRACK, DF_POST_GAIN, Int (0), Real (0.9), {} },
        { 40, DT_TRACK, DF_PAN_LOGARITHMIC, Int (0), Real (0.5), {} },
        { 48, DT_TRACK, DF_PRE_SEND, Int (0), Bool (true), {} },
        { 56, DT_TRACK, DF_MUTE, Int (0), Bool (true), {} },
        { 64, DT_TRACK, DF_POST_SEND, Int (0), Bool (true), {} },
        { 72, DT_TRACK, DF_MUTE, Int (0), Bool (false), {} },
        { 80, DT_TRACK, DF_SOLO, Int (0), Bool (true), {} },
        { 88, DT_TRACK, DF_SOLO, Int (0), Bool (false), {} },
        { 96, DT_TRACK, DF_POST_GAIN, Int (1), Real (0.5), {} },
        { 104, DT_TRACK, DF_UNROUTE_TO_SEND, Int (0), Int (0), {} },
    };
}

/** Plays the sends song with the calls between its blocks; the two captured channels. */
std::vector<std::vector<float>> render (bool multiCore, const juce::File& capture)
{
    GetOptions().use_delay_compensation = false;
    GetOptions().maximize_thread_use = multiCore;
    SongRenderHarness render;
    if (! render.Load (fixtureFolder().getChildFile ("Sends"), "Sends.song"))
    {
        ADD_FAILURE() << render.GetError();
        return {};
    }
    {
        const ScopedServerLock sl;
        EXPECT_EQ (render.GetSong()->GetCount(), 3);
    }
    int done = 0;
    for (const auto& call : calls())
    {
        if (call.block > done)
        {
            // The first run starts the transport; the tone is held in memory, so no stream waits.
            const bool ran = done == 0 ? render.Play (call.block) : render.GetServer().RunBlocks (call.block - done) == call.block - done;
            EXPECT_TRUE (ran) << render.GetError();
            done = call.block;
        }
        render.GetServer().RunOnMessageThread ([&] { CallServer (call.target, call.function, call.a1, call.a2, call.a3); });
    }
    EXPECT_EQ (render.GetServer().RunBlocks (numBlocks - done), numBlocks - done);
    EXPECT_EQ (render.GetNumCapturedFrames(), numBlocks * 512);
    if (capture != juce::File())
    {
        EXPECT_TRUE (render.WriteCapture (capture));
    }

    std::vector<std::vector<float>> out;
    for (int c = 0; c < 2; ++c)
        if (const float* data = render.GetCapturedOutput (c))
            out.emplace_back (data, data + render.GetNumCapturedFrames());
    GetOptions().maximize_thread_use = false;
    return out;
}
} // namespace

TEST (SendsReference, SendsAtEachStageMatchTheComputedMixOnOneCoreAndOnThePool)
{
    ASSERT_TRUE (fixtureFolder().getChildFile ("Sends/Sends.song").existsAsFile()) << "the fixture script runs first";
    const auto capture = fixtureFolder().getChildFile ("Sends").getChildFile ("capture.wav");
    const auto oneCore = render (false, capture);
    ASSERT_EQ (oneCore.size(), 2u);

    const auto script = SongRenderHarness::RunScript ({ TINDERBOLT_REFERENCE_PYTHON_PATH, TINDERBOLT_MIX_SCRIPT,
                                                        fixtureFolder().getFullPathName(), "--sends", capture.getFullPathName() },
                                                      120000);
    EXPECT_EQ (script.exitCode, 0) << script.output;
    std::cout << script.output;

    const auto pool = render (true, {});
    ASSERT_EQ (pool.size(), 2u);
    for (int c = 0; c < 2; ++c)
    {
        ASSERT_EQ (pool[(size_t) c].size(), oneCore[(size_t) c].size());
        EXPECT_EQ (std::memcmp (pool[(size_t) c].data(), oneCore[(size_t) c].data(), oneCore[(size_t) c].size() * sizeof (float)), 0)
            << "channel " << c << " differs between one core and the pool";
    }
}
