/*
 * Opens the engine's output through ALSA itself and checks both ends of that: a stored name with
 * no card behind it, and a default device that writes what it is sent to a file. The fixture turns
 * HOME, the set and the list of device types to the test's needs before the base class sets up. A
 * counting set shows how far the engine has run, since nothing paces the device. The second test
 * then closes the engine and compares the file sample by sample with a computed tone.
 */
#include "tests/engine/support/EngineFixture.h"

#include <cmath>
#include <cstdlib>

namespace
{
/** Counts the engine blocks that reach the set. */
class CountingSet : public IdentitySet
{
public:
    CountingSet() : IdentitySet (2) {}
    void ProcessBlock() override
    {
        // Counted after the base class has handled the block, so a waiting test sees finished
        // blocks.
        IdentitySet::ProcessBlock();
        ++blocks;
    }
    std::atomic<int> blocks { 0 };
};

// A missing file means no ALSA in the kernel and counts as no card, as does a file that says so in
// words.
bool MachineHasSoundCard()
{
    const juce::File cards ("/proc/asound/cards");
    return cards.existsAsFile() && ! cards.loadFileAsString().contains ("no soundcards");
}

/** ALSA reads ~/.asoundrc: point HOME at a folder of the test's own for the test's lifetime. */
class AlsaDeviceTest : public EngineFixture
{
protected:
    // HOME, the set and the device types are put in place before the base class sets up with them.
    void SetUp() override
    {
        previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        home = temp / "home";
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        // `set` owns the object; the plain pointer keeps its own type, for reading the count.
        counting = new CountingSet();
        set.reset (counting);
        deviceTypes = "ALSA,Offline";
        EngineFixture::SetUp();
    }

    // HOME goes back last, so whatever the base class still closes sees the test's folder.
    void TearDown() override
    {
        EngineFixture::TearDown();
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    }

    juce::StringArray AlsaOutputNames()
    {
        for (auto* type : engine->GetDeviceManager().getAvailableDeviceTypes())
            if (type->getTypeName() == "ALSA")
            {
                // JUCE gives names only after a scan. Scanning here, not in SetUp, lets a test
                // write its .asoundrc first. The false below asks for outputs.
                type->scanForDevices();
                return type->getDeviceNames (false);
            }
        return {};
    }

    juce::String previousHome;
    juce::File home;
    CountingSet* counting = nullptr;
};
}

TEST_F (AlsaDeviceTest, WithoutASoundCardAStoredNameFailsCleanly)
{
    if (MachineHasSoundCard())
        GTEST_SKIP() << "this machine has a sound card";

    EXPECT_TRUE (AlsaOutputNames().isEmpty()) << AlsaOutputNames().joinIntoString (", ");

    // Puts the name where an earlier run would have stored it, then opens from the options. The
    // attempt ends later, on the message thread, with the name emptied and no load reported.
    GetOptions().audio_device_name = "Default ALSA Output";
    engine->ReopenDevice();
    ASSERT_TRUE (PumpMessagesUntil ([this] { return ! engine->IsOpeningPending(); }, 5000));
    EXPECT_EQ (engine->GetCurrentDevice(), nullptr);
    EXPECT_FALSE (engine->IsSuspended());
    EXPECT_EQ (GetOptions().audio_device_name.Get(), juce::String());
    EXPECT_EQ (host.CountCalls (EngineIds::DT_AUDIO_OUTPUT_DEVICE, EngineIds::DF_LOAD, true), 0);
}

TEST_F (AlsaDeviceTest, TheDefaultDevicePlaysTheTestToneIntoAFile)
{
    const auto raw = temp / "alsa-out.raw";
    // The default device converts to 32-bit floats and hands them to one that writes them to the
    // file and discards the sound.
    home.getChildFile (".asoundrc").replaceWithText (
        "pcm.!default {\n"
        "    type plug\n"
        "    hint.show off\n"
        "    slave { pcm \"tinderbolt_file\"; format FLOAT_LE }\n"
        "}\n"
        "pcm.tinderbolt_file {\n"
        "    type file\n"
        "    hint.show off\n"
        "    slave.pcm \"null\"\n"
        "    file \"" + raw.getFullPathName() + "\"\n"
        "    format \"raw\"\n"
        "}\n");

    ASSERT_TRUE (AlsaOutputNames().contains ("Default ALSA Output")) << AlsaOutputNames().joinIntoString (", ");

    engine->SetDevice ("Default ALSA Output", -1, -1, 0, 1, 0);
    ASSERT_TRUE (PumpMessagesUntil ([this] { return engine->IsDeviceRunning() && ! engine->IsSuspended(); }, 5000));
    EXPECT_EQ (engine->GetDeviceManager().getCurrentAudioDeviceType(), "ALSA");
    EXPECT_EQ (host.CountCalls (EngineIds::DT_AUDIO_OUTPUT_DEVICE, EngineIds::DF_LOAD, true), 1);

    const auto rate = GetEngineSampleRate();
    const auto blockSize = GetEngineBlockSize();
    engine->PlayTestTone();

    // The null device is not paced: stop after a number of blocks, well inside the tone's second.
    const auto start = counting->blocks.load();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return counting->blocks.load() > start + 40; }, 10000));
    engine.reset();   // closes the device and finishes the file

    juce::MemoryBlock data;
    ASSERT_TRUE (raw.loadFileAsData (data));
    const auto* samples = static_cast<const float*> (data.getData());
    // A frame is two interleaved floats, 8 bytes.
    const auto frames = (int) (data.getSize() / (2 * sizeof (float)));
    // Asks for fewer blocks than the 40 waited for, to leave room for some that never reached the
    // file.
    ASSERT_GT (frames, 30 * blockSize);

    // The tone begins on a block with a fade-in, so its first sample is 0 and the next is not.
    int onset = -1;
    for (int i = 0; i < frames; ++i)
        if (samples[2 * i] != 0.0f)
        {
            onset = i - 1;
            break;
        }
    // A nonzero very first sample would give -1 too and fail here, as it has no faded zero before
    // it.
    ASSERT_GE (onset, 0);
    ASSERT_LT (onset + 20 * blockSize, frames);

    // The phase is added up step by step from the onset; at 48000 Hz a cycle of 440 Hz takes about
    // 109 samples.
    const auto step = 2.0 * M_PI / (rate / 440.0);
    double phase = 0.0;
    for (int i = 0; i < 20 * blockSize; ++i)
    {
        auto expected = 0.5 * std::sin (phase);
        phase += step;
        // The fade-in is a straight line over one block: half way through it the tone is at half
        // its level.
        if (i < blockSize)
            expected *= (double) i / blockSize;
        for (int c = 0; c < 2; ++c)
            ASSERT_NEAR (samples[2 * (onset + i) + c], expected, 2e-5) << "frame " << i << " channel " << c;
    }
}
