/*
 * Connects MIDI ports to the JUCE device classes, unless another backend has been set. An input
 * passes messages straight to the callback given at opening. An output has two paths: single
 * messages go through a byte queue to this object's own thread, which sends them, while timed
 * blocks go to the background thread of the JUCE output. In the queue each message is one length
 * byte followed by its bytes, and writer and reader both depend on that layout.
 */
#include "engine/MidiDeviceBackend.h"

#include <atomic>

namespace
{
juce::Array<MidiDeviceEntry> ToEntries (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::Array<MidiDeviceEntry> entries;
    for (const auto& device : devices)
        entries.add ({ device.name, device.identifier });
    return entries;
}

class JuceMidiInput final : public MidiInputConnection
{
public:
    explicit JuceMidiInput (std::unique_ptr<juce::MidiInput> in) : input (std::move (in)) { input->start(); }
    ~JuceMidiInput() override { input->stop(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

/** The framework's output sends on the caller's thread and may allocate, so messages from any
    thread go through a fixed queue of plain bytes to a thread of this output. */
class JuceMidiOutput final : public MidiOutputConnection, private juce::Thread
{
public:
    explicit JuceMidiOutput (std::unique_ptr<juce::MidiOutput> out)
        : juce::Thread ("MIDI Output Sender"), output (std::move (out))
    {
        // Started in the body, when the queue, storage and event that run uses are already
        // constructed.
        startThread();
    }

    ~JuceMidiOutput() override
    {
        // The exit flag is set before the wake-up, so the thread does not wait out its 100 ms. It
        // has to end before the members it uses are destroyed.
        signalThreadShouldExit();
        wake.signal();
        stopThread (5000);
        output->stopBackgroundThread();
    }

    void Send (const juce::uint8* data, int size, double) noexcept override
    {
        if (size <= 0 || size > maxMessageBytes)
            return;
        {
            // AbstractFifo allows one writer at a time, so the lock keeps sending threads apart;
            // the reader does not take it.
            const juce::SpinLock::ScopedLockType sl (writeLock);
            // Room is needed for the length byte too: a three-byte note takes 4. Without this
            // check a nearly full queue would accept part of a record, and the reader would lose
            // its place.
            if (fifo.getFreeSpace() < size + 1)
                return;
            const auto scope = fifo.write (size + 1);
            int written = 0;
            const auto put = [&] (juce::uint8 b) {
                const int i = written++;
                // A record may wrap: with 4 bytes from index 16382, blockSize1 is 2, so i = 2
                // lands at index 0.
                storage[(size_t) (i < scope.blockSize1 ? scope.startIndex1 + i : scope.startIndex2 + i - scope.blockSize1)] = b;
            };
            put ((juce::uint8) size);
            for (int i = 0; i < size; ++i)
                put (data[i]);
        }
        wake.signal();
    }

    void SendTimedBlock (const juce::MidiBuffer& block, double startMillis) override
    {
        output->startBackgroundThread();
        // At 1000 samples per second one sample position is one millisecond.
        output->sendBlockOfMessages (block, startMillis, 1000.0);
    }

private:
    static constexpr int maxMessageBytes = 64;

    void run() override
    {
        juce::uint8 message[maxMessageBytes];
        while (! threadShouldExit())
        {
            wake.wait (100);
            while (fifo.getNumReady() > 0)
            {
                int size = 0;
                {
                    // The inner scope ends this read before the next begins. The body is sure to
                    // be there, as Send publishes length and bytes together.
                    const auto head = fifo.read (1);
                    size = storage[(size_t) head.startIndex1];
                }
                const auto scope = fifo.read (size);
                for (int i = 0; i < size; ++i)
                    message[i] = storage[(size_t) (i < scope.blockSize1 ? scope.startIndex1 + i : scope.startIndex2 + i - scope.blockSize1)];
                output->sendMessageNow (juce::MidiMessage (message, size));
            }
        }
    }

    std::unique_ptr<juce::MidiOutput> output;
    static constexpr int queueBytes = 16384;
    juce::AbstractFifo fifo { queueBytes };
    std::array<juce::uint8, queueBytes> storage {};
    juce::SpinLock writeLock;
    juce::WaitableEvent wake;
};

class JuceMidiBackend final : public MidiDeviceBackend
{
public:
    juce::Array<MidiDeviceEntry> GetInputs() override { return ToEntries (juce::MidiInput::getAvailableDevices()); }
    juce::Array<MidiDeviceEntry> GetOutputs() override { return ToEntries (juce::MidiOutput::getAvailableDevices()); }

    std::unique_ptr<MidiInputConnection> OpenInput (const juce::String& identifier, juce::MidiInputCallback& callback) override
    {
        if (auto input = juce::MidiInput::openDevice (identifier, &callback))
            return std::make_unique<JuceMidiInput> (std::move (input));
        return nullptr;
    }

    std::unique_ptr<MidiOutputConnection> OpenOutput (const juce::String& identifier) override
    {
        if (auto output = juce::MidiOutput::openDevice (identifier))
            return std::make_unique<JuceMidiOutput> (std::move (output));
        return nullptr;
    }

    double GetMillisecondCounterHiRes() noexcept override { return juce::Time::getMillisecondCounterHiRes(); }
};

std::atomic<MidiDeviceBackend*> installedBackend { nullptr };
}

MidiDeviceBackend& GetMidiDeviceBackend()
{
    if (auto* backend = installedBackend.load())
        return *backend;
    static JuceMidiBackend framework;
    return framework;
}

void SetMidiDeviceBackend (MidiDeviceBackend* backend) noexcept { installedBackend.store (backend); }
