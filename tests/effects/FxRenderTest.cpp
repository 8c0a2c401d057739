// The render harness's own facts against formulas, the transport as the modulators read it
// from each kind of play head, and the harness's WAV files.

#include "effects/TransportReader.h"
#include "plugins/PluginPlayHead.h"
#include "tests/common/TestSupport.h"
#include "tests/effects/fxrender/FxFacts.h"
#include "tests/effects/fxrender/FxRender.h"

#include <gtest/gtest.h>

#include <cmath>

// Checks the measuring and rendering tools that the effect tests rely on, using signals whose
// results follow from formulas. The tests share no state: one feeds synthetic buffers to FxFacts,
// one passes a single TransportReader through a series of play heads, one renders a scripted
// transport block by block, and one sends noise through a WAV file. In the transport test order
// matters, because each read falls back on values kept from the reads before it.
TEST (FxFacts, MeasureKnownSignals)
{
    // One second holds whole cycles of both 1000 Hz and 3000 Hz, so the tone does not leak into
    // the 3000 Hz measurement.
    const int n = 44100;
    const auto tone = FxRender::Sine (1, n, 1000.0, 44100.0, 0.5f);
    EXPECT_NEAR (std::abs (FxFacts::ContentAt (tone.getReadPointer (0), 0, n, 1000.0, 44100.0)), 0.5, 1e-4);
    EXPECT_NEAR (std::abs (FxFacts::ContentAt (tone.getReadPointer (0), 0, n, 3000.0, 44100.0)), 0.0, 1e-4);
    EXPECT_NEAR (FxFacts::Rms (tone.getReadPointer (0), n), 0.5 / std::sqrt (2.0), 1e-4);
    EXPECT_NEAR (FxFacts::Peak (tone.getReadPointer (0), n), 0.5, 1e-4);
    // 1000 cycles make 2000 half-cycles, with 1999 sign changes between them.
    EXPECT_EQ (FxFacts::ZeroCrossings (tone.getReadPointer (0), n), 1999);

    auto half = tone;
    half.applyGain (0.5f);
    // Halving the amplitude is 20 log10 (0.5) = -6.0206 dB.
    EXPECT_NEAR (FxFacts::GainAt (tone.getReadPointer (0), half.getReadPointer (0), 0, n, 1000.0, 44100.0), -6.0206, 1e-3);

    // A delayed copy of noise is found by both measures.
    const auto noise = FxRender::Noise (1, 4000, 0.5f, 3);
    juce::AudioBuffer<float> late (1, 4000);
    late.clear();
    // Only 3877 samples are copied, so that the shifted copy ends within the buffer; the first 123
    // stay at the zeros set by clear.
    late.copyFrom (0, 123, noise, 0, 0, 4000 - 123);
    EXPECT_EQ (FxFacts::DelayByCrossCorrelation (noise.getReadPointer (0), late.getReadPointer (0), 4000, 500), 123);
    // The impulse is negative, so the peak has to be found by magnitude: a signed maximum would
    // pick one of the zeros.
    const auto impulse = FxRender::Impulse (1, 1000, 77, -0.9f);
    EXPECT_EQ (FxFacts::DelayByPeak (impulse.getReadPointer (0), 1000), 77);

    // The spectrum of a two-tap impulse response is 1 + z^-1.
    const float taps[] = { 1.0f, 1.0f };
    // Bin k is compared at the angle 2 pi k / 16, so bin 0 expects a magnitude of 2 and bin 4 the
    // square root of 2.
    const auto bins = FxFacts::Response (taps, 2, 4);
    for (size_t k = 0; k < bins.size(); ++k)
        EXPECT_NEAR (std::abs (bins[k]), std::abs (1.0 + std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * k / 16.0)), 1e-6);

    juce::AudioBuffer<float> bad (2, 10);
    bad.clear();
    // The two bad samples sit in different channels and are of different kinds, so the count of 2
    // needs both channels and both kinds.
    bad.setSample (1, 3, std::numeric_limits<float>::infinity());
    bad.setSample (0, 4, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (FxFacts::NonFinite (bad), 2);
}

TEST (TransportReader, MissingPlayHeadsAndFieldsReadAsStoppedWithTheLastTempo)
{
    TransportReader reader;
    // Nothing has been read yet, so the tempo and meter checked next are the reader's starting
    // values.
    EXPECT_FALSE (reader.Read (nullptr).isPlaying);
    EXPECT_EQ (reader.GetLast().bpm, 120.0);
    EXPECT_EQ (reader.GetLast().numerator, 4);

    PluginPlayHead own;
    own.SetTempo (90.0);
    own.SetTimeSignature (3, 4);
    own.SetPosition (7.5, 6.0);
    own.SetPlayingKeepPosition (true);
    auto s = reader.Read (&own);
    EXPECT_TRUE (s.isPlaying);
    EXPECT_EQ (s.bpm, 90.0);
    EXPECT_EQ (s.numerator, 3);
    EXPECT_EQ (s.ppqPosition, 7.5);
    EXPECT_EQ (s.ppqPositionOfLastBarStart, 6.0);

    // Another host's play head: what it leaves out keeps the last valid value.
    struct Foreign : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        juce::Optional<PositionInfo> info;
    } foreign;

    juce::AudioPlayHead::PositionInfo partial;
    partial.setIsPlaying (true);
    partial.setPpqPosition (10.0);
    partial.setBpm (0.0);   // meaningless
    foreign.info = partial;
    // The same reader is used on purpose: 90 bpm and the 3 come from the previous play head, as a
    // tempo of 0 is rejected and no meter is given.
    s = reader.Read (&foreign);
    EXPECT_TRUE (s.isPlaying);
    EXPECT_EQ (s.bpm, 90.0);
    EXPECT_EQ (s.numerator, 3);
    // A 3/4 bar lasts 3 quarter notes, so position 10 lies in the bar that starts at floor (10 /
    // 3) x 3 = 9.
    EXPECT_EQ (s.ppqPositionOfLastBarStart, 9.0) << "derived from the position in 3/4";

    juce::AudioPlayHead::PositionInfo noPosition;
    noPosition.setIsPlaying (true);
    noPosition.setBpm (140.0);
    foreign.info = noPosition;
    s = reader.Read (&foreign);
    // Without a position the playing flag is overridden, yet the valid tempo from the same read is
    // still taken.
    EXPECT_FALSE (s.isPlaying) << "nothing to lock to";
    EXPECT_EQ (s.bpm, 140.0);

    foreign.info = {};
    EXPECT_FALSE (reader.Read (&foreign).isPlaying);
    EXPECT_EQ (reader.GetLast().bpm, 140.0);
}

TEST (FxRender, ScriptsTheTransportAndRecordsParametersPerBlock)
{
    // A probe of the transport as the effect sees it, through its play head, at every block.
    std::vector<double> ppq, bpm;
    std::vector<int> playing;
    // Room for 16 values covers the 7 blocks, so the pushes in the callback do not allocate and
    // cannot disturb the allocation count checked below.
    ppq.reserve (16);
    bpm.reserve (16);
    playing.reserve (16);

    FxRender::Options options;
    options.effect = "LFO";
    options.blockPattern = { 441 };
    // From block 2 the transport plays at 150 bpm from position 4; the event at block 5 stops it
    // and leaves tempo and position unset.
    options.transport.push_back ({ 2, 150.0, {}, {}, 4.0, true });
    options.transport.push_back ({ 5, {}, 3, 4, {}, false });
    options.moves.push_back ({ 3, 1, 42.0, false });
    options.trackedParameters = { 1 };
    options.beforeBlock = [&] (InternalPlugin& e, int) {
        const auto p = e.getPlayHead()->getPosition();
        ppq.push_back (*p->getPpqPosition());
        bpm.push_back (*p->getBpm());
        playing.push_back (p->getIsPlaying() ? 1 : 0);
    };
    const auto result = FxRender::Render (options, FxRender::Silence (2, 441 * 7));
    EXPECT_EQ (result.allocations, 0);

    ASSERT_EQ (ppq.size(), 7u);
    EXPECT_EQ (playing, (std::vector<int> { 0, 0, 1, 1, 1, 0, 0 }));
    EXPECT_EQ (bpm[1], 120.0);
    EXPECT_EQ (bpm[2], 150.0);
    EXPECT_DOUBLE_EQ (ppq[2], 4.0);
    // One block of 441 samples lasts 10 ms, which at 150 bpm is 0.025 quarter notes, giving 4.025.
    EXPECT_NEAR (ppq[3], 4.0 + 441 * 150.0 / 60.0 / 44100.0, 1e-12);
    EXPECT_NEAR (ppq[6], ppq[5], 1e-12) << "stopped, the position stays";
    // Index 0 is the first tracked entry, here parameter 1; the move scripted for block 3 already
    // shows in that block's value.
    EXPECT_EQ (result.parameterValues[0], (std::vector<double> { 0, 0, 0, 42, 42, 42, 42 }));
    EXPECT_EQ (result.blockStarts[4], 4 * 441);
}

TEST (FxRender, WritesAndReadsWavFiles)
{
    TempFolder folder;
    const auto noise = FxRender::Noise (2, 1000, 0.7f, 8);
    ASSERT_TRUE (FxRender::WriteWav (folder / "n.wav", noise, 48000.0));
    juce::AudioBuffer<float> back;
    double rate = 0.0;
    ASSERT_TRUE (FxRender::ReadWav (folder / "n.wav", back, rate));
    EXPECT_EQ (rate, 48000.0);
    ASSERT_EQ (back.getNumSamples(), 1000);
    // The comparison is exact, so the file has to carry the float samples without rounding them.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (back.getSample (1, i), noise.getSample (1, i));
    EXPECT_FALSE (FxRender::ReadWav (folder / "missing.wav", back, rate));
}
