// The blocks after each kind of mix call allocate nothing: gain and pan ramps, sends, mute,
// solo, fades and tempo reach the audio thread as plain values.

#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
ServerValue Int (int v) { return ServerValue::FromInt (v); }
ServerValue Real (double v) { return ServerValue::FromDouble (v); }
ServerValue Bool (bool v) { return ServerValue::FromBool (v); }
} // namespace

// Each mix call runs once on the message thread, then three blocks run inside an allocation
// counter. The table runs in order on one harness, so later entries build on the state that
// earlier ones leave.
TEST (MixHandlerBlocks, NoCallKindMakesTheNextBlocksAllocate)
{
    ServerHarness harness;
    auto* song = harness.AddSong ("Song");
    auto* bass = harness.AddTrack (song, "Bass");
    harness.AddPattern (bass, 0, 8);
    harness.AddTrack (song, "Drums");
    int sendIndex = -1;
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        auto* rack = new RackData (RackData::audioRack | RackData::sendRack);
        song->GetRackBank()->InsertRack (rack, -1);
        auto* send = new TrackData (TrackData::audioKind | TrackData::sendKind);
        send->SetOutputRack (rack);
        song->InsertTrack (send, -1);
        // The index is looked up after the insert because the route call below has to name the
        // send by its place in the song.
        sendIndex = song->IndexOfChildObject (send);
        song->SetPlaying (true);
    }
    ASSERT_TRUE (harness.OpenOfflineDevice (ServerHarness::SteppedDevice()));
    ASSERT_EQ (harness.RunBlocks (4), 4); // the first blocks may size what they keep

    struct Call { const char* name; int target, function; ServerValue a1, a2, a3; };
    // Order matters: "route" creates send 0, which "send amount", "pre send" and "unroute" then
    // address, and "mute" and "solo" come before the calls that undo them.
    const Call calls[] = {
        { "gain", DT_TRACK, DF_POST_GAIN, Int (0), Real (0.4), {} },
        { "pan", DT_TRACK, DF_PAN_LOGARITHMIC, Int (0), Real (-0.5), {} },
        { "route", DT_TRACK, DF_ROUTE_TO_SEND, Int (0), Int (sendIndex), {} },
        { "send amount", DT_TRACK, DF_SEND_AMOUNT, Int (0), Int (0), Real (0.6) },
        { "pre send", DT_TRACK, DF_PRE_SEND, Int (0), Bool (true), {} },
        { "mute", DT_TRACK, DF_MUTE, Int (0), Bool (true), {} },
        { "unmute", DT_TRACK, DF_MUTE, Int (0), Bool (false), {} },
        { "solo", DT_TRACK, DF_SOLO, Int (1), Bool (true), {} },
        { "unsolo", DT_SONG, DF_SOLO, {}, Bool (true), {} },
        { "fade", DT_PATTERN, DF_FADE_IN, Int (0), Real (1.0), {} },
        { "tempo", DT_SONG, DF_BPM, {}, Real (97.0), {} },
        { "unroute", DT_TRACK, DF_UNROUTE_TO_SEND, Int (0), Int (0), {} },
        { "output target", DT_TRACK, DF_OUTPUT_TARGET, Int (0), Int (1), {} },
    };
    for (const auto& call : calls)
    {
        harness.RunOnMessageThread ([&] { CallServer (call.target, call.function, call.a1, call.a2, call.a3); });
        // Starting at -1 makes the check for zero fail if the counter is never read.
        int total = -1, blocks = 0;
        // The counter opens inside the new thread and closes around the blocks alone, so the mix
        // call above stays out of the count. The join must come before blocks and total are read.
        std::thread ([&]
        {
            const ScopedAllocationCounter counting;
            blocks = harness.RunBlocks (3);
            total = counting.GetTotal();
        }).join();
        EXPECT_EQ (blocks, 3) << call.name;
        EXPECT_EQ (total, 0) << "the blocks after the " << call.name << " call";
    }
    // Reading the tempo back shows that the table's calls really reached the model.
    EXPECT_FLOAT_EQ (song->GetBpm(), 97.0f);
}
