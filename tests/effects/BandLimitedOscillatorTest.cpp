// The shared correction tables against an independent numpy build, their one-time build under
// concurrent preparation, and what the corrections do to the rendered waves.

#include "effects/MinBlepTables.h"
#include "effects/WaveGenerator.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{
// Renders WaveGenerator blocks into plain vectors and compares them sample by sample, or by
// energy, with correction mode 0 against the plain mode 2. The correction tables are shared by the
// whole process and get built on the first preparation, so test order matters: the case that needs
// them absent comes first and skips itself when they exist. The cases after it check the table
// values, concurrent building, aliasing, where corrections land, block edges and changes of
// settings during rendering.
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Returns channel 1 only, rendered in block sizes that cycle through pattern, with the last block
// cut to reach total exactly. Pattern entries must lie between 1 and 4096: a zero would loop for
// ever, and more would overrun the buffer.
std::vector<float> RenderMono (int type, double hz, int aaMode, int total, const std::vector<int>& pattern,
                               bool corners = false, double rate = 44100.0, float skew = 0.0f)
{
    WaveGenerator g;
    g.Prepare (rate, 4096);
    g.SetSkew (skew);
    g.SetWaveType (type);
    g.SetCornerMode (corners);
    g.SetAAMode (aaMode);
    g.SetPan (0.0);   // 0 dB on channel 1
    g.SetPhaseIncrement (twoPi * hz / rate);

    std::vector<float> out;
    out.reserve ((size_t) total);
    juce::AudioBuffer<float> block (2, 4096);

    // Full gain from the first sample on: one silent warm-up sample takes the pan ramp.
    block.clear();
    // This sample is dropped, so index 0 of the result is the generator's second sample. That
    // shift is the same for each call, which lets two renders be compared index by index.
    g.Render (block, 1);

    for (size_t b = 0; (int) out.size() < total; ++b)
    {
        const int n = std::min (pattern[b % pattern.size()], total - (int) out.size());
        block.clear();
        g.Render (block, n);
        out.insert (out.end(), block.getReadPointer (1), block.getReadPointer (1) + n);
    }

    return out;
}

/** Energy outside the harmonics of f0, for a signal of exactly one second at a rate that
    f0 divides. */
double OffHarmonicEnergy (const std::vector<float>& x, int rate, int f0)
{
    // Since the signal lasts one second, n equals the rate and bin k lies at k Hz. A different
    // length would move the harmonics off these bins.
    const int n = (int) x.size();
    double total = 0.0;
    for (float v : x)
        total += (double) v * v;

    double harmonic = 0.0;
    for (int k = 0; k <= rate / 2; k += f0)
    {
        std::complex<double> bin;
        for (int i = 0; i < n; ++i)
            bin += (double) x[(size_t) i] * std::polar (1.0, -twoPi * k * (double) i / n);
        // By Parseval, dividing by n puts a bin's power on the scale of the summed squares above.
        // Bins other than 0 count twice for their mirror above Nyquist. With 1000 at 44100 the
        // last bin is 22000, still below Nyquist at 22050, so the doubling holds.
        harmonic += (k == 0 ? 1.0 : 2.0) * std::norm (bin) / n;
    }

    return total - harmonic;
}
} // namespace

// Runs first in its own process under ctest, before anything has built the tables.
TEST (BandLimitedOscillator, RenderingBeforeTheTablesExistAppliesNoCorrection)
{
    if (WaveGenerator::HasMinBlepTables())
        GTEST_SKIP() << "the tables were built earlier in this process";

    // Neither generator is prepared, because Prepare would build the tables and remove the
    // condition under test.
    WaveGenerator corrected, plain;
    for (WaveGenerator* g : { &corrected, &plain })
    {
        g->SetWaveType (WaveGenerator::risingSaw);
        g->SetPhaseIncrement (twoPi * 1000.0 / 44100.0);
    }
    // Only this one is switched to corrections; the other keeps the mode it was made with.
    corrected.SetAAMode (0);

    juce::AudioBuffer<float> a (2, 1024), b (2, 1024);
    for (int block = 0; block < 4; ++block)
    {
        a.clear();
        b.clear();
        corrected.Render (a, 1024);
        plain.Render (b, 1024);
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (a.getSample (0, i), b.getSample (0, i));
    }

    // Rendering itself must not have built the tables on the way.
    EXPECT_FALSE (WaveGenerator::HasMinBlepTables());
}

TEST (BandLimitedOscillator, TablesMatchAnIndependentBuild)
{
    WaveGenerator::BuildMinBlepTables();
    const MinBlepTables* tables = MinBlepTables::Get();
    ASSERT_NE (tables, nullptr);
    // The fixed indices below, 128 as the last entry, rely on this size.
    ASSERT_EQ (MinBlepTables::size, 129);

    const auto file = GetBinaryDirectory().getChildFile ("tests/references/effects/minblep.csv");
    std::ifstream in (file.getFullPathName().toStdString());
    ASSERT_TRUE (in) << "missing " << file.getFullPathName() << " (the ctest fixture effects_references writes it)";

    std::string line;
    // The first line is the header and is dropped.
    std::getline (in, line);
    int rows = 0;
    while (std::getline (in, line))
    {
        std::stringstream row (line);
        std::string i, step, ramp;
        std::getline (row, i, ',');
        std::getline (row, step, ',');
        std::getline (row, ramp, ',');
        const int k = std::stoi (i);
        ASSERT_LT (k, MinBlepTables::size);
        EXPECT_NEAR (tables->step[k], std::stod (step), 1.0e-5) << k;
        EXPECT_NEAR (tables->ramp[k], std::stod (ramp), 1.0e-5) << k;
        ++rows;
    }
    // Without this count an empty or shortened reference file would pass, as the loop would
    // compare little or nothing.
    EXPECT_EQ (rows, 129);

    // Residuals: the step falls from about 1 to 0, the ramp ends at 1/129.
    EXPECT_NEAR (tables->step[0], 1.0, 0.01);
    EXPECT_EQ (tables->step[128], 0.0f);
    EXPECT_NEAR (tables->ramp[128], 1.0 / 129.0, 1.0e-6);
}

TEST (BandLimitedOscillator, TablesAreBuiltOnceWhenGeneratorsPrepareOnSeveralThreads)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so each writes its own element and the vector never
    // reallocates under them.
    std::vector<std::vector<float>> seen (8);
    std::atomic<bool> go { false };

    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back ([&, t]
        {
            // Holds the threads until all have been created, so that their Prepare calls overlap
            // as much as possible.
            while (! go)
                std::this_thread::yield();

            WaveGenerator g;
            g.Prepare (44100.0 + (double) t, 256);
            const MinBlepTables* tables = MinBlepTables::Get();
            // A thread that finds no tables leaves its entry empty, and the size check after the
            // joins reports it.
            if (tables != nullptr)
                seen[t].assign (tables->step, tables->step + MinBlepTables::size);
        });

    go = true;
    for (auto& t : threads)
        t.join();

    for (const auto& s : seen)
    {
        ASSERT_EQ ((int) s.size(), MinBlepTables::size) << "every preparation returns with the tables built";
        EXPECT_EQ (s, seen[0]);
    }
}

TEST (BandLimitedOscillator, CorrectedSawHasFarLessAliasing)
{
    // One second after one second of settling; 1 kHz divides 44.1 kHz, so every harmonic
    // falls on a bin and all else is aliasing.
    const auto corrected = RenderMono (WaveGenerator::risingSaw, 1000.0, 0, 88200, { 512 });
    const auto plain = RenderMono (WaveGenerator::risingSaw, 1000.0, 2, 88200, { 512 });
    // Dropping the first 44100 of 88200 samples leaves the exact second that OffHarmonicEnergy
    // needs.
    const std::vector<float> a (corrected.begin() + 44100, corrected.end());
    const std::vector<float> b (plain.begin() + 44100, plain.end());

    const double gain = 10.0 * std::log10 (OffHarmonicEnergy (a, 44100, 1000) / OffHarmonicEnergy (b, 44100, 1000));
    // These are energies, so -20 dB means at most a hundredth of the plain saw's aliasing.
    EXPECT_LT (gain, -20.0);
    std::cout << "off-harmonic energy with corrections: " << gain << " dB\n";
}

TEST (BandLimitedOscillator, SawCorrectionsStartAtEachStepAndSpanAboutThirtyTwoSamples)
{
    // 1 kHz at 44.1 kHz: rate 4, so 129 / 4 samples after each step. With a skew the wave is
    // drawn from a twice-warped phase; the corrections must still land on its steps.
    for (float skew : { 0.0f, 0.3f, -0.45f })
    {
        const auto corrected = RenderMono (WaveGenerator::risingSaw, 1000.0, 0, 4410, { 441 }, false, 44100.0, skew);
        const auto plain = RenderMono (WaveGenerator::risingSaw, 1000.0, 2, 4410, { 441 }, false, 44100.0, skew);

        // A start this far back makes any difference before the first step fail: at sample 1 the
        // distance would be 1001.
        int lastStep = -1000, steps = 0;
        for (int i = 1; i < 4410; ++i)
        {
            // A falling jump of more than 1 marks the saw's step. It is looked for in the plain
            // render, where no correction softens it.
            if (plain[(size_t) i] < plain[(size_t) i - 1] - 1.0f)
            {
                lastStep = i;
                ++steps;
            }

            const bool differs = std::abs (corrected[(size_t) i] - plain[(size_t) i]) > 1.0e-6f;
            if (differs)
            {
                // 129 / 4 is 32.25, hence 33. A period is 44.1 samples, so one correction ends
                // before the next step and the distance is unambiguous.
                ASSERT_LE (i - lastStep, 33) << "skew " << skew << " sample " << i;
            }

            if (i == lastStep)
            {
                ASSERT_TRUE (differs) << "skew " << skew << " sample " << i;
                EXPECT_GT (corrected[(size_t) i], plain[(size_t) i] + 0.5f) << "the first sample after a step starts near the old level";
            }
        }

        // 4410 samples at 44.1 per period hold 100 steps.
        EXPECT_EQ (steps, 100) << skew;
    }
}

TEST (BandLimitedOscillator, CorrectionsCrossBlockEdgesWithoutASeam)
{
    struct Case
    {
        int type;
        bool corners;
        double hz;
    };

    // A 20 Hz square: two 129-sample corrections per cycle that overlap block edges; a
    // triangle's corners; a fast saw whose steps fall on single-sample blocks.
    const Case cases[] = { { WaveGenerator::square, false, 20.0 },
                           { WaveGenerator::triangle, true, 220.0 },
                           { WaveGenerator::risingSaw, false, 3000.0 } };

    for (const auto& c : cases)
    {
        // Blocks of 4096 give the fewest edges: four full blocks and one of 3616. Pieces of 64
        // split a 129-sample correction over at least three blocks, so its remainder has to be
        // carried on.
        const auto reference = RenderMono (c.type, c.hz, 0, 20000, { 4096 }, c.corners);
        for (const std::vector<int>& pattern : { std::vector<int> { 64 }, std::vector<int> { 512 }, std::vector<int> { 1 },
                                                 std::vector<int> { 1, 7, 300, 2, 4096, 33 } })
        {
            const auto blocks = RenderMono (c.type, c.hz, 0, 20000, pattern, c.corners);
            ASSERT_EQ (blocks.size(), reference.size());
            for (size_t i = 0; i < reference.size(); ++i)
                ASSERT_NEAR (blocks[i], reference[i], 1.0e-5) << "type " << c.type << " sample " << i << " blocks of " << pattern[0];
        }
    }
}

TEST (BandLimitedOscillator, SineHasNoCrossingsToCorrect)
{
    const auto corrected = RenderMono (WaveGenerator::sine, 1000.0, 0, 8192, { 512 });
    const auto plain = RenderMono (WaveGenerator::sine, 1000.0, 2, 8192, { 512 });
    // Equality is exact here, with no tolerance: mode 0 must leave a wave without steps untouched.
    EXPECT_EQ (corrected, plain);
}

TEST (BandLimitedOscillator, SettingsChangeWhileAnotherThreadRenders)
{
    WaveGenerator g;
    g.Prepare (44100.0, 256);
    g.SetAAMode (0);
    g.SetPhaseIncrement (0.05);
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> out (2, 256);
        for (int block = 0; block < 2000; ++block)
        {
            out.clear();
            // Block lengths run from 1 to 256, the most that was prepared for.
            g.Render (out, 1 + block % 256);
            g.Advance (64);
        }
        done = true;
    });

    juce::ValueTree tree ("Generator");
    // Keeps changing settings until the audio thread has finished its 2000 blocks, however long
    // that takes.
    for (int i = 0; ! done; ++i)
    {
        // The differing moduli keep the settings out of step with each other, so a combination
        // recurs only after 13860 rounds.
        g.SetWaveType (i % 6);
        g.SetCornerMode (i % 6 == 3);
        g.SetPan ((i % 11) / 10.0);
        g.SetVolume ((i % 3) / 2.0);
        g.SetSkew ((float) ((i % 5) * 0.1));
        g.SetPhaseAngleTarget ((i % 7) * 0.5);
        g.SetIncrementScaleTarget (1.0 + (i % 4) * 0.25);
        g.SetPhaseIncrement (0.01 + (i % 9) * 0.02);
        g.SetInvertSecond (i % 2 == 0);
        g.SaveState (tree);
        // Loads what this thread has just saved, so loading too runs against the renderer.
        g.LoadState (tree);
        for (float h : g.GetHistory())
            ASSERT_TRUE (std::isfinite (h));
    }

    // The thread uses g and done by reference, so it must end before they go out of scope.
    audio.join();
}
