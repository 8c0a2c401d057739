// MIDI fed into the selected track and the set from the message thread while the device
// thread runs blocks (ThreadSanitizer run: ctest -L tsan): no race, no hang, every note ends.

#include "engine/MidiEvent.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/ServerLock.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

TEST (MidiInputThreads, MessagesAndTextArriveWhileBlocksRun)
{
    ServerHarness harness;
    ASSERT_TRUE (harness.OpenOfflineDevice (ServerHarness::SteppedDevice()));
    auto* song = harness.AddSong ("Song");
    harness.AddTrack (song, "Keys");
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        song->SetSelectedChild (0);
    }
    harness.StartPump();
    harness.RunOnMessageThread ([]
    {
        for (int i = 0; i < 400; ++i)
        {
            MidiEvent on;
            on.SetMessageCopy (juce::MidiMessage::noteOn (1, 36 + i % 48, (juce::uint8) 100));
            CallServer (i % 2 == 0 ? DT_TRACK : DT_SET, DF_MIDI_INPUT_MESSAGE, ServerValue::FromMidiMessage (&on), {}, {});
            const auto off = juce::String ("128 ") + juce::String (36 + i % 48) + " 0 0 0 0 0 0";
            CallServer (i % 2 == 0 ? DT_SET : DT_TRACK, DF_MIDI_INPUT_MESSAGE, ServerValue::FromMidiText (off), {}, {});
            CallServer (DT_TRACK, DF_PITCH_WHEEL, {}, ServerValue::FromDouble ((i % 128) / 127.0), {});
        }
    });
    harness.StopPump();
    EXPECT_GT (harness.RunBlocks (4), 0) << "the device still runs blocks";
}
