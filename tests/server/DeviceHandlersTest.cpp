// The device and folder settings through the server: a device reopens on the message thread
// after the call has left the server lock, while the offline device runs its blocks; MIDI ports
// open likewise; scan folders and the library folder keep to their lists and whole paths.

#include "app/OptionsData.h"
#include "engine/AudioInterfaceProcessor.h"
#include "engine/OfflineAudioIODevice.h"
#include "model/SetData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerLock.h"
#include "server/ControlInputManager.h"
#include "plugins/SoundManager.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
ServerValue text (const juce::String& s) { return ServerValue::FromString (s); }
ServerValue integer (int i) { return ServerValue::FromInt (i); }

struct Running { OfflineAudioIODevice* device = nullptr; juce::int64 blocks = 0; int bufferSize = 0; };

/** The engine's running offline device, the blocks it has run and its block size, read on the
    message thread. */
Running RunningDevice (const ServerHarness& harness)
{
    Running result;
    harness.RunOnMessageThread ([&]
    {
        auto* engine = harness.GetServer().GetAudioEngine();
        if (engine->IsDeviceRunning() && ! engine->IsOpeningPending())
            if (auto* device = dynamic_cast<OfflineAudioIODevice*> (engine->GetCurrentDevice()))
                result = { device, device->GetBlocksRun(), device->getCurrentBufferSizeSamples() };
    });
    return result;
}
} // namespace

TEST (DeviceHandlers, TheAudioDeviceReopensOutsideTheServerLockWhileBlocksRun)
{
    ServerHarness harness;
    auto settings = ServerHarness::SteppedDevice();
    settings.pacing = OfflineDeviceSettings::Pacing::realtime;
    settings.bufferSize = 256;
    ASSERT_TRUE (harness.OpenOfflineDevice (settings));
    const auto first = RunningDevice (harness);
    ASSERT_NE (first.device, nullptr);

    // The stored settings ask for another block size, so the device really closes and opens.
    auto& options = GetOptions();
    options.input_channel_low = 0;
    options.input_channel_high = 1;
    options.output_channel_low = 0;
    options.output_channel_high = 1;
    options.audio_device_buffer_size = 512;

    // Any target: the name is stored and answered at once.
    EXPECT_EQ (FormatValue (CallServer (DT_SONG, DF_AUDIO_DEVICE_NAME, text (settings.name))), "str:" + settings.name);
    EXPECT_EQ (GetOptions().audio_device_name.Get(), settings.name);

    // The reopen runs after the call on the message thread; a reopen under the lock would hang
    // here, and the harness fails a message-thread call that does not come back.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    Running now;
    for (;;)
    {
        now = RunningDevice (harness);
        if (now.device != nullptr && now.bufferSize == 512 && now.blocks > 4)
            break;
        ASSERT_LT (juce::Time::getMillisecondCounter(), deadline) << "the device was not reopened, or its blocks did not resume";
        juce::Thread::sleep (5);
    }
    EXPECT_EQ (harness.GetSet().GetAudioInterface(), harness.GetServer().GetAudioEngine()) << "the set has the engine again";

    // A read or an empty name changes nothing.
    EXPECT_EQ (FormatValue (CallServer (DT_GLOBAL, DF_AUDIO_DEVICE_NAME)), "str:" + settings.name);
    EXPECT_EQ (FormatValue (CallServer (DT_GLOBAL, DF_AUDIO_DEVICE_NAME, text (""))), "str:" + settings.name);
    EXPECT_EQ (FormatValue (CallServer (DT_GLOBAL, DF_AUDIO_DEVICE_NAME, integer (3))), "str:" + settings.name);
    harness.RunOnMessageThread ([] {});
    EXPECT_EQ (RunningDevice (harness).device, now.device);
}

TEST (DeviceHandlers, MidiPortsOpenAfterTheCallAndKeepToTheirSlots)
{
    ServerHarness harness (true, [] (FakeMidiBackend& midi) {
        for (const auto* name : { "Resident", "Keys", "Gone" })
            midi.AddInput (name);
        for (const auto* name : { "Synth", "Gone" })
            midi.AddOutput (name);
        midi.SetFailing ("Gone", true);
        // One configured input that opens, so that neither start-up nor the follow-up opens
        // the others by themselves.
        GetOptions().midi_input_device_names.Set (0, "Resident");
    });
    auto& midi = harness.GetMidiBackend();
    const auto opensAtStart = midi.GetOpenLog().size();
    const auto call = [&] (int function, const ServerValue& a1, const ServerValue& a2) {
        const auto result = FormatValue (CallServer (DT_GLOBAL, function, a1, a2));
        harness.RunOnMessageThread ([] {});
        return result;
    };

    EXPECT_EQ (call (DF_MIDI_INPUT_DEVICE_NAME, integer (2), text ("Keys")), "str:") << "the name before the open";
    EXPECT_EQ (call (DF_MIDI_INPUT_DEVICE_NAME, integer (2), {}), "str:Keys");
    EXPECT_EQ (call (DF_MIDI_INPUT_DEVICE_NAME, integer (2), text ("")), "str:Keys") << "an empty name keeps the device";
    EXPECT_EQ (call (DF_MIDI_INPUT_DEVICE_NAME, integer (2), text ("Gone")), "str:Keys");
    EXPECT_EQ (call (DF_MIDI_INPUT_DEVICE_NAME, integer (2), {}), "str:") << "a failed open leaves the input slot empty";

    EXPECT_EQ (call (DF_MIDI_OUTPUT_DEVICE_NAME, integer (1), text ("Synth")), "str:");
    EXPECT_EQ (call (DF_MIDI_OUTPUT_DEVICE_NAME, integer (1), text ("Gone")), "str:Synth");
    EXPECT_EQ (call (DF_MIDI_OUTPUT_DEVICE_NAME, integer (1), {}), "str:Synth") << "a failed output open keeps the name";

    // Slots outside the lists read empty and open nothing; no slot reads nothing.
    for (int slot : { -1, 8, std::numeric_limits<int>::max() })
        EXPECT_EQ (call (DF_MIDI_INPUT_DEVICE_NAME, integer (slot), text ("Keys")), "str:") << slot;
    EXPECT_EQ (call (DF_MIDI_OUTPUT_DEVICE_NAME, integer (2), text ("Keys")), "str:");
    EXPECT_EQ (call (DF_MIDI_INPUT_DEVICE_NAME, ServerValue::FromDouble (std::nan ("")), text ("Keys")), "str:");
    EXPECT_EQ (call (DF_MIDI_INPUT_DEVICE_NAME, {}, text ("Keys")), "-");

    auto opened = midi.GetOpenLog();
    opened.removeRange (0, opensAtStart);
    EXPECT_EQ (opened.joinIntoString (" | "), "in Keys | in Gone | out Synth | out Gone");
    EXPECT_EQ (midi.GetNumOpenInputs ("Keys"), 0) << "the slot's input closed before the next opened";
    EXPECT_EQ (harness.GetServer().GetControlInputManager()->GetOpenOutputNames().joinIntoString (","),
               juce::String (ServerHarness::harnessMidiOutput))
        << "a failed output open closed the slot's device";
    EXPECT_FALSE (midi.WasOpenedUnderServerLock()) << "ports open outside the server lock";
    EXPECT_EQ (harness.TakeNotifications().joinIntoString (" | "), "");
}

TEST (DeviceHandlers, ScanFoldersAndTheLibraryFolder)
{
    ServerHarness harness;
    auto* sounds = harness.GetServer().GetSoundManager();
    ASSERT_NE (sounds, nullptr);
    const auto folder = harness.GetLibrary().getChildFile ("VST").getFullPathName();

    EXPECT_EQ (FormatValue (CallServer (DT_GLOBAL, DF_VST_SCAN_DIRECTORY, integer (1), text (folder))), "str:" + folder);
    EXPECT_EQ (sounds->GetVstScanDirectories()[1], folder) << "the sound library has the whole list";
    EXPECT_EQ (FormatValue (CallServer (DT_SONG, DF_VST_SCAN_DIRECTORY, integer (1))), "str:" + folder);
    for (auto entry : { integer (4), integer (-1), ServerValue::FromDouble (1e300), text ("1") })
        EXPECT_EQ (FormatValue (CallServer (DT_GLOBAL, DF_VST_SCAN_DIRECTORY, entry, text ("/elsewhere"))), "str:");
    EXPECT_EQ (FormatValue (CallServer (DT_GLOBAL, DF_VST_SCAN_DIRECTORY, {}, text ("/elsewhere"))), "-");
    EXPECT_EQ (GetOptions().vst_scan_directories.Size(), 4) << "the list does not grow";
    EXPECT_EQ (sounds->GetVstScanDirectories().joinIntoString ("|").contains ("/elsewhere"), false);

    // A whole path becomes the library root with its sub-folders; a relative one is refused.
    const auto root = GetOptions().library_root.Get();
    const auto other = harness.GetLibrary().getChildFile ("Other Library");
    EXPECT_EQ (FormatValue (CallServer (DT_GLOBAL, DF_LIBRARY_DIRECTORY, text ("relative/lib"))), "str:" + root);
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("relative").exists());
    const auto result = CallServer (DT_GLOBAL, DF_LIBRARY_DIRECTORY, text (other.getFullPathName())).GetString();
    EXPECT_TRUE (juce::File (result) == other) << result;
    EXPECT_TRUE (juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::User)).isDirectory());
    GetOptions().CreateLibraryFolders (root);
}
