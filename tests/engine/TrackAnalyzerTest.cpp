// The track analyser on audio whose onsets are known: tone bursts of one frame each, laid on
// frame starts, so that every frame holds one burst or silence.

#include "engine/TrackAnalyzer.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 44100.0;
constexpr int frame = TrackAnalyzer::frameSize;

struct Tone
{
    double hz;
    float amplitude;
};

/** A Hann-shaped burst of tones filling exactly frame f. */
void AddBurst (juce::AudioBuffer<float>& b, int f, std::vector<Tone> tones)
{
    for (int i = 0; i < frame; ++i)
    {
        const auto envelope = 0.5 - 0.5 * std::cos (2.0 * M_PI * (i + 0.5) / frame);
        double s = 0.0;
        for (const auto& t : tones)
            s += t.amplitude * std::sin (2.0 * M_PI * t.hz * i / rate);
        b.addSample (0, f * frame + i, (float) (envelope * s));
    }
}

juce::AudioBuffer<float> Silence (int frames, int channels = 1)
{
    juce::AudioBuffer<float> b (channels, frames);
    b.clear();
    return b;
}

std::vector<TrackAnalyzer::Beat> Analyse (const juce::AudioBuffer<float>& audio)
{
    TrackAnalyzer analyzer (audio);
    analyzer.Analyse();
    return analyzer.GetBeats();
}

const Tone low { 50.0, 0.9f }, mid { 1500.0, 0.7f }, high { 8000.0, 0.5f };
} // namespace

TEST (TrackAnalyzer, BurstsBecomeBeatsAtTheirFramesWithTheBandsTheyLightUp)
{
    auto audio = Silence (100 * frame);
    AddBurst (audio, 10, { low });
    AddBurst (audio, 30, { mid });
    AddBurst (audio, 50, { high });
    AddBurst (audio, 70, { low, mid, high });

    struct Expected
    {
        int offset;
        std::uint8_t flags[3];
    };
    const Expected expected[] = {
        { 10 * frame, { 1, 0, 0 } },
        { 30 * frame, { 0, 1, 0 } },
        { 50 * frame, { 0, 0, 1 } },
        { 70 * frame, { 1, 1, 1 } },
    };

    TrackAnalyzer analyzer (audio);
    analyzer.Analyse();
    const auto beats = analyzer.GetBeats();
    EXPECT_EQ (analyzer.GetFrames().frames.size(), 100u);
    EXPECT_EQ (analyzer.GetDeviations().size(), 100u);
    EXPECT_EQ (analyzer.GetDeviations()[0], 0.0f) << "silence does not spread";
    EXPECT_GT (analyzer.GetDeviations()[10], 0.0f);

    ASSERT_EQ (beats.size(), std::size (expected));
    for (size_t i = 0; i < beats.size(); ++i)
    {
        EXPECT_EQ (beats[i].offset, expected[i].offset) << i;
        EXPECT_GT (beats[i].strength, 1.0f) << i;
        for (int band = 0; band < 3; ++band)
            EXPECT_EQ (beats[i].bandFlags[band], expected[i].flags[band]) << "beat " << i << " band " << band;
    }

    // Three bands light up in the last burst, one in the others, with a spread of their own.
    EXPECT_GT (beats[3].strength, beats[0].strength);
}

TEST (TrackAnalyzer, BeatsLessThanTwoFramesApartMergeAndFartherOnesStaySeparate)
{
    auto audio = Silence (100 * frame);
    // Frames 20 and 21: a soft burst, then a loud one, each an onset of its own.
    AddBurst (audio, 20, { { 1500.0, 0.4f } });
    AddBurst (audio, 21, { { 1500.0, 0.9f } });
    // Frames 60 and 62: 1000 samples apart.
    AddBurst (audio, 60, { mid });
    AddBurst (audio, 62, { mid });

    const auto beats = Analyse (audio);
    ASSERT_EQ (beats.size(), 3u);
    EXPECT_EQ (beats[0].offset, (20 * frame + 21 * frame) / 2) << "the mean of the two offsets";
    EXPECT_EQ (beats[1].offset, 60 * frame);
    EXPECT_EQ (beats[2].offset, 62 * frame);
    EXPECT_GT (beats[0].strength, beats[1].strength) << "two strengths added";

    // Offsets are sorted and unique.
    for (size_t i = 1; i < beats.size(); ++i)
        EXPECT_LT (beats[i - 1].offset, beats[i].offset);
}

TEST (TrackAnalyzer, ASteadyToneIsOneOnsetAndNothingAfterIt)
{
    // The last fifth of the audio, so that its band stands out of the whole.
    auto audio = Silence (100 * frame);
    for (int i = 80 * frame; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.5f * (float) std::sin (2.0 * M_PI * 440.0 * i / rate));

    const auto beats = Analyse (audio);
    ASSERT_EQ (beats.size(), 1u);
    EXPECT_EQ (beats[0].offset, 80 * frame);
    EXPECT_EQ (beats[0].bandFlags[1], 1);
}

TEST (TrackAnalyzer, AudioWithoutFramesGivesNoBeats)
{
    struct Case
    {
        const char* name;
        int channels, frames;
    };
    const Case cases[] = {
        { "empty buffer", 0, 0 },
        { "no samples", 2, 0 },
        { "a single sample", 1, 1 },
        { "shorter than a frame", 2, frame - 1 },
        { "silence", 2, 40 * frame },
    };

    for (const auto& c : cases)
    {
        auto audio = Silence (c.frames, c.channels);
        if (c.frames == 1)
            audio.setSample (0, 0, 1.0f);

        TrackAnalyzer analyzer (audio);
        analyzer.Analyse();
        EXPECT_TRUE (analyzer.GetBeats().empty()) << c.name;
        EXPECT_EQ (analyzer.GetFrames().frames.size(), (size_t) (c.frames / frame)) << c.name;
    }
}

TEST (TrackAnalyzer, TellsItsListenersOnlyWhenItAnalysed)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    };

    auto audio = Silence (20 * frame);
    AddBurst (audio, 4, { mid });
    auto empty = Silence (0, 0);

    Counter heard;
    TrackAnalyzer analyzer (audio), nothing (empty);
    analyzer.addChangeListener (&heard);
    nothing.addChangeListener (&heard);
    nothing.Analyse();
    analyzer.Analyse();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return heard.changes > 0; }, 5000));
    EXPECT_EQ (heard.changes, 1);
    EXPECT_EQ (analyzer.GetBeats().size(), 1u);
    analyzer.removeChangeListener (&heard);
    nothing.removeChangeListener (&heard);

    // Asked to stop before it starts, it looks at no frame.
    TrackAnalyzer stopped (audio);
    stopped.signalThreadShouldExit();
    stopped.Analyse();
    EXPECT_TRUE (stopped.GetFrames().frames.empty());
    EXPECT_TRUE (stopped.GetBeats().empty());
}
