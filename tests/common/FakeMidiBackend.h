#pragma once

#include "engine/MidiDeviceBackend.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

/** A scripted MIDI system for tests: devices appear, vanish and fail to open at the test's
    word, messages go into an open input on the caller's thread, and every message sent to an
    output is recorded (without allocating, so the audio thread may send). Like the framework's
    ALSA client it takes one lock for every input callback, open and close, so a close made
    while a callback waits for something the closer holds hangs as it would in the program.
    Its millisecond clock follows the real one unless a test sets it. Install it with
    ScopedMidiBackend. */
class FakeMidiBackend : public MidiDeviceBackend
{
public:
    FakeMidiBackend();
    ~FakeMidiBackend() override;

    void AddInput (const juce::String& name);
    void AddOutput (const juce::String& name);
    void RemoveInput (const juce::String& name);
    void RemoveOutput (const juce::String& name);

    /** A listed device whose open fails. */
    void SetFailing (const juce::String& name, bool failing);

    /** Delivers the message to every open input of that name, on the calling thread; false
        when none is open. */
    bool Inject (const juce::String& inputName, const juce::MidiMessage& message);

    int GetNumOpenInputs (const juce::String& name) const;
    int GetNumInputOpens() const;

    /** Every open asked for, in order ("in " or "out " + name), and whether any was asked for
        under the server lock. */
    juce::StringArray GetOpenLog() const;
    bool WasOpenedUnderServerLock() const noexcept { return openedUnderServerLock.load(); }

    struct SentMessage
    {
        juce::String output;
        juce::MidiMessage message; // its time stamp is the one the sender gave
        double sentAt = 0.0;        // the backend's clock when it was sent
    };

    /** Everything sent so far, in order, as messages (their time stamps the senders'). */
    juce::Array<juce::MidiMessage> GetSent() const;
    std::vector<SentMessage> GetSentDetails() const;
    void ClearSent();

    /** The messages of the timed blocks, each stamped with the ms it is due. */
    std::vector<SentMessage> GetTimedBlocks() const;

    void SetClock (std::function<double()> clock);

    juce::Array<MidiDeviceEntry> GetInputs() override;
    juce::Array<MidiDeviceEntry> GetOutputs() override;
    std::unique_ptr<MidiInputConnection> OpenInput (const juce::String& identifier, juce::MidiInputCallback& callback) override;
    std::unique_ptr<MidiOutputConnection> OpenOutput (const juce::String& identifier) override;
    double GetMillisecondCounterHiRes() noexcept override;

private:
    class Input;
    class Output;
    friend class Input;
    friend class Output;

    struct Record
    {
        int output = 0;
        juce::uint8 bytes[16] {};
        int size = 0;
        double stamp = 0.0, at = 0.0;
    };

    void Store (int output, const juce::uint8* data, int size, double stamp) noexcept;

    mutable std::mutex deviceLock;
    juce::StringArray inputs, outputs, failing, outputNames;
    std::multimap<juce::String, juce::MidiInputCallback*> openInputs;
    int inputOpens = 0;
    juce::StringArray openLog;
    std::atomic<bool> openedUnderServerLock { false };

    std::recursive_mutex clientLock; // the ALSA client's one lock

    mutable juce::SpinLock sentLock;
    std::vector<Record> sent;
    size_t numSent = 0;
    std::vector<SentMessage> timed;

    std::mutex clockLock;
    std::function<double()> clock;
};

/** Puts a fake backend in place for its lifetime. */
struct ScopedMidiBackend
{
    explicit ScopedMidiBackend (MidiDeviceBackend& backend) { SetMidiDeviceBackend (&backend); }
    ~ScopedMidiBackend() { SetMidiDeviceBackend (nullptr); }
};
