/*
 * Connects the program to USB keyboards through the driver, one link per device. Connecting loads
 * the panel files, then opens each link, which fills its control records, registers an event with
 * the driver and starts a reader thread. A signal on that event wakes the reader, which first
 * carries out queued lights and MIDI, then reads a buffer of events, rewrites each by the control
 * records and hands it to the callback. Other threads reach a link through its queue, and the free
 * functions at the end pick the link from one shared set.
 */
#include "engine/QVMidiDriverInterface.h"

#include "app/OptionsData.h"
#include "engine/KeyboardPanelList.h"
#include "platform/Log.h"

#include <mutex>

namespace
{
constexpr int numRegularLinks = 10, maxCountedLinks = 9;
enum QueuedKind : juce::uint8 { queuedLight = 1, queuedMidi = 2 };

struct LinkState
{
    QVMidiDriverInterface regular[numRegularLinks];
    QVMidiDriverInterface secondary;
    // Links 0 to count - 1 are the open ones, so this number alone tells other threads which
    // regular links they may use.
    std::atomic<int> count { 0 };
    std::mutex linkMutex; // one reader reads and dispatches at a time
};

LinkState& Links()
{
    static LinkState links;
    return links;
}

juce::String DevicePath (int i) { return "duzazuved-" + juce::String (i); }
}

QVMidiDriverInterface::~QVMidiDriverInterface() { Close(); }

bool QVMidiDriverInterface::Request (KeyboardDriver::Request request, const void* in, int inSize, void* out, int outSize)
{
    // Every driver request of an open link passes here, so a closed link answers false without
    // reaching the driver.
    return handle != KeyboardDriver::invalidHandle && GetKeyboardDriver().Send (handle, request, in, inSize, out, outSize);
}

bool QVMidiDriverInterface::GetCcParams (int eventKind, int controllerNumber, juce::uint8* record)
{
    const juce::uint8 in[] = { (juce::uint8) controllerNumber, (juce::uint8) eventKind };
    if (Request (KeyboardDriver::getCcParams, in, 2, record, KeyboardDriver::controlRecordBytes))
        return true;
    LogLine ("QVMidiControlPanelExtension - IOCTL_GET_CC_PARAMS failed");
    return false;
}

bool QVMidiDriverInterface::SetCcParams (const juce::uint8* record)
{
    if (Request (KeyboardDriver::setCcParams, record, KeyboardDriver::controlRecordBytes, nullptr, 0))
        return true;
    LogLine ("QVMidiControlPanelExtension - IOCTL_SET_CC_PARAMS failed");
    return false;
}

bool QVMidiDriverInterface::GetNoteParams()
{
    const juce::uint8 in = 0;
    juce::uint8 out[5] {};
    if (Request (KeyboardDriver::getNoteParams, &in, 1, out, 5))
        return true;
    LogLine ("QVMidiControlPanelExtension - IOCTL_GET_NOTE_PARAMS failed");
    return false;
}

bool QVMidiDriverInterface::SetLight (int controllerNumber, int value)
{
    if (handle == KeyboardDriver::invalidHandle)
        return false;
    const juce::uint8 in[] = { (juce::uint8) controllerNumber, (juce::uint8) value };
    if (! Request (KeyboardDriver::setLight, in, 2, nullptr, 0))
        return false;
    // Stored only once the driver has accepted the request, so IsLightOn reports what was last
    // sent, not what was asked for. The mask keeps the index within the 128 entries.
    lightValue[(size_t) (controllerNumber & 0x7F)].store ((juce::int8) value);
    // The keyboard drops a light request that follows another too closely.
    juce::Thread::sleep (1);
    return true;
}

bool QVMidiDriverInterface::IsLightOn (int controllerNumber) const noexcept
{
    return lightValue[(size_t) (controllerNumber & 0x7F)].load() > 0;
}

bool QVMidiDriverInterface::SendMidi (int status, int data1, int data2)
{
    const juce::uint8 in[] = { 0x0B, (juce::uint8) status, (juce::uint8) data1, (juce::uint8) data2 };
    return Request (KeyboardDriver::sendMidi, in, 4, nullptr, 0);
}

bool QVMidiDriverInterface::Open (const juce::String& path, QVMidiCallback* newCallback)
{
    if (open.load())
        Close();
    stop.store (false);
    auto& driver = GetKeyboardDriver();
    handle = driver.Open (path);
    if (handle == KeyboardDriver::invalidHandle)
        return false;
    open.store (true);
    callback = newCallback;

    GetNoteParams();
    for (int n = 0; n < 128; ++n)
    {
        auto& control = controls[(size_t) n];
        control.bytes.fill (0);
        control.bytes[0] = 11;
        control.bytes[2] = (juce::uint8) n;
        control.bytes[7] = 0x7F;
        control.note = -1;
        // The driver's answer goes into a scratch record and serves only to find the light's
        // state; the control keeps the bytes set above.
        juce::uint8 scratch[KeyboardDriver::controlRecordBytes] {};
        const bool known = GetCcParams (11, n, scratch);
        // A light counts as lit only when the driver answered, bit 0x80 of byte 13 is set and byte
        // 4 is above 0. Close goes back to this state.
        control.lightAtOpen = known && (scratch[13] & 0x80) != 0 && scratch[4] > 0;
        const auto lit = (juce::int8) (control.lightAtOpen ? 127 : 0);
        lightValue[(size_t) n].store (lit);
        // Both arrays start from the real state, so the first QueueLight that asks for what the
        // keyboard already shows sends nothing.
        lightAsked[(size_t) n].store (lit);
    }

    juce::WaitableEvent* eventAddress = &event;
    juce::uint8 eventBytes[8] {};
    // The driver gets the event's address as eight raw bytes; where pointers have four, the rest
    // stay 0. Reading and unregistering pass the same bytes, so the event must stay at this
    // address while the link is open.
    std::memcpy (eventBytes, &eventAddress, sizeof (eventAddress));
    if (! Request (KeyboardDriver::registerEvent, eventBytes, 8, nullptr, 0))
    {
        // A link that cannot be woken gives its device back rather than keep a dead handle.
        driver.Close (handle);
        handle = KeyboardDriver::invalidHandle;
        open.store (false);
        return false;
    }

    // The records are complete before the reader, which rewrites by them, starts.
    juce::uint8 id[4] {};
    if (Request (KeyboardDriver::getDeviceId, nullptr, 0, id, 4))
        deviceId.store ((int) juce::ByteOrder::littleEndianInt (id));
    else
        LogLine ("QVMidiControlPanelExtension - IOCTL_GET_DEVICE_ID failed");

    // Needs the device id read just above. Without a panel for it the records keep their defaults,
    // and entries outside 0..127 are skipped because they would index past the prepared controls.
    if (const auto panel = GetKeyboardPanelList().FindPanel (deviceId.load()))
        for (const auto& entry : panel->controls)
            if (juce::isPositiveAndBelow (entry.controllerNumber, 128))
            {
                auto& control = controls[(size_t) entry.controllerNumber];
                control.bytes[1] = (juce::uint8) entry.channel;
                control.bytes[3] = (juce::uint8) entry.mappedControllerNumber;
                if (entry.note >= 0)
                    control.note = entry.note;
            }

    devicePath = path.substring (0, 255);
    reader = std::thread ([this] { ReaderLoop(); });

    juce::uint8 info[512] {};
    Request (KeyboardDriver::getInfo, nullptr, 0, info, 512);
    return true;
}

void QVMidiDriverInterface::Close()
{
    if (! open.load())
        return;

    // The reader stops before anything of the device goes: it may be inside a read.
    if (reader.joinable())
    {
        // The flag is set before the signal: the reader waits without a timeout, so the signal is
        // what wakes it, and it must then find the flag set.
        stop.store (true);
        event.signal();
        reader.join();
    }

    for (int n = 0; n < 128; ++n)
    {
        juce::uint8 record[KeyboardDriver::controlRecordBytes] {};
        // The reader has been joined, so these requests run alone on this thread. Each restored
        // light costs the pause in SetLight, about 128 ms if all 128 controls have one.
        if (GetCcParams (11, n, record) && (record[13] & 0x80) != 0)
            SetLight (n, controls[(size_t) n].lightAtOpen ? 127 : 0);
    }

    juce::WaitableEvent* eventAddress = &event;
    juce::uint8 eventBytes[8] {};
    std::memcpy (eventBytes, &eventAddress, sizeof (eventAddress));
    if (! Request (KeyboardDriver::unregisterEvent, eventBytes, 8, nullptr, 0))
        LogLine ("QVMidiControlPanelExtension - Disconnect,  unregister DID NOT work");
    GetKeyboardDriver().Close (handle);
    handle = KeyboardDriver::invalidHandle;

    {
        const juce::SpinLock::ScopedLockType sl (queueLock);
        queue.reset();
        // Requests still queued are dropped here and counted as done, so a thread in
        // WaitForQueuedRequests does not wait for work that no reader will do.
        numDone.store (numQueued.load());
    }
    event.reset();
    stop.store (false);
    open.store (false);
}

void QVMidiDriverInterface::QueueLight (int controllerNumber, bool on) noexcept
{
    const auto n = (size_t) (controllerNumber & 0x7F);
    const auto value = (juce::int8) (on ? 127 : 0);
    // The exchange compares and records in one step, so of two threads asking for the same new
    // state only one queues it. The open test comes first, so a closed link records nothing.
    if (! open.load() || lightAsked[n].exchange (value) == value)
        return;
    {
        const juce::SpinLock::ScopedLockType sl (queueLock);
        // A full queue drops the request instead of making the caller wait. The fifo keeps one
        // slot free, so 255 requests fit into the 256 entries.
        if (queue.getFreeSpace() == 0)
            return;
        // The scope publishes the entry when the block ends. The signal comes after the block, so
        // the reader it wakes finds the entry.
        const auto scope = queue.write (1);
        queued[(size_t) scope.startIndex1] = { queuedLight, (juce::uint8) n, (juce::uint8) value, 0 };
        numQueued.fetch_add (1);
    }
    event.signal();
}

void QVMidiDriverInterface::QueueMidi (int status, int data1, int data2) noexcept
{
    if (! open.load())
        return;
    {
        const juce::SpinLock::ScopedLockType sl (queueLock);
        if (queue.getFreeSpace() == 0)
            return;
        const auto scope = queue.write (1);
        queued[(size_t) scope.startIndex1] = { queuedMidi, (juce::uint8) status, (juce::uint8) data1, (juce::uint8) data2 };
        numQueued.fetch_add (1);
    }
    event.signal();
}

void QVMidiDriverInterface::DoQueuedRequests()
{
    while (queue.getNumReady() > 0)
    {
        Queued request {};
        {
            // The inner block frees the slot before the slow driver request begins. The lock is
            // not needed here: it keeps writers apart, and the reader thread is the only one
            // taking entries out.
            const auto scope = queue.read (1);
            request = queued[(size_t) scope.startIndex1];
        }
        if (request.kind == queuedLight)
            SetLight (request.a, request.b);
        else
            SendMidi (request.a, request.b, request.c);
        // Counted after the driver call has returned, so a waiting thread is released when the
        // request is done, not merely taken from the queue.
        numDone.fetch_add (1);
    }
}

void QVMidiDriverInterface::WaitForQueuedRequests() const
{
    const auto target = numQueued.load();
    // The signed difference survives the counters' wrap: with 4294967295 done and a target of 1 it
    // is -2, so the wait goes on. A link that closes ends the wait too.
    while (open.load() && (juce::int32) (numDone.load() - target) < 0)
        std::this_thread::yield();
}

void QVMidiDriverInterface::Rewrite (int eventKind, int& status, int& data1, int& data2) const noexcept
{
    if (eventKind == 11 && status == 0xB0)
    {
        const auto& control = controls[(size_t) (data1 & 0xFF)];
        // Only the channel nibble of byte 1 is used. With channel 2 and mapped controller 74, 0xB0
        // becomes 0xB2 and data 1 becomes 74; with note 60 they become 0x92 and 60. Data 2 passes
        // unchanged and so serves as the note's velocity.
        const int nibble = control.bytes[1] & 0x0F;
        if (control.note >= 0)
        {
            status = 0x90 + nibble;
            data1 = control.note;
        }
        else
        {
            status = 0xB0 + nibble;
            data1 = control.bytes[3];
        }
    }
    else if (eventKind == 27)
    {
        const auto& options = GetOptions();
        // Mirrors the value within 0..127, for example 100 becomes 27.
        if ((data1 == 11 && options.invert_expression.load()) || (data1 == 64 && options.invert_sustain.load()))
            data2 = 127 - data2;
    }
}

void QVMidiDriverInterface::ReaderLoop()
{
    juce::uint8 buffer[KeyboardDriver::readBufferBytes];
    // Signals that arrive while the reader is busy merge into one wake-up, so each pass empties
    // the whole queue and goes through a whole buffer of events.
    while (event.wait (-1) && ! stop.load())
    {
        DoQueuedRequests();

        const std::lock_guard<std::mutex> sl (Links().linkMutex);
        // Close may have set the flag while this thread waited for another link's reader to
        // release the mutex.
        if (stop.load())
            break;
        // A kind of 0 ends the list below, so clearing the buffer keeps records of the previous
        // read from being dispatched again.
        std::fill (std::begin (buffer), std::end (buffer), (juce::uint8) 0);
        juce::WaitableEvent* eventAddress = &event;
        juce::uint8 eventBytes[8] {};
        std::memcpy (eventBytes, &eventAddress, sizeof (eventAddress));
        if (! Request (KeyboardDriver::readEvents, eventBytes, 8, buffer, KeyboardDriver::readBufferBytes))
            continue;
        for (int offset = 0; offset + KeyboardDriver::eventRecordBytes <= KeyboardDriver::readBufferBytes;
             offset += KeyboardDriver::eventRecordBytes)
        {
            const int kind = buffer[offset];
            if (kind == 0)
                break;
            // The incoming values are kept because Rewrite changes its arguments, while the
            // control kind is looked up by what the keyboard sent.
            const int inStatus = buffer[offset + 1], inData1 = buffer[offset + 2];
            int status = inStatus, data1 = inData1, data2 = buffer[offset + 3];
            Rewrite (kind, status, data1, data2);
            if (callback != nullptr)
                callback->OnMidiEvent (deviceId.load(), kind, status, data1, data2,
                                       GetKeyboardPanelList().LookupControlKind (deviceId.load(), kind, inStatus, inData1), inData1);
        }
    }
}

bool IsSecondaryDevice (const juce::String& path)
{
    auto& driver = GetKeyboardDriver();
    const int handle = driver.Open (path);
    if (handle == KeyboardDriver::invalidHandle)
        return false;
    juce::uint8 flag = 0;
    // The device is opened just for this question and closed again, so the link can open it
    // afterwards. A path without a device also answers false here and then fails in the link's own
    // Open.
    const bool answered = driver.Send (handle, KeyboardDriver::getSecondaryFlag, nullptr, 0, &flag, 1);
    driver.Close (handle);
    return answered && flag != 0;
}

bool ConnectKeyboards (QVMidiCallback* callback)
{
    const auto folder = GetPanelFileFolder();
    // The panels are loaded before any link opens, because Open copies its controls' channels,
    // mappings and notes from them.
    GetKeyboardPanelList().LoadPanelLayouts (folder);
    GetKeyboardPanelList().LoadPanelPresets (folder);
    DisconnectKeyboards();

    auto& links = Links();
    int count = 0;
    for (int i = 0; i < numRegularLinks; ++i)
    {
        const auto path = DevicePath (i);
        // A further secondary device replaces the earlier one, since Open closes a link that is
        // already open.
        if (IsSecondaryDevice (path))
            links.secondary.Open (path, callback);
        else if (count < maxCountedLinks && links.regular[count].Open (path, callback))
            ++count;
    }
    links.count.store (count);
    return count > 0;
}

void DisconnectKeyboards()
{
    auto& links = Links();
    // Set to 0 before the links close, so later calls from other threads no longer pick a regular
    // link.
    const int count = links.count.exchange (0);
    for (int i = 0; i < count; ++i)
        links.regular[i].Close();
    links.secondary.Close();
}

bool IsKeyboardConnected() noexcept { return Links().count.load() > 0; }

void SetHardwareButtonLight (int productId, int controllerNumber, bool on) noexcept
{
    auto& links = Links();
    const int count = links.count.load();
    // The first link with that id takes the light; a second keyboard of the same product gets
    // none.
    for (int i = 0; i < count; ++i)
        if (links.regular[i].GetDeviceId() == productId)
        {
            links.regular[i].QueueLight (controllerNumber, on);
            return;
        }
}

void SendMidiToKeyboard (int status, int data1, int data2) noexcept
{
    auto& links = Links();
    if (links.count.load() > 0)
        links.regular[0].QueueMidi (status, data1, data2);
    else
        links.secondary.QueueMidi (status, data1, data2);
}

void WaitForKeyboardRequests()
{
    auto& links = Links();
    for (int i = 0; i < links.count.load(); ++i)
        links.regular[i].WaitForQueuedRequests();
    links.secondary.WaitForQueuedRequests();
}

juce::String GetPanelPresetName (int deviceId) { return GetKeyboardPanelList().GetPanelPresetName (deviceId); }

juce::String GetPanelControlLabel (int deviceId, int controllerNumber)
{
    return GetKeyboardPanelList().GetPanelControlLabel (deviceId, controllerNumber);
}

int LookupControlKind (int deviceId, int eventKind, int status, int controllerNumber)
{
    return GetKeyboardPanelList().LookupControlKind (deviceId, eventKind, status, controllerNumber);
}
