// The spectrum view on a real analyser: the bars of a fed sine, their fall tick by tick, and
// the views that have no analyser to show.

#include "tests/ui/UiHarness.h"

#include "effects/FFTProcessor.h"
#include "ui/FFTView.h"

#include <cmath>

namespace
{
class Spectrum : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fft.SetFFTSize (512);
        std::vector<float> sine (512);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) i / 44100.0);
        fft.FeedBuffer (sine.data(), nullptr, (int) sine.size());
    }

    /** A view on the analyser, its real timer stopped: the test ticks it. */
    std::shared_ptr<FFTView> View (juce::Rectangle<int> bounds)
    {
        auto view = ui.Make<FFTView> (&fft);
        ui.Run ([&] { view->stopTimer(); });
        ui.Show (*view, bounds);
        return view;
    }
    float Loudest() const
    {
        float loudest = 0.0f;
        for (int b = 0; b < fft.GetNumBands(); ++b)
            loudest = std::max (loudest, fft.GetBandValue (b));
        return loudest;
    }

    UiHarness ui;
    FFTProcessor fft;
};

TEST_F (Spectrum, FullBandFallsToZeroInTwentyFiveTicksThenRepaintsStop)
{
    auto view = View ({ 10, 10, 160, 80 });
    ASSERT_FLOAT_EQ (Loudest(), 1.0f);
    int ticks = 0;
    bool repainted = true;
    while (Loudest() > 0.0f && ticks < 100)
    {
        ui.Run ([&] { repainted = repainted && view->Decay(); });
        ++ticks;
    }
    EXPECT_EQ (ticks, 25);
    EXPECT_TRUE (repainted) << "every tick that lowered a bar repainted";
    ui.Run ([&] { EXPECT_FALSE (view->Decay()) << "nothing left to fall, nothing repainted"; });
}

TEST_F (Spectrum, TwoViewsOnOneAnalyserDecayTwiceAsFast)
{
    auto first = View ({ 10, 10, 160, 80 });
    auto second = View ({ 10, 100, 160, 80 });
    int rounds = 0;
    while (Loudest() > 0.0f && rounds < 100)
    {
        ui.Run ([&] { first->timerCallback(); second->timerCallback(); });
        ++rounds;
    }
    EXPECT_EQ (rounds, 13);
}

TEST_F (Spectrum, ViewWithoutAnAnalyserShowsAndDecaysNothing)
{
    auto view = ui.Make<FFTView>();
    ui.Run ([&] {
        view->stopTimer();
        view->SetTrackIndex (7);   // no such track
        EXPECT_EQ (view->GetAnalyser(), nullptr);
        view->timerCallback();
    });
    EXPECT_FLOAT_EQ (Loudest(), 1.0f);
}

TEST_F (Spectrum, Golden)
{
    auto view = View ({ 10, 10, 160, 80 });
    ui.Run ([&] {
        // Each band's bar is round(H x level) tall, in the gradient over a spectrum background.
        const auto image = UiHarness::Snapshot (*view);
        for (int band = 0; band < fft.GetNumBands(); ++band)
        {
            const int x = band * 10 + 5, bar = juce::roundToInt (80.0 * fft.GetBandValue (band));
            if (bar > 1 && bar < 79)
            {
                EXPECT_NE (image.getPixelAt (x, 80 - bar), image.getPixelAt (x, 80 - bar - 1)) << band;
                EXPECT_EQ (image.getPixelAt (x, 0), image.getPixelAt (x, 80 - bar - 1)) << band;
            }
        }
        EXPECT_TRUE (UiHarness::MatchesGolden (*view, "spectrum"));
    });
}
} // namespace
