/*
 * Sends noise through the engine over a real JACK server and checks that it comes back unchanged,
 * late by whole periods. A second JACK client plays the noise into the engine's inputs and records
 * its outputs; its callback runs on JACK's thread and meets the test thread through two atomics
 * and vectors sized beforehand. The order matters: open the client, start the device, connect the
 * ports, arm, wait for enough frames, then compare.
 */
#include "tests/engine/support/EngineFixture.h"

#include <jack/jack.h>

#include <atomic>

namespace
{
// Four seconds at 48 kHz. The comparison reads captures up to frame (154 + 16) * 512 - 1 = 87039,
// well inside this.
constexpr int signalFrames = 48000 * 4;

/** A JACK client of the test's own: it feeds the engine's inputs with a known signal and
    captures the engine's outputs, from the cycle in which it is armed. */
class JackProbe
{
public:
    JackProbe()
    {
        for (int c = 0; c < 2; ++c)
        {
            // Seeds 100 and 101 give the channels different but repeatable noise, so swapped
            // channels or a wrong shift do not match.
            juce::Random random (100 + c);
            signal[c].resize (signalFrames);
            for (auto& v : signal[c])
                v = random.nextFloat() - 0.5f;
            captured[c].assign (signalFrames, 0.0f);
        }
    }

    ~JackProbe()
    {
        // The client is null when Open failed. Otherwise the callback has to stop before the
        // vectors it uses are destroyed.
        if (client != nullptr)
        {
            jack_deactivate (client);
            jack_client_close (client);
        }
    }

    bool Open()
    {
        // The server may still be coming up.
        for (int attempt = 0; attempt < 100 && client == nullptr; ++attempt)
        {
            jack_status_t status {};
            // JackNoStartServer makes the open fail rather than launch a server; 100 tries with
            // 100 ms pauses give up after about ten seconds.
            client = jack_client_open ("tinderbolt_probe", JackNoStartServer, &status);
            if (client == nullptr)
                juce::Thread::sleep (100);
        }
        if (client == nullptr)
            return false;

        for (int c = 0; c < 2; ++c)
        {
            // Directions are seen from the probe: a feed is an output port because it drives an
            // engine input.
            feeds[c] = jack_port_register (client, ("feed_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            taps[c] = jack_port_register (client, ("tap_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        }
        jack_set_process_callback (client, &JackProbe::Process, this);
        return jack_activate (client) == 0;
    }

    /** Connects the probe to the engine's JACK client ("<client>:in_N" and ":out_N"). */
    bool ConnectToEngine()
    {
        const char** ports = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, 0);
        std::string engineClient;
        for (auto** p = ports; p != nullptr && *p != nullptr; ++p)
        {
            const juce::String name (*p);
            // Inside the loop this string hides the JACK handle of the same name.
            const auto client = name.upToFirstOccurrenceOf (":", false, false);
            if (name.fromFirstOccurrenceOf (":", false, false) == "out_1" && client != "tinderbolt_probe")
                engineClient = client.toStdString();
        }
        jack_free (ports);
        if (engineClient.empty())
            return false;

        for (int c = 0; c < 2; ++c)
        {
            const auto n = std::to_string (c + 1);
            if (jack_connect (client, jack_port_name (feeds[c]), (engineClient + ":in_" + n).c_str()) != 0)
                return false;
            if (jack_connect (client, (engineClient + ":out_" + n).c_str(), jack_port_name (taps[c])) != 0)
                return false;
        }
        return true;
    }

    void Arm() { armed = true; }
    juce::int64 GetFrames() const { return frames.load(); }

    std::vector<float> signal[2], captured[2];

private:
    static int Process (jack_nframes_t n, void* self)
    {
        auto& probe = *static_cast<JackProbe*> (self);
        const auto done = probe.frames.load();
        for (int c = 0; c < 2; ++c)
        {
            auto* out = static_cast<float*> (jack_port_get_buffer (probe.feeds[c], n));
            auto* in = static_cast<const float*> (jack_port_get_buffer (probe.taps[c], n));
            for (jack_nframes_t i = 0; i < n; ++i)
            {
                // Playing and recording share one frame index, so a delay of 1024 shows as signal
                // frame 2048 captured at 3072.
                const auto frame = done + (juce::int64) i;
                // Beyond signalFrames the probe plays silence and stores nothing, which keeps the
                // index inside the vectors.
                const bool running = probe.armed.load() && frame < signalFrames;
                out[i] = running ? probe.signal[c][(size_t) frame] : 0.0f;
                if (running)
                    probe.captured[c][(size_t) frame] = in[i];
            }
        }
        // The count advances after the samples are stored, so a value read by the test thread
        // covers finished captures.
        if (probe.armed.load())
            probe.frames = done + n;
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* feeds[2] {};
    jack_port_t* taps[2] {};
    std::atomic<bool> armed { false };
    std::atomic<juce::int64> frames { 0 };
};

class JackDeviceTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        deviceTypes = "ALSA,JACK,Offline";
        EngineFixture::SetUp();
    }
};
}

TEST_F (JackDeviceTest, TheEngineRunsTheIdentitySetThroughJack)
{
    ASSERT_FALSE (juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {}).isEmpty())
        << "the ctest fixture names the test's own JACK server";

    JackProbe probe;
    ASSERT_TRUE (probe.Open()) << "no JACK server";

    engine->SetDevice ("system", 0, 1, 0, 1, 0);
    ASSERT_TRUE (PumpMessagesUntil ([this] { return engine->IsDeviceRunning() && ! engine->IsSuspended(); }, 10000));
    EXPECT_EQ (engine->GetDeviceManager().getCurrentAudioDeviceType(), "JACK");
    EXPECT_EQ (host.CountCalls (EngineIds::DT_AUDIO_OUTPUT_DEVICE, EngineIds::DF_LOAD, true), 1);
    EXPECT_EQ (GetEngineSampleRate(), 48000.0);
    EXPECT_EQ (GetEngineBlockSize(), 512);
    EXPECT_EQ (GetOptions().audio_recording_latency_samples.load(), 1024);

    ASSERT_TRUE (probe.ConnectToEngine());
    juce::Thread::sleep (100);
    probe.Arm();
    // 96000 frames lie past the last one compared. The callback keeps running, but from here on it
    // writes behind the compared range.
    ASSERT_TRUE (PumpMessagesUntil ([&probe] { return probe.GetFrames() >= 48000 * 2; }, 20000));
    engine->Stop();

    // The capture is the signal, late by a whole number of periods. A loaded machine may miss
    // a JACK cycle now and then, so count the periods that match rather than ask for all.
    constexpr int period = 512, first = 4, periods = 150;
    // Counts the periods in which both channels are equal bit for bit; one differing sample drops
    // the period. With a shift of 1024, period 4 compares signal frames 2048 to 2559 with captures
    // 3072 to 3583.
    const auto matchingPeriods = [&probe] (int shift)
    {
        int matching = 0;
        for (int p = first; p < first + periods; ++p)
        {
            bool same = true;
            for (int c = 0; c < 2 && same; ++c)
                for (int i = p * period; i < (p + 1) * period && same; ++i)
                    same = probe.captured[c][(size_t) (i + shift)] == probe.signal[c][(size_t) i];
            matching += same ? 1 : 0;
        }
        return matching;
    };

    int shift = -1, best = 0;
    // The strict comparison keeps the smallest shift on a tie.
    for (int k = 0; k <= 16; ++k)
        if (const auto m = matchingPeriods (k * period); m > best)
        {
            best = m;
            shift = k * period;
        }
    // At least 135 of the 150 periods have to match.
    EXPECT_GE (best, periods * 9 / 10) << "periods equal to the signal " << shift / period << " periods earlier";
    RecordProperty ("shift_periods", shift / 512);
}
