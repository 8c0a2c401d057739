#pragma once

#include "plugins/midi/MidiEffectPlugin.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace MidiEffectTest
{
/** A scripted play head: the test sets tempo, transport and position before each block. */
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (hasTempo)
            info.setBpm (bpm);
        info.setIsPlaying (playing);
        info.setPpqPosition (ppq);
        return info;
    }

    double bpm = 120.0, ppq = 0.0;
    bool playing = false, hasPosition = true, hasTempo = true;
};

/** The injectable millisecond clock the arpeggiator reads while the transport is stopped. */
double& FakeNow();
double FakeClock();

/** One MIDI event at a block and an offset, with its three bytes (fewer for short messages). */
struct Event
{
    int block = 0, offset = 0;
    int status = 0, data1 = 0, data2 = 0;

    bool operator== (const Event& other) const
    {
        return block == other.block && offset == other.offset && status == other.status && data1 == other.data1 && data2 == other.data2;
    }
};

std::ostream& operator<< (std::ostream& out, const Event& e);

// Short forms for the tables: channel 1 unless given.
Event On (int block, int offset, int note, int velocity, int channel = 1);
Event Off (int block, int offset, int note, int channel = 1);
Event Cc (int block, int offset, int controller, int value, int channel = 1);

/** Drives effects block by block through processBlock, as a slot does: each block gets the
    input events of its number, the play head advances with the block while it plays and the
    clock with the block's duration, and what comes out is written down. */
class Runner
{
public:
    Runner (double rate = 48000.0, int block = 512);

    /** The effects run in this order on one buffer; each is prepared and given the play head. */
    void Add (InternalPlugin& effect);

    /** Runs blocks first..last; before each block, beforeBlock (when set) may change the play
        head or the effects. Returns the output events of those blocks. */
    std::vector<Event> Run (int blocks, const std::vector<Event>& input = {}, std::function<void (int)> beforeBlock = {});

    /** The heap traffic of the processBlock calls so far (the counter wraps only them). */
    int GetAllocations() const noexcept { return allocations; }

    FakePlayHead head;
    const double rate;
    const int blockSize;
    int nextBlock = 0;

private:
    std::vector<InternalPlugin*> effects;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    int allocations = 0;
};

/** The beats one block lasts at the head's tempo. */
double BlockBeats (const Runner& runner);

/** Only the note-ons and note-offs of a list, in order. */
std::vector<Event> Notes (const std::vector<Event>& events);

/** A scale lock reader the tests set: the effects read this state. */
SongScaleLock& TestScaleLock();
SongScaleLock ReadTestScaleLock();
} // namespace MidiEffectTest
