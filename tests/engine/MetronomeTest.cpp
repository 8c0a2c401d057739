/*
 * Drives a Metronome one block at a time and compares what its two jacks carry with a click
 * computed in the test. The click file has to be written before a Metronome is made, since
 * construction loads it; AddClick then places a click at an offset in the next block, and Render
 * fills the jacks. The helpers take the particles out, copy their samples and release them, and
 * the teardown checks that none is left in use. Options, engine rate and block size are global, so
 * they are set before each test.
 */
#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "tests/engine/support/TestEngineHost.h"
#include "engine/Metronome.h"
#include "engine/Particles.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace EngineIds;

namespace
{
constexpr double fileRate = 44100.0;
constexpr int clickLength = 2000;
constexpr int block = 512;

class MetronomeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetOptions().SetDefaults();
        // The library lies in a temporary folder, so the click file written and read here is the
        // test's own.
        GetOptions().CreateLibraryFolders ((temp / "Library").getFullPathName());
        SetEngineSampleRate (fileRate);
        SetEngineBlockSize (block);
        GetAudioParticlePool().Rebuild();
        SetEngineHost (&host);

        // A decaying 1 kHz click.
        for (int n = 0; n < clickLength; ++n)
            click.push_back ((float) (0.8 * std::exp (-n / 400.0) * std::sin (2.0 * M_PI * 1000.0 * n / fileRate)));
    }

    void TearDown() override
    {
        SetEngineHost (nullptr);
        SetEngineSampleRate (44100.0);
        // Metronomes are locals of the tests and are gone by now, so a count above zero means a
        // particle that nobody released.
        EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), 0);
        GetOptions().SetDefaults();
    }

    void WriteClickFile()
    {
        const auto file = Metronome::GetClickFile();
        file.getParentDirectory().createDirectory();
        juce::AudioBuffer<float> b (1, clickLength);
        b.copyFrom (0, 0, click.data(), clickLength);
        juce::WavAudioFormat wav;
        // The writer takes ownership of the stream. WAV samples of 32 bits are stored as floats,
        // so they come back bit for bit and tests can compare with ASSERT_EQ. The writer completes
        // the file when it leaves scope, before a Metronome reads it.
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (file.createOutputStream().release(), fileRate, 1, 32, {}, 0));
        w->writeFromAudioSampleBuffer (b, 0, clickLength);
    }

    /** Renders one block and returns both output jacks' samples (empty when a jack is empty). */
    static std::pair<std::vector<float>, std::vector<float>> Render (Metronome& m, bool force = true)
    {
        m.Render (force);
        std::pair<std::vector<float>, std::vector<float>> out;
        // TakeAudioOutput hands the particle over, so it has to be released here after copying. A
        // jack without one leaves its vector empty.
        for (int j = 0; j < m.GetNumAudioOutputs(); ++j)
            if (auto* p = m.TakeAudioOutput (j))
            {
                auto& v = j == 0 ? out.first : out.second;
                v.assign (p->GetBuffer().getReadPointer (0), p->GetBuffer().getReadPointer (0) + block);
                ReleaseParticle (p);
            }
        return out;
    }

    static std::vector<float> RenderBlocks (Metronome& m, int blocks)
    {
        std::vector<float> all;
        for (int b = 0; b < blocks; ++b)
        {
            auto out = Render (m);
            all.insert (all.end(), out.first.begin(), out.first.end());
        }
        return all;
    }

    /** SamplerVoice's linear interpolation, computed independently, starting at the offset. */
    std::vector<float> Expected (double ratio, int offset, int total) const
    {
        std::vector<float> out ((size_t) total, 0.0f);
        double position = 0.0;
        for (int n = offset; n < total; ++n)
        {
            // With the accent's ratio of 1.1225, output sample 1 reads position 1.1225: 0.8775 of
            // click[1] plus 0.1225 of click[2]. Past its last sample the click counts as 0, and it
            // ends after about 2000 / 1.1225 = 1782 outputs.
            const auto p = (int) position;
            const auto alpha = (float) (position - p);
            const auto a = p < clickLength ? click[(size_t) p] : 0.0f;
            const auto b = p + 1 < clickLength ? click[(size_t) p + 1] : 0.0f;
            out[(size_t) n] = a * (1.0f - alpha) + b * alpha;
            position += ratio;
            if (position > clickLength)
                break;
        }
        return out;
    }

    TempFolder temp;
    TestEngineHost host;
    std::vector<float> click;
};
}

TEST_F (MetronomeTest, NormalClickIsTheFileAndTheAccentIsTwoSemitonesUp)
{
    WriteClickFile();
    Metronome m;
    ASSERT_TRUE (m.IsLoaded());
    ASSERT_EQ (m.GetNumAudioOutputs(), 2);

    m.AddClick (false, 0);
    // Six blocks are 3072 samples, more than the click's 2000, so the silence after it is checked
    // too.
    const auto normal = RenderBlocks (m, 6);
    for (int n = 0; n < 6 * block; ++n)
        ASSERT_EQ (normal[(size_t) n], n < clickLength ? click[(size_t) n] : 0.0f) << n;

    m.AddClick (true, 0);
    const auto accent = RenderBlocks (m, 6);
    const auto expected = Expected (std::pow (2.0, 2.0 / 12.0), 0, 6 * block);
    for (int n = 0; n < 6 * block; ++n)
        ASSERT_NEAR (accent[(size_t) n], expected[(size_t) n], 1e-6) << n;
}

TEST_F (MetronomeTest, ClicksStartExactlyAtTheirOffset)
{
    WriteClickFile();

    // The last offset puts the click's first sample on the last one of a block. The click then
    // ends at 511 + 2000 = 2511, inside the 2560 samples rendered.
    for (const int offset : { 0, 200, block - 1 })
    {
        SCOPED_TRACE (offset);
        Metronome m;
        Render (m);   // a block before the click
        m.AddClick (false, offset);
        const auto out = RenderBlocks (m, 5);
        for (int n = 0; n < 5 * block; ++n)
        {
            const auto k = n - offset;
            ASSERT_EQ (out[(size_t) n], k >= 0 && k < clickLength ? click[(size_t) k] : 0.0f) << n;
        }
    }
}

TEST_F (MetronomeTest, ANewClickCutsTheSoundingOneAtTheBlockStart)
{
    WriteClickFile();
    Metronome m;
    m.AddClick (false, 0);
    const auto first = Render (m).first;
    // The first click has played 512 of its 2000 samples. Uncut, it would go on through samples 0
    // to 299, before the new one starts.
    m.AddClick (true, 300);
    const auto second = RenderBlocks (m, 5);

    for (int n = 0; n < block; ++n)
        ASSERT_EQ (first[(size_t) n], click[(size_t) n]);

    const auto expected = Expected (std::pow (2.0, 2.0 / 12.0), 300, 5 * block);
    for (int n = 0; n < 300; ++n)
        ASSERT_EQ (second[(size_t) n], 0.0f) << "the first click stops at sample 0: " << n;
    for (int n = 300; n < 5 * block; ++n)
        ASSERT_NEAR (second[(size_t) n], expected[(size_t) n], 1e-6) << n;
}

TEST_F (MetronomeTest, BothJacksCarryTheClickTimesTheVolume)
{
    WriteClickFile();
    Metronome m;
    m.SetVolume (0.5);
    EXPECT_EQ (GetOptions().metronome_volume.load(), 0.5);
    Render (m);   // the jacks' gain ramps to the new volume over this block

    m.AddClick (false, 0);
    const auto out = Render (m);
    ASSERT_EQ (out.first.size(), (size_t) block);
    for (int n = 0; n < block; ++n)
    {
        ASSERT_EQ (out.first[(size_t) n], click[(size_t) n] * 0.5f);
        ASSERT_EQ (out.second[(size_t) n], out.first[(size_t) n]);
    }
}

TEST_F (MetronomeTest, FlagsDecideWhetherItRendersAndNotifyOnlyOnChange)
{
    WriteClickFile();
    Metronome m;

    m.AddClick (false, 0);
    const auto off = Render (m, false);
    EXPECT_TRUE (off.first.empty() && off.second.empty()) << "neither flag nor force: the jacks stay empty";

    m.SetActiveOnPlay (true);
    EXPECT_EQ (host.CountCalls (DT_METRONOME, DF_ACTIVE, true), 1);
    // The option is changed behind the metronome's back, so the next call brings no change for the
    // metronome but does for the options.
    GetOptions().metronome_active_on_play = false;
    m.SetActiveOnPlay (true);
    EXPECT_EQ (host.CountCalls (DT_METRONOME, DF_ACTIVE, true), 1) << "setting the same value notifies nobody";
    EXPECT_TRUE (GetOptions().metronome_active_on_play.load()) << "but is stored in the options";

    const auto on = Render (m, false);
    EXPECT_EQ (on.first.size(), (size_t) block);

    m.SetActiveOnPlay (false);
    m.SetActiveOnRecord (true);
    // One call from before plus one for each of the two flags changed.
    EXPECT_EQ (host.CountCalls (DT_METRONOME, DF_ACTIVE, true), 3);
    EXPECT_TRUE (m.IsActiveOnRecord());
    EXPECT_EQ (Render (m, false).first.size(), (size_t) block);
}

TEST_F (MetronomeTest, WithoutTheFileItIsSilentAndHasNoJacks)
{
    Metronome m;
    EXPECT_FALSE (m.IsLoaded());
    EXPECT_EQ (m.GetNumAudioOutputs(), 0);
    m.AddClick (true, 0);
    m.Render (true);
    EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), 0);

    // A file the WAV reader does not accept is the same.
    Metronome::GetClickFile().getParentDirectory().createDirectory();
    Metronome::GetClickFile().replaceWithText ("not a wave file");
    Metronome broken;
    EXPECT_FALSE (broken.IsLoaded());
}

TEST_F (MetronomeTest, ThePitchHoldsWhenTheEngineRateChanges)
{
    WriteClickFile();
    Metronome m;

    // The metronome was loaded at 44100 Hz and is not made again. Each output sample now advances
    // 44100 / 48000 = 0.91875 of a click sample, so the click lasts about 2177 samples, still
    // within the 3072 rendered.
    SetEngineSampleRate (48000.0);
    m.AddClick (false, 0);
    const auto out = RenderBlocks (m, 6);
    const auto expected = Expected (fileRate / 48000.0, 0, 6 * block);
    for (int n = 0; n < 6 * block; ++n)
        ASSERT_NEAR (out[(size_t) n], expected[(size_t) n], 1e-6) << n;
}
