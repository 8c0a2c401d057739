// The meter handlers read between blocks, with real sound: the tone of the sends fixture through
// its track's rack, the send rack's input and the song's output, each level the block's peak
// computed from the tone's formula and the fader and pan laws; and a track's MIDI level, heard
// only while the track listens.

#include "engine/MidiEvent.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerLock.h"
#include "tests/model/mix/SongRenderHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int block = 512;
constexpr double rate = 44100.0;

ServerValue Int (int v) { return ServerValue::FromInt (v); }
ServerValue Real (double v) { return ServerValue::FromDouble (v); }
ServerValue Bool (bool v) { return ServerValue::FromBool (v); }

/** A sample of the fixture's tone file as it reads back: 24-bit codes of two sines. */
double tone (int channel, int frame)
{
    const double amplitude = channel == 0 ? 0.4 : 0.3, hz = channel == 0 ? 261.63 : 392.17, phase = channel == 0 ? 0.0 : 0.7;
    const double x = amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz / rate * frame + phase);
    return std::round (x * 8388607.0) / 8388608.0;
}

/** The largest |scale x tone + sendScale x tone| over the frames of block k. */
double peak (int channel, int k, double scale, double sendScale = 0.0)
{
    double level = 0.0;
    for (int n = k * block; n < (k + 1) * block; ++n)
        level = juce::jmax (level, std::abs ((scale + sendScale) * tone (channel, n)));
    return level;
}

double faderGain (double position)   // below unity: the floor of -50 dB at 0
{
    return std::pow (10.0, (0.8 - position) / 0.8 * -50.0 / 20.0);
}
} // namespace

TEST (MeterLevels, TheTrackRackSendAndSongMetersReadTheLastBlocksPeaks)
{
    SongRenderHarness render;
    ASSERT_TRUE (render.Load (juce::File (TINDERBOLT_MIX_FIXTURE).getChildFile ("Sends"), "Sends.song")) << render.GetError();
    auto& server = render.GetServer();
    const auto call = [&] (int target, int function, const ServerValue& a1, const ServerValue& a2 = {}, const ServerValue& a3 = {}) {
        ServerValue result;
        server.RunOnMessageThread ([&] { result = CallServerDirect (target, function, a1, a2, a3); });
        return result;
    };
    const auto level = [&] (int target, int function, int a1, int channel) {
        return call (target, function, target == DT_SONG ? ServerValue() : Int (a1), Int (channel)).GetDouble();
    };

    // Tone track 0 at gain 0.5 and centre, its rack first in the bank; the send track's rack
    // (gain 0.75, pan 0.1: left 0.9) scales by the test processor's 0.5; the master at unity.
    ASSERT_TRUE (render.Play (4));
    server.RunOnMessageThread ([&] { CallServer (DT_TRACK, DF_ROUTE_TO_SEND, Int (0), Int (1)); });
    ASSERT_EQ (server.RunBlocks (2), 2);
    const int last = 5;
    const double sendLeft = 0.5 * 0.5 * 0.75 * 0.9, sendRight = 0.5 * 0.5 * 0.75;

    struct Case { const char* what; int target, function, a1, channel; double expected; };
    const Case cases[] = {
        { "the track's rack, left", DT_TRACK, DF_AUDIO_OUTPUT_VU, 0, 0, peak (0, last, 0.5) },
        { "the track's rack, right", DT_TRACK, DF_AUDIO_OUTPUT_VU, 0, 1, peak (1, last, 0.5) },
        { "the same rack by its bank index", DT_RACK, DF_AUDIO_OUTPUT_VU, 0, 1, peak (1, last, 0.5) },
        { "the send rack's input: after the fader", DT_RACK, DF_AUDIO_INPUT_VU, 1, 0, peak (0, last, 0.5) },
        { "the send rack's output", DT_RACK, DF_AUDIO_OUTPUT_VU, 1, 0, peak (0, last, sendLeft) },
        { "the song, left: the track and its send", DT_SONG, DF_AUDIO_OUTPUT_VU, 0, 0, peak (0, last, 0.5, sendLeft) },
        { "the song, right", DT_SONG, DF_AUDIO_OUTPUT_VU, 0, 1, peak (1, last, 0.5, sendRight) },
        { "a channel past the jacks", DT_SONG, DF_AUDIO_OUTPUT_VU, 0, 64, 0.0 },
        { "no audio at the track's input", DT_TRACK, DF_AUDIO_INPUT_VU, 0, 0, 0.0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_GT (c.expected == 0.0 ? 1.0 : c.expected, 0.01) << c.what << ": the block is not silent";
        EXPECT_NEAR (level (c.target, c.function, c.a1, c.channel), c.expected, 1e-6) << c.what;
    }

    // The fader halfway down sets the rack's gain to -25 dB: the block after it ramps, the next
    // one holds it.
    server.RunOnMessageThread ([&] { CallServer (DT_TRACK, DF_POST_GAIN, Int (0), Real (0.4)); });
    ASSERT_EQ (server.RunBlocks (2), 2);
    const double quiet = faderGain (0.4);
    EXPECT_NEAR (level (DT_TRACK, DF_AUDIO_OUTPUT_VU, 0, 0), peak (0, last + 2, quiet), 1e-6);
    EXPECT_NEAR (level (DT_SONG, DF_AUDIO_OUTPUT_VU, 0, 1), peak (1, last + 2, quiet, quiet * 0.5 * 0.75), 1e-6);

    // Muted after the fader: nothing reaches the song, and nothing the send.
    server.RunOnMessageThread ([&] { CallServer (DT_TRACK, DF_MUTE, Int (0), Bool (true)); });
    ASSERT_EQ (server.RunBlocks (1), 1);
    EXPECT_EQ (level (DT_SONG, DF_AUDIO_OUTPUT_VU, 0, 0), 0.0);
    EXPECT_EQ (level (DT_RACK, DF_AUDIO_INPUT_VU, 1, 0), 0.0);
}

TEST (MeterLevels, ATracksMidiLevelShowsOnlyWhileItListens)
{
    ServerHarness harness;
    ASSERT_TRUE (harness.OpenOfflineDevice (ServerHarness::SteppedDevice()));
    auto* song = harness.AddSong ("Song");
    auto* keys = harness.AddTrack (song, "Keys");
    harness.AddTrack (song, "Pads");
    ASSERT_TRUE (keys->IsInstrumentTrack());

    struct Case { const char* what; bool monitor, focus, recording; double expected; };
    const Case cases[] = {
        { "neither monitored nor focused", false, false, false, 0.0 },
        { "monitored", true, false, false, 100.0 / 127.0 },
        { "the instrument track with the input focus", false, true, false, 100.0 / 127.0 },
        { "recording a take", false, false, true, 100.0 / 127.0 },
    };
    for (const auto& c : cases)
    {
        {
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            keys->SetMonitor (c.monitor);
            keys->SetInputFocus (c.focus);
            keys->SetArmRecord (c.recording);
            if (c.recording)
            {
                song->Play (false);
                song->SetRecording (true);
            }
        }
        if (c.recording)
        {
            ASSERT_EQ (harness.RunBlocks (2), 2);
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            ASSERT_NE (keys->GetRecordingPattern(), nullptr) << "the take started";
        }
        MidiEvent on;
        on.SetMessageCopy (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        double heard = -1.0, other = -1.0, afterSilence = -1.0;
        harness.RunOnMessageThread ([&] { CallServer (DT_TRACK, DF_MIDI_INPUT_MESSAGE, ServerValue::FromMidiMessage (&on), Int (0)); });
        ASSERT_EQ (harness.RunBlocks (1), 1);
        harness.RunOnMessageThread ([&] {
            heard = CallServerDirect (DT_TRACK, DF_MIDI_INPUT_VU, Int (0)).GetDouble();
            other = CallServerDirect (DT_TRACK, DF_MIDI_INPUT_VU, Int (1)).GetDouble();
        });
        ASSERT_EQ (harness.RunBlocks (1), 1);
        harness.RunOnMessageThread ([&] { afterSilence = CallServerDirect (DT_TRACK, DF_MIDI_INPUT_VU, Int (0)).GetDouble(); });
        EXPECT_DOUBLE_EQ (heard, c.expected) << c.what;
        EXPECT_EQ (other, 0.0) << c.what << ": the other track heard nothing";
        EXPECT_EQ (afterSilence, 0.0) << c.what << ": a block without input reads 0";
        MidiEvent off;
        off.SetMessageCopy (juce::MidiMessage::noteOff (1, 60));
        harness.RunOnMessageThread ([&] { CallServer (DT_TRACK, DF_MIDI_INPUT_MESSAGE, ServerValue::FromMidiMessage (&off), Int (0)); });
        ASSERT_EQ (harness.RunBlocks (1), 1);
    }
}
