// The mix handlers on the message thread while the offline device runs blocks on its own thread
// at full pace (ThreadSanitizer run: ctest -L tsan).

#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

TEST (MixHandlerThreads, CallsAndBlocksExcludeEachOther)
{
    ServerHarness harness;
    auto* song = harness.AddSong ("Song");
    for (auto name : { "Bass", "Drums", "Keys" })
        harness.AddPattern (harness.AddTrack (song, name), 0, 4);
    harness.StartPump (0);

    const auto real = [] (double v) { return ServerValue::FromDouble (v); };
    for (int round = 0; round < 200; ++round)
    {
        // Each round's calls run as one job on the message thread while the pump keeps running
        // blocks. The remainders vary track, level, pan, mute and solo at different periods, so
        // the blocks meet many mixtures of settings.
        harness.RunOnMessageThread ([&] {
            const auto track = ServerValue::FromInt (round % 3);
            CallServer (DT_TRACK, DF_POST_GAIN, track, real ((round % 10) / 10.0));
            CallServer (DT_TRACK, DF_PAN_LOGARITHMIC, track, real ((round % 5) / 5.0 - 0.5));
            CallServer (DT_TRACK, DF_MUTE, track, ServerValue::FromBool (round % 2 == 0));
            CallServer (DT_TRACK, DF_SOLO, track, ServerValue::FromBool (round % 4 == 0));
            CallServer (DT_PATTERN, DF_FADE_OUT, ServerValue::FromInt (0), real (round % 3));
            CallServer (DT_SONG, DF_BPM, {}, real (60 + round));
            CallServerDirect (DT_TRACK, DF_AUDIO_OUTPUT_VU, track, ServerValue::FromInt (0));
        });
    }
    // The pump stops before the tempo is read, so no block runs during the check.
    harness.StopPump();
    // The last round is 199 and asks for 60 + 199 = 259 bpm, which is above the range and is
    // halved to 129.5.
    EXPECT_FLOAT_EQ (song->GetBpm(), 259.0f / 2.0f);
}
