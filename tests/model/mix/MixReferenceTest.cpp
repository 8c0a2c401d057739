// The fixture song rendered through the real block path (its file loaded by the set, the server's
// engine on the stepped offline device, every block through SetData::ProcessBlock), the master
// output captured and compared with the mix that mix_reference.py computes from the fixture alone.

#include "app/OptionsData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/StreamProcessorData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/ServerLock.h"
#include "tests/model/mix/SongRenderHarness.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
constexpr int numBlocks = 1379;   // 32 beats at 120 bpm in blocks of 512

juce::File fixtureFolder()
{
    return juce::File (TINDERBOLT_MIX_FIXTURE);
}
} // namespace

TEST (MixReference, TheMasterOutputMatchesTheMixComputedFromTheFixture)
{
    ASSERT_TRUE (fixtureFolder().getChildFile ("Mix/Mix.song").existsAsFile()) << "the fixture script runs first";
    SongRenderHarness render;
    // The script takes the delaying rack for a plain delay of its track. How compensation lines
    // racks up is held against a plain sum in the delay-compensation tests; here it stays off,
    // from before the load, which applies it too.
    GetOptions().use_delay_compensation = false;
    ASSERT_TRUE (render.Load (fixtureFolder().getChildFile ("Mix"), "Mix.song")) << render.GetError();
    {
        const ScopedServerLock sl;
        ASSERT_EQ (render.GetSong()->GetCount(), 7);
        // Without compensation the delaying rack is simply late; its processor still reports it.
        int reported = 0;
        if (auto* chain = render.GetSong()->GetTrack (0)->GetOutputRack()->GetSignalChain (0))
            for (int i = 0; i < chain->GetCount(); ++i)
                if (auto* slot = chain->GetProcessor (i))
                    reported += slot->GetLatencySamples();
        EXPECT_EQ (reported, SongRenderHarness::latency);
    }

    ASSERT_TRUE (render.Play (numBlocks)) << render.GetError();
    EXPECT_EQ (render.GetStreamUnderruns(), 0) << "the stream never ran dry";
    ASSERT_EQ (render.GetNumCapturedFrames(), numBlocks * 512);

    // The script reads both files: a later mixdown of the same song can be held against them too.
    const auto capture = fixtureFolder().getChildFile ("capture.wav");
    ASSERT_TRUE (render.WriteCapture (capture));
    ASSERT_TRUE (render.WriteEvents (fixtureFolder().getChildFile ("events.txt")));

    const auto script = SongRenderHarness::RunScript ({ TINDERBOLT_REFERENCE_PYTHON_PATH, TINDERBOLT_MIX_SCRIPT,
                                                        fixtureFolder().getFullPathName(), capture.getFullPathName() },
                                                      120000);
    EXPECT_EQ (script.exitCode, 0) << script.output;
    std::cout << script.output;
}
