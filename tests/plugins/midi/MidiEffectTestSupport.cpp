/*
 * Runs effects over a scripted timeline and collects what they send. For each block, Runner calls
 * the test's callback, gathers the input events of that block number, passes one MIDI buffer
 * through the effects in turn and reads the result back. Only then do the play head and the clock
 * move on, so the callback and the effects see the same position. The clock and the scale lock are
 * statics behind plain functions, which lets them be handed to plugins as function pointers.
 */
#include "tests/plugins/midi/MidiEffectTestSupport.h"

#include "tests/common/AllocationCounter.h"

namespace MidiEffectTest
{
// One value serves all runners and is not reset between tests, so only differences in time mean
// anything, not the value itself.
double& FakeNow()
{
    static double now = 1000.0;
    return now;
}

double FakeClock() { return FakeNow(); }

// The status prints in decimal: a note-on of channel 1 shows as 144.
std::ostream& operator<< (std::ostream& out, const Event& e)
{
    return out << "(block " << e.block << " @" << e.offset << " " << e.status << " " << e.data1 << " " << e.data2 << ")";
}

// Channels count from 1 here and from 0 in the status byte, so a note-on of channel 2 is 0x91.
Event On (int block, int offset, int note, int velocity, int channel) { return { block, offset, 0x90 + channel - 1, note, velocity }; }
Event Off (int block, int offset, int note, int channel) { return { block, offset, 0x80 + channel - 1, note, 0 }; }
Event Cc (int block, int offset, int controller, int value, int channel) { return { block, offset, 0xb0 + channel - 1, controller, value }; }

Runner::Runner (double sampleRate, int block) : rate (sampleRate), blockSize (block), audio (2, block)
{
    // Space is reserved up front so that effects adding events do not make the buffer grow inside
    // the counted section.
    midi.ensureSize (65536);
}

void Runner::Add (InternalPlugin& effect)
{
    effect.setPlayHead (&head);
    effect.prepareToPlay (rate, blockSize);
    // Only the pointer is kept, so the effect has to outlive the runner's last Run.
    effects.push_back (&effect);
}

std::vector<Event> Runner::Run (int blocks, const std::vector<Event>& input, std::function<void (int)> beforeBlock)
{
    std::vector<Event> out;
    // The block number carries over between calls: after Run (50) the next call begins with block
    // 50, and input events must use that numbering.
    for (int n = 0; n < blocks; ++n, ++nextBlock)
    {
        const int b = nextBlock;
        if (beforeBlock)
            beforeBlock (b);

        midi.clear();
        for (const auto& e : input)
            if (e.block == b)
            {
                const juce::uint8 bytes[3] = { (juce::uint8) e.status, (juce::uint8) e.data1, (juce::uint8) e.data2 };
                midi.addEvent (bytes, juce::MidiMessage::getMessageLengthFromFirstByte (bytes[0]), e.offset);
            }

        audio.clear();
        {
            const ScopedAllocationCounter counter;
            for (auto* effect : effects)
                effect->processBlock (audio, midi);
            allocations += counter.GetTotal();
        }

        for (const auto metadata : midi)
        {
            Event e;
            e.block = b;
            e.offset = metadata.samplePosition;
            e.status = metadata.data[0];
            e.data1 = metadata.numBytes > 1 ? metadata.data[1] : 0;
            e.data2 = metadata.numBytes > 2 ? metadata.data[2] : 0;
            if ((e.status & 0xf0) == 0x90 && e.data2 == 0)
                e.status = 0x80 | (e.status & 0x0f); // a note-on with velocity 0 is a note-off
            out.push_back (e);
        }

        // With 512 samples at 48 kHz and 120 BPM this adds 0.0213 beat, and the clock below gains
        // 10.67 ms whether or not the head plays.
        if (head.playing)
            head.ppq += blockSize / rate * head.bpm / 60.0;
        FakeNow() += blockSize / rate * 1000.0;
    }
    return out;
}

double BlockBeats (const Runner& runner) { return runner.blockSize / runner.rate * runner.head.bpm / 60.0; }

std::vector<Event> Notes (const std::vector<Event>& events)
{
    std::vector<Event> result;
    for (const auto& e : events)
        if ((e.status & 0xf0) == 0x80 || (e.status & 0xf0) == 0x90)
            result.push_back (e);
    return result;
}

SongScaleLock& TestScaleLock()
{
    static SongScaleLock lock;
    return lock;
}

SongScaleLock ReadTestScaleLock() { return TestScaleLock(); }
} // namespace MidiEffectTest
