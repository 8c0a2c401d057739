// The chorus and the flanger: their delayed copies at no sweep, the sweep's direction per
// channel, the flanger's feedback a thirty-second of a bar later and its memory following the
// bar, and the LFO kept in their states.

#include "effects/ChorusProcessor.h"
#include "effects/EffectRegistration.h"
#include "effects/FlangerProcessor.h"
#include "plugins/InternalPluginFactory.h"
#include "tests/effects/EffectTestSupport.h"
#include "tests/effects/fxrender/FxFacts.h"
#include "tests/effects/fxrender/FxRender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace EffectTest;

namespace
{
void Set (InternalPlugin& p, int index, double value)
{
    p.GetManagedParameter (index)->SetValue (value, ParameterValueObject::notifyAll);
}

/** An impulse every spacing samples in both channels, from sample first on. */
juce::AudioBuffer<float> Clicks (int n, int first, int spacing)
{
    auto b = FxRender::Silence (2, n);
    for (int i = first; i < n; i += spacing)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, 1.0f);
    return b;
}

/** The delay of the loudest part of what the chorus adds to 0.7 of an impulse at sample at. */
int EchoDelayAfter (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int channel, int at, int longest)
{
    int best = 1;
    double loudest = 0.0;
    for (int d = 1; d <= longest && at + d < out.getNumSamples(); ++d)
    {
        const double echo = std::abs (out.getSample (channel, at + d) - 0.7 * in.getSample (channel, at + d));
        if (echo > loudest)
        {
            loudest = echo;
            best = d;
        }
    }
    return best;
}

template <class T>
std::unique_ptr<T> FromFactory (int type, PluginPlayHead& head)
{
    RegisterEffectPlugins();
    auto plugin = CreateInternalPlugin (type, &head, false);
    return std::unique_ptr<T> (dynamic_cast<T*> (plugin.release()));
}
} // namespace

TEST (ChorusProcessor, ParametersAreItsOwnAndTheLFOs)
{
    ChorusProcessor chorus;
    EXPECT_EQ (chorus.getName(), "Chorus");
    ASSERT_EQ (chorus.GetNumManagedParameters(), 4);
    const char* names[] = { "Delay", "Speed", "Depth", "Stereo" };
    const char* units[] = { "ms", "Hz", "ms", "" };
    const double values[] = { 60, 0.1, 35, 0 };
    const float maxima[] = { 110, 30, 100, 1 };
    for (int i = 0; i < 4; ++i)
    {
        const auto* p = chorus.GetManagedParameter (i);
        EXPECT_EQ (p->GetName(), names[i]);
        EXPECT_EQ (p->GetUnits(), units[i]);
        EXPECT_DOUBLE_EQ (p->GetValueAsDouble(), values[i]);
        EXPECT_EQ (p->GetMaximum(), maxima[i]);
    }
    EXPECT_EQ (chorus.GetManagedParameter (1), chorus.GetLFO().GetSpeedParameter());
    EXPECT_EQ (chorus.GetManagedParameter (2), chorus.GetLFO().GetDepthParameter());
}

TEST (ChorusProcessor, WithoutDepthTheOutputIsTheInputAndItsCopySixtyMillisecondsLater)
{
    // At 44.1 kHz a Delay of 60 ms is 2646 samples; after the first block (which glides from
    // no delay) the output is 0.7 x + 0.7 x delayed, to float precision.
    for (int block : { 512, 300 })
    {
        PluginPlayHead head;
        auto chorus = FromFactory<ChorusProcessor> (7, head);
        chorus->prepareToPlay (44100.0, block);
        Set (*chorus, ChorusProcessor::depthIndex, 0.0);
        EXPECT_EQ (chorus->GetBaseDelaySamples(), 2646.0);

        const auto in = FxRender::Noise (2, 20000, 0.5f, 3);
        Transport t;
        const auto out = Render (*chorus, in, block, &head, &t);
        for (int i = block; i < 20000; ++i)
            for (int c = 0; c < 2; ++c)
            {
                const float expected = 0.7f * in.getSample (c, i) + (i >= 2646 ? 0.7f * in.getSample (c, i - 2646) : 0.0f);
                ASSERT_NEAR (out.getSample (c, i), expected, 1.0e-6f) << block << " " << c << " " << i;
            }
    }
}

TEST (ChorusProcessor, StereoSweepsTheChannelsInOppositeDirections)
{
    // Depth 100 % at 0.5 Hz: the delay swings 2205 samples either side of 2646. Clicks 6000
    // samples apart show it: the channels' delays move together without Stereo and against
    // each other with it (an echo shows the delay at the time it sounds, so the two sides of a
    // stereo pair are read a little apart: up to 2205 pi / 44100 of a sample per sample).
    for (bool stereo : { false, true })
    {
        PluginPlayHead head;
        auto chorus = FromFactory<ChorusProcessor> (7, head);
        Set (*chorus, ChorusProcessor::depthIndex, 100.0);
        Set (*chorus, ChorusProcessor::speedIndex, 0.5);
        Set (*chorus, ChorusProcessor::stereoIndex, stereo ? 1.0 : 0.0);

        const int n = 2 * 44100 + 6000;
        const auto in = Clicks (n, 6000, 6000);
        Transport t;
        const auto out = Render (*chorus, in, 512, &head, &t);

        double together = 0.0, swing = 0.0;
        for (int at = 6000; at + 6000 <= n; at += 6000)
        {
            const int l = EchoDelayAfter (in, out, 0, at, 5000) - 2646;
            const int r = EchoDelayAfter (in, out, 1, at, 5000) - 2646;
            if (! stereo)
                EXPECT_EQ (l, r) << at;
            else
                EXPECT_NEAR (l, -r, 0.08 * 2646.0 + 2.0) << at;
            EXPECT_LE (std::abs (l), 2206) << at;
            together += (double) l * r;
            swing = std::max (swing, (double) std::abs (l));
        }
        EXPECT_EQ (together > 0.0, ! stereo);
        EXPECT_GT (swing, 1500.0);
    }
}

TEST (FlangerProcessor, ParametersAreTheLFOsAroundItsFeedback)
{
    FlangerProcessor flanger;
    ASSERT_EQ (flanger.GetNumManagedParameters(), 3);
    EXPECT_EQ (flanger.GetManagedParameter (0), flanger.GetLFO().GetDepthParameter());
    EXPECT_EQ (flanger.GetManagedParameter (2), flanger.GetLFO().GetSpeedParameter());
    const char* names[] = { "Depth", "Feedback", "Speed" };
    const char* units[] = { "ms", "%", "Hz" };
    const float maxima[] = { 10, 99, 10 };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (flanger.GetManagedParameter (i)->GetName(), names[i]);
        EXPECT_EQ (flanger.GetManagedParameter (i)->GetUnits(), units[i]);
        EXPECT_EQ (flanger.GetManagedParameter (i)->GetMaximum(), maxima[i]);
    }
    EXPECT_EQ (flanger.GetManagedParameter (0)->GetValueAsDouble(), 0.1) << "the LFO's 0 brought into the range";

    // A new flanger's state loads back as it was.
    const auto xml = flanger.CreateStateXml();
    FlangerProcessor loaded;
    loaded.LoadStateXml (*xml);
    EXPECT_EQ (StateText (loaded), StateText (flanger));
}

TEST (FlangerProcessor, AtTheShortestDepthTheEchoIsTheInputALittleLater)
{
    // Depth 0.1 ms, no sweep (the LFO's depth proportion is 0 there), no feedback: after the
    // first block the output is 0.7 x + 0.7 x read 4.41 samples back, interpolated linearly.
    PluginPlayHead head;
    auto flanger = FromFactory<FlangerProcessor> (6, head);
    const auto in = FxRender::Noise (2, 8192, 0.5f, 6);
    Transport t;
    const auto out = Render (*flanger, in, 512, &head, &t);
    const double d = (double) (float) (0.1 * 44100.0 / 1000.0);
    const int whole = (int) std::floor (d);
    const double frac = d - whole;
    for (int i = 512; i < 8192; ++i)
    {
        const double echo = (1.0 - frac) * in.getSample (0, i - whole) + frac * in.getSample (0, i - whole - 1);
        ASSERT_NEAR (out.getSample (0, i), 0.7 * in.getSample (0, i) + 0.7 * echo, 1.0e-5) << i;
    }
}

TEST (FlangerProcessor, TheEchoComesBackAThirtySecondOfABarLater)
{
    // 120 bpm in 4/4: a bar is 88200 samples, the feedback memory 2756. The shortest Depth
    // (4.41 samples), Feedback 50 %: an impulse's echo comes back a memory's length after it
    // was read, so every 2756 + 4 samples (the interpolation spreads each over its
    // neighbours, keeping its sum), each time at half the sum: 1.4 x 0.5^k.
    PluginPlayHead head;
    auto flanger = FromFactory<FlangerProcessor> (6, head);
    Set (*flanger, FlangerProcessor::feedbackIndex, 50.0);
    EXPECT_EQ (flanger->GetBarSamples(), 88200);
    EXPECT_EQ (flanger->GetFeedbackLength(), 2756);

    const int at = 1000;
    const auto in = FxRender::Impulse (2, 4 * 2756 + 2000, at);
    Transport t;
    const auto out = Render (*flanger, in, 512, &head, &t);
    const auto onsets = FxFacts::EchoOnsets (in.getReadPointer (0), out.getReadPointer (0), out.getNumSamples(), 1.0e-3, 100);
    ASSERT_GE (onsets.size(), 4u);
    EXPECT_EQ (onsets[0], at) << "the input itself at 0.7";
    for (int k = 1; k <= 3; ++k)
    {
        const int onset = at + k * (2756 + 4);
        EXPECT_EQ (onsets[(size_t) k], onset) << k;
        double sum = 0.0;
        for (int i = onset - 2; i < onset + 20; ++i)
            sum += out.getSample (0, i);
        EXPECT_NEAR (sum, 1.4 * std::pow (0.5, k), 1.0e-5) << k;
    }

    // A 3/4 bar is 66150 samples; the memory follows at the next block.
    t.numerator = 3;
    t.denominator = 4;
    Render (*flanger, FxRender::Silence (2, 512), 512, &head, &t);
    EXPECT_EQ (flanger->GetBarSamples(), 66150);
    EXPECT_EQ (flanger->GetFeedbackLength(), 66150 / 32);
}

TEST (FlangerProcessor, ALongerBarsMemoryIsTakenOverOnceMade)
{
    PluginPlayHead head;
    auto flanger = FromFactory<FlangerProcessor> (6, head);
    Set (*flanger, FlangerProcessor::feedbackIndex, 90.0);
    Transport t;
    t.bpm = 300.0;
    Render (*flanger, FxRender::Noise (2, 4096, 0.5f, 7), 512, &head, &t);
    EXPECT_EQ (flanger->GetFeedbackLength(), 35280 / 32);

    // 20 bpm in 16/4 needs far more than was made for 120 bpm: the blocks go on with the
    // current memory until the larger one is there.
    t.bpm = 20.0;
    t.numerator = 16;
    const int wanted = (int) (60.0 / 20.0 * 16 * 44100.0) / 32;
    for (int i = 0; i < 2000 && flanger->GetFeedbackLength() != wanted; ++i)
    {
        const auto out = Render (*flanger, FxRender::Noise (2, 512, 0.5f, i), 512, &head, &t);
        ASSERT_EQ (FxFacts::NonFinite (out), 0);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_EQ (flanger->GetFeedbackLength(), wanted);
}

TEST (ChorusProcessor, ALoadedDelayPastItsMemoryStopsABlockShortOfIt)
{
    // A file's range may allow 5 s; the memory holds one: the echo comes a block and the
    // interpolation's neighbour short of it.
    PluginPlayHead head;
    auto chorus = FromFactory<ChorusProcessor> (7, head);
    auto* delay = chorus->GetManagedParameter (ChorusProcessor::delayIndex);
    delay->SetRange (50.0, 5000.0);
    delay->SetValue (5000.0, ParameterValueObject::notifyAll);
    Set (*chorus, ChorusProcessor::depthIndex, 0.0);

    const auto in = FxRender::Impulse (2, 3 * 44100, 512);
    Transport t;
    const auto out = Render (*chorus, in, 512, &head, &t);
    EXPECT_EQ (FxFacts::NonFinite (out), 0);
    const auto onsets = FxFacts::EchoOnsets (in.getReadPointer (0), out.getReadPointer (0), out.getNumSamples(), 0.1, 1000);
    ASSERT_EQ (onsets.size(), 2u);
    EXPECT_EQ (onsets[1] - 512, 44100 - 512 - 2);
}

TEST (ChorusAndFlanger, TheStateKeepsTheLFO)
{
    // The LFO's own state (its wave among it) is a child of theirs; a fresh one loads the same
    // XML back and, given the same input, the same output.
    auto check = [] (auto& a, auto& b, int wave, std::vector<std::pair<int, double>> values)
    {
        a.GetLFO().GetWaveGenerator().SetWaveType (wave);
        for (auto [index, value] : values)
            Set (a, index, value);
        const auto xml = a.CreateStateXml();
        ASSERT_NE (xml->getChildByName ("LFO"), nullptr);

        b.LoadStateXml (*xml);
        EXPECT_EQ (b.GetLFO().GetWaveGenerator().GetWaveType(), wave);
        EXPECT_EQ (StateText (b), StateText (a));

        PluginPlayHead head;
        for (InternalPlugin* c : { (InternalPlugin*) &a, (InternalPlugin*) &b })
        {
            c->setPlayHead (&head);
            c->prepareToPlay (44100.0, 512);
        }
        const auto in = FxRender::Noise (2, 22050, 0.5f, 5);
        Transport ta, tb;
        const auto oa = Render (a, in, 512, &head, &ta);
        const auto ob = Render (b, in, 512, &head, &tb);
        for (int i = 0; i < 22050; ++i)
            ASSERT_EQ (oa.getSample (1, i), ob.getSample (1, i)) << i;
    };

    ChorusProcessor chorusA, chorusB;
    check (chorusA, chorusB, WaveGenerator::triangle, { { ChorusProcessor::delayIndex, 80.0 }, { ChorusProcessor::stereoIndex, 1.0 } });
    FlangerProcessor flangerA, flangerB;
    check (flangerA, flangerB, WaveGenerator::square, { { FlangerProcessor::depthIndex, 4.0 }, { FlangerProcessor::feedbackIndex, 30.0 } });
}
