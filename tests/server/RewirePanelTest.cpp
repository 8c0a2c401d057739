// The program as a ReWire panel, against a fake device that speaks the panel's messages over
// the library's channels and the two named events, as a mixer host's device would.

#include "app/AppState.h"
#include "app/EngineGlobals.h"
#include "platform/NamedEvent.h"
#include "plugins/RewireLibrary.h"
#include "plugins/RewirePanel.h"
#include "server/ServerNames.h"
#include "tests/server/MixdownSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include <unistd.h>

namespace
{
using Bytes = std::vector<uint8_t>;

// The process id keeps two test runs on one machine from signalling each other's events.
// LoadDevice creates the events under this prefix and SetUp gives the same one to the panel; if
// the two differed, RunCycle would time out.
std::string EventPrefix() { return "tbrw" + std::to_string ((long) getpid()) + "_"; }

/** What the fake saw, shared with the test: the panel owns (and deletes) the fake itself. */
struct DeviceLog
{
    // Guards both calls and sent, which the fake fills on whichever thread the panel calls it from
    // while the test reads on its own.
    std::mutex lock;
    juce::StringArray calls;
    std::deque<Bytes> sent;   // transfers on channel 1
    std::condition_variable arrived;

    void Call (const juce::String& call)
    {
        const std::lock_guard<std::mutex> l (lock);
        calls.add (call);
    }

    /** The next transfer the panel sent, waiting up to 5 s; empty when none came. */
    Bytes Next (int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> l (lock);
        // The predicate is tested before any waiting, so a transfer sent earlier is returned at
        // once and a spurious wake-up goes back to waiting. Transfers come out in the order they
        // were sent, which lets a test run several cycles first and read their replies afterwards.
        if (! arrived.wait_for (l, std::chrono::milliseconds (timeoutMs), [this] { return ! sent.empty(); }))
            return {};
        auto transfer = sent.front();
        sent.pop_front();
        return transfer;
    }

    // Does not wait, so zero means only that nothing has been sent so far. It proves that a cycle
    // sent nothing when asked after RunCycle has returned, because the panel has finished by then.
    size_t Pending()
    {
        const std::lock_guard<std::mutex> l (lock);
        return sent.size();
    }
};

// Plays both ends of the link: the overrides are what the panel calls, and RunCycle is the host's
// side, called by the test. Channel 1 carries the panel's transfers into the log, channel 2
// carries the host's out of toPanel, and other channels read as empty.
class FakeDevice : public RewireLibrary
{
public:
    explicit FakeDevice (std::shared_ptr<DeviceLog> deviceLog) : log (std::move (deviceLog)) {}

    // The answers a test can choose. The fixture's configure sets them before the panel receives
    // the fake, so they already hold for the first call; closeOk may also be changed later through
    // the fixture's pointer.
    bool mixerRunning = true, closeOk = true;
    int loadResult = ok, connectResult = ok;

    int Open (int argument) override { log->Call ("open " + juce::String (argument)); return ok; }
    int IsCloseOK (bool& answer) override { answer = closeOk; return ok; }
    int Close() override { log->Call ("close"); return ok; }
    int IsMixerAppRunning (bool& running) override { running = mixerRunning; return ok; }

    int LoadDevice (const char* name) override
    {
        log->Call ("load " + juce::String (name));
        // A device that failed to load has no events, so RunCycle may be called only after a
        // successful load; before that both pointers are null.
        if (loadResult == ok)
        {
            toRun = std::make_unique<NamedEvent> (EventPrefix() + "signal_panel_to_run", NamedEvent::Mode::create);
            finished = std::make_unique<NamedEvent> (EventPrefix() + "signal_panel_has_finished", NamedEvent::Mode::create);
        }
        return loadResult;
    }

    int UnloadDevice (const char* name) override { log->Call ("unload " + juce::String (name)); return ok; }

    int ComConnect (const char* signature, uint32_t& handle) override
    {
        log->Call ("connect " + juce::String (signature));
        // 7 is just a recognisable non-zero handle. ComCheckConnection accepts no other, so a
        // panel that lost or mixed up its handle would look disconnected.
        handle = connectResult == ok ? 7u : 0u;
        isConnected = connectResult == ok;
        return connectResult;
    }

    int ComCheckConnection (uint32_t handle) override { return isConnected && handle == 7u ? connected : 0; }
    int ComDisconnect (uint32_t) override { log->Call ("disconnect"); isConnected = false; return ok; }
    int ComDoesMessageFit (uint32_t, int, bool& fits) override { fits = true; return ok; }

    int ComSend (uint32_t, int channel, const void* data, int size) override
    {
        if (channel != 1)
            return 0;
        const auto* bytes = static_cast<const uint8_t*> (data);
        {
            // The inner scope releases the lock before the notification, so a woken Next can take
            // it straight away.
            const std::lock_guard<std::mutex> l (log->lock);
            log->sent.emplace_back (bytes, bytes + size);
        }
        log->arrived.notify_all();
        return ok;
    }

    int ComRead (uint32_t, int channel, void* data, int capacity, int& size) override
    {
        const std::lock_guard<std::mutex> l (channelLock);
        auto& queue = channel == 2 ? toPanel : idle;
        if (queue.empty())
            return 0;
        // The whole transfer leaves the queue even if capacity cut it short, so a reader needs a
        // buffer of at least the size ComBytesAvailable gave.
        size = juce::jmin (capacity, (int) queue.front().size());
        std::memcpy (data, queue.front().data(), (size_t) size);
        queue.pop_front();
        return ok;
    }

    int ComBytesAvailable (uint32_t, int channel, int& bytes) override
    {
        const std::lock_guard<std::mutex> l (channelLock);
        auto& queue = channel == 2 ? toPanel : idle;
        // Counts the front transfer only, not the sum of those queued, because ComRead hands over
        // one transfer at a time.
        bytes = queue.empty() ? 0 : (int) queue.front().size();
        return ok;
    }

    int RegisterDevice (const char*) override { return ok; }
    int UnregisterDevice (const char*) override { return ok; }

    /** The host's side of one cycle: hands the panel a transfer, lets it run and waits until it
        has finished. */
    bool RunCycle (const Bytes& transfer)
    {
        {
            // The transfer must be queued before the signal; the other way round the panel could
            // wake, find channel 2 empty and finish a cycle without it. The lock is released
            // before the wait, or the panel could not read.
            const std::lock_guard<std::mutex> l (channelLock);
            toPanel.push_back (transfer);
        }
        toRun->Signal();
        return finished->Wait (10000);
    }

private:
    std::shared_ptr<DeviceLog> log;
    std::mutex channelLock;
    std::deque<Bytes> toPanel, idle;
    std::unique_ptr<NamedEvent> toRun, finished;
    std::atomic<bool> isConnected { false };
};

// Copies bytes because a field's offset need not suit its type's alignment. T fixes the field's
// width and is best given explicitly, since an int argument would otherwise write four bytes into
// a two-byte field. The caller keeps at + sizeof (T) within the buffer.
template <typename T>
void Put (Bytes& b, size_t at, T value) { std::memcpy (b.data() + at, &value, sizeof (T)); }

template <typename T>
T Get (const Bytes& b, size_t at) { T value; std::memcpy (&value, b.data() + at, sizeof (T)); return value; }

// Builds the 28-byte message of kind 200: sample rate at byte 8, frames at 12, play state at 16,
// tempo at 20 and position in beats at 24, the rest zero. In the session below, state 1 starts the
// song, 2 relocates it while playing and 0 stops it.
Bytes Transport (int frames, int playState, float tempo, float position)
{
    Bytes m (28, 0);
    m[0] = 200;
    Put<uint32_t> (m, 8, 44100);
    Put<int32_t> (m, 12, frames);
    Put<int32_t> (m, 16, playState);
    Put<float> (m, 20, tempo);
    Put<float> (m, 24, position);
    return m;
}

// Builds the 24-byte message of kind 10, with four 16-bit fields from byte 14. Midi (0, 0x90, 60,
// 100) reaches the input of port 0 as the bytes 90 3c 64.
Bytes Midi (int port, int status, int data1, int data2)
{
    Bytes m (24, 0);
    m[0] = 10;
    Put<uint16_t> (m, 14, (uint16_t) port);
    Put<uint16_t> (m, 16, (uint16_t) status);
    Put<uint16_t> (m, 18, (uint16_t) data1);
    Put<uint16_t> (m, 20, (uint16_t) data2);
    return m;
}

Bytes Transfer (std::initializer_list<Bytes> messages)
{
    Bytes t;
    for (const auto& m : messages)
        t.insert (t.end(), m.begin(), m.end());
    // A zero where the next message's kind would stand ends the list, so no message may have kind
    // 0. Parse expects the same ending in the panel's replies.
    t.push_back (0);
    return t;
}

// The kind byte is the whole message. The braces matter: Bytes (220) would be 220 zero bytes
// instead of one byte of value 220.
const Bytes render { 220 };

/** A render reply: the channel messages (channel and samples), the transport commands and
    whether it ended with "render complete". */
struct Reply
{
    std::map<int, std::vector<float>> channels;
    std::vector<std::pair<int, double>> commands;
    bool complete = false;
    bool wellFormed = true;
};

// Walks the messages by their sizes: 8 bytes and 4 per frame for kind 210, so 1032 bytes for 256
// frames; 16 bytes for kind 150; one byte for 215. An unknown kind or a cut-off header has no
// usable size, so parsing stops there and the reply counts as malformed.
Reply Parse (const Bytes& t)
{
    Reply r;
    size_t p = 0;
    while (p < t.size() && t[p] != 0)
    {
        if (t[p] == 210 && p + 8 <= t.size())
        {
            const int frames = Get<int32_t> (t, p + 4);
            std::vector<float> samples ((size_t) frames);
            std::memcpy (samples.data(), t.data() + p + 8, (size_t) frames * 4);
            r.channels[t[p + 1]] = samples;
            p += 8 + 4 * (size_t) frames;
        }
        else if (t[p] == 150 && p + 16 <= t.size())
        {
            r.commands.emplace_back (Get<int32_t> (t, p + 4), Get<double> (t, p + 8));
            p += 16;
        }
        else if (t[p] == 215)
        {
            r.complete = true;
            ++p;
        }
        else
        {
            r.wellFormed = false;
            break;
        }
    }
    // The empty transfer that Next returns on a time-out is malformed too; the emptiness test has
    // to come before back(), which needs at least one byte.
    r.wellFormed = r.wellFormed && ! t.empty() && t.back() == 0;
    return r;
}

bool isPanelThread()
{
    // JUCE returns null on threads it did not start itself, so calls made from the test's own
    // thread are not taken for the panel's.
    auto* thread = juce::Thread::getCurrentThread();
    return thread != nullptr && thread->getThreadName().startsWith ("Rewire");
}

// Writes down the panel's calls on the song as name and value, such as "DF_PLAY_MARKER 4.0", so
// that a test can compare their order as one string.
class Observer : public ServerCallObserver
{
public:
    void ServerCalled (bool, int target, int function, const ServerValue&, const ServerValue& a2, const ServerValue&) override
    {
        // The panel's calls all carry a value; the handlers' own reads inside them do not.
        if (target != DT_SONG || ! isPanelThread() || a2.IsEmpty())
            return;
        const std::lock_guard<std::mutex> l (lock);
        juce::String value;
        if (a2.GetKind() == ServerValue::kindBool)
            value = a2.GetBool() ? " true" : " false";
        else if (a2.GetKind() == ServerValue::kindReal)
            value = " " + juce::String (a2.GetDouble(), 1);
        calls.add (GetDataFunctionName (function) + value);
    }

    // Empties the list as it returns it, so each expectation covers just the calls since the one
    // before.
    juce::StringArray Take()
    {
        const std::lock_guard<std::mutex> l (lock);
        auto taken = calls;
        calls.clear();
        return taken;
    }

private:
    std::mutex lock;
    juce::StringArray calls;
};

struct Receiver : RewireMidiInput
{
    void HandleRewireMidi (const juce::MidiMessage& m) override
    {
        const std::lock_guard<std::mutex> l (lock);
        heard.add (juce::String::toHexString (m.getRawData(), m.getRawDataSize()));
    }
    std::mutex lock;
    juce::StringArray heard;
};

class RewirePanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetRewireEventPrefixForTest (EventPrefix());
        // Runs for each connection, so every connect gets a new fake while the log stays the same.
        // The lambda captures the fixture, which is why TearDown has to remove it.
        SetRewireLibraryFactoryForTest ([this] {
            auto device = std::make_unique<FakeDevice> (log);
            configure (*device);
            fake = device.get();
            return device;
        });
    }

    void TearDown() override
    {
        // The panel goes first, since it still owns a fake. The factory and the flag are global to
        // the process and would otherwise carry over into the next test.
        ShutdownRewire();
        SetRewireLibraryFactoryForTest ({});
        SetLoadedAsRewireDevice (false);
    }

    std::shared_ptr<DeviceLog> log = std::make_shared<DeviceLog>();
    std::function<void (FakeDevice&)> configure = [] (FakeDevice&) {};
    FakeDevice* fake = nullptr;   // owned by the panel until ShutdownRewire
};
} // namespace

TEST (RewirePanelAlone, WithoutTheLibraryTheProgramRunsAsBefore)
{
    EXPECT_EQ (GetRewireLibraryNames(), juce::StringArray ({ "ReWireDebug.dll", "ReWireBeta.dll", "ReWire.dll" }));
    EXPECT_EQ (LoadRewireLibrary(), nullptr) << "no ReWire library exists on this machine";
    juce::String alert;
    ConnectRewireDevice ([&] (const juce::String& a) { alert = a; });
    EXPECT_FALSE (OpenRewirePanel());
    EXPECT_FALSE (IsRewireDeviceLoaded());
    EXPECT_FALSE (IsLoadedAsRewireDevice());
    EXPECT_TRUE (IsRewireCloseOK());
    EXPECT_TRUE (alert.isEmpty());
    StartRewireThreads();
    PostRewireCommand (2, 4.0);
    ShutdownRewire();
}

TEST_F (RewirePanelTest, ConnectingFollowsWhatTheHostAnswers)
{
    struct Case
    {
        const char* what;
        bool mixerRunning;
        int load, connect;
        bool loaded;
        const char* alert;
        const char* calls;
    };
    // The calls show how far connecting got and that the teardown undoes only what succeeded, in
    // reverse: a failed load leads straight to close, a failed connection to unload and close
    // without a disconnect. A device that loaded but could not connect still counts as loaded.
    const Case cases[] = {
        { "no mixer host runs", false, 1, 1, false, "", "open 1000000|close" },
        { "the device does not load", true, 0, 1, false, "", "open 1000000|load Tinderbolt|close" },
        { "the connection fails", true, 1, 0, true, "Unable to connect to device!",
          "open 1000000|load Tinderbolt|connect QVTB|unload Tinderbolt|close" },
        { "connected", true, 1, 1, true, "", "open 1000000|load Tinderbolt|connect QVTB|disconnect|unload Tinderbolt|close" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        log->calls.clear();
        configure = [&c] (FakeDevice& d) { d.mixerRunning = c.mixerRunning; d.loadResult = c.load; d.connectResult = c.connect; };
        juce::String alert;
        ConnectRewireDevice ([&] (const juce::String& a) { alert = a; });
        EXPECT_EQ (IsRewireDeviceLoaded(), c.loaded);
        EXPECT_EQ (IsLoadedAsRewireDevice(), c.loaded);
        EXPECT_EQ (alert, juce::String (c.alert));
        // Shutting down before the comparison puts the teardown into the same string as the
        // connecting steps.
        ShutdownRewire();
        EXPECT_FALSE (IsRewireDeviceLoaded());
        EXPECT_EQ (log->calls.joinIntoString ("|"), juce::String (c.calls));
    }

    configure = [] (FakeDevice& d) { d.closeOk = false; };
    ConnectRewireDevice();
    EXPECT_FALSE (IsRewireCloseOK()) << "the host keeps the program open";
    // The answer changes without a new connection, which shows that the panel asks the host each
    // time and keeps no earlier answer.
    fake->closeOk = true;
    EXPECT_TRUE (IsRewireCloseOK());
}

// A whole session: the host starts, relocates and stops the song, asks for renders and sends
// MIDI; the song's own pause reaches the host; the panel says goodbye at shutdown.
TEST_F (RewirePanelTest, TheHostDrivesTransportRendersAndMidi)
{
    MixdownTest::Rig rig;
    ASSERT_TRUE (rig.opened);
    auto* song = rig.NewSong ("Rewired");
    MixdownTest::TrackModel synth { "Synth", 0.5f, { { 0.0, 8.0 } } };
    rig.AddInstrument (song, synth);

    Observer observer;
    SetServerCallObserver (&observer);
    Receiver port0, port3;

    ConnectRewireDevice();
    ASSERT_TRUE (IsRewireDeviceLoaded());
    RegisterRewireMidiInput (&port0, 0);
    RegisterRewireMidiInput (&port3, 3);
    rig.harness->RunOnMessageThread ([] { StartRewireThreads(); });
    // Taking the announcement here also keeps it from being read as the first render's reply
    // below.
    EXPECT_EQ (log->Next(), (Bytes { 230, 0 })) << "the thread announces itself once connected";

    // Play from beat 0: markers, then play, then the tempo; nothing is sent back to the host.
    ASSERT_TRUE (fake->RunCycle (Transfer ({ Transport (256, 1, 120.0f, 0.0f) })));
    EXPECT_EQ (observer.Take().joinIntoString ("|"),
               "DF_PLAY_START_MARKER 0.0|DF_PLAY_MARKER 0.0|DF_PLAY true|DF_BPM 120.0");
    EXPECT_EQ (GetEngineBlockSize(), 256);
    EXPECT_TRUE (IsRewireTransportRunning());
    EXPECT_FLOAT_EQ (GetRewireTempo(), 120.0f);
    EXPECT_EQ (log->Pending(), 0u);

    // Renders: the two channels the synthesiser sounds on, then "render complete".
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (fake->RunCycle (Transfer ({ render })));
    Reply last;
    for (int i = 0; i < 3; ++i)
    {
        last = Parse (log->Next());
        EXPECT_TRUE (last.commands.empty()) << "a start the host asked for is not echoed to it";
    }
    EXPECT_TRUE (last.wellFormed);
    EXPECT_TRUE (last.complete);
    ASSERT_EQ (last.channels.size(), 2u) << "only channels that carry sound are sent";
    for (int channel : { 0, 1 })
    {
        ASSERT_EQ (last.channels[channel].size(), 256u);
        // One expected value serves for the whole block because the synthesiser's output is flat
        // while its note lasts.
        for (float x : last.channels[channel])
            ASSERT_FLOAT_EQ (x, synth.Sample (channel, 1000)) << "the note's level at unity gain";
    }

    // Relocated while playing: stop, markers, play again, in that order.
    ASSERT_TRUE (fake->RunCycle (Transfer ({ Transport (256, 2, 120.0f, 4.0f) })));
    // The tempo is sent with each transport message even when it has not changed, hence DF_BPM
    // 120.0 again here and after the stop.
    EXPECT_EQ (observer.Take().joinIntoString ("|"),
               "DF_PLAY false|DF_PLAY_START_MARKER 4.0|DF_PLAY_MARKER 4.0|DF_PLAY true|DF_BPM 120.0");

    // MIDI reaches the input of its port; port 8 and unregistered ports are ignored.
    ASSERT_TRUE (fake->RunCycle (Transfer ({ Midi (0, 0x90, 60, 100), Midi (3, 0xB0, 7, 64), Midi (5, 0x90, 1, 1),
                                             Midi (8, 0x90, 2, 2) })));
    EXPECT_EQ (port0.heard.joinIntoString ("|"), "90 3c 64");
    EXPECT_EQ (port3.heard.joinIntoString ("|"), "b0 07 40");

    // The song paused from the program: command 2 with -1, then a locate 50 ms later, both
    // with the next render's reply.
    double position = 0.0;
    rig.harness->RunOnMessageThread ([&] {
        position = CallServerDirect (DT_SONG, DF_PLAY_MARKER).GetDouble();
        CallServer (DT_SONG, DF_PAUSE, {}, ServerValue::FromBool (true));
    });
    // Four times the 50 ms after which the locate follows, so both commands are waiting when the
    // next render collects them.
    juce::Thread::sleep (200);
    ASSERT_TRUE (fake->RunCycle (Transfer ({ render })));
    const auto paused = Parse (log->Next());
    ASSERT_EQ (paused.commands.size(), 2u);
    EXPECT_EQ (paused.commands[0], std::make_pair (2, -1.0));
    EXPECT_EQ (paused.commands[1].first, 3);
    EXPECT_DOUBLE_EQ (paused.commands[1].second, position);

    // The host stops: the song stops without telling the host back.
    ASSERT_TRUE (fake->RunCycle (Transfer ({ Transport (256, 0, 120.0f, 4.0f), render })));
    EXPECT_EQ (observer.Take().joinIntoString ("|"), "DF_PLAY false|DF_BPM 120.0");
    EXPECT_TRUE (Parse (log->Next()).commands.empty());
    EXPECT_FALSE (IsRewireTransportRunning());

    // No frames yet: a render only logs. An unknown message drops the rest of its transfer.
    ASSERT_TRUE (fake->RunCycle (Transfer ({ Transport (0, 0, 120.0f, 4.0f), render })));
    // Without a known kind the panel cannot tell where the next message starts, so the render
    // behind the 99 is lost.
    ASSERT_TRUE (fake->RunCycle (Transfer ({ Bytes { 99 }, render })));
    observer.Take();
    // A short wait, because here the time-out is the expected outcome; both cycles have already
    // finished.
    EXPECT_EQ (log->Next (300), Bytes()) << "neither cycle sends anything";

    // The observer and both receivers are locals that the program holds by pointer, so they are
    // taken out before the test returns.
    SetServerCallObserver (nullptr);
    RegisterRewireMidiInput (nullptr, 0);
    RegisterRewireMidiInput (nullptr, 3);
    rig.harness->RunOnMessageThread ([] { ShutdownRewire(); });
    EXPECT_EQ (log->Next(), (Bytes { 240, 0 })) << "the goodbye";
    EXPECT_FALSE (IsLoadedAsRewireDevice());
}
