// The level meters and the wave scroller on the real meter master: ballistics pass by pass, the
// ring of a recording's points, the entry pool and the callback list.

#include "tests/ui/UiHarness.h"

#include "server/DataTypes.h"
#include "ui/VUMeter.h"
#include "ui/WaveScroller.h"

#include <cmath>

namespace
{
using WavePair = VUMeterMaster::WavePair;

// Fixture with a master of its own, whose passes the tests run by hand through Tick. The harness's
// clock is not moved, so times are counted in passes of 40 ms: 25 of them make a second.
class Meters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The master is installed before the meter is made and starts metering, so that the meter
        // finds it.
        ui.Run ([this] {
            master = std::make_unique<VUMeterMaster>();
            SetVUMeterMaster (master.get());
        });
        meter = ui.Make<VUMeter>();
        ui.Run ([this] {
            meter->SetTarget (DT_TRACK, DF_AUDIO_OUTPUT_VU, 0);
            meter->StartMetering();
        });
    }
    void TearDown() override
    {
        // The controls go while the master still exists, and the global pointer is cleared before
        // the master is deleted. Their deleters run through ui, which is declared first and so
        // outlives them.
        meter.reset();
        scroller.reset();
        ui.Run ([this] {
            SetVUMeterMaster (nullptr);
            master.reset();
        });
    }

    /** One block posted from this thread, then one pass of the master. */
    void Tick (double left, double right = 0.0)
    {
        // The levels are posted from the test thread, but the pass has to run on the message
        // thread. A pass clears what was posted, so a level counts for one pass only.
        master->SetLevels (DT_TRACK, DF_AUDIO_OUTPUT_VU, 0, left, right);
        ui.Run ([this] { master->RunPass(); });
    }
    void Ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            Tick (0.0);
    }

    UiHarness ui;
    std::unique_ptr<VUMeterMaster> master;
    std::shared_ptr<VUMeter> meter;
    std::shared_ptr<WaveScroller> scroller;
};

TEST_F (Meters, LevelsMapFortyDecibelsOntoTheBar)
{
    // The expected level is (dB + 40) / 40, held between 0 and 1. A gain of 0.1 is -20 dB and
    // gives 0.5; a gain of 0.5 is about -6 dB and gives about 0.85.
    struct Case { double gain; double level; bool clips; };
    const Case cases[] = {
        { 1.0, 1.0, false },                       // 0 dB fills the bar without clipping
        { 1.1, 1.0, true },                        // above 0 dB clips and stays full
        { std::pow (10.0, -20.0 / 20.0), 0.5, false },
        { 0.01, 0.0, false },                      // -40 dB
        { 0.001, 0.0, false },
        { -0.5, (20.0 * std::log10 (0.5) + 40.0) / 40.0, false },   // the master posts magnitudes
    };
    for (const auto& c : cases)
    {
        ui.Run ([this] { meter->SetStereo (true); });
        // Thirty passes are 1200 ms, longer than the one second a clip stays lit, so neither bar
        // nor light carries over into the next case.
        Ticks (30);   // the previous case falls away
        Tick (c.gain, c.gain);
        EXPECT_NEAR (meter->GetLevel (0), c.level, 1e-9) << c.gain;
        EXPECT_NEAR (meter->GetLevel (1), c.level, 1e-9) << c.gain;
        EXPECT_EQ (meter->IsClipping (0), c.clips) << c.gain;
    }
}

TEST_F (Meters, NegativeAndForeignChannelInputIsIgnored)
{
    ui.Run ([this] {
        meter->SetLevel (0.5, 0);
        // The level is read back instead of assumed, so the test does not depend on how SetLevel
        // scales its input.
        const double before = meter->GetLevel (0);
        meter->SetLevel (-0.5, 0);
        meter->SetLevel (std::nan (""), 0);
        // The channels are 0 and 1, so 2 is the first one that does not exist.
        meter->SetLevel (1.0, 2);
        EXPECT_EQ (meter->GetLevel (0), before);
        meter->SetLevelDirect (-0.2);
        EXPECT_EQ (meter->GetLevel (0), before);
        // Too large a value is cut to a full bar, while the negative one above was ignored and not
        // cut to 0.
        meter->SetLevelDirect (3.0);
        EXPECT_EQ (meter->GetLevel (0), 1.0);
    });
}

TEST_F (Meters, ClipLightsForOneSecondAndPeakHoldsTwoThenFalls)
{
    Tick (1.1);
    EXPECT_TRUE (meter->IsClipping (0));
    Ticks (1);
    // At 80 dB a second a 40 ms pass takes 3.2 dB off, which is 0.08 of the 40 dB bar.
    EXPECT_NEAR (meter->GetLevel (0), 1.0 - VUMeter::levelFall, 1e-9) << "the bar falls 80 dB a second";

    Ticks (23);   // 24 passes = 960 ms after the clip
    EXPECT_TRUE (meter->IsClipping (0));
    // The 25th pass completes the 1000 ms, and the light goes out.
    Ticks (1);
    EXPECT_FALSE (meter->IsClipping (0));

    Ticks (24);   // 49 passes = 1960 ms: the peak still holds
    EXPECT_EQ (meter->GetPeak (0), 1.0);
    EXPECT_EQ (meter->GetLevel (0), 0.0);
    // The 50th pass reaches 2000 ms and takes the first step off the peak. The 12 passes after it
    // make 13 falling ones, or 520 ms.
    Ticks (1);
    EXPECT_NEAR (meter->GetPeak (0), 1.0 - VUMeter::peakFall, 1e-9);
    Ticks (12);   // about half a second to the bottom
    EXPECT_EQ (meter->GetPeak (0), 0.0);
}

TEST_F (Meters, PlainMeterNeverClipsAndPressClearsTheLight)
{
    ui.Run ([this] { meter->SetPlain (true); });
    // A gain of 2.0 is above 0 dB, so only the plain setting keeps the light off.
    Tick (2.0);
    EXPECT_FALSE (meter->IsClipping (0));

    ui.Run ([this] { meter->SetPlain (false); meter->SetTakesClicks (true); });
    ui.Show (*meter, { 10, 10, 20, 100 });
    Tick (2.0);
    ASSERT_TRUE (meter->IsClipping (0));
    // No Tick lies between lighting and checking, so it is the click and not the passing of time
    // that clears the light.
    ui.Click (*meter, { 5, 50 });
    EXPECT_FALSE (meter->IsClipping (0));
}

TEST_F (Meters, WaveScrollerRingShowsThePointsInOrder)
{
    scroller = ui.Make<WaveScroller>();
    ui.Run ([this] { scroller->SetTarget (DT_TRACK, DF_AUDIO_OUTPUT_VU, 0); });
    // The scroller keeps one point per pixel of width, so a width of 8 makes the ring small enough
    // to compare whole.
    ui.Show (*scroller, { 10, 10, 8, 40 });

    // The merged point spans both channels; a missing right point counts as (0, 0).
    master->AddWaveformPoints (0, { { -0.2f, 0.3f }, { 0.1f, 0.2f }, { -0.4f, -0.1f } }, { { -0.5f, 0.1f }, { 0.0f, 0.6f } });
    ui.Run ([this] { master->RunPass(); });
    // The first pair merges (-0.2, 0.3) with (-0.5, 0.1) into the lowest and highest of both,
    // (-0.5, 0.3). The third has no right point, so (-0.4, -0.1) is stretched to include 0. New
    // points enter at the end, after five flat ones.
    const std::vector<WavePair> expected { {}, {}, {}, {}, {}, { -0.5f, 0.3f }, { 0.0f, 0.6f }, { -0.4f, 0.0f } };
    EXPECT_EQ (scroller->GetPoints(), expected);

    master->AddWaveformPoints (0, { { -0.1f, 0.1f } }, {});
    ui.Run ([this] { master->RunPass(); });
    EXPECT_EQ (scroller->GetPoints().back(), (WavePair { -0.1f, 0.1f }));
    EXPECT_EQ (scroller->GetPoints().size(), 8u);

    // Made active again it starts from a flat line.
    ui.Run ([this] { scroller->SetActive (false); scroller->SetActive (true); });
    EXPECT_EQ (scroller->GetPoints(), std::vector<WavePair> (8));
}

TEST_F (Meters, WaveScrollerGainFollowsAQuietRecordingAndHoldsThroughSilence)
{
    scroller = ui.Make<WaveScroller>();
    ui.Run ([this] { scroller->SetTarget (DT_TRACK, DF_AUDIO_OUTPUT_VU, 0); });
    ui.Show (*scroller, { 10, 10, 50, 40 });

    const auto pass = [this] (float magnitude) {
        master->AddWaveformPoints (0, { { -magnitude, magnitude } }, {});
        ui.Run ([this] { master->RunPass(); });
    };
    // One pass more than the 50 points the width holds.
    for (int i = 0; i < 51; ++i)
        pass (0.25f);
    // A peak of 0.25 asks for a gain of 4, and half-way from 1 to 4 is 2.5. The gain itself has
    // taken a single step of 0.05 by now.
    EXPECT_NEAR (scroller->GetTargetGain(), 2.5, 1e-6) << "half-way from 1 to 1 / 0.25";
    EXPECT_NEAR (scroller->GetGain(), 1.05, 1e-6) << "at most 0.05 a pass";

    for (int i = 0; i < 51; ++i)
        pass (0.0f);
    // Silence has no peak to scale up, so the target keeps its value instead of growing without
    // limit.
    EXPECT_NEAR (scroller->GetTargetGain(), 2.5, 1e-6);
}

TEST_F (Meters, KeysBeyondThePoolAreCountedNotStored)
{
    // The first maxEntries indexes fill the pool and the last five find no room, so index
    // maxEntries is the first one refused.
    for (int i = 0; i < VUMeterMaster::maxEntries + 5; ++i)
        master->SetLevels (DT_STREAM_PROCESSOR, DF_AUDIO_OUTPUT_VU, i, 0.5, 0.5);
    EXPECT_EQ (master->GetDroppedKeys(), 5);
    ui.Run ([this] {
        master->RunPass();
        EXPECT_NE (master->FindEntry (DT_STREAM_PROCESSOR, DF_AUDIO_OUTPUT_VU, VUMeterMaster::maxEntries - 1), nullptr);
        EXPECT_EQ (master->FindEntry (DT_STREAM_PROCESSOR, DF_AUDIO_OUTPUT_VU, VUMeterMaster::maxEntries), nullptr);
    });
    // The entry outlives the pass, as FindEntry shows above; only its levels are reset.
    EXPECT_EQ (master->GetLevels (DT_STREAM_PROCESSOR, DF_AUDIO_OUTPUT_VU, 0).left, 0.0) << "a pass clears the levels";
}

TEST_F (Meters, MeterUnregisteredDuringAPassIsNotCalled)
{
    auto second = ui.Make<VUMeter>();
    // Registered between the two meters, it removes the second one in the middle of a pass, before
    // that meter's turn.
    struct Remover : VUMeterMaster::Callback
    {
        void UpdateFromMaster (VUMeterMaster& m) override { m.UnregisterCallback (victim); }
        VUMeterMaster::Callback* victim = nullptr;
    } remover;
    ui.Run ([&] {
        second->SetTarget (DT_TRACK, DF_AUDIO_OUTPUT_VU, 0);
        remover.victim = second.get();
        master->RegisterCallback (&remover);
        second->StartMetering();
        master->RegisterCallback (&remover);   // held once
    });
    Tick (1.0);
    EXPECT_EQ (meter->GetLevel (0), 1.0) << "the meter before the remover still hears the pass";
    EXPECT_EQ (second->GetLevel (0), 0.0);
    // The remover lives on this test's stack and the master until TearDown, so it must be taken
    // off the list before it goes out of scope. One call is enough although it was registered
    // twice.
    ui.Run ([&] { master->UnregisterCallback (&remover); });
}

TEST_F (Meters, Golden)
{
    auto rowOwner = ui.Make<juce::Component>();
    auto& row = *rowOwner;
    std::vector<std::shared_ptr<VUMeter>> meters;
    const auto add = [&] (juce::Rectangle<int> bounds, const std::function<void (VUMeter&)>& setUp) {
        auto m = ui.Make<VUMeter>();
        ui.Run ([&] {
            m->SetTarget (DT_TRACK, DF_AUDIO_OUTPUT_VU, 0);
            setUp (*m);
            m->StartMetering();
            m->setBounds (bounds);
            row.addAndMakeVisible (*m);
        });
        meters.push_back (m);
    };
    ui.Run ([&] { row.setSize (170, 100); });
    add ({ 10, 10, 20, 80 }, [] (VUMeter&) {});
    add ({ 40, 10, 20, 80 }, [] (VUMeter& m) { m.ShowOutline(); });
    add ({ 70, 10, 10, 80 }, [] (VUMeter& m) { m.SetStereo (false); });
    add ({ 90, 10, 20, 20 }, [] (VUMeter& m) { m.SetSquareMode(); });
    add ({ 120, 10, 40, 20 }, [] (VUMeter& m) { m.SetTextMode(); });

    Tick (1.0, 0.1);   // both peaks set
    for (int i = 0; i < 5; ++i)
        Tick (0.3, 0.05);   // the bars fall below the held peaks
    ui.Run ([&] {
        // Already on the message thread, so the snapshot is painted directly.
        EXPECT_TRUE (UiHarness::MatchesGolden (row, "vu_meters"));
        // The row does not own the meters; the vector's pointers delete them afterwards.
        row.removeAllChildren();
    });
    meters.clear();
}
} // namespace
