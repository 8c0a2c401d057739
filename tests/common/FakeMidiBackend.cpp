/*
 * Keeps a pretend MIDI system in memory. Opening a listed device hands out a connection object
 * that refers back to the backend, so the backend must outlive its connections. An open input
 * registers its callback, which Inject later calls; an output carries an index under which its
 * messages are recorded. Device lists and logs sit under deviceLock, sent records under a spin
 * lock, and the clock under a mutex of its own. Where clientLock and deviceLock are both needed,
 * clientLock is taken first.
 */
#include "tests/common/FakeMidiBackend.h"

#include "server/ServerFacade.h"

namespace
{
// Room for 262144 sent messages; once full, Store drops further ones until ClearSent.
constexpr size_t sentCapacity = 1 << 18;
}

class FakeMidiBackend::Input final : public MidiInputConnection
{
public:
    Input (FakeMidiBackend& b, juce::String n, juce::MidiInputCallback& c) : backend (b), name (std::move (n)), callback (c) {}

    ~Input() override
    {
        // Waits here while Inject is delivering on another thread, so the callback is not called
        // from there once the connection has gone. The mutex is recursive, so a callback may close
        // its own input.
        const std::lock_guard<std::recursive_mutex> client (backend.clientLock);
        const std::lock_guard<std::mutex> sl (backend.deviceLock);
        for (auto it = backend.openInputs.begin(); it != backend.openInputs.end(); ++it)
            if (it->second == &callback)
            {
                // The erase invalidates the iterator, so the loop has to stop here; a callback
                // opened twice keeps its other entry.
                backend.openInputs.erase (it);
                break;
            }
    }

private:
    FakeMidiBackend& backend;
    juce::String name;
    juce::MidiInputCallback& callback;
};

class FakeMidiBackend::Output final : public MidiOutputConnection
{
public:
    Output (FakeMidiBackend& b, int i) : backend (b), index (i) {}

    void Send (const juce::uint8* data, int size, double stamp) noexcept override { backend.Store (index, data, size, stamp); }

    void SendTimedBlock (const juce::MidiBuffer& block, double startMillis) override
    {
        const std::lock_guard<std::mutex> sl (backend.deviceLock);
        // The sample position counts as milliseconds: position 5 in a block starting at 1000 is
        // due at 1005. That due time goes into sentAt.
        for (const auto metadata : block)
            backend.timed.push_back ({ backend.outputNames[index], metadata.getMessage(), startMillis + metadata.samplePosition });
    }

private:
    FakeMidiBackend& backend;
    int index;
};

FakeMidiBackend::FakeMidiBackend() { sent.resize (sentCapacity); }
FakeMidiBackend::~FakeMidiBackend() = default;

void FakeMidiBackend::AddInput (const juce::String& name)
{
    const std::lock_guard<std::mutex> sl (deviceLock);
    inputs.addIfNotAlreadyThere (name);
}

void FakeMidiBackend::AddOutput (const juce::String& name)
{
    const std::lock_guard<std::mutex> sl (deviceLock);
    outputs.addIfNotAlreadyThere (name);
}

// Takes the device off the list only: a connection already open stays registered and still gets
// injected messages.
void FakeMidiBackend::RemoveInput (const juce::String& name)
{
    const std::lock_guard<std::mutex> sl (deviceLock);
    inputs.removeString (name);
}

void FakeMidiBackend::RemoveOutput (const juce::String& name)
{
    const std::lock_guard<std::mutex> sl (deviceLock);
    outputs.removeString (name);
}

void FakeMidiBackend::SetFailing (const juce::String& name, bool fails)
{
    const std::lock_guard<std::mutex> sl (deviceLock);
    if (fails)
        failing.addIfNotAlreadyThere (name);
    else
        failing.removeString (name);
}

bool FakeMidiBackend::Inject (const juce::String& inputName, const juce::MidiMessage& message)
{
    const std::lock_guard<std::recursive_mutex> client (clientLock);
    // Copied so that deviceLock, which is not recursive, is free again during the callbacks, as
    // they may open or close devices. clientLock stays held throughout.
    std::vector<juce::MidiInputCallback*> targets;
    {
        const std::lock_guard<std::mutex> sl (deviceLock);
        const auto range = openInputs.equal_range (inputName);
        for (auto it = range.first; it != range.second; ++it)
            targets.push_back (it->second);
    }
    for (auto* callback : targets)
        callback->handleIncomingMidiMessage (nullptr, message);
    return ! targets.empty();
}

int FakeMidiBackend::GetNumOpenInputs (const juce::String& name) const
{
    const std::lock_guard<std::mutex> sl (deviceLock);
    return (int) openInputs.count (name);
}

juce::StringArray FakeMidiBackend::GetOpenLog() const
{
    const std::lock_guard<std::mutex> sl (deviceLock);
    return openLog;
}

int FakeMidiBackend::GetNumInputOpens() const
{
    const std::lock_guard<std::mutex> sl (deviceLock);
    return inputOpens;
}

void FakeMidiBackend::Store (int output, const juce::uint8* data, int size, double stamp) noexcept
{
    // Read before the spin lock, because the clock takes a mutex and may run a test's function.
    const double at = GetMillisecondCounterHiRes();
    const juce::SpinLock::ScopedLockType sl (sentLock);
    if (numSent == sent.size() || size <= 0)
        return;
    auto& r = sent[numSent++];
    r.output = output;
    // A record holds 16 bytes, so a 20-byte message keeps only its first 16.
    r.size = juce::jmin (size, (int) sizeof (r.bytes));
    std::copy (data, data + r.size, r.bytes);
    r.stamp = stamp;
    r.at = at;
}

std::vector<FakeMidiBackend::SentMessage> FakeMidiBackend::GetSentDetails() const
{
    std::vector<struct Record> copy;
    {
        const juce::SpinLock::ScopedLockType sl (sentLock);
        copy.assign (sent.begin(), sent.begin() + (std::ptrdiff_t) numSent);
    }
    // Names are read after the records: outputNames only grows, so every index copied above is in
    // this later copy.
    juce::StringArray names;
    {
        const std::lock_guard<std::mutex> sl (deviceLock);
        names = outputNames;
    }
    std::vector<SentMessage> result;
    for (const auto& r : copy)
        result.push_back ({ names[r.output], juce::MidiMessage (r.bytes, r.size, r.stamp), r.at });
    return result;
}

juce::Array<juce::MidiMessage> FakeMidiBackend::GetSent() const
{
    juce::Array<juce::MidiMessage> messages;
    for (const auto& s : GetSentDetails())
        messages.add (s.message);
    return messages;
}

void FakeMidiBackend::ClearSent()
{
    {
        const juce::SpinLock::ScopedLockType sl (sentLock);
        // Only the count is reset; the vector keeps its full size, so Store goes on without
        // allocating. Output names stay too, because open connections hold indexes into them.
        numSent = 0;
    }
    const std::lock_guard<std::mutex> sl (deviceLock);
    timed.clear();
}

std::vector<FakeMidiBackend::SentMessage> FakeMidiBackend::GetTimedBlocks() const
{
    const std::lock_guard<std::mutex> sl (deviceLock);
    return timed;
}

void FakeMidiBackend::SetClock (std::function<double()> newClock)
{
    const std::lock_guard<std::mutex> sl (clockLock);
    clock = std::move (newClock);
}

double FakeMidiBackend::GetMillisecondCounterHiRes() noexcept
{
    {
        const std::lock_guard<std::mutex> sl (clockLock);
        // Runs with clockLock held, so the clock function must not call SetClock or this method.
        // An empty function brings back JUCE's clock.
        if (clock)
            return clock();
    }
    return juce::Time::getMillisecondCounterHiRes();
}

juce::Array<MidiDeviceEntry> FakeMidiBackend::GetInputs()
{
    const std::lock_guard<std::mutex> sl (deviceLock);
    juce::Array<MidiDeviceEntry> list;
    for (const auto& name : inputs)
        list.add ({ name, "fake-in:" + name });
    return list;
}

juce::Array<MidiDeviceEntry> FakeMidiBackend::GetOutputs()
{
    const std::lock_guard<std::mutex> sl (deviceLock);
    juce::Array<MidiDeviceEntry> list;
    for (const auto& name : outputs)
        list.add ({ name, "fake-out:" + name });
    return list;
}

std::unique_ptr<MidiInputConnection> FakeMidiBackend::OpenInput (const juce::String& identifier, juce::MidiInputCallback& callback)
{
    const std::lock_guard<std::recursive_mutex> client (clientLock);
    const std::lock_guard<std::mutex> sl (deviceLock);
    // "fake-in:Keys" gives "Keys"; an identifier without the prefix gives an empty name.
    const auto name = identifier.fromFirstOccurrenceOf ("fake-in:", false, false);
    // Counted and logged before the checks, so refused opens show up too.
    ++inputOpens;
    openLog.add ("in " + name);
    if (IsServerLockHeldByCurrentThread())
        openedUnderServerLock.store (true);
    if (! inputs.contains (name) || failing.contains (name))
        return nullptr;
    openInputs.emplace (name, &callback);
    return std::make_unique<Input> (*this, name, callback);
}

std::unique_ptr<MidiOutputConnection> FakeMidiBackend::OpenOutput (const juce::String& identifier)
{
    const std::lock_guard<std::mutex> sl (deviceLock);
    const auto name = identifier.fromFirstOccurrenceOf ("fake-out:", false, false);
    openLog.add ("out " + name);
    if (IsServerLockHeldByCurrentThread())
        openedUnderServerLock.store (true);
    if (! outputs.contains (name) || failing.contains (name))
        return nullptr;
    // One entry per open, even for a repeated name, so the indexes held by earlier connections
    // stay valid.
    outputNames.add (name);
    return std::make_unique<Output> (*this, outputNames.size() - 1);
}
