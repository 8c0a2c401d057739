// MIDI played into the server and heard by the instrument: messages and event text into the
// selected track and the set, the monitor texts, the drum pads, the pitch wheel, tap recording
// and the clip options, on the stepped offline device (blocks of 512 at 44.1 kHz).

#include "engine/MidiEvent.h"
#include "engine/OfflineAudioIODevice.h"
#include "instruments/DrumSampler.h"
#include "instruments/DrumSamplerRenderThread.h"
#include "model/ClipPatternData.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerLock.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/ServerHarness.h"
#include "tests/common/TestSupport.h"
#include "tests/server/MidiLogSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// One MIDI event as the logging instrument got it. Equality takes in all five fields, so comparing
// a whole vector of these checks timing, order and number of events as well as their bytes: one
// event too many fails the test.
struct Heard
{
    int block = 0, position = 0, status = 0, data1 = 0, data2 = 0;
    bool operator== (const Heard& o) const
    {
        return block == o.block && position == o.position && status == o.status && data1 == o.data1 && data2 == o.data2;
    }
};

// Lets a failed comparison print its events. The status goes out in hex and the stream is set back
// to decimal at once, because std::hex would otherwise stick for the data bytes: { 2, 0, 0x90, 60,
// 100 } prints as "{block 2 at 0: 90 60 100}".
std::ostream& operator<< (std::ostream& out, const Heard& h)
{
    return out << "{block " << h.block << " at " << h.position << ": " << std::hex << h.status << std::dec << " " << h.data1 << " " << h.data2 << "}";
}

/** A song with one instrument track whose chain ends in the logging instrument; a MIDI-effect
    slot may stand before it (the drum pads' tests put the drum sampler there instead). */
class MidiRig
{
public:
    // A fatal ASSERT cannot be used in a constructor, as it returns a value-less statement from
    // the function, so a device that fails to open is only recorded and the building goes on.
    explicit MidiRig (bool withDrumSampler = false)
    {
        if (! harness.OpenOfflineDevice (ServerHarness::SteppedDevice()))
            ADD_FAILURE() << "the offline device did not open";
        song = harness.AddSong ("Song");
        track = harness.AddTrack (song, "Keys");

        // Held to the end of the constructor, so the chain is selected, filled and wired to the
        // log as one step under the server's lock.
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        chain = selectFirstChainOf (*song, *track);
        StreamProcessorData::Ptr logSlot = new StreamProcessorData (withDrumSampler ? 2 : 4);
        chain->AddProcessor (logSlot.get(), -1);
        log = attachMidiLog (*logSlot);
        slots.add (logSlot);
        if (withDrumSampler)
        {
            StreamProcessorData::Ptr drumSlot = new StreamProcessorData (4);
            chain->AddProcessor (drumSlot.get(), -1);
            drumSlot->CreateDrumSampler();
            sampler = drumSlot->GetDrumSampler();
            // Pad 2 is selected, neither the first nor the last, so a call that fell back to
            // either end would show up as a wrong note or a change on the wrong pad.
            for (int i = 0; i < 4; ++i)
                sampler->AddSound();
            sampler->SetSelectedSoundIndex (2);
            // The pad tests send to the selected pad without naming a sampler, so the slot is made
            // the chain's selected child here; the drum pad test first checks that the server's
            // current sampler is this one.
            chain->SetSelectedChild (chain->IndexOfChild (drumSlot.get()));
            slots.add (drumSlot);
        }
    }

    // Makes the server call on the message thread and hands back its result. The lambda writes to
    // locals by reference, so this relies on RunOnMessageThread returning after the lambda has
    // run. Arguments left out go in as empty values, which the tests use to read a flag without
    // setting it.
    ServerValue Call (int target, int function, const ServerValue& a1, const ServerValue& a2 = {}, const ServerValue& a3 = {})
    {
        ServerValue result;
        harness.RunOnMessageThread ([&] { result = CallServer (target, function, a1, a2, a3); });
        return result;
    }

    /** Runs blocks and keeps what the logging slot heard, by block and sample. */
    void Blocks (int count)
    {
        // Blocks are run one at a time so that each event can be given the number of the block it
        // was heard in.
        for (int b = 0; b < count; ++b)
        {
            // Emptied before the block, so what is read after it belongs to that block alone.
            log->numEvents = 0;
            ASSERT_EQ (harness.RunBlocks (1), 1);
            for (int i = 0; i < log->numEvents; ++i)
            {
                const auto& e = log->events[(size_t) i];
                heard.push_back ({ blocksRun, e.position, e.bytes[0], e.bytes[1], e.bytes[2] });
            }
            // Counts on across calls from 0: after Blocks (2), blocks 0 and 1 are done and a
            // message sent next is expected in block 2.
            ++blocksRun;
        }
    }

    // Declared first and so destroyed last: the slots below give up their references while the
    // harness still exists.
    ServerHarness harness;
    SongData* song = nullptr;
    TrackData* track = nullptr;
    SignalChainData* chain = nullptr;
    DrumSampler* sampler = nullptr;
    MidiLog* log = nullptr;
    // Keeps a counted reference to each slot for the rig's lifetime, after the constructor's own
    // pointers are gone.
    juce::ReferenceCountedArray<StreamProcessorData> slots;
    std::vector<Heard> heard;
    int blocksRun = 0;
};

ServerValue text (const char* eightNumbers) { return ServerValue::FromMidiText (eightNumbers); }
} // namespace

TEST (MidiInput, MessagesAndTextReachTheInstrumentInTheNextBlockAsSentAndNoNoteHangs)
{
    MidiRig rig;
    rig.Blocks (2);
    // Nothing may sound before the first message, or the later comparison would not show what the
    // messages caused.
    ASSERT_TRUE (rig.heard.empty());

    MidiEvent on;
    on.SetMessageCopy (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    rig.Call (DT_TRACK, DF_MIDI_INPUT_MESSAGE, ServerValue::FromMidiMessage (&on));
    rig.Blocks (1);
    // Text: a note-off stays a note-off (it would sound as a new note rebuilt as 0x90), and a
    // controller (the mod wheel: other controllers go to the automation) stays a controller.
    rig.Call (DT_TRACK, DF_MIDI_INPUT_MESSAGE, text ("128 60 64 0 0 0 0 0"));
    // 178 is 0xB2, a controller on channel 3. It and the note-off before it are sent with no block
    // between them, so both are expected in block 3 at sample 0, in the order sent.
    rig.Call (DT_TRACK, DF_MIDI_INPUT_MESSAGE, text ("178 1 100 0 0 0 0 0"));
    rig.Blocks (1);
    // Text that is no channel message, or is missing its numbers, plays nothing.
    rig.Call (DT_TRACK, DF_MIDI_INPUT_MESSAGE, text ("60 100 0 0 0 0 0 0"));
    // 144 is a note-on status, but 999 is beyond the data range of 0 to 127 and five of the eight
    // numbers are missing. The 60 that opens the text before it is below 128 and so is no status
    // byte.
    rig.Call (DT_TRACK, DF_MIDI_INPUT_MESSAGE, text ("144 999 100"));
    rig.Call (DT_TRACK, DF_MIDI_INPUT_MESSAGE, text (""));
    rig.Call (DT_TRACK, DF_MIDI_INPUT_MESSAGE, text ("x y z"));
    // The second block would catch a message that came through late.
    rig.Blocks (2);

    const std::vector<Heard> expected { { 2, 0, 0x90, 60, 100 }, { 3, 0, 0x80, 60, 64 }, { 3, 0, 0xB2, 1, 100 } };
    EXPECT_EQ (rig.heard, expected);
}

TEST (MidiInput, TheSetsInputReachesTheSelectedTracksInstrument)
{
    MidiRig rig;
    rig.Blocks (1);
    MidiEvent on;
    on.SetMessageCopy (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90));
    // The call names no track: the event has to find its way to the selected track's instrument.
    // It keeps its own channel, 2, and so arrives as 0x91.
    rig.Call (DT_SET, DF_MIDI_INPUT_MESSAGE, ServerValue::FromMidiMessage (&on));
    rig.Blocks (1);
    // The global target takes the same input. 129 is 0x81, the note-off on channel 2 for the note
    // just started.
    rig.Call (DT_GLOBAL, DF_MIDI_INPUT_MESSAGE, text ("129 64 0 0 0 0 0 0"));
    rig.Blocks (2);
    const std::vector<Heard> expected { { 1, 0, 0x91, 64, 90 }, { 2, 0, 0x81, 64, 0 } };
    EXPECT_EQ (rig.heard, expected);
}

TEST (MidiInput, TheBlocksAfterTheInjectionsAllocateNothing)
{
    MidiRig rig;
    // Two blocks run before the counting, so allocations made on starting up are not charged to
    // the injections.
    rig.Blocks (2);
    for (int i = 0; i < 8; ++i)
    {
        MidiEvent on;
        on.SetMessageCopy (juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) 100));
        rig.Call (DT_TRACK, DF_MIDI_INPUT_MESSAGE, ServerValue::FromMidiMessage (&on));
        rig.Call (DT_TRACK, DF_MIDI_INPUT_MESSAGE, text ("128 40 0 0 0 0 0 0"));
        int total = 0;
        {
            const ScopedAllocationCounter counting;
            // The harness is run directly because rig.Blocks() appends to a vector, whose growth
            // would be counted. The calls that inject the messages stand outside the counter's
            // scope, so just the blocks are measured.
            rig.harness.RunBlocks (2);
            total = counting.GetTotal();
        }
        EXPECT_EQ (total, 0) << "round " << i;
    }
}

TEST (MidiInput, TheMonitorDescribesEachMessageWithThePendingExtraText)
{
    // One message with the driver's product id it arrives under and the two monitor texts it
    // should give; the name labels a failure.
    struct Row
    {
        const char* name;
        juce::MidiMessage message;
        int productId;
        const char* line;
        const char* detail;
    };
    // The product id decides the wording of controllers: with 0 a controller is given by number
    // with its value and channel in the detail, with 0x1234 it is named and the detail is empty.
    // The wheel shows the upper seven bits of its position, 8192 / 128 = 64. Note 60 is written
    // C5, and a note-on of velocity 0 reads as a note-off.
    const Row rows[] = {
        { "a controller from a plain device", juce::MidiMessage::controllerEvent (3, 7, 100), 0, "CC 7", "Value: 100 ch: 3" },
        { "the maker's sustain pedal", juce::MidiMessage::controllerEvent (1, 64, 0), 0x1234, "Sustain  Off", "" },
        { "the maker's mod wheel", juce::MidiMessage::controllerEvent (1, 1, 90), 0x1234, "Mod Wheel  90", "" },
        { "the wheel at its centre", juce::MidiMessage::pitchWheel (1, 8192), 0, "Pitch Wheel  64", " ch: 1" },
        { "a note-on", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0, "Note On  C5", " ch: 1" },
        { "a note-on of velocity 0", juce::MidiMessage (0x90, 61, 0), 0, "Note Off  C#5", " ch: 1" },
        { "channel pressure", juce::MidiMessage::channelPressureChange (2, 33), 0, "Aftertouch 33", " ch: 2" },
        { "polyphonic pressure", juce::MidiMessage::aftertouchChange (2, 60, 44), 0, "Aftertouch 44", " ch: 2" },
    };

    MidiRig rig;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Set again for each row, since every described message takes the pending text with it.
        rig.harness.GetServer().SetStatusDetail ("pending");
        MidiEvent event;
        event.SetDriverEvent (row.message, 0, 0, row.productId, 0, 0);
        rig.Call (DT_TRACK, DF_MIDI_INPUT_MESSAGE, ServerValue::FromMidiMessage (&event));
        EXPECT_EQ (rig.harness.GetServer().GetStatusMessage(), row.line);
        // The pending text follows on a new line even when the message has no detail of its own,
        // so the sustain pedal's row expects "\npending".
        EXPECT_EQ (rig.harness.GetServer().GetStatusMessageDetail(), juce::String (row.detail) + "\npending");
        EXPECT_EQ (rig.harness.GetServer().GetStatusDetail(), "") << "the pending text is used up";
    }

    // A program change has no words: the texts stay.
    rig.harness.GetServer().SetStatusDetail ("kept");
    MidiEvent program;
    program.SetMessageCopy (juce::MidiMessage::programChange (1, 5));
    rig.Call (DT_SET, DF_MIDI_INPUT_MESSAGE, ServerValue::FromMidiMessage (&program));
    EXPECT_EQ (rig.harness.GetServer().GetStatusDetail(), "kept");
}

TEST (MidiInput, ADrumPadInputPlaysTheSelectedPadsNoteAndZeroEndsIt)
{
    MidiRig rig (true);
    ASSERT_EQ (rig.harness.GetServer().GetCurrentDrumSampler(), rig.sampler);
    // The integer is the velocity; the note comes from the selected pad, 38 for pad 2.
    rig.Call (DT_DRUM_SAMPLER, DF_MIDI_INPUT_MESSAGE, ServerValue::FromInt (100));
    rig.Blocks (1);
    rig.Call (DT_DRUM_SAMPLER, DF_MIDI_INPUT_MESSAGE, ServerValue::FromInt (0));
    // A velocity given as a double plays nothing: no event with 90 is expected.
    rig.Call (DT_DRUM_SAMPLER, DF_MIDI_INPUT_MESSAGE, ServerValue::FromDouble (90.0));
    rig.Blocks (1);
    // The zero is heard as a note-on of velocity 0, not as a 0x80 message.
    const std::vector<Heard> expected { { 0, 0, 0x90, 38, 100 }, { 1, 0, 0x90, 38, 0 } };
    EXPECT_EQ (rig.heard, expected);
}

// The track's wheel is held in 127 steps, and the call returns the step it stands on, not the
// value passed in: 0.5 comes back as 64 / 127, about 0.504.
TEST (MidiInput, ThePitchWheelSendsOnlyAChangeOnItsRange)
{
    MidiRig rig;
    // The wheel starts at its centre (64): 0.5 rounds 63.5 to it and sends nothing.
    EXPECT_NEAR (rig.Call (DT_TRACK, DF_PITCH_WHEEL, {}, ServerValue::FromDouble (0.5)).GetDouble(), 64.0 / 127.0, 1e-12);
    rig.Call (DT_TRACK, DF_PITCH_WHEEL, {}, ServerValue::FromDouble (0.25));
    rig.Blocks (1);
    // Three calls that must leave block 1 empty: the position already held, a value above 1, and a
    // value that is not a number.
    rig.Call (DT_TRACK, DF_PITCH_WHEEL, {}, ServerValue::FromDouble (0.25));
    rig.Call (DT_TRACK, DF_PITCH_WHEEL, {}, ServerValue::FromDouble (1.5));
    rig.Call (DT_TRACK, DF_PITCH_WHEEL, {}, ServerValue::FromDouble (std::nan ("")));
    rig.Blocks (1);
    rig.Call (DT_TRACK, DF_PITCH_WHEEL, {}, ServerValue::FromDouble (1.0));
    rig.Blocks (1);
    // round(0.25 x 127) = 32, sent as 32 x 128 (low seven bits first); 127 x 128 likewise.
    const std::vector<Heard> expected { { 0, 0, 0xE0, 0, 32 }, { 2, 0, 0xE0, 0, 127 } };
    EXPECT_EQ (rig.heard, expected);
}

TEST (MidiInput, TheDrumPadsWheelAndLinkedFlagFollowTheSelectedPad)
{
    MidiRig rig (true);
    // Unlike the track's wheel, the pad's keeps the value as given, without rounding to steps, so
    // exact equality holds.
    EXPECT_EQ (rig.Call (DT_DRUM_SOUND, DF_PITCH_WHEEL, {}, ServerValue::FromDouble (0.25)).GetDouble(), 0.25);
    EXPECT_EQ (rig.sampler->GetSound (2)->GetPitch(), 0.25);
    EXPECT_EQ (rig.sampler->GetSound (1)->GetPitch(), 0.5) << "other pads keep the centre";
    // A value out of range is not clamped to 1: the pitch stays and the call returns the 0.25
    // still in force.
    EXPECT_EQ (rig.Call (DT_DRUM_SOUND, DF_PITCH_WHEEL, {}, ServerValue::FromDouble (2.0)).GetDouble(), 0.25);
    // Here the first argument names the pad by index, so pad 1 is linked while pad 2 stays
    // selected and unlinked.
    EXPECT_TRUE (rig.Call (DT_DRUM_SOUND, DF_LINKED, ServerValue::FromInt (1), ServerValue::FromBool (true)).GetBool());
    EXPECT_TRUE (rig.sampler->GetSound (1)->GetLinked());
    EXPECT_FALSE (rig.sampler->GetSound (2)->GetLinked());
    // Without a second argument the call just reads the flag.
    EXPECT_TRUE (rig.Call (DT_DRUM_SOUND, DF_LINKED, ServerValue::FromInt (1)).GetBool());
    // There are four pads, so index 9 names none and the answer is an empty value.
    EXPECT_TRUE (rig.Call (DT_DRUM_SOUND, DF_LINKED, ServerValue::FromInt (9), ServerValue::FromBool (true)).IsEmpty());
}

// The wheel retunes the pad by its tune law: a factor of p + 0.5 up to the centre and 2 p
// above it, heard on the offline device whether the pad resamples (shorter and higher) or
// stretches (same length, higher). The sample is a 440 Hz sine; the pitch is measured from
// the hit's zero crossings.
TEST (MidiInput, ThePadsWheelRetunesItsHitsByTheTuneLaw)
{
    ServerHarness harness;
    auto settings = ServerHarness::CapturingDevice (20.0);
    ASSERT_TRUE (harness.OpenOfflineDevice (settings));
    auto* device = harness.GetOfflineDevice();
    const double rate = 44100.0, tone = 440.0;
    // A quarter of a second at 44.1 kHz, which holds 110 cycles of the tone.
    const int frames = 11025;
    TempFolder folder;
    const auto file = folder / "sine.wav";
    WriteAudioFile (file, MakeBuffer (1, frames, [&] (int, int i) {
                        return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * tone * i / rate);
                    }), rate);

    // A drum track playing live: its chain holds the drum sampler, pad 2 of three selected.
    auto* song = harness.AddSong ("Song");
    DrumSampler* sampler = nullptr;
    StreamProcessorData::Ptr slot = new StreamProcessorData (4);
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        auto* track = song->AddNewTrack (1, {});
        auto* chain = selectFirstChainOf (*song, *track);
        chain->AddProcessor (slot.get(), -1);
        slot->CreateDrumSampler();
        slot->SetReady (true);
        // The kind is added to the type's bits, so those already set stay.
        track->SetType (track->GetType() | TrackData::drumSamplerKind);
        sampler = slot->GetDrumSampler();
        for (int i = 0; i < 3; ++i)
            sampler->AddSound();
        // Only this pad gets a sample, so any sound in the capture comes from it.
        sampler->SetSelectedSoundIndex (2);
        ASSERT_NE (sampler->GetSound (2)->LoadSampleFile (file.getFullPathName()), nullptr);
    }
    auto call = [&] (int target, int function, const ServerValue& a1, const ServerValue& a2 = {}) {
        ServerValue result;
        harness.RunOnMessageThread ([&] { result = CallServer (target, function, a1, a2); });
        return result;
    };

    // One hit of the selected pad: the output from its onset until it falls silent.
    auto hit = [&] {
        std::vector<float> out;
        // A change of wheel or stretch mode is rendered on another thread; a hit played before
        // that is done could still use the earlier render.
        EXPECT_TRUE (GetDrumSamplerRenderThread()->WaitUntilIdle (30000));
        harness.RunBlocks (2);   // the render swaps in at a block
        const int from = device->GetNumCapturedFrames();
        call (DT_DRUM_SAMPLER, DF_MIDI_INPUT_MESSAGE, ServerValue::FromInt (127));
        // 2 x 11025 / 512 + 8 gives 51 blocks, or 26112 frames. That leaves room for the longest
        // hit, the resampled one at factor 0.5, which lasts 22050 frames.
        harness.RunBlocks (2 * frames / 512 + 8);
        const float* left = device->GetCapturedOutput (0);
        const int to = device->GetNumCapturedFrames();
        // Frames are counted from the start of the capture, so the search begins where this hit
        // was sent and passes over earlier ones.
        int onset = from;
        while (onset < to && left[onset] == 0.0f)
            ++onset;
        // Searched from the back, so the sine's own passes through zero inside the hit cannot cut
        // it short.
        int end = to;
        while (end > onset && std::abs (left[end - 1]) < 1.0e-6f)
            --end;
        out.assign (left + onset, left + end);
        return out;
    };
    // Frequency from the rising zero crossings (interpolated) in the middle half of the hit.
    auto frequency = [&] (const std::vector<float>& x) {
        // Leaves out the first and last quarter, where the hit's start and end could disturb the
        // measurement.
        const size_t a = x.size() / 4, b = 3 * x.size() / 4;
        double first = -1.0, last = -1.0;
        // Starts at -1 because n crossings enclose n - 1 whole cycles.
        int cycles = -1;
        for (size_t i = a + 1; i < b; ++i)
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                // Places the crossing on the straight line between the two samples: from -0.1 to
                // 0.3 it lies 0.25 of a frame after the first.
                const double t = (double) (i - 1) + x[i - 1] / (double) (x[i - 1] - x[i]);
                if (first < 0.0)
                    first = t;
                last = t;
                ++cycles;
            }
        // With fewer than two crossings there is no period to divide by; the 0.0 returned then
        // fails the caller's ratio check.
        return cycles > 0 ? cycles * rate / (last - first) : 0.0;
    };

    for (bool stretch : { false, true })
        for (double wheel : { 0.0, 0.25, 0.5, 0.75, 1.0 })
        {
            SCOPED_TRACE ((stretch ? "stretched, wheel " : "resampled, wheel ") + juce::String (wheel).toStdString());
            call (DT_DRUM_SOUND, DF_TIMESTRETCH, {}, ServerValue::FromBool (stretch));
            EXPECT_EQ (call (DT_DRUM_SOUND, DF_PITCH_WHEEL, {}, ServerValue::FromDouble (wheel)).GetDouble(), wheel);
            // Wheel 0.25 gives 0.75: the tone should be 330 Hz, and the hit 14700 frames long when
            // resampled or still 11025 when stretched. At 0.5 both branches would give 1, so the
            // law has no jump there.
            const double factor = wheel > 0.5 ? 2.0 * wheel : wheel + 0.5;
            const auto sound = hit();
            // Stops the test on a silent or tiny hit, before frequency and length are worked out
            // from it.
            ASSERT_GT (sound.size(), 1000u) << "the pad sounded";
            EXPECT_NEAR (frequency (sound) / (tone * factor), 1.0, 0.005);
            const double expectedLength = stretch ? frames : frames / factor;
            EXPECT_NEAR (sound.size() / expectedLength, 1.0, 0.01) << sound.size() << " frames";
        }
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        EXPECT_EQ (sampler->GetSound (1)->GetPitch(), 0.5) << "only the selected pad is retuned";
    }

    // A hit still sounding when the wheel moves ends as the new tuning comes in (faded over
    // the block it comes in with), so no hit goes on at the old pitch; the next one has the new.
    call (DT_DRUM_SOUND, DF_PITCH_WHEEL, {}, ServerValue::FromDouble (0.5));
    // The loop left the pad stretching with its wheel at 1.0. The wheel is back at 0.5, so the
    // next hit starts at 440 Hz and the later move to 1.0 is a real change.
    ASSERT_TRUE (GetDrumSamplerRenderThread()->WaitUntilIdle (30000));
    harness.RunBlocks (2);
    call (DT_DRUM_SAMPLER, DF_MIDI_INPUT_MESSAGE, ServerValue::FromInt (127));
    // Three blocks are 1536 of the hit's 11025 frames, so it is far from its natural end when the
    // wheel moves.
    harness.RunBlocks (3);
    const float* left = device->GetCapturedOutput (0);
    // Two neighbouring samples are added up because one alone might fall on a zero crossing of the
    // sine.
    ASSERT_GT (std::abs (left[device->GetNumCapturedFrames() - 100]) + std::abs (left[device->GetNumCapturedFrames() - 101]), 0.0f)
        << "the hit sounds";
    call (DT_DRUM_SOUND, DF_PITCH_WHEEL, {}, ServerValue::FromDouble (1.0));
    ASSERT_TRUE (GetDrumSamplerRenderThread()->WaitUntilIdle (30000));
    harness.RunBlocks (1);   // the new render swaps in
    const int after = device->GetNumCapturedFrames();
    // Even after these blocks the old hit would be only 8 blocks, 4096 frames, old, so silence
    // here comes from the retuning and not from the sample running out.
    harness.RunBlocks (4);
    // The pointer was taken before the last blocks ran, so this reading relies on the capture
    // buffer staying in place as it fills.
    for (int f = after; f < device->GetNumCapturedFrames(); ++f)
        ASSERT_EQ (left[f], 0.0f) << "frame " << f - after << " after the retuning block";
    const auto next = hit();
    EXPECT_NEAR (frequency (next) / (2.0 * tone), 1.0, 0.005);
}

TEST (MidiInput, TapBeatGrowsARecordingClipByABeatAndTapMeasureByABar)
{
    MidiRig rig;
    ClipPatternData* clip = nullptr;
    {
        const ServerLock::ScopedLockType sl (rig.harness.GetServer().GetServerLock());
        rig.song->ShowClipView();
        clip = rig.track->AddClipPattern (0, 4.0, rig.track->GetPatternKind());
        // The take starts at 0.0, and the taps count the length from there, not from the 4.0 the
        // clip was made with: the first tap gives 1.
        clip->SetRecording (true, 0.0);
    }
    // Throws away what the setup notified, so the check further down sees the notifications of the
    // taps alone.
    rig.harness.TakeNotifications();
    EXPECT_EQ (rig.Call (DT_SONG, DF_TAP_BEAT_RECORD, {}, ServerValue::FromBool (true)).GetInt(), 1);
    EXPECT_EQ (rig.Call (DT_SONG, DF_TAP_BEAT_RECORD, {}, ServerValue::FromBool (true)).GetInt(), 2);
    EXPECT_TRUE (rig.Call (DT_SONG, DF_TAP_MEASURE_RECORD, {}, ServerValue::FromBool (true)).IsEmpty());
    // False adds nothing and returns the length: two beats and a bar of four make 6.
    EXPECT_EQ (rig.Call (DT_SONG, DF_TAP_BEAT_RECORD, {}, ServerValue::FromBool (false)).GetInt(), 6);
    EXPECT_DOUBLE_EQ (clip->GetEndBeat(), clip->GetStartBeat() + 6.0);
    const auto notified = rig.harness.TakeNotifications();
    EXPECT_TRUE (notified.contains ("DT_SONG DF_TAP_BEAT_RECORD int:6 - -")) << notified.joinIntoString ("\n");
    {
        const ServerLock::ScopedLockType sl (rig.harness.GetServer().GetServerLock());
        // Ends the take at its full length; a tap after this still returns 6 but adds no beat.
        clip->SetRecording (false, 6.0);
    }
    EXPECT_EQ (rig.Call (DT_SONG, DF_TAP_BEAT_RECORD, {}, ServerValue::FromBool (true)).GetInt(), 6) << "no take: no growth";
}

TEST (MidiInput, StartOnTransportIsTheClipsOwnFlagAndLeavesTheTimeline)
{
    MidiRig rig;
    ClipPatternData* first = nullptr;
    ClipPatternData* second = nullptr;
    PatternData* timeline = nullptr;
    {
        const ServerLock::ScopedLockType sl (rig.harness.GetServer().GetServerLock());
        rig.song->ShowClipView();
        first = rig.track->AddClipPattern (0, 4.0, rig.track->GetPatternKind());
        second = rig.track->AddClipPattern (1, 4.0, rig.track->GetPatternKind());
    }
    // The timeline pattern has its flag set before the clips' flags change, so the test can tell
    // whether the clips' rule of one per track reaches it.
    timeline = rig.harness.AddPattern (rig.track, 0, 4);
    {
        const ServerLock::ScopedLockType sl (rig.harness.GetServer().GetServerLock());
        timeline->SetStartPlayingOnTransport (true);
    }
    EXPECT_TRUE (rig.Call (DT_CLIP_PATTERN, DF_START_PLAYING_ON_TRANSPORT, ServerValue::FromInt (0), ServerValue::FromBool (true)).GetBool());
    EXPECT_TRUE (first->GetStartPlayingOnTransport());
    EXPECT_TRUE (rig.Call (DT_CLIP_PATTERN, DF_START_PLAYING_ON_TRANSPORT, ServerValue::FromInt (1), ServerValue::FromBool (true)).GetBool());
    EXPECT_FALSE (first->GetStartPlayingOnTransport()) << "one clip of the track starts with the transport";
    EXPECT_TRUE (second->GetStartPlayingOnTransport());
    EXPECT_TRUE (timeline->GetStartPlayingOnTransport()) << "the timeline patterns keep theirs";
    // With no second argument this reads clip 0, whose flag was cleared when clip 1 took it over.
    EXPECT_FALSE (rig.Call (DT_CLIP_PATTERN, DF_START_PLAYING_ON_TRANSPORT, ServerValue::FromInt (0)).GetBool());
    // The track has clips at 0 and 1 only, so index 5 changes nothing and returns an empty value.
    EXPECT_TRUE (rig.Call (DT_CLIP_PATTERN, DF_START_PLAYING_ON_TRANSPORT, ServerValue::FromInt (5), ServerValue::FromBool (true)).IsEmpty());

    // This option is held per clip with no rule between them: clearing it on clip 1 leaves clip 0
    // with the true it had from the start.
    EXPECT_FALSE (rig.Call (DT_CLIP_PATTERN, DF_PLAY_MUTUAL_EXCLUSIVE, ServerValue::FromInt (1), ServerValue::FromBool (false)).GetBool());
    EXPECT_FALSE (second->GetPlayMutualExclusive());
    EXPECT_TRUE (first->GetPlayMutualExclusive());
}
