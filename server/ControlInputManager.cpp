/*
 * Owns the open MIDI inputs and outputs, follows devices as they come and go, and sends messages
 * to the open outputs. Opening and closing happen on the message thread; a change to the output
 * array takes outputListLock and then portLock, so a reader may hold either one. Senders take only
 * portLock. SendMidi passes its messages through a ring of recent ones that drops repeats, while
 * the other senders bypass it. Notes from SendNoteOn wait in a queue until DrainNotes sends them.
 */
#include "server/ControlInputManager.h"

#include "app/AppState.h"
#include "app/FileNames.h"
#include "app/OptionsData.h"
#include "engine/MidiParticlePool.h"
#include "engine/Particles.h"
#include "platform/Threading.h"
#include "server/ServerFacade.h"

namespace
{
juce::StringArray SystemInputNames()
{
    juce::StringArray names;
    for (const auto& entry : GetMidiDeviceBackend().GetInputs())
        names.add (entry.name);
    return names;
}

enum class Kind { note, controller, pitchWheel, channelPressure, polyPressure, other };

// Classes a message for the repeat filter by its status byte, ignoring the channel. A message too
// short for its status is other, as are program changes and system messages, so the filter may
// read data[2] of a note without a size check.
Kind KindOf (const juce::uint8* data, int size) noexcept
{
    if (size < 2)
        return Kind::other;
    switch (data[0] & 0xF0)
    {
        case 0x80: case 0x90: return size >= 3 ? Kind::note : Kind::other;
        case 0xB0: return size >= 3 ? Kind::controller : Kind::other;
        case 0xE0: return size >= 3 ? Kind::pitchWheel : Kind::other;
        case 0xD0: return Kind::channelPressure;
        case 0xA0: return size >= 3 ? Kind::polyPressure : Kind::other;
        default: return Kind::other;
    }
}

// A note-on with velocity 0 counts as a note-off, as in MIDI itself.
bool IsNoteOn (const juce::uint8* data) noexcept { return (data[0] & 0xF0) == 0x90 && data[2] > 0; }
}

ControlInputManager::ControlInputManager()
{
    TB_ASSERT_MESSAGE_THREAD;
    SetNumMidiInputs (1);
    SetNumMidiOutputs (1);
    GetMidiParticlePool(); // made here, not on the first block's drain
    knownDevices = SystemInputNames();

    auto& options = GetOptions();
    if (IsLoadedAsRewireDevice())
    {
        OpenInput (FileNames::directKeyboardDeviceName, -1, true);
        for (int bus = 0; bus < 64; ++bus)
        {
            auto processor = std::make_unique<MidiInputProcessor>();
            if (processor->OpenRewire (bus, bus + 1))
                inputs.push_back (std::move (processor));
        }
    }
    else
    {
        bool anyConfigured = false;
        for (int slot = 0; slot < options.midi_input_device_names.Size(); ++slot)
            anyConfigured = anyConfigured || options.midi_input_device_names.Get (slot).isNotEmpty();

        if (! anyConfigured)
        {
            // With nothing configured, each system input is tried, and OpenInput writes those that
            // open into the options slot of the same index, as far as slots exist.
            for (int i = 0; i < knownDevices.size(); ++i)
                OpenInput (knownDevices[i], i, true);
        }
        else
        {
            for (int slot = 0; slot < options.midi_input_device_names.Size(); ++slot)
                OpenInput (options.midi_input_device_names.Get (slot), slot, false);
        }
        for (int slot = 0; slot < options.midi_output_device_names.Size(); ++slot)
            OpenOutput (options.midi_output_device_names.Get (slot), slot);
    }
    startTimer (100);
}

ControlInputManager::~ControlInputManager()
{
    stopTimer();
    inputs.clear();
    MidiOutputPort* closing[maxOutputs] {};
    int n = 0;
    {
        // Taken in the same order as in OpenOutput and CloseOutput. As there, ports are deleted
        // after both locks are released, so that a sender does not spin while a device closes.
        const juce::ScopedLock listed (outputListLock);
        const juce::SpinLock::ScopedLockType sl (portLock);
        n = numOutputs;
        std::copy (outputs, outputs + numOutputs, closing);
        numOutputs = 0;
    }
    for (int i = 0; i < n; ++i)
        delete closing[i];
    ReleaseAllParticles();
}

bool ControlInputManager::OpenInput (const juce::String& name, int slot, bool quiet)
{
    TB_ASSERT_MESSAGE_THREAD;
    jassert (! IsServerLockHeldByCurrentThread());
    if (name.isEmpty())
        return false;

    auto& names = GetOptions().midi_input_device_names;
    const bool validSlot = juce::isPositiveAndBelow (slot, names.Size());
    if (validSlot)
    {
        // The slot's old device is closed and its name cleared first, so a failed open leaves the
        // slot empty.
        if (const auto current = names.Get (slot); current.isNotEmpty())
            CloseInput (current);
        names.Set (slot, {});
    }

    auto processor = std::make_unique<MidiInputProcessor>();
    if (! processor->Open (name, slot, quiet))
        return false;
    if (validSlot)
        names.Set (slot, name);
    inputs.push_back (std::move (processor));
    return true;
}

bool ControlInputManager::OpenOutput (const juce::String& name, int slot)
{
    TB_ASSERT_MESSAGE_THREAD;
    jassert (! IsServerLockHeldByCurrentThread());
    if (name.isEmpty())
        return false;

    auto& names = GetOptions().midi_output_device_names;
    const bool validSlot = juce::isPositiveAndBelow (slot, names.Size());
    if (validSlot)
        if (const auto current = names.Get (slot); current.isNotEmpty())
            CloseOutput (current);

    auto port = std::make_unique<MidiOutputPort>();
    if (! port->Open (name))
        return false;
    {
        const juce::ScopedLock listed (outputListLock);
        const juce::SpinLock::ScopedLockType sl (portLock);
        if (numOutputs == maxOutputs)
            return false;
        outputs[numOutputs++] = port.release();
    }
    if (validSlot)
        names.Set (slot, name);
    return true;
}

void ControlInputManager::CloseInput (const juce::String& name)
{
    TB_ASSERT_MESSAGE_THREAD;
    jassert (! IsServerLockHeldByCurrentThread());
    for (auto it = inputs.begin(); it != inputs.end(); ++it)
        if ((*it)->GetDeviceName() == name)
        {
            // Taken out of the list before it is destroyed, so the list does not hold an input
            // that is closing.
            auto closing = std::move (*it);
            inputs.erase (it);
            closing.reset();
            return;
        }
}

void ControlInputManager::CloseOutput (const juce::String& name)
{
    TB_ASSERT_MESSAGE_THREAD;
    jassert (! IsServerLockHeldByCurrentThread());
    std::unique_ptr<MidiOutputPort> closing;
    {
        const juce::ScopedLock listed (outputListLock);
        const juce::SpinLock::ScopedLockType sl (portLock);
        for (int i = 0; i < numOutputs; ++i)
            if (outputs[i]->GetDeviceName() == name)
            {
                closing.reset (outputs[i]);
                // Closes the gap and keeps the order: with four ports, removing index 1 moves 2
                // and 3 down and leaves a count of three.
                std::move (outputs + i + 1, outputs + numOutputs, outputs + i);
                outputs[--numOutputs] = nullptr;
                break;
            }
    }
}

juce::StringArray ControlInputManager::GetOpenInputNames() const
{
    juce::StringArray names;
    for (const auto& input : inputs)
        names.add (input->GetDeviceName());
    return names;
}

juce::StringArray ControlInputManager::GetOpenOutputNames() const
{
    juce::StringArray names;
    const juce::SpinLock::ScopedLockType sl (const_cast<juce::SpinLock&> (portLock));
    for (int i = 0; i < numOutputs; ++i)
        names.add (outputs[i]->GetDeviceName());
    return names;
}

void ControlInputManager::SendToOutputs (const juce::uint8* data, int size) noexcept
{
    const juce::SpinLock::ScopedLockType sl (portLock);
    for (int i = 0; i < numOutputs; ++i)
        outputs[i]->Send (data, size);
}

// Sends the position as two 14-bit numbers, whole beats and the fraction scaled to 16383, each
// split into two 7-bit bytes with the high half first. For 200.5, whole is 200, sent as 1 and 72,
// and the fraction is 8192, sent as 64 and 0. The negated test also turns away NaN, and 16384
// would no longer fit 14 bits.
void ControlInputManager::SendSongPosition (double beats) noexcept
{
    if (! (beats >= 0.0 && beats < 16384.0))
        return;
    const int whole = (int) beats;
    const int fraction = juce::roundToInt ((beats - whole) * 16383.0);
    const juce::uint8 message[] = { 0xF0, 0x00, 0x01, 0x4D, 0x02, (juce::uint8) ((whole >> 7) & 0x7F), (juce::uint8) (whole & 0x7F),
                                    (juce::uint8) ((fraction >> 7) & 0x7F), (juce::uint8) (fraction & 0x7F), 0xF7 };
    SendToOutputs (message, (int) sizeof (message));
}

// Uses the position message's layout with 0x01 as the fifth byte: 120.5 gives 0, 120, 64, 0. A
// tempo outside 0 to 240 sends no tempo message, but the MIDI start byte follows in either case.
void ControlInputManager::SendTempo (double bpm) noexcept
{
    if (bpm >= 0.0 && bpm <= 240.0)
    {
        const int whole = (int) bpm;
        const int fraction = juce::roundToInt ((bpm - whole) * 16383.0);
        const juce::uint8 message[] = { 0xF0, 0x00, 0x01, 0x4D, 0x01, (juce::uint8) ((whole >> 7) & 0x7F), (juce::uint8) (whole & 0x7F),
                                        (juce::uint8) ((fraction >> 7) & 0x7F), (juce::uint8) (fraction & 0x7F), 0xF7 };
        SendToOutputs (message, (int) sizeof (message));
    }
    const juce::uint8 start = 0xFA;
    SendToOutputs (&start, 1);
}

// Decides whether a message goes out or is a repeat of one sent within repeatWindowMs. Walking
// from nextRecent visits the oldest entry first, and the first live entry that can be compared
// settles the answer. Needs portLock held, since it changes the ring.
bool ControlInputManager::ShouldSend (const juce::uint8* data, int size, double now) noexcept
{
    const auto kind = KindOf (data, size);
    for (int i = 0; i < repeatRingSize; ++i)
    {
        auto& r = recent[(nextRecent + i) % repeatRingSize];
        if (! r.used)
            continue;
        if (now > r.time + repeatWindowMs)
        {
            r.used = false;
            continue;
        }
        if (kind == Kind::other || KindOf (r.bytes, 3) != kind)
            continue;

        bool same = false;
        switch (kind)
        {
            case Kind::note:
                if ((r.bytes[0] & 0x0F) != (data[0] & 0x0F) || r.bytes[1] != data[1])
                    continue;
                // Velocity is not compared: on one channel, note 60 at velocity 100 and again at
                // 80 is a repeat. A note-off after a note-on of the same key is a change and is
                // sent.
                same = IsNoteOn (r.bytes) == IsNoteOn (data);
                break;
            case Kind::controller:
                if (r.bytes[1] != data[1])
                    continue;
                same = r.bytes[2] == data[2];
                break;
            case Kind::pitchWheel:
            case Kind::polyPressure:
                same = r.bytes[2] == data[2] && (kind == Kind::polyPressure || r.bytes[1] == data[1]);
                break;
            case Kind::channelPressure:
                same = r.bytes[1] == data[1];
                break;
            case Kind::other:
                break;
        }
        // A repeat uses up the entry it matched, so that entry suppresses only one message.
        if (same)
            r.used = false;
        return ! same;
    }
    return true;
}

void ControlInputManager::SendMidi (const juce::MidiMessage& message) noexcept
{
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();
    if (size <= 0)
        return;
    const double now = GetMidiDeviceBackend().GetMillisecondCounterHiRes();

    const juce::SpinLock::ScopedLockType sl (portLock);
    // A dropped repeat is not recorded, so it does not renew the window.
    if (! ShouldSend (data, size, now))
        return;
    auto& r = recent[nextRecent];
    nextRecent = (nextRecent + 1) % repeatRingSize;
    r.used = true;
    r.time = now;
    for (int i = 0; i < 3; ++i)
        r.bytes[i] = i < size ? data[i] : 0;
    for (int i = 0; i < numOutputs; ++i)
        outputs[i]->Send (data, size, message.getTimeStamp());
}

// Queues a note for DrainNotes instead of sending it. The channel counts from 0, so channel 0
// gives status 0x90; the masks keep each value in its MIDI range. When the pool gives no particle,
// the note is dropped.
void ControlInputManager::SendNoteOn (int channel, int note, int velocity) noexcept
{
    auto* particle = static_cast<MidiParticle*> (GetMidiParticlePool().Acquire());
    if (particle == nullptr)
        return;
    particle->SetMessage (juce::MidiMessage (0x90 | (channel & 0x0F), note & 0x7F, velocity & 0x7F));
    const juce::SpinLock::ScopedLockType sl (portLock);
    PutMidiInput (particle, 0);
}

// Sends the queued notes in list order. The lock covers both the take and the sends, so no port
// closes midway; the particles are released once it is free again.
void ControlInputManager::DrainNotes() noexcept
{
    MidiParticle* head = nullptr;
    {
        const juce::SpinLock::ScopedLockType sl (portLock);
        head = TakeMidiInput (0);
        auto& pool = GetMidiParticlePool();
        for (auto* p = head; p != nullptr; p = static_cast<MidiParticle*> (pool.GetNextParticle (p)))
            if (const auto* message = p->GetEvent().GetMessage())
                for (int i = 0; i < numOutputs; ++i)
                    outputs[i]->Send (*message);
    }
    if (head != nullptr)
        GetMidiParticlePool().Release (head);
}

void ControlInputManager::Panic()
{
    // The list lock keeps the outputs alive while their sequences are queued, without holding
    // up the senders, which take only the port lock.
    const juce::ScopedLock sl (outputListLock);
    for (int i = 0; i < numOutputs; ++i)
        outputs[i]->AllNotesOff();
}

bool ControlInputManager::OpenFollowedInput (const juce::String& name)
{
    // A device that fails shows its dialog once, not on every tick.
    const bool quiet = failedDevices.contains (name);
    auto& names = GetOptions().midi_input_device_names;
    // Prefers the slot that already names the device, so that a device plugged in again gets its
    // old place, then the first empty slot. With neither, slot stays -1 and the device opens
    // without an entry in the options.
    int slot = -1;
    for (int i = 0; i < names.Size() && slot < 0; ++i)
        if (names.Get (i) == name)
            slot = i;
    for (int i = 0; i < names.Size() && slot < 0; ++i)
        if (names.Get (i).isEmpty())
            slot = i;
    if (OpenInput (name, slot, quiet))
    {
        failedDevices.removeString (name);
        return true;
    }
    failedDevices.addIfNotAlreadyThere (name);
    return false;
}

// Compares the system's inputs with those of the last call. If the last list was A and B and the
// new one is B and C, C is opened and A, if open, is closed. With no input open, each listed
// device is tried on each call, including ones that failed before.
void ControlInputManager::CheckDevices()
{
    TB_ASSERT_MESSAGE_THREAD;
    if (IsLoadedAsRewireDevice())
        return;
    const auto current = SystemInputNames();
    const auto openNames = GetOpenInputNames();

    if (inputs.empty())
    {
        for (const auto& name : current)
            OpenFollowedInput (name);
    }
    else
    {
        // The system may list a new device anywhere, so every new name is opened.
        for (const auto& name : current)
            if (! knownDevices.contains (name) && ! openNames.contains (name))
                OpenFollowedInput (name);
    }

    // Only inputs of system devices that vanished close; the direct keyboard and the ReWire
    // buses were never in the system's list.
    for (int i = openNames.size(); --i >= 0;)
        if (knownDevices.contains (openNames[i]) && ! current.contains (openNames[i]))
            CloseInput (openNames[i]);
    // Forgetting a failed device once it is unplugged lets its dialog show again when it returns.
    // Going backwards keeps the remaining indices right after a removal.
    for (int i = failedDevices.size(); --i >= 0;)
        if (! current.contains (failedDevices[i]))
            failedDevices.remove (i);
    knownDevices = current;
}
