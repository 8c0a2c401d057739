// The MIDI ports under threads: messages keep arriving and the blocks keep sending while the
// input and output devices switch back and forth. Nothing may hang (a hang fails through the
// test's time-out) and ThreadSanitizer must stay quiet (ctest -L tsan).

#include "app/OptionsData.h"
#include "server/ControlInputManager.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (ControlInputThreads, DevicesSwitchWhileMidiArrivesAndBlocksSend)
{
    ServerHarness harness (true, [] (FakeMidiBackend& midi) {
        for (const auto* name : { "Keys", "Pads" })
            midi.AddInput (name);
        midi.AddOutput ("Synth");
        GetOptions().midi_input_device_names.Set (0, "Keys");
    });
    auto& midi = harness.GetMidiBackend();
    harness.StartPump (1);

    std::atomic<bool> running { true };
    std::atomic<int> delivered { 0 };
    std::thread feeder ([&] {
        for (int n = 0; running.load(); ++n)
        {
            const auto note = juce::MidiMessage::noteOn (1, 40 + n % 40, (juce::uint8) (n % 2 == 0 ? 90 : 0));
            delivered += midi.Inject (n % 3 == 0 ? "Pads" : "Keys", note) ? 1 : 0;
            std::this_thread::yield();
        }
    });
    std::thread sender ([&] {
        for (int n = 0; running.load(); ++n)
        {
            SendMidiToControllers (juce::MidiMessage::controllerEvent (1, 7, n % 128));
            SendNoteToControllers (0, n % 128, 100);
            std::this_thread::yield();
        }
    });

    for (int i = 0; i < 60; ++i)
    {
        const auto name = ServerValue::FromString (i % 2 == 0 ? "Pads" : "Keys");
        CallServer (DT_GLOBAL, DF_MIDI_INPUT_DEVICE_NAME, ServerValue::FromInt (0), name);
        CallServer (DT_GLOBAL, DF_MIDI_OUTPUT_DEVICE_NAME, ServerValue::FromInt (1),
                    ServerValue::FromString (i % 3 == 0 ? "Synth" : ServerHarness::harnessMidiOutput));
        harness.RunOnMessageThread ([] {}); // the switches run after the calls, on the message thread
        if (i % 10 == 0)
            CallServer (DT_GLOBAL, DF_PANIC, {}, ServerValue::FromBool (true));
    }
    running.store (false);
    feeder.join();
    sender.join();
    harness.StopPump();

    EXPECT_GT (delivered.load(), 0);
    EXPECT_EQ (GetOptions().midi_input_device_names.Get (0), "Keys");
    EXPECT_EQ (midi.GetNumOpenInputs ("Keys"), 1);
    EXPECT_EQ (midi.GetNumOpenInputs ("Pads"), 0);
    EXPECT_FALSE (midi.WasOpenedUnderServerLock());
}
