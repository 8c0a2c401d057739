/*
 * Runs the panel end of a ReWire link: it opens the library, connects to the device, renders audio
 * blocks on request and passes transport and MIDI between device and song. OpenRewirePanel,
 * ConnectRewireDevice and StartRewireThreads go in that order, and ShutdownRewire undoes them in
 * reverse. The real-time thread sleeps on a named event, drains the device's transfers, applies
 * their messages in sequence and signals a second event when done. Outgoing messages gather in one
 * buffer that is sent with the next rendered block. The parts share one PanelState, through
 * atomics and, for the thread pointer, a lock.
 */
#include "plugins/RewirePanel.h"

#include "app/AppState.h"
#include "app/EngineGlobals.h"
#include "platform/Log.h"
#include "platform/NamedEvent.h"
#include "plugins/RewireLibrary.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <array>
#include <atomic>
#include <cstring>

namespace
{
constexpr int numChannels = 64;
constexpr int numPorts = 8;
constexpr int channelMessageSize = 262152;                 // type, channel, frames, 65536 samples
// The header takes 8 bytes and a float sample 4, so (262152 - 8) / 4 = 65536 frames fill a channel
// message exactly.
constexpr int maxFrames = (channelMessageSize - 8) / 4;
constexpr int outgoingCapacity = 65536;
constexpr int incomingCapacity = 2 * channelMessageSize;   // room for a transfer that echoes a channel
const char* const deviceName = "Tinderbolt";
const char* const deviceSignature = "QVTB";

// The first byte of each message in a transfer. Zero ends the transfer, so no message type may use
// it.
enum MessageType : uint8_t
{
    endOfTransfer = 0,
    midiMessage = 10,
    transportCommand = 150,
    transportAndFormat = 200,
    audioChannel = 210,
    renderComplete = 215,
    renderBlock = 220,
    panelStarted = 230,
    panelShuttingDown = 240,
};

// Copied bytewise because messages lie back to back, and a field may fall on an address that does
// not suit its type.
template <typename T>
T Read (const uint8_t* data, int offset) noexcept
{
    T value;
    std::memcpy (&value, data + offset, sizeof (T));
    return value;
}

template <typename T>
void Write (uint8_t* data, int offset, T value) noexcept
{
    std::memcpy (data + offset, &value, sizeof (T));
}

class RealTimeThread;
class IdleTimer;
class DeferredResetPositionThread;

// One instance serves the message thread, the real-time thread and callers of PostRewireCommand.
// The library pointer is not atomic: it is set before panelOpen turns true and dropped only after
// the threads have ended.
struct PanelState
{
    std::unique_ptr<RewireLibrary> library;
    std::atomic<bool> panelOpen { false }, deviceLoaded { false };
    // 0 stands for no connection.
    std::atomic<uint32_t> connection { 0 };
    std::atomic<uint32_t> hostSampleRate { 0 };
    std::atomic<int> hostBlockFrames { 0 };
    std::atomic<float> hostTempo { 0.0f };
    std::atomic<int> hostPlayState { 0 };
    std::atomic<bool> hostDrivesTransport { false };
    // Not owned; null where a port has no input.
    std::array<std::atomic<RewireMidiInput*>, numPorts> midiInputs {};
    // One full-size message per channel, 64 * 262152 = 16777728 bytes, from ConnectRewireDevice
    // until ShutdownRewire. The real-time thread renders straight into it.
    juce::HeapBlock<uint8_t> channelMessages;

    // The threads are made and deleted on the message thread; the pointer is read by
    // `PostRewireCommand` from any thread, under `threadLock`.
    juce::CriticalSection threadLock;
    std::unique_ptr<RealTimeThread> realTimeThread;
    std::unique_ptr<IdleTimer> idleTimer;
    std::unique_ptr<DeferredResetPositionThread> deferredThread;
    juce::String eventPrefix;
};

PanelState& State()
{
    static PanelState state;
    return state;
}

bool IsConnected() noexcept
{
    auto& s = State();
    return s.panelOpen.load() && s.connection.load() != 0 && s.library != nullptr;
}

//==================================================================================================

class RealTimeThread : public juce::Thread
{
public:
    RealTimeThread() : juce::Thread ("Rewire Realtime Thread")
    {
        incoming.allocate ((size_t) incomingCapacity, true);
        outputs.fill (nullptr);
    }

    ~RealTimeThread() override { stopThread (1000); }

    // Polls every 2 ms until both named events can be opened, since they are only opened here, not
    // created. It then announces the panel and stays in Loop until told to stop.
    void run() override
    {
        auto& s = State();
        const auto prefix = s.eventPrefix.toStdString();
        while (! threadShouldExit() && ! stopping.load() && (toRun == nullptr || finished == nullptr))
        {
            if (toRun == nullptr)
                toRun = openEvent (prefix + "signal_panel_to_run");
            if (finished == nullptr)
                finished = openEvent (prefix + "signal_panel_has_finished");
            if (toRun == nullptr || finished == nullptr)
                wait (2);
        }

        // The polling loop also ends on a stop request, so both conditions are checked again
        // before the library is used.
        if (toRun != nullptr && finished != nullptr && ! threadShouldExit() && ! stopping.load())
        {
            if (s.library->ComCheckConnection (s.connection.load()) != RewireLibrary::connected)
            {
                LogLine ("Rewire Device not connected");
            }
            else
            {
                const uint8_t started = panelStarted;
                Append (&started, 1);
                Send();
                Loop();
            }
        }

        // SendQuit signals through the same pointers from the thread that shuts down, so they are
        // cleared under the lock that signal() takes.
        const juce::ScopedLock sl (eventLock);
        toRun.reset();
        finished.reset();
    }

    /** Appends a message to the outgoing transfer; one that does not fit is dropped. */
    void Append (const void* message, int size) noexcept
    {
        const juce::ScopedLock sl (lock);
        // The limit leaves one byte of the array free for the end marker that Send writes.
        if (stopping.load() || fill + size > outgoingCapacity)
            return;
        std::memcpy (outgoing + fill, message, (size_t) size);
        fill += size;
    }

    // The lock is held across ComSend, so no message can slip in between the sending and the reset
    // of fill and be lost. A failed transfer is logged and discarded, not retried.
    void Send() noexcept
    {
        const juce::ScopedLock sl (lock);
        if (stopping.load() || fill == 0)
            return;
        outgoing[fill] = endOfTransfer;
        auto& s = State();
        if (s.library->ComSend (s.connection.load(), 1, outgoing, fill + 1) != RewireLibrary::ok)
            LogLine ("Rewire got an error message sending buffer out to rewire device");
        fill = 0;
    }

    // The order matters. The goodbye must go out while stopping is still false, because Append and
    // Send do nothing afterwards. The flag must be set before toRun is signalled, so that Loop
    // sees it on waking and leaves instead of handling another round.
    void SendQuit()
    {
        {
            // The lock is re-entrant, so Append and Send can take it again; holding it here keeps
            // other messages from getting between the goodbye and its sending.
            const juce::ScopedLock sl (lock);
            const uint8_t bye = panelShuttingDown;
            Append (&bye, 1);
            Send();
        }
        signal (finished);
        juce::Thread::sleep (100);
        stopping.store (true);
        signal (toRun);
        juce::Thread::sleep (100);
    }

private:
    // Null while no valid event of that name can be opened; run() then tries again.
    static std::unique_ptr<NamedEvent> openEvent (const std::string& name)
    {
        auto event = std::make_unique<NamedEvent> (name, NamedEvent::Mode::open);
        return event->IsValid() ? std::move (event) : nullptr;
    }

    void signal (const std::unique_ptr<NamedEvent>& event)
    {
        const juce::ScopedLock sl (eventLock);
        if (event != nullptr)
        {
            event->Signal();
            event->WakeWaiters();
        }
    }

    // Each wake that is not a stop is answered with the finished event, even when the link is down
    // or a read failed.
    void Loop()
    {
        auto& s = State();
        while (! threadShouldExit() && ! stopping.load())
        {
            toRun->WaitUnless (-1, [this] { return stopping.load(); });
            if (stopping.load())
                break;

            if (IsConnected())
            {
                const auto handle = s.connection.load();
                int available = 0;
                // Reads until channel 2 is empty, since several transfers may be waiting at one
                // wake. The connection is checked anew before each of them.
                while (s.library->ComCheckConnection (handle) == RewireLibrary::connected
                       && s.library->ComBytesAvailable (handle, 2, available) == RewireLibrary::ok && available > 0)
                {
                    int size = 0;
                    if (s.library->ComRead (handle, 2, incoming, incomingCapacity, size) != RewireLibrary::ok)
                        break;
                    // The size is the library's own report, so it is held to the buffer before it
                    // steers the parsing.
                    HandleTransfer (incoming, juce::jlimit (0, incomingCapacity, size));
                }
            }
            finished->Signal();
        }
    }

    // Walks messages packed back to back, each type having a fixed length. MIDI, transport and
    // render block followed by a zero byte move position 0, 24, 52, 53, where the zero ends the
    // walk. An unknown type has no known length, so the rest of the transfer is dropped.
    void HandleTransfer (const uint8_t* data, int size)
    {
        int position = 0;
        while (position < size && data[position] != endOfTransfer)
        {
            const auto* message = data + position;
            const int left = size - position;
            // The handlers read at fixed offsets without checks of their own, so the length must
            // be tested before each call.
            const auto need = [left] (int length) { return left >= length; };

            switch (message[0])
            {
                case midiMessage:
                    if (! need (24))
                        return Damaged();
                    HandleMidi (message);
                    position += 24;
                    break;

                case transportAndFormat:
                    if (! need (28))
                        return Damaged();
                    HandleTransport (message);
                    position += 28;
                    break;

                // Incoming audio is stepped over at the full 262152 bytes, not the shorter length
                // Render uses for its own channel messages.
                case audioChannel:
                    if (! need (channelMessageSize))
                        return Damaged();
                    LogLine ("Rewire Panel got incoming AudioChannelInfo message");
                    position += channelMessageSize;
                    break;

                // Rendering happens in place, so a transport message earlier in the same transfer
                // already applies to this block.
                case renderBlock:
                    Render();
                    position += 1;
                    break;

                default:
                    LogLine ("Rewire got an unknown message");
                    return;
            }
        }
    }

    static void Damaged() { LogLine ("Rewire got an unknown message"); }

    // Port, status and the two data values are 16-bit fields at 14, 16, 18 and 20. Status 0x90
    // with 60 and 100 gives a note-on for key 60 at velocity 100. The event is stamped with the
    // current time, not with one taken from the message.
    void HandleMidi (const uint8_t* message)
    {
        const int port = Read<uint16_t> (message, 14);
        const int status = Read<uint16_t> (message, 16);
        if (port >= numPorts || status < 0x80 || status > 0xFF)
            return;
        if (auto* input = State().midiInputs[(size_t) port].load())
            input->HandleRewireMidi (juce::MidiMessage (status, Read<uint16_t> (message, 18) & 0x7F,
                                                        Read<uint16_t> (message, 20) & 0x7F,
                                                        juce::Time::getMillisecondCounterHiRes()));
    }

    void HandleTransport (const uint8_t* message)
    {
        auto& s = State();
        const auto rate = Read<uint32_t> (message, 8);
        // The upper bound keeps Render within a channel message: 8 + 4 * 65536 is exactly its
        // size.
        const int frames = juce::jlimit (0, maxFrames, Read<int32_t> (message, 12));
        const int playState = Read<int32_t> (message, 16);
        const float tempo = Read<float> (message, 20);
        const double position = (double) Read<float> (message, 24);

        s.hostSampleRate = rate;
        s.hostBlockFrames = frames;
        // Read before the new size is set, so that the buffers are reallocated only on a real
        // change.
        const int before = GetEngineBlockSize();
        if (rate > 0)
            SetEngineSampleRateFromRewire ((int) rate);
        SetEngineBlockSizeFromRewire (frames);
        if (frames != before)
            ReallocateProcessorBuffers();

        // Only a change of state moves the song; a repeated state leaves the markers alone. While
        // hostDrivesTransport is set, PostRewireCommand drops what it is given, so a command
        // raised by these calls is not sent back to the device.
        if (playState != s.hostPlayState.load())
        {
            s.hostDrivesTransport = true;
            s.hostPlayState = playState;
            // A negative or non-finite position becomes beat 0, for example -1.5.
            const auto beat = ServerValue::FromDouble (std::isfinite (position) ? juce::jmax (0.0, position) : 0.0);
            const auto setMarkers = [&beat] {
                CallServer (DT_SONG, DF_PLAY_START_MARKER, {}, beat);
                CallServer (DT_SONG, DF_PLAY_MARKER, {}, beat);
            };
            // State 1 places the markers and plays; 2 stops first, so playback restarts from the
            // new markers; 0 only stops. Another value is stored without touching the song.
            if (playState == 1)
            {
                setMarkers();
                CallServer (DT_SONG, DF_PLAY, {}, ServerValue::FromBool (true));
            }
            else if (playState == 2)
            {
                CallServer (DT_SONG, DF_PLAY, {}, ServerValue::FromBool (false));
                setMarkers();
                CallServer (DT_SONG, DF_PLAY, {}, ServerValue::FromBool (true));
            }
            else if (playState == 0)
            {
                CallServer (DT_SONG, DF_PLAY, {}, ServerValue::FromBool (false));
            }
            LogLine ("Rewire Start PPQ " + juce::String (position) + "\n");
            s.hostDrivesTransport = false;
        }

        s.hostTempo = tempo;
        // The stored tempo is the raw value, while the song takes only a finite, positive one.
        if (std::isfinite (tempo) && tempo > 0.0f)
            CallServerDirect (DT_SONG, DF_BPM, {}, ServerValue::FromDouble ((double) tempo));
    }

    void Render()
    {
        auto& s = State();
        const int frames = s.hostBlockFrames.load();
        // The frame count is 0 until a transport message has brought one.
        if (frames < 1)
        {
            LogLine ("Rewire got an error message : outgoing buffer is too full to process audio.");
            return;
        }

        // Each output pointer leads to the sample area of its own message, so the engine writes in
        // place and no copy is needed. Clearing first means that a channel left unwritten, or a
        // block skipped below, counts as silence.
        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* message = s.channelMessages.get() + (size_t) channel * channelMessageSize;
            message[1] = (uint8_t) channel;
            Write<int32_t> (message, 4, frames);
            std::memset (message + 8, 0, (size_t) frames * sizeof (float));
            outputs[(size_t) channel] = reinterpret_cast<float*> (message + 8);
        }

        // A load, removal, paste or save rebuilds what the block would read.
        const int running = GetCurrentServerFunction();
        if (running != DF_LOAD && running != DF_REMOVE && running != DF_PASTE && running != DF_SAVE)
            ProcessReWireAudioBlock (nullptr, outputs.data(), frames);

        // Silent channels are left out to save room in the transfer. With 512 frames a channel
        // takes 8 + 2048 = 2056 bytes, so 31 of them fit into 65536.
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto* samples = outputs[(size_t) channel];
            if (std::any_of (samples, samples + frames, [] (float x) { return x != 0.0f; }))
                Append (s.channelMessages.get() + (size_t) channel * channelMessageSize, 8 + 4 * frames);
        }
        // Sent even when no channel had sound. Commands queued since the last transfer go out with
        // it, ahead of the audio.
        const uint8_t complete = renderComplete;
        Append (&complete, 1);
        Send();
    }

    // The first guards outgoing and fill, which several threads append to; the second guards the
    // event pointers.
    juce::CriticalSection lock, eventLock;
    std::atomic<bool> stopping { false };
    std::unique_ptr<NamedEvent> toRun, finished;
    uint8_t outgoing[outgoingCapacity + 1] {};
    int fill = 0;
    juce::HeapBlock<uint8_t> incoming;
    std::array<float*, numChannels> outputs;
};

//==================================================================================================

class IdleTimer : public juce::Timer
{
public:
    void timerCallback() override
    {
        auto& s = State();
        if (! IsConnected())
            return;
        const auto handle = s.connection.load();
        s.library->ComCheckConnection (handle);
        int available = 0;
        if (s.library->ComBytesAvailable (handle, 0, available) != RewireLibrary::ok)
        {
            stopTimer();
            return;
        }
        while (available > 0)
        {
            int size = 0;
            if (s.library->ComRead (handle, 0, discard, (int) sizeof (discard), size) != RewireLibrary::ok
                || s.library->ComBytesAvailable (handle, 0, available) != RewireLibrary::ok)
                break;
        }
    }

private:
    uint8_t discard[4096];
};

/** Commands 2 and 4 are followed, 50 ms later, by a locate to where the song stands. */
class DeferredResetPositionThread : public juce::Thread
{
public:
    DeferredResetPositionThread() : juce::Thread ("rewire deferred reset position") {}
    ~DeferredResetPositionThread() override { stopThread (1000); }

    std::atomic<double> position { 0.0 };

    void run() override
    {
        if (wait (50))
            return; // woken by the shutdown
        // Type at 0, command at 4, beat at 8; command 3 carries the locate. The position is read
        // only after the wait, so a beat stored meanwhile is the one sent.
        uint8_t message[16] {};
        message[0] = transportCommand;
        Write<int32_t> (message, 4, 3);
        Write<double> (message, 8, position.load());
        auto& s = State();
        // Keeps ShutdownRewire from taking the real-time thread away in the middle of the append.
        const juce::ScopedLock sl (s.threadLock);
        if (s.realTimeThread != nullptr)
            s.realTimeThread->Append (message, 16);
    }
};
} // namespace

//==================================================================================================

bool OpenRewirePanel()
{
    auto& s = State();
    if (s.panelOpen.load())
        return true;
    auto library = LoadRewireLibrary();
    if (library == nullptr)
        return false;
    // If Open fails, the library is released on return and a later call starts afresh.
    if (library->Open (1000000) == RewireLibrary::ok)
    {
        s.library = std::move (library);
        s.panelOpen = true;
    }
    return s.panelOpen.load();
}

void ConnectRewireDevice (std::function<void (const juce::String&)> showAlert)
{
    auto& s = State();
    // Cleared before anything can fail, so inputs have to be registered after this call.
    for (auto& input : s.midiInputs)
        input = nullptr;

    if (! OpenRewirePanel())
        return;
    bool running = false;
    if (s.library->IsMixerAppRunning (running) != RewireLibrary::ok || ! running)
        return;
    if (s.library->LoadDevice (deviceName) != RewireLibrary::ok)
        return;

    // The type byte is written once here; Render fills in the channel, frame count and samples for
    // each block.
    s.channelMessages.allocate ((size_t) numChannels * channelMessageSize, true);
    for (int channel = 0; channel < numChannels; ++channel)
        s.channelMessages[(size_t) channel * channelMessageSize] = audioChannel;
    // Set before the connection is tried: a device that loaded but did not connect must still be
    // unloaded by ShutdownRewire.
    s.deviceLoaded = true;
    SetLoadedAsRewireDevice (true);

    uint32_t handle = 0;
    if (s.library->ComConnect (deviceSignature, handle) == RewireLibrary::ok && handle != 0)
        s.connection = handle;
    else if (showAlert)
        showAlert ("Unable to connect to device!");
}

void StartRewireThreads()
{
    auto& s = State();
    if (! s.deviceLoaded.load() || s.realTimeThread != nullptr)
        return;
    s.idleTimer = std::make_unique<IdleTimer>();
    s.idleTimer->startTimer (100);
    s.deferredThread = std::make_unique<DeferredResetPositionThread>();
    auto thread = std::make_unique<RealTimeThread>();
    thread->startThread (juce::Thread::Priority::highest);
    // Published last, when the deferred thread already exists. Until then PostRewireCommand finds
    // null and drops its command.
    const juce::ScopedLock sl (s.threadLock);
    s.realTimeThread = std::move (thread);
}

void ShutdownRewire()
{
    auto& s = State();
    if (! s.panelOpen.load())
        return;

    // Moved out under the lock so that new commands find null at once, while the slow quit
    // sequence runs without blocking their callers.
    std::unique_ptr<RealTimeThread> thread;
    {
        const juce::ScopedLock sl (s.threadLock);
        thread = std::move (s.realTimeThread);
    }
    if (thread != nullptr)
    {
        thread->SendQuit();
        juce::Thread::sleep (100);
        thread->stopThread (100);
        juce::Thread::sleep (100);
        thread.reset();
    }
    // PostRewireCommand returns before touching this pointer once the real-time thread's is null,
    // so that one has to be cleared first.
    s.deferredThread.reset();
    s.idleTimer.reset();

    // The threads and the timer call the library, so they must be gone before it is disconnected,
    // unloaded and closed. Exchanging in 0 makes IsConnected false before the handle is given up.
    if (const auto handle = s.connection.exchange (0); handle != 0)
        s.library->ComDisconnect (handle);
    if (s.deviceLoaded.exchange (false))
    {
        s.library->UnloadDevice (deviceName);
        SetLoadedAsRewireDevice (false);
    }
    s.library->Close();
    s.panelOpen = false;
    s.library.reset();
    s.channelMessages.free();
    s.hostPlayState = 0;
    s.hostTempo = 0.0f;
    s.hostBlockFrames = 0;
}

// Without an open panel nothing stands in the way of closing; a failed query counts as no.
bool IsRewireCloseOK()
{
    auto& s = State();
    if (! s.panelOpen.load())
        return true;
    bool closeOk = false;
    return s.library->IsCloseOK (closeOk) == RewireLibrary::ok && closeOk;
}

bool IsRewireDeviceLoaded() noexcept { return State().deviceLoaded.load(); }
float GetRewireTempo() noexcept { return State().hostTempo.load(); }
bool IsRewireTransportRunning() noexcept { return State().hostPlayState.load() > 0; }

// A port outside 0 to 7 is ignored and null clears one. The input is not owned, so it must be
// unregistered before it is deleted.
void RegisterRewireMidiInput (RewireMidiInput* input, int port)
{
    if (juce::isPositiveAndBelow (port, numPorts))
        State().midiInputs[(size_t) port] = input;
}

// Only queues the command; it leaves with the next transfer. Command 1 at beat 8 goes out as it
// is, while 4 at beat 8 becomes command 2 with beat -1, followed 50 ms later by command 3 with
// beat 8.
void PostRewireCommand (int command, double beat) noexcept
{
    auto& s = State();
    if (! s.deviceLoaded.load() || ! IsConnected() || s.hostDrivesTransport.load())
        return;

    const juce::ScopedLock sl (s.threadLock);
    if (s.realTimeThread == nullptr)
        return;

    const bool thenLocate = command == 2 || command == 4;
    uint8_t message[16] {};
    message[0] = transportCommand;
    Write<int32_t> (message, 4, thenLocate ? 2 : command);
    Write<double> (message, 8, thenLocate ? -1.0 : beat);
    s.realTimeThread->Append (message, 16);

    if (thenLocate && s.deferredThread != nullptr)
    {
        // Stored before the start, so the thread finds it. If the thread is still waiting from an
        // earlier command, startThread does nothing and the one pending locate takes the newer
        // beat.
        s.deferredThread->position = beat;
        s.deferredThread->startThread();
    }
}

// Must be set before StartRewireThreads, because the real-time thread copies the prefix once as it
// starts.
void SetRewireEventPrefixForTest (const juce::String& prefix) { State().eventPrefix = prefix; }

void SetRewireHostStateForTest (float tempo, int playState) noexcept
{
    State().hostTempo = tempo;
    State().hostPlayState = playState;
}
