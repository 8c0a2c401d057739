// A track's gain or pan curve drawn through the server the way the curve editor sends it (the
// curve added for the rack's post gain or pan, then lines from a double-click dragged on),
// played on the offline device and held, block by block, against the curve's law written out
// here: linear between its nodes and held outside them, read at each block's first beat, the
// fader or pan law turning the position into a channel's gain, and the output jack ramping to
// it over the block.

#include "model/AutomationCurveData.h"
#include "model/AutomationPointData.h"
#include "model/AutomationSetData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "engine/OfflineAudioIODevice.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerLock.h"
#include "tests/common/ServerHarness.h"
#include "tests/model/GeneratedSong.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 44100.0, bpm = 120.0;
constexpr int block = 512;

ServerValue Real (double v) { return ServerValue::FromDouble (v); }
ServerValue Int (int v) { return ServerValue::FromInt (v); }

/** A fader position as a gain: unity at 0.8, +10 dB at the top, falling linearly in dB to
    -50 dB at 0, which is silence. */
double FaderGain (double position)
{
    position = std::min (1.0, std::max (0.0, position));
    const double db = position > 0.8 ? (position - 0.8) / 0.2 * 10.0 : (0.8 - position) / 0.8 * -50.0;
    return db == -50.0 ? 0.0 : std::pow (10.0, db / 20.0);
}

/** A pan position -1..1 as the pan the rack keeps: 1 - a, a the far side's level by the fader
    law with unity at the top and -40 dB at the bottom, read at 1 - |x|; the sign of x. */
double PanLaw (double x)
{
    const double p = std::min (1.0, std::max (0.0, 1.0 - std::abs (x)));
    const double db = (1.0 - p) * -40.0;
    const double a = db == -40.0 ? 0.0 : std::pow (10.0, db / 20.0);
    return x > 0.0 ? 1.0 - a : -(1.0 - a);
}

/** Straight lines between the nodes, the first and last value held outside them. */
double CurveAt (const std::vector<std::pair<double, double>>& nodes, double beat)
{
    if (beat <= nodes.front().first)
        return nodes.front().second;
    for (size_t i = 1; i < nodes.size(); ++i)
        if (beat < nodes[i].first)
        {
            const auto [x0, y0] = nodes[i - 1];
            const auto [x1, y1] = nodes[i];
            return y0 + (y1 - y0) * (beat - x0) / (x1 - x0);
        }
    return nodes.back().second;
}
} // namespace

TEST (AutomationCurveSound, ADrawnGainOrPanCurveIsHeardBlockByBlockThroughItsLaw)
{
    // What one channel's output jack aims for at curve value v, the rack's stored gain g.
    using Law = std::function<double (int channel, double v, double g)>;
    struct Case
    {
        const char* name;
        int function;
        Law law;
    };
    const Case cases[] = {
        { "gain", DF_POST_GAIN, [] (int, double v, double) { return FaderGain (v); } },
        // The position 0..1 is a pan of 2v - 1; a pan x > 0 turns the left channel down to
        // 1 - x, x < 0 the right one to 1 + x.
        { "pan", DF_PAN_LOGARITHMIC, [] (int channel, double v, double g) {
              const double pan = PanLaw (2.0 * v - 1.0);
              return g * (channel == 0 ? (pan > 0.0 ? 1.0 - pan : 1.0) : (pan < 0.0 ? 1.0 + pan : 1.0));
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ServerHarness harness;
        ASSERT_EQ (GetEngineSampleRate(), rate);
        ASSERT_TRUE (harness.OpenOfflineDevice (ServerHarness::CapturingDevice (10.0)));

        // One long note at full velocity: the instrument's output is 1 throughout, so what the
        // device hears is the jack's gain itself.
        auto* song = harness.AddSong ("Curve");
        auto* track = harness.AddTrack (song, "Keys");
        auto* pattern = harness.AddPattern (track, 0.0, 16.0);
        double storedGain = 0.0;
        {
            const ScopedServerLock sl;
            song->SetBpm (bpm);
            GeneratedSong::AddNoteLevelInstrument (*track);
            if (auto note = pattern->AddNote (60, 0.0, 16.0))
                note->SetVelocity (127);
            harness.GetSet().SetCurrentSong (song);
            storedGain = track->GetOutputRack()->GetGain();
        }
        ASSERT_GT (storedGain, 0.1) << "the pan is heard on a gain that sounds";

        // The curve button's item, then two lines drawn in the editor: down from beat 4 to
        // beat 8 across the middle, then up from beat 10 to the top at 12.3.
        const struct { int function; ServerValue a1, a2; } calls[] = {
            { DF_ADD, Int (DT_RACK), Int (c.function) },
            { DF_DESELECT_ALL, {}, {} },
            { DF_LINE_START, Real (4.0), Real (0.95) },
            { DF_LINE_DRAG, Real (6.0), Real (0.6) },
            { DF_LINE_END, Real (8.0), Real (0.3) },
            { DF_DESELECT_ALL, {}, {} },
            { DF_LINE_START, Real (10.0), Real (0.5) },
            { DF_LINE_DRAG, Real (12.3), Real (1.0) },
            { DF_LINE_END, Real (12.3), Real (1.0) },
        };
        harness.RunOnMessageThread ([&] {
            CallServer (DT_TRACK, DF_SELECT, Int (0), {}, {});
            for (const auto& call : calls)
                CallServer (call.function == DF_ADD ? DT_RACK_AUTOMATION_CURVE : DT_RACK_AUTOMATION_POINT, call.function,
                            call.a1, call.a2, {});
        });

        const std::vector<std::pair<double, double>> nodes = { { 4.0, 0.95 }, { 8.0, 0.3 }, { 10.0, 0.5 }, { 12.3, 1.0 } };
        {
            const ScopedServerLock sl;
            auto* automation = track->GetOutputRack()->GetAutomationSet();
            ASSERT_EQ (automation->GetCount(), 1);
            auto* curve = automation->GetCurve (0);
            ASSERT_EQ (curve->GetNumPoints(), (int) nodes.size());
            for (int i = 0; i < curve->GetNumPoints(); ++i)
            {
                EXPECT_DOUBLE_EQ (curve->GetPoint (i)->GetPosition(), nodes[(size_t) i].first) << i;
                EXPECT_DOUBLE_EQ (curve->GetPoint (i)->GetValue(), nodes[(size_t) i].second) << i;
                EXPECT_TRUE (curve->GetPoint (i)->IsNode()) << i;
            }
            song->Play (false);
        }

        auto* device = harness.GetOfflineDevice();
        const int from = device->GetNumCapturedFrames();
        const int blocks = (int) std::ceil (14.0 * 22050.0 / block);
        ASSERT_EQ (harness.RunBlocks (blocks), blocks);
        ASSERT_GE (device->GetNumCapturedFrames() - from, blocks * block);

        // Playback starts at the curve's value at beat 0; each block ramps from the last target.
        const double beatsPerBlock = block * bpm / (60.0 * rate);
        for (int ch = 0; ch < 2; ++ch)
        {
            double previous = c.law (ch, CurveAt (nodes, 0.0), storedGain);
            const float* out = device->GetCapturedOutput (ch) + from;
            for (int k = 0; k < blocks; ++k)
            {
                const double target = c.law (ch, CurveAt (nodes, k * beatsPerBlock), storedGain);
                for (int i = 0; i < block; ++i)
                {
                    const double want = previous + (target - previous) * i / block;
                    ASSERT_NEAR (out[k * block + i], want, 1e-6) << "block " << k << " (beat " << k * beatsPerBlock << ") frame " << i
                                                                 << " channel " << ch;
                }
                previous = target;
            }
        }
    }
}
