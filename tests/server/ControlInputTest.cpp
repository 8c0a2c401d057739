// The MIDI ports and the control input manager on the real server: input events into the
// server's MIDI entry, what the manager sends to the outputs, the repeat filter, hot-plug and
// the panic, on the scripted MIDI backend (and once on ALSA virtual ports where the machine
// has a sequencer).

#include "app/AppState.h"
#include "app/FileNames.h"
#include "app/OptionsData.h"
#include "engine/ControllerValueTable.h"
#include "engine/MidiEvent.h"
#include "engine/MidiParticlePool.h"
#include "engine/Particles.h"
#include "engine/QVMidiDriverInterface.h"
#include "model/ControllerAction.h"
#include "model/ControllerMap.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "server/ControlInputManager.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerLock.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/FakeKeyboardDriver.h"
#include "tests/common/ServerHarness.h"
#include "tests/server/MidiLogSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <thread>

namespace
{
using Bytes = std::vector<int>;

// Copies the raw bytes as ints, so a message compares directly with a plain number list: a note-on
// for channel 2, key 60, velocity 100 becomes { 0x91, 60, 100 }, with the channel stored as 1 in
// the low half of the status byte.
Bytes BytesOf (const juce::MidiMessage& m) { return Bytes (m.getRawData(), m.getRawData() + m.getRawDataSize()); }

/** The events that reach (DT_GLOBAL, DF_MIDI_INPUT_MESSAGE): bytes, source and time stamp. */
class MidiEntryObserver : public ServerCallObserver
{
public:
    // Holds copies taken during the call, so a test can compare them later without keeping the
    // event itself.
    struct Seen
    {
        Bytes bytes;
        int source = 0;
        double stamp = 0.0;
    };

    // Registration lasts exactly as long as the object. The tests create it after the harness, so
    // it is unhooked before the server goes away. Keep one alive at a time, since the destructor
    // clears the observer whoever set it.
    MidiEntryObserver() { SetServerCallObserver (this); }
    ~MidiEntryObserver() override { SetServerCallObserver (nullptr); }

    void ServerCalled (bool, int target, int function, const ServerValue& a1, const ServerValue&, const ServerValue&) override
    {
        // Calls with other targets and functions arrive here too. The kind is checked before the
        // message is read from the value, so the later lines may rely on a MIDI value.
        if (target != DT_GLOBAL || function != DF_MIDI_INPUT_MESSAGE || a1.GetKind() != ServerValue::kindMidiMessage)
            return;
        const auto* event = a1.GetMidiMessage();
        if (event == nullptr || ! event->HasMessage())
            return;
        // The call may come from a MIDI input's own thread while the test thread takes the list,
        // so both sides go through this lock.
        const std::lock_guard<std::mutex> sl (lock);
        seen.push_back ({ BytesOf (*event->GetMessage()), event->GetSourceIndex(), event->GetMessage()->getTimeStamp() });
    }

    // Returns what has arrived so far and leaves the list empty, so each table row starts from
    // nothing. It does not wait, which suits the scripted backend, where the event has been
    // delivered by the time Inject returns.
    std::vector<Seen> Take()
    {
        const std::lock_guard<std::mutex> sl (lock);
        return std::exchange (seen, {});
    }

    /** Waits until n events arrived (a system input delivers on its own thread). */
    std::vector<Seen> TakeAtLeast (size_t n)
    {
        // The loop ends only when n events are there, so ask for no more than are sure to come. A
        // message that the options drop must not be counted.
        for (;;)
        {
            {
                // The inner scope releases the lock before the yield. If it were held across the
                // whole loop, the delivering thread could not add the event being waited for.
                const std::lock_guard<std::mutex> sl (lock);
                if (seen.size() >= n)
                    return std::exchange (seen, {});
            }
            std::this_thread::yield();
        }
    }

private:
    std::mutex lock;
    std::vector<Seen> seen;
};

struct InputRow
{
    // Used with SCOPED_TRACE, so a failure inside the shared check names its row.
    const char* name;
    bool blockExpression, invertSustain, invertExpression;
    juce::MidiMessage in;
    Bytes out;            // empty: dropped
    bool keepsStamp;      // clock and start keep a stamp in ms; everything else gets 0
};

// One table serves both the scripted backend and the ALSA run, so both paths are held to the same
// results. An inverted value is 127 minus the input: 0 gives 127 and 27 gives 100.
std::vector<InputRow> InputRows()
{
    auto clock = juce::MidiMessage::midiClock();
    clock.setTimeStamp (2.5); // seconds, as the framework stamps
    return {
        { "a note-on passes", false, false, false, juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), { 0x91, 60, 100 }, false },
        { "active sensing is dropped", false, false, false, juce::MidiMessage (0xFE), {}, false },
        { "block_expression drops controller 11", true, false, false, juce::MidiMessage::controllerEvent (1, 11, 40), {}, false },
        { "block_expression keeps controller 1", true, false, false, juce::MidiMessage::controllerEvent (1, 1, 40), { 0xB0, 1, 40 }, false },
        { "invert_sustain turns 0 into 127", false, true, false, juce::MidiMessage::controllerEvent (3, 64, 0), { 0xB2, 64, 127 }, false },
        { "invert_expression inverts 11", false, false, true, juce::MidiMessage::controllerEvent (1, 11, 27), { 0xB0, 11, 100 }, false },
        { "invert_sustain leaves 11 alone", false, true, false, juce::MidiMessage::controllerEvent (1, 11, 27), { 0xB0, 11, 27 }, false },
        { "a clock keeps its stamp in ms", false, false, false, clock, { 0xF8 }, true },
        { "a start without a stamp gets the clock", false, false, false, juce::MidiMessage::midiStart(), { 0xFA }, true },
    };
}

void SetInputOptions (const InputRow& row)
{
    // All three options are written for every row, also when false, so nothing set by one row
    // leaks into the next.
    auto& options = GetOptions();
    options.block_expression = row.blockExpression;
    options.invert_sustain = row.invertSustain;
    options.invert_expression = row.invertExpression;
}

// Checks one row against the events it caused. The slot is the number the input was opened under,
// which has to arrive as the event's source index.
void CheckRow (const InputRow& row, const std::vector<MidiEntryObserver::Seen>& seen, int slot)
{
    SCOPED_TRACE (row.name);
    if (row.out.empty())
    {
        EXPECT_TRUE (seen.empty());
        return;
    }
    // An ASSERT leaves this function at once, which keeps seen[0] below from being read when the
    // list is empty.
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen[0].bytes, row.out);
    EXPECT_EQ (seen[0].source, slot);
    // There are three cases: an ordinary message must arrive with stamp 0; a stamped clock is
    // converted from seconds to milliseconds, so 2.5 becomes 2500; a clock or start sent without a
    // stamp must have been given some positive time.
    if (! row.keepsStamp)
        EXPECT_EQ (seen[0].stamp, 0.0);
    else if (row.in.getTimeStamp() != 0.0)
        EXPECT_DOUBLE_EQ (seen[0].stamp, row.in.getTimeStamp() * 1000.0);
    else
        EXPECT_GT (seen[0].stamp, 0.0);
}

bool SequencerOpens (juce::String& why)
{
    // Opening for reading and writing tests both that the device node exists and that this user
    // may use it. Either failure returns false with the reason in why, and the caller skips
    // instead of failing.
    const int fd = ::open ("/dev/snd/seq", O_RDWR);
    if (fd < 0)
    {
        why = "/dev/snd/seq does not open here (" + juce::String (std::strerror (errno)) + "): the ALSA run skips";
        return false;
    }
    ::close (fd);
    return true;
}

/** The set's first track plays through the logging instrument, so what reaches the server's
    MIDI entry can be heard in the block. */
MidiLog* AttachLogToFirstTrack (ServerHarness& harness, juce::ReferenceCountedArray<StreamProcessorData>& keep)
{
    auto* song = harness.AddSong ("Song");
    auto* track = harness.AddTrack (song, "Keys");
    // The chain belongs to a set that the audio blocks may be playing, so the processor is added
    // and the log attached under the server lock.
    const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
    StreamProcessorData::Ptr slot = new StreamProcessorData (4);
    selectFirstChainOf (*song, *track)->AddProcessor (slot.get(), -1);
    // The caller's array holds a reference to the slot for the length of the test, while the log
    // is handed back as a plain pointer.
    keep.add (slot);
    return attachMidiLog (*slot);
}
} // namespace

TEST (ControlInput, InputEventsReachTheServersMidiEntryWithTheirSlotAndTheOptions)
{
    // The lambda scripts the backend and the options before the server starts, which is why the
    // input in slot 3 is already open at the first check.
    ServerHarness harness (true, [] (FakeMidiBackend& midi) {
        midi.AddInput ("Keys");
        GetOptions().midi_input_device_names.Set (3, "Keys");
    });
    auto& midi = harness.GetMidiBackend();
    ASSERT_EQ (midi.GetNumOpenInputs ("Keys"), 1) << "the configured slot opens at start";
    MidiEntryObserver observer;

    for (const auto& row : InputRows())
    {
        SetInputOptions (row);
        ASSERT_TRUE (midi.Inject ("Keys", row.in));
        CheckRow (row, observer.Take(), 3);
    }
}

TEST (ControlInput, InputEventsOnAlsaVirtualPorts)
{
    juce::String why;
    if (! SequencerOpens (why))
        GTEST_SKIP() << why;

    // The harness still starts on the scripted backend. Only the one input created below goes
    // through the real ALSA layer.
    ServerHarness harness;
    MidiEntryObserver observer;
    std::unique_ptr<juce::MidiOutput> source;
    std::unique_ptr<MidiInputProcessor> input;
    harness.RunOnMessageThread ([&] {
        source = juce::MidiOutput::createNewDevice ("Tinderbolt Test Source");
        // The backend is swapped just for this one open and put back straight after, so that
        // anything else opening ports gets the scripted one.
        SetMidiDeviceBackend (nullptr); // the framework's ALSA layer for this input
        input = std::make_unique<MidiInputProcessor>();
        const bool opened = source != nullptr && input->Open ("Tinderbolt Test Source", 6, true);
        SetMidiDeviceBackend (&harness.GetMidiBackend());
        // An ASSERT inside the lambda would only leave the lambda. Emptying the pointer carries
        // the failure out to the check in the test body.
        if (! opened)
            input.reset();
    });
    ASSERT_NE (input, nullptr) << "the virtual port is not listed as an input";

    for (const auto& row : InputRows())
    {
        SetInputOptions (row);
        source->sendMessageNow (row.in);
        // A note-on after each row marks its end, since a dropped message never arrives.
        source->sendMessageNow (juce::MidiMessage::noteOn (16, 1, (juce::uint8) 1));
        // A row that passes yields its own event and the marker, a dropped row the marker alone.
        // With the marker taken off the end, CheckRow sees one event or none, just as in the
        // scripted run.
        auto seen = observer.TakeAtLeast (row.out.empty() ? 1 : 2);
        seen.pop_back();
        // ALSA stamps messages itself, so a clock's stamp is only checked to be there.
        auto unstamped = row;
        // Rebuilding the message from its bytes sets its time stamp to 0. CheckRow then asks only
        // for a positive stamp; with the original 2.5 it would demand exactly 2500.
        unstamped.in = juce::MidiMessage (row.in.getRawData(), row.in.getRawDataSize());
        CheckRow (unstamped, seen, 6);
    }
    // Ports are closed on the message thread, where they were opened, and the input goes before
    // the source it is connected to.
    harness.RunOnMessageThread ([&] { input.reset(); source.reset(); });
}

TEST (ControlInput, InputReachesTheSetsInstrumentAndTheControllerTable)
{
    ServerHarness harness (true, [] (FakeMidiBackend& midi) { midi.AddInput ("Keys"); });
    ASSERT_TRUE (harness.OpenOfflineDevice (ServerHarness::SteppedDevice()));
    juce::ReferenceCountedArray<StreamProcessorData> slots;
    auto* log = AttachLogToFirstTrack (harness, slots);
    // The table keeps 128 controllers for each channel, with channels counted from 0 here, so this
    // key is 7 + 512 = 519.
    const int key = 7 + 128 * 4; // controller 7 on channel 5
    // A value outside the controller range serves as a marker: the 1.0 read at the end can then
    // only come from the injected message, where 127 scales to 1.0.
    SetControllerValue (key, -1.0);
    EXPECT_EQ (GetControllerValue (key), -1.0) << "no value before any message";

    auto& midi = harness.GetMidiBackend();
    ASSERT_TRUE (midi.Inject ("Keys", juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90)));
    ASSERT_TRUE (midi.Inject ("Keys", juce::MidiMessage::controllerEvent (5, 7, 127)));
    // Clears the log after the injections and before the block, so events[0] is the first event
    // this block plays. The injected note waits for the block and is not lost by the reset.
    log->numEvents = 0;
    ASSERT_EQ (harness.RunBlocks (1), 1);
    // At least one, not exactly one, because the injected controller may be logged as well. Only
    // the note in front is checked.
    ASSERT_GE (log->numEvents, 1);
    EXPECT_EQ (log->events[0].bytes[0], 0x90);
    EXPECT_EQ (log->events[0].bytes[1], 64);
    EXPECT_EQ (log->events[0].bytes[2], 90);
    EXPECT_EQ (GetControllerValue (key), 1.0);
}

TEST (ControlInput, OutputsGetPositionTempoAndThePanicSequence)
{
    ServerHarness harness;
    auto& midi = harness.GetMidiBackend();
    auto* manager = harness.GetServer().GetControlInputManager();
    double now = 5000.0;
    // The backend reads the time from this variable, so the times of the panic sweep below can be
    // compared exactly.
    midi.SetClock ([&now] { return now; });

    struct Case
    {
        const char* name;
        std::function<void()> send;
        std::vector<Bytes> out;
    };
    // Whole part and fraction each travel as two 7-bit bytes, high one first. Position 200 is 0x01
    // 0x48, since 128 + 72 = 200; in 5.25 the fraction is 0.25 * 16383, rounded to 4096, which is
    // 0x20 0x00. Two such bytes reach 16383 at most, so 16384 is the first position that cannot be
    // sent.
    const std::vector<Case> cases = {
        { "position 5.25", [&] { manager->SendSongPosition (5.25); }, { { 0xF0, 0x00, 0x01, 0x4D, 0x02, 0x00, 0x05, 0x20, 0x00, 0xF7 } } },
        { "position 200 + 1/16383", [&] { manager->SendSongPosition (200.0 + 1.0 / 16383.0); },
          { { 0xF0, 0x00, 0x01, 0x4D, 0x02, 0x01, 0x48, 0x00, 0x01, 0xF7 } } },
        { "negative and huge positions send nothing", [&] { manager->SendSongPosition (-0.5); manager->SendSongPosition (16384.0); }, {} },
        { "tempo 120.5 then start", [&] { manager->SendTempo (120.5); },
          { { 0xF0, 0x00, 0x01, 0x4D, 0x01, 0x00, 0x78, 0x40, 0x00, 0xF7 }, { 0xFA } } },
        { "tempo 240 is still sent", [&] { manager->SendTempo (240.0); },
          { { 0xF0, 0x00, 0x01, 0x4D, 0x01, 0x01, 0x70, 0x00, 0x00, 0xF7 }, { 0xFA } } },
        { "a tempo above 240 sends only start", [&] { manager->SendTempo (240.5); }, { { 0xFA } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        midi.ClearSent();
        c.send();
        std::vector<Bytes> sent;
        for (const auto& m : midi.GetSent())
            sent.push_back (BytesOf (m));
        EXPECT_EQ (sent, c.out);
    }

    // The panic: a held note at once, then every note-off and sustain-off 1 ms apart from
    // 100 ms on.
    midi.ClearSent();
    // This note goes out through the manager, so it counts as held. It is also the first of the
    // two messages expected below; the second is the panic's own stop.
    manager->SendMidi (juce::MidiMessage::noteOn (4, 61, (juce::uint8) 80));
    CallServer (DT_GLOBAL, DF_PANIC, {}, ServerValue::FromBool (true));
    const auto sent = midi.GetSent();
    ASSERT_EQ (sent.size(), 2);
    EXPECT_EQ (BytesOf (sent[1]), (Bytes { 0x93, 61, 0 })) << "the held note stops at once";
    const auto timed = midi.GetTimedBlocks();
    // 16 channels of 128 notes make 2048 note-offs, and one sustain-off for each channel brings
    // the sum to 2064. The size is asserted first because the loop relies on it.
    ASSERT_EQ (timed.size(), 2064u);
    for (size_t n = 0; n < timed.size(); ++n)
    {
        // Message n maps back to its channel: n = 130 gives 130 / 128 + 1 = 2 with note 130 % 128
        // = 2, while n = 2048 starts the sustain-offs at channel 1 and n = 2063 ends them at
        // channel 16.
        const int channel = (int) (n < 2048 ? n / 128 : n - 2048) + 1;
        const auto expected = n < 2048 ? juce::MidiMessage::noteOn (channel, (int) (n % 128), (juce::uint8) 0)
                                       : juce::MidiMessage::controllerEvent (channel, 64, 0);
        ASSERT_EQ (BytesOf (timed[n].message), BytesOf (expected)) << n;
        // With the clock at 5000 the first message is due at 5100 and the last, n = 2063, at 7163.
        ASSERT_DOUBLE_EQ (timed[n].sentAt, now + 100.0 + (double) n) << n;
        ASSERT_EQ (timed[n].output, ServerHarness::harnessMidiOutput);
    }
}

TEST (ControlInput, EveryOutputLetsGoOfItsOwnHeldNotesAtEachPanicEvenWithNothingPlaying)
{
    ServerHarness harness (true, [] (FakeMidiBackend& midi) {
        midi.AddOutput ("Synth");
        GetOptions().midi_output_device_names.Set (1, "Synth");
    });
    auto& midi = harness.GetMidiBackend();
    auto* manager = harness.GetServer().GetControlInputManager();
    // The clock stands still for the whole test, so both panic rounds below fall on the same
    // millisecond. The second stop is an identical repeat and must go out all the same.
    midi.SetClock ([] { return 7000.0; });
    auto panic = [&] {
        midi.ClearSent();
        harness.RunOnMessageThread ([] { CallServer (DT_GLOBAL, DF_PANIC, {}, ServerValue::FromBool (true), {}); });
    };
    // What each output sent at once, and how many timed messages it queued.
    auto sentBy = [&] (const juce::String& output) {
        // GetSentDetails mixes all outputs, so the messages are sorted out by output name. Only
        // then can the test tell that each output was served on its own.
        std::vector<Bytes> out;
        for (const auto& m : midi.GetSentDetails())
            if (m.output == output)
                out.push_back (BytesOf (m.message));
        return out;
    };
    auto timedFor = [&] (const juce::String& output) {
        size_t n = 0;
        for (const auto& m : midi.GetTimedBlocks())
            n += m.output == output ? 1 : 0;
        return n;
    };
    const juce::String harnessOut = ServerHarness::harnessMidiOutput;

    panic();
    EXPECT_TRUE (sentBy (harnessOut).empty()) << "nothing held";
    EXPECT_EQ (timedFor (harnessOut), 2064u) << "the sweep goes out with nothing playing";
    EXPECT_EQ (timedFor ("Synth"), 2064u);

    // Two notes go out to both outputs and one is let go: the panic stops the other at once,
    // with the status it was held with; a held note stays held, so a second panic stops it again.
    manager->SendMidi (juce::MidiMessage::noteOn (2, 50, (juce::uint8) 90));
    manager->SendMidi (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 100));
    manager->SendMidi (juce::MidiMessage::noteOff (2, 50));
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        panic();
        for (const auto& output : { harnessOut, juce::String ("Synth") })
        {
            // Note 38 was held on channel 10, hence status 0x99 with velocity 0. Note 50 must be
            // absent because its note-off has already gone out.
            EXPECT_EQ (sentBy (output), (std::vector<Bytes> { { 0x99, 38, 0 } })) << output;
            EXPECT_EQ (timedFor (output), 2064u) << output;
        }
    }
}

TEST (ControlInput, TheRepeatFilterPassesAChangeAndDropsARepeatWithinItsWindow)
{
    ServerHarness harness;
    auto& midi = harness.GetMidiBackend();
    auto* manager = harness.GetServer().GetControlInputManager();
    double now = 1000.0;
    // The filter's window is tested by moving this variable, not by sleeping. The rows place its
    // end between 10 ms, where a repeat is dropped, and 51 ms, where it passes.
    midi.SetClock ([&now] { return now; });

    using M = juce::MidiMessage;
    struct Case
    {
        const char* name;
        M first, second;
        double gapMs;
        int sent;
    };
    // The rows also fix what counts as the same message. Notes are compared by channel and key,
    // with velocity mattering only as on or off; controllers ignore the channel, and key pressure
    // ignores the note.
    const std::vector<Case> cases = {
        { "the same note-on within the window goes out once", M::noteOn (1, 60, (juce::uint8) 100), M::noteOn (1, 60, (juce::uint8) 90), 10.0, 1 },
        { "the same note-on after the window goes out twice", M::noteOn (1, 60, (juce::uint8) 100), M::noteOn (1, 60, (juce::uint8) 100), 51.0, 2 },
        { "a note-off after a note-on goes out", M::noteOn (1, 60, (juce::uint8) 100), M::noteOff (1, 60), 1.0, 2 },
        { "velocity 0 counts as off", M::noteOff (1, 60), M::noteOn (1, 60, (juce::uint8) 0), 1.0, 1 },
        { "another note is not a repeat", M::noteOn (1, 60, (juce::uint8) 100), M::noteOn (1, 61, (juce::uint8) 100), 1.0, 2 },
        { "another channel is not a repeat", M::noteOn (1, 60, (juce::uint8) 100), M::noteOn (2, 60, (juce::uint8) 100), 1.0, 2 },
        { "the same controller value drops, whatever the channel", M::controllerEvent (1, 7, 64), M::controllerEvent (9, 7, 64), 1.0, 1 },
        { "another controller value goes out", M::controllerEvent (1, 7, 64), M::controllerEvent (1, 7, 65), 1.0, 2 },
        { "the same pitch wheel drops", M::pitchWheel (1, 9000), M::pitchWheel (1, 9000), 1.0, 1 },
        { "another pitch wheel goes out", M::pitchWheel (1, 9000), M::pitchWheel (1, 9001), 1.0, 2 },
        { "the same channel pressure drops", M::channelPressureChange (1, 30), M::channelPressureChange (1, 30), 1.0, 1 },
        { "the same key pressure drops on another note", M::aftertouchChange (1, 60, 30), M::aftertouchChange (1, 62, 30), 1.0, 1 },
        { "program changes are never filtered", M::programChange (1, 3), M::programChange (1, 3), 1.0, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Without this jump, an entry left by one row could swallow the first message of the next,
        // since many rows start with the same note or controller.
        now += 1000.0; // past every earlier window
        midi.ClearSent();
        manager->SendMidi (c.first);
        now += c.gapMs;
        manager->SendMidi (c.second);
        EXPECT_EQ (midi.GetSent().size(), c.sent);
    }

    // A dropped repeat takes its entry along: a third identical message goes out again.
    now += 1000.0;
    midi.ClearSent();
    // The first message passes, the second is dropped and removes the entry, and the third finds
    // nothing to match and passes: two sent out of three.
    for (int i = 0; i < 3; ++i)
        manager->SendMidi (M::controllerEvent (1, 20, 5));
    EXPECT_EQ (midi.GetSent().size(), 2);
}

TEST (ControlInput, SendsFromTheDeviceThreadAllocateNothingAndNotesLeaveNoParticle)
{
    ServerHarness harness;
    ASSERT_TRUE (harness.OpenOfflineDevice (ServerHarness::SteppedDevice()));
    auto& midi = harness.GetMidiBackend();
    auto* manager = harness.GetServer().GetControlInputManager();
    // Allocations made by these warm-up blocks stay outside the counted part, which starts with
    // the loop.
    ASSERT_EQ (harness.RunBlocks (4), 4); // the set's first blocks fill its stocks
    // Taken as a baseline because the pool need not be empty here; the check at the end compares
    // with this number, not with zero.
    const int inUse = GetMidiParticlePool().GetNumInUse();
    midi.ClearSent();

    const auto controller = juce::MidiMessage::controllerEvent (1, 7, 1);
    int total = 0;
    for (int n = 0; n < 2000; ++n)
    {
        ScopedAllocationCounter counter;
        // The velocity runs from 1 to 127 and is never 0, which would turn the note-on into a
        // note-off.
        SendNoteToControllers (n % 16, n % 128, 1 + n % 127);
        if (n % 100 == 0)
        {
            manager->SendMidi (controller);
            SendPositionToControllers (n / 10.0);
            SendTempoToControllers (100.0 + n / 100.0);
        }
        // Every 50th pass runs a block that drains the queued notes, 40 blocks in all. It runs
        // inside the counter's scope, so the total covers the draining as well as the sends.
        if (n % 50 == 49)
            harness.RunBlocks (1);
        total += counter.GetTotal();
    }
    harness.RunBlocks (1);
    EXPECT_EQ (total, 0) << "no send allocates, and neither does draining the notes in the block";
    EXPECT_EQ (GetMidiParticlePool().GetNumInUse(), inUse) << "every note's particle went back";

    // Controller, position and tempo messages are in the same list, so only notes are counted. All
    // 2000 must have gone out, none lost in the queue or dropped as a repeat.
    int notes = 0;
    for (const auto& m : midi.GetSent())
        notes += m.isNoteOnOrOff() ? 1 : 0;
    EXPECT_EQ (notes, 2000);
}

TEST (ControlInput, WithNoNamesEveryInputOpensAtStartAndDevicesFollowThePlug)
{
    int dialogs = 0;
    juce::StringArray dialogTexts;
    // Installed before the harness, so a dialog during start-up would be counted too. It refers to
    // local variables and therefore has to be removed before the test returns.
    MidiInputProcessor::SetFailureReporter ([&] (const juce::String&, const juce::String& text) { ++dialogs; dialogTexts.add (text); });
    FakeKeyboardDriver keyboard;
    const ScopedKeyboardDriver installed (keyboard);
    keyboard.AddDevice (0, 3);

    ServerHarness harness (true, [] (FakeMidiBackend& midi) {
        midi.AddInput ("Midi Through Port-0");
        midi.AddInput ("Keys");
        midi.AddInput ("Broken");
        midi.SetFailing ("Broken", true);
    });
    auto& midi = harness.GetMidiBackend();
    auto* manager = harness.GetServer().GetControlInputManager();
    // The names are read on the message thread and sorted without regard to case, so the
    // comparisons do not depend on the order in which devices were opened.
    const auto open = [&] { juce::StringArray names; harness.RunOnMessageThread ([&] { names = manager->GetOpenInputNames(); }); names.sort (true); return names.joinIntoString (","); };
    // Runs the device check directly and waits for it, so each step of the test decides when
    // devices are looked at.
    const auto tick = [&] { harness.RunOnMessageThread ([&] { manager->CheckDevices(); }); };

    EXPECT_EQ (open(), "Keys,Midi Through Port-0");
    EXPECT_EQ (dialogs, 0) << "the opening at start is quiet";

    // Slot 5 keeps the direct keyboard clear of the first slots, where the next new device is
    // expected to land.
    harness.RunOnMessageThread ([&] { EXPECT_TRUE (manager->OpenInput (FileNames::directKeyboardDeviceName, 5, false)); });
    EXPECT_TRUE (IsKeyboardConnected());

    // A new device anywhere in the list opens at the next tick.
    midi.AddInput ("Alpha Pads");
    tick();
    EXPECT_EQ (open(), "Alpha Pads,Keys,Midi Through Port-0," + juce::String (FileNames::directKeyboardDeviceName));
    // The two inputs opened at start hold slots 0 and 1, which makes 2 the first free one.
    EXPECT_EQ (GetOptions().midi_input_device_names.Get (2), "Alpha Pads") << "in the first free slot (the broken device left it empty)";

    // An unplugged device closes alone; the direct keyboard stays.
    midi.RemoveInput ("Keys");
    tick();
    EXPECT_EQ (open(), "Alpha Pads,Midi Through Port-0," + juce::String (FileNames::directKeyboardDeviceName));
    EXPECT_TRUE (IsKeyboardConnected());
    EXPECT_EQ (midi.GetNumOpenInputs ("Keys"), 0);

    // A device that fails: one dialog, however many ticks try it.
    midi.AddInput ("Second Broken");
    midi.SetFailing ("Second Broken", true);
    for (int i = 0; i < 5; ++i)
        tick();
    // Only Second Broken is counted. Broken is still listed and still failing, but it failed
    // during the quiet start and is not tried again while other inputs are open.
    EXPECT_EQ (dialogs, 1);
    ASSERT_EQ (dialogTexts.size(), 1);
    EXPECT_TRUE (dialogTexts[0].startsWith ("Could not load Second Broken.\n"));

    // With every input gone, each tick tries the listed devices again, still one dialog each.
    harness.RunOnMessageThread ([&] {
        for (const auto& name : manager->GetOpenInputNames())
            manager->CloseInput (name);
    });
    EXPECT_FALSE (IsKeyboardConnected()) << "closing the direct input closed the link";
    for (int i = 0; i < 5; ++i)
        tick();
    // One dialog from before plus one for Broken, which is now tried outside the quiet start for
    // the first time. The five ticks add no more than that.
    EXPECT_EQ (dialogs, 2) << "Broken now, Second Broken not again";
    // The direct keyboard does not come back by itself: the ticks reopen the listed MIDI devices,
    // and it was opened by an explicit call.
    EXPECT_EQ (open(), "Alpha Pads,Midi Through Port-0");

    MidiInputProcessor::SetFailureReporter ({});
}

TEST (ControlInput, TheDirectKeyboardsEventsReachTheServerWithTheirDriverFields)
{
    FakeKeyboardDriver keyboard;
    const ScopedKeyboardDriver installed (keyboard);
    keyboard.AddDevice (0, 0x1234);
    ServerHarness harness (true, [] (FakeMidiBackend&) {
        GetOptions().midi_input_device_names.Set (2, FileNames::directKeyboardDeviceName);
    });
    ASSERT_TRUE (IsKeyboardConnected());
    MidiEntryObserver observer;
    // With this option on, a system input would drop controller 11. The first event pushed below
    // carries 11 and still has to arrive.
    GetOptions().block_expression = true; // the system inputs' options do not apply here

    keyboard.PushEvents (0, { { 11, 0xB0, 11, 99 }, { 9, 0x90, 60, 100 } });
    // The driver's events need not have arrived when PushEvents returns, so the test waits for
    // both before it looks at them.
    const auto seen = observer.TakeAtLeast (2);
    ASSERT_EQ (seen.size(), 2u);
    EXPECT_EQ (seen[0].bytes, (Bytes { 0xB0, 0, 99 })) << "an unmapped control becomes controller 0";
    EXPECT_EQ (seen[0].source, 2);
    EXPECT_EQ (seen[1].bytes, (Bytes { 0x90, 60, 100 }));
    // The option is put back so that it does not stay switched on after this test.
    GetOptions().block_expression = false;
}

TEST (ControlInput, AKnobOnAnInputCompletesALearnAndDrivesItsTargetInTheBlock)
{
    ServerHarness harness (true, [] (FakeMidiBackend& midi) { midi.AddInput ("Knobs"); });
    ASSERT_TRUE (harness.OpenOfflineDevice (ServerHarness::SteppedDevice()));
    auto* song = harness.AddSong ("Song");
    auto* track = harness.AddTrack (song, "Keys");
    {
        // Song, selection and mute state are changed under the server lock, and the scope ends
        // before the first block is run. The track starts unmuted, so a mute at the end can only
        // come from the knob.
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        harness.GetSet().SetCurrentSong (song);
        song->SetSelectedChild (song->IndexOfChild (track));
        track->SetMute (false);
    }
    auto& map = song->GetControllerMap();
    // The learn names a kind of target, a track's mute, and no particular track. The check on
    // GetTargetObject shows that it settled on the track selected above.
    map.StartLearn (DT_TRACK, DF_MUTE, -1, false);

    auto& midi = harness.GetMidiBackend();
    ASSERT_TRUE (midi.Inject ("Knobs", juce::MidiMessage::controllerEvent (2, 30, 10)));
    ASSERT_EQ (harness.RunBlocks (1), 1);
    ASSERT_FALSE (map.IsLearning()) << "the knob completed the learn in the block";
    // Controller 30 on channel 2 has the key 30 + 128 = 158, as the first 128 keys belong to
    // channel 1.
    auto* action = map.GetAction (map.FindActionForControl (30 + 128, 2));
    ASSERT_NE (action, nullptr);
    EXPECT_EQ (action->GetTargetObject(), track);

    SetControllerValue (30 + 128, -1.0);
    // Each value gets a block of its own, so the map sees the knob move from the middle to the top
    // and not just its last position.
    for (const int value : { 64, 127 })
    {
        ASSERT_TRUE (midi.Inject ("Knobs", juce::MidiMessage::controllerEvent (2, 30, value)));
        ASSERT_EQ (harness.RunBlocks (1), 1);
    }
    const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
    EXPECT_TRUE (track->GetProperty (DF_MUTE, -1).GetBool()) << "the knob at the top mutes the track it learned";
}

TEST (ControlInput, LoadedAsAReWireDeviceTheDirectKeyboardAndTheBusesOpenInsteadOfTheConfiguredInputs)
{
    FakeKeyboardDriver keyboard;
    const ScopedKeyboardDriver installed (keyboard);
    keyboard.AddDevice (0, 3);
    // Has to be set before the harness is built, because the choice of inputs is made while the
    // server starts.
    SetLoadedAsRewireDevice (true);
    {
        // The harness lives in an inner scope so that the server and its manager are gone before
        // the last check. Keys is present and configured on purpose: it could open, so finding it
        // closed shows that the configured names were passed over.
        ServerHarness harness (true, [] (FakeMidiBackend& midi) {
            midi.AddInput ("Keys");
            GetOptions().midi_input_device_names.Set (0, "Keys");
        });
        auto* manager = harness.GetServer().GetControlInputManager();
        juce::StringArray open;
        harness.RunOnMessageThread ([&] {
            open = manager->GetOpenInputNames();
            manager->CheckDevices(); // the follow-up leaves a ReWire device's inputs alone
            EXPECT_EQ (manager->GetOpenInputNames(), open);
        });
        EXPECT_EQ (harness.GetMidiBackend().GetNumOpenInputs ("Keys"), 0) << "the configured names are not used";
        // The direct keyboard and 64 buses. Asserting the size first keeps open[0] and the joined
        // list below meaningful.
        ASSERT_EQ (open.size(), 65);
        EXPECT_EQ (open[0], FileNames::directKeyboardDeviceName);
        // Joins the names from the second on, then strips the word ReWire and the commas. Nothing
        // is left only if no bus name contains any other text.
        EXPECT_EQ (open.joinIntoString (",", 1).replace ("ReWire", "").replace (",", ""), "") << "then 64 ReWire buses";
        EXPECT_TRUE (IsKeyboardConnected());
    }
    // The flag outlives the harness, so it is cleared here for whatever runs next in the same
    // process.
    SetLoadedAsRewireDevice (false);
    EXPECT_FALSE (IsKeyboardConnected()) << "the manager's end closed the link";
}
