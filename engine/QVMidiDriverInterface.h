#pragma once

#include "engine/KeyboardDriver.h"
#include "engine/QVMidiCallback.h"

#include <array>
#include <atomic>
#include <thread>

/** The program's link to one of the maker's USB keyboards through its driver: a reader thread
    that rewrites the keyboard's controller events by its panel and hands them to the callback,
    and the keyboard's button lights and MIDI in the other direction.

    Threads: Open and Close on the message thread. The reader thread reads and dispatches
    (under the link mutex, so one reader at a time) and also does the requests queued to it:
    QueueLight and QueueMidi may be called on the audio thread, never allocate or sleep, and
    leave the driver request (with its 1 ms pause after a light) to the reader. */
class QVMidiDriverInterface
{
public:
    QVMidiDriverInterface() = default;
    virtual ~QVMidiDriverInterface();

    bool Open (const juce::String& devicePath, QVMidiCallback* callback);

    /** Restores the lights to their state at the open, stops and joins the reader, then
        releases the device. Only when open. */
    void Close();

    bool IsOpen() const noexcept { return open.load(); }
    int GetDeviceId() const noexcept { return deviceId.load(); }

    /** The driver requests, on the calling thread. */
    bool SetLight (int controllerNumber, int value);
    bool IsLightOn (int controllerNumber) const noexcept;
    bool SendMidi (int status, int data1, int data2);
    virtual bool GetCcParams (int eventKind, int controllerNumber, juce::uint8* record);
    virtual bool SetCcParams (const juce::uint8* record);
    bool GetNoteParams();

    /** Queues a light for the reader thread; nothing when the light was last asked for in that
        state. Any thread; lock-free. */
    void QueueLight (int controllerNumber, bool on) noexcept;
    void QueueMidi (int status, int data1, int data2) noexcept;

    /** Waits until the reader has done every request queued before the call. Not on the
        audio thread. */
    void WaitForQueuedRequests() const;

    /** The message a controller event becomes, by the control's record. */
    void Rewrite (int eventKind, int& status, int& data1, int& data2) const noexcept;

private:
    struct ControlRecord
    {
        std::array<juce::uint8, KeyboardDriver::controlRecordBytes> bytes {};
        int note = -1;
        bool lightAtOpen = false;
    };

    void ReaderLoop();
    void DoQueuedRequests();
    bool Request (KeyboardDriver::Request request, const void* in, int inSize, void* out, int outSize);

    QVMidiCallback* callback = nullptr;
    int handle = KeyboardDriver::invalidHandle;
    std::atomic<bool> open { false }, stop { false };
    juce::WaitableEvent event;
    std::thread reader;
    std::array<ControlRecord, 256> controls {};
    std::array<std::atomic<juce::int8>, 128> lightAsked {};
    std::array<std::atomic<juce::int8>, 128> lightValue {};
    juce::String devicePath;
    std::atomic<int> deviceId { 0 };

    // Requests queued from any thread for the reader: kind, three bytes.
    static constexpr int queueSize = 256;
    struct Queued { juce::uint8 kind, a, b, c; };
    juce::AbstractFifo queue { queueSize };
    std::array<Queued, queueSize> queued {};
    juce::SpinLock queueLock;
    std::atomic<juce::uint32> numQueued { 0 }, numDone { 0 };

    JUCE_DECLARE_NON_COPYABLE (QVMidiDriverInterface)
};

/** Opens every keyboard the driver has ("duzazuved-0" to "-9"; at most nine regular links and
    one secondary) after reading the panel files; true when a regular link opened. Message
    thread. */
bool ConnectKeyboards (QVMidiCallback* callback);
void DisconnectKeyboards();
bool IsKeyboardConnected() noexcept;
bool IsSecondaryDevice (const juce::String& path);

/** The controller actions' button light on the keyboard with that product id (the device id);
    a repeated state sends nothing. Any thread, the audio thread included: the request is done
    on the link's own thread. */
void SetHardwareButtonLight (int productId, int controllerNumber, bool on) noexcept;

/** A controller message to the first keyboard (the secondary link when there is no regular
    one). Any thread; queued like the lights. */
void SendMidiToKeyboard (int status, int data1, int data2) noexcept;

/** Waits until every open link has done the lights and MIDI queued to it so far. */
void WaitForKeyboardRequests();

/** The panel's preset name and a control's label, for the descriptions of incoming messages. */
juce::String GetPanelPresetName (int deviceId);
juce::String GetPanelControlLabel (int deviceId, int controllerNumber);
int LookupControlKind (int deviceId, int eventKind, int status, int controllerNumber);
