/*
 * Checks a streaming sample-rate converter and a reader that plays a source at another rate and
 * speed, using sines whose amplitude, pitch and residual are known in advance. Converter tests
 * either queue input for a stream thread or convert in the calling thread, then read finished
 * samples back and fit a single sine over them, so that a lost, repeated or swapped block shows up
 * as residual. Reader tests write a short WAV file, wrap it in a source, prepare the reader and
 * pull blocks through it. Configuration comes before data in both, and separate tests pin down
 * what happens when it is missing or refused.
 */
#include "engine/ResamplerPro.h"
#include "engine/ResamplingReader.h"
#include "tests/common/TestSupport.h"
#include "tests/engine/support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
// Samples a unit sine starting at absolute index first, so blocks made with first = b * 512 join
// without a phase jump. The index is added up as an integer and the phase computed in double,
// which keeps late blocks as accurate as early ones.
std::vector<float> Sine (int n, double frequency, double rate, juce::int64 first = 0)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = (float) std::sin (2.0 * M_PI * frequency * (double) (first + i) / rate);
    return v;
}

/** A WAV file of a 1 kHz sine at 44.1 kHz, amplitude 0.5, in the given number of channels. */
juce::File WriteSineFile (const juce::File& file, int frames, int channels)
{
    juce::AudioBuffer<float> buffer (channels, frames);
    const auto sine = Sine (frames, 1000.0, 44100.0);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, 0.5f * sine[(size_t) i]);

    // A JUCE output stream opened on an existing file writes after its present contents, so an old
    // file has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer takes over the released stream. At 32 bits JUCE's WAV writer stores floats, so
    // the samples are not rounded to integers. The file is complete once the writer is destroyed
    // on return.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 44100.0,
                                                                          (unsigned int) channels, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    return file;
}

std::unique_ptr<ResamplingReader> OpenReader (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // Ownership passes along a chain: the format reader holds the released stream, and the source
    // below is told to delete the format reader.
    auto* reader = wav.createReaderFor (file.createInputStream().release(), true);
    return std::make_unique<ResamplingReader> (new juce::AudioFormatReaderSource (reader, true), true);
}
}

TEST (ResamplerProTest, QueuesAreSizedFromTheRatesAndBlocks)
{
    ResamplerPro r;
    r.Configure (2, 44100.0, 512, 48000.0, 512);
    EXPECT_EQ (r.GetNumChannels(), 2);
    EXPECT_EQ (r.GetOutputQueueSize(), 2229);   // int (48000 / 44100 x 4 x 512)
    // 44100 / 4 = 11025, against 4 x 512 = 2048: the larger one counts.
    EXPECT_EQ (r.GetInputQueueSize(), 11025) << "a quarter of a second, more than four blocks";

    r.Configure (1, 48000.0, 256, 44100.0, 300);
    // Scaling by the ratio alone would give 44100 / 48000 x 4 x 300 = 1102, less than four blocks
    // of 300, so the floor of 1200 applies.
    EXPECT_EQ (r.GetOutputQueueSize(), 1200) << "downsampling keeps four output blocks";

    r.Configure (1, 8000.0, 1024, 48000.0, 512);
    // A quarter of a second at 8000 Hz is only 2000 samples, while 4 x 1024 = 4096.
    EXPECT_EQ (r.GetInputQueueSize(), 4096) << "four blocks when they are longer";
}

// Both ways of writing must be harmless without a configuration: the input vanishes, nothing
// becomes available, and a read of even one sample reports failure.
TEST (ResamplerProTest, NothingHappensBeforeTheFirstConfiguration)
{
    ResamplerPro r;
    const auto sine = Sine (512, 1000.0, 44100.0);
    const float* in[] = { sine.data() };
    r.Write (in, 1, 512);
    r.WriteAndProcess (in, 1, 512);
    EXPECT_EQ (r.GetAvailable(), 0);
    EXPECT_EQ (r.GetMinAvailable (1), 0);

    float out[512];
    float* outs[] = { out };
    EXPECT_FALSE (r.Read (outs, 1, 1));
}

TEST (ResamplerProTest, StreamingConvertsACleanSineInOrder)
{
    ResamplerPro r;
    r.Configure (2, 44100.0, 512, 48000.0, 512);
    r.StartStreamThread();

    constexpr int blocks = 200;
    std::vector<float> out0, out1;
    std::vector<float> block0 (512), block1 (512);
    for (int b = 0; b < blocks; ++b)
    {
        const auto sine = Sine (512, 1000.0, 44100.0, (juce::int64) b * 512);
        const float* in[] = { sine.data(), sine.data() };
        r.Write (in, 2, 512);

        // The writer waits for the stream thread to keep up (within the converter's delay), so a
        // thread held off by a loaded machine cannot overflow the input queue: this test is about
        // order and cleanness, not scheduling.
        const auto expected = (juce::int64) ((b + 1) * 512.0 * 48000.0 / 44100.0) - 4096;
        // The 4096 samples of slack make the target negative for the first seven blocks (7 x 557.3
        // is about 3901), so waiting starts with the eighth. The two-second limit turns a stuck
        // stream thread into a failed count further down instead of a hang.
        const auto deadline = juce::Time::getMillisecondCounter() + 2000;
        while ((juce::int64) out0.size() + r.GetMinAvailable (2) < expected && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (1);

        // Like the device callback: take what every channel has, in whole blocks.
        while (r.GetMinAvailable (2) >= 512)
        {
            float* outs[] = { block0.data(), block1.data() };
            ASSERT_TRUE (r.Read (outs, 2, 512));
            out0.insert (out0.end(), block0.begin(), block0.end());
            out1.insert (out1.end(), block1.begin(), block1.end());
        }
    }
    r.StopStreamThread();

    EXPECT_EQ (r.GetDroppedInputSamples(), 0);
    EXPECT_EQ (r.GetDroppedOutputSamples(), 0);
    // 200 blocks of 512 become about 111456 samples at 48 kHz. The bound of 76800 leaves ample
    // room for the converter's delay and for a remainder shorter than one block.
    ASSERT_GT (out0.size(), 512u * 150);
    EXPECT_EQ (out0, out1) << "the channels stay identical and aligned";

    // Past the converter's start, a lost or repeated step would break the sine.
    const auto fit = SignalAnalysis::FitSine (out0.data() + 4096, (int) out0.size() - 4096, 1000.0, 48000.0);
    EXPECT_NEAR (fit.amplitude, 1.0, 1e-3);
    EXPECT_LT (fit.residualDb, -80.0);
}

// Three threads share one converter: this one keeps reconfiguring it while a device-like thread
// queues and reads four channels and another converts synchronously on two. The output has no
// predictable content meanwhile, so the workers only count wild samples; exact sine checks wait
// until they have been joined.
TEST (ResamplerProTest, ReconfiguringWhileConvertingIsSafe)
{
    ResamplerPro r;
    r.Configure (2, 44100.0, 512, 48000.0, 512);
    r.StartStreamThread();

    std::atomic<bool> done { false };
    std::atomic<int> wild { 0 };
    const auto sine = Sine (512, 1000.0, 44100.0);

    // What a reader gets while the converters change is the converted input (a sine block
    // repeated, whose seams ring a little) or silence: never a number far beyond it, nor one
    // that is not a number.
    const auto check = [&wild] (const std::vector<float>& samples, int n)
    {
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (samples[(size_t) i]) || std::abs (samples[(size_t) i]) > 2.0f)
                ++wild;
    };

    // The device side: queue input, read what is there.
    std::thread device ([&]
    {
        std::vector<float> a (1024), b (1024), c (1024), d (1024);
        while (! done)
        {
            const float* in[] = { sine.data(), sine.data(), sine.data(), sine.data() };
            r.Write (in, 4, 512);
            float* outs[] = { a.data(), b.data(), c.data(), d.data() };
            // The configuration may change between this query and the read, so a failed read is an
            // accepted outcome and its buffers go unchecked.
            const auto n = juce::jmin (1024, r.GetMinAvailable (4));
            if (n > 0 && r.Read (outs, 4, n))
                for (const auto* v : { &a, &b, &c, &d })
                    check (*v, n);
        }
    });

    // A synchronous user of the same converters on another thread.
    std::thread synchronous ([&]
    {
        std::vector<float> a (512), b (512);
        while (! done)
        {
            const float* in[] = { sine.data(), sine.data() };
            r.WriteAndProcess (in, 2, 512);
            float* outs[] = { a.data(), b.data() };
            const auto n = juce::jmin (512, r.GetAvailable());
            if (n > 0 && r.Read (outs, 2, n))
            {
                check (a, n);
                check (b, n);
            }
            r.GetAvailable();
        }
    });

    for (int i = 0; i < 300; ++i)
    {
        // Channel counts run 1 to 4 and each input rate is paired with the next one in the table
        // as output. The last pass, i = 299, gives 1 + 299 % 4 = 4 channels, which the assertion
        // after the joins relies on.
        const int channels = 1 + i % 4;
        const double rates[] = { 44100.0, 48000.0, 96000.0, 22050.0 };
        r.Configure (channels, rates[i % 4], 256 + 128 * (i % 3), rates[(i + 1) % 4], 512);
        if (i % 50 == 0)
            r.Clear();
    }

    // Both workers loop until this flag is set, so it must come before the joins.
    done = true;
    device.join();
    synchronous.join();
    r.StopStreamThread();
    EXPECT_EQ (wild.load(), 0);

    // The last configuration stands, and the converters it left convert a sine in order, with
    // no gap and nothing of the earlier streams.
    ASSERT_EQ (r.GetNumChannels(), 4);
    // With the stream thread stopped, conversion now happens inside WriteAndProcess. Clearing
    // after the configuration discards samples left by the workers, which would otherwise precede
    // the new sine and spoil the fit.
    r.Configure (2, 44100.0, 512, 48000.0, 512);
    r.Clear();
    std::vector<float> out0, out1, block0 (1024), block1 (1024);
    for (int b = 0; b < 150; ++b)
    {
        const auto part = Sine (512, 1000.0, 44100.0, (juce::int64) b * 512);
        const float* in[] = { part.data(), part.data() };
        r.WriteAndProcess (in, 2, 512);
        // One input block yields about 557 samples, so 1024 has room for a whole step; anything
        // beyond it stays queued for the next pass.
        const auto n = juce::jmin (1024, r.GetMinAvailable (2));
        float* outs[] = { block0.data(), block1.data() };
        if (n > 0)
        {
            ASSERT_TRUE (r.Read (outs, 2, n));
            out0.insert (out0.end(), block0.begin(), block0.begin() + n);
            out1.insert (out1.end(), block1.begin(), block1.begin() + n);
        }
    }
    ASSERT_GT (out0.size(), 512u * 140);
    EXPECT_EQ (out0, out1);
    const auto fit = SignalAnalysis::FitSine (out0.data() + 4096, (int) out0.size() - 4096, 1000.0, 48000.0);
    EXPECT_NEAR (fit.amplitude, 1.0, 1e-3);
    EXPECT_LT (fit.residualDb, -80.0);
}

// The factor stretches time: 0.5 turns one second into 24000 samples at 2000 Hz, and 2.0 into
// 96000 samples at 500 Hz.
TEST (ResamplingReaderTest, LengthAndPitchFollowTheSpeedFactor)
{
    TempFolder temp;
    const auto file = WriteSineFile (temp / "sine.wav", 44100, 2);

    for (const double factor : { 1.0, 0.5, 2.0 })
    {
        SCOPED_TRACE (factor);
        auto reader = OpenReader (file);
        reader->Prepare (44100.0, 2, 48000.0, factor, 0);
        ASSERT_TRUE (reader->IsPrepared());

        const auto expectedLength = 44100.0 * 48000.0 / 44100.0 * factor;
        // The extra 8192 samples run past the end of the source, so the final 2048 can be required
        // to be exact zeros.
        const auto total = (int) expectedLength + 8192;
        // One channel more than the file has, to show how surplus output channels are filled.
        juce::AudioBuffer<float> out (3, total);
        out.clear();
        // Blocks of an odd size cross the reader's own block boundaries.
        for (int start = 0; start < total; start += 700)
            reader->GetNextAudioBlock (juce::AudioSourceChannelInfo (&out, start, juce::jmin (700, total - start)));

        // The threshold is a tenth of the sine's amplitude, so faint ringing at the edges does not
        // count towards the length.
        const auto extent = SignalAnalysis::Extent (out.getReadPointer (0), total, 0.05f);
        ASSERT_GE (extent.first, 0);
        EXPECT_NEAR (extent.second - extent.first, expectedLength, 64.0);

        // Measuring only the middle half keeps the start and end transients out of the pitch and
        // the fit.
        const auto middle = out.getReadPointer (0) + extent.first + (int) (expectedLength * 0.25);
        const auto frequency = SignalAnalysis::ZeroCrossingFrequency (middle, (int) (expectedLength * 0.5), 48000.0);
        EXPECT_NEAR (frequency, 1000.0 / factor, 1000.0 / factor * 2e-4);

        const auto fit = SignalAnalysis::FitSine (middle, (int) (expectedLength * 0.5), 1000.0 / factor, 48000.0);
        EXPECT_NEAR (fit.amplitude, 0.5, 1e-3);
        EXPECT_LT (fit.residualDb, -70.0);

        // Past the end: silence. Channel 2 is a copy of channel 0; channel 1 is the file's own.
        for (int i = total - 2048; i < total; ++i)
            ASSERT_EQ (out.getSample (0, i), 0.0f) << i;
        for (int i = 0; i < total; i += 97)
        {
            ASSERT_EQ (out.getSample (2, i), out.getSample (0, i));
            ASSERT_EQ (out.getSample (1, i), out.getSample (0, i));
        }
    }
}

TEST (ResamplingReaderTest, AnUnpreparedReaderPlaysSilence)
{
    TempFolder temp;
    const auto file = WriteSineFile (temp / "sine.wav", 44100, 1);

    struct Case
    {
        // An outputRate of 0 means Prepare is not called at all.
        const char* name;
        double outputRate, factor;
    };

    // The last case prepares successfully first: a refused preparation must also cancel the
    // earlier good one, not leave it in force.
    for (const auto& c : { Case { "never prepared", 0.0, 0.0 }, Case { "22049 Hz", 22049.0, 1.0 },
                           Case { "factor 0.12", 48000.0, 0.12 }, Case { "after a good preparation", 22049.0, 1.0 } })
    {
        SCOPED_TRACE (c.name);
        auto reader = OpenReader (file);
        if (std::string (c.name) == "after a good preparation")
            reader->Prepare (44100.0, 1, 48000.0, 1.0, 0);
        if (c.outputRate > 0.0)
            reader->Prepare (44100.0, 1, c.outputRate, c.factor, 0);
        EXPECT_FALSE (reader->IsPrepared());

        juce::AudioBuffer<float> out (2, 3000);
        // A non-zero fill tells samples that were silenced from samples that were not touched.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (out.getWritePointer (ch), 0.7f, 3000);
        // The region covers 100 to 2899, so 99 and 2900 are its nearest neighbours outside.
        reader->GetNextAudioBlock (juce::AudioSourceChannelInfo (&out, 100, 2800));

        EXPECT_EQ (out.getSample (0, 99), 0.7f) << "outside the region nothing changes";
        EXPECT_EQ (out.getSample (1, 2900), 0.7f);
        EXPECT_EQ (out.getMagnitude (100, 2800), 0.0f);
    }
}

TEST (ResamplingReaderTest, SettingThePositionTheSourceHasKeepsTheQueue)
{
    TempFolder temp;
    const auto file = WriteSineFile (temp / "sine.wav", 44100, 1);
    auto reader = OpenReader (file);
    reader->Prepare (44100.0, 1, 48000.0, 1.0, 0);

    juce::AudioBuffer<float> out (1, 1000);
    reader->GetNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, 1000));

    const auto available = reader->GetResampler().GetAvailable();
    // With an empty queue, keeping it and clearing it would look the same.
    ASSERT_GT (available, 0);

    const auto source = reader->GetSourcePosition();
    // Positions count output samples, and the ratio is source samples per output sample. Rounding
    // moves the position by at most 0.5, which at a ratio of 44100 / 48000 is at most 0.46 source
    // samples, so converting back lands on the same source position.
    const auto position = (juce::int64) std::llround ((double) source / reader->GetRatio());
    ASSERT_EQ (std::llround ((double) position * reader->GetRatio()), source);

    reader->SetPosition (position);
    EXPECT_EQ (reader->GetResampler().GetAvailable(), available);
    EXPECT_EQ (reader->GetSourcePosition(), source);

    // A real jump makes the queued samples stale, so they must be dropped.
    reader->SetPosition (position + 4410);
    EXPECT_EQ (reader->GetResampler().GetAvailable(), 0);
    EXPECT_NE (reader->GetSourcePosition(), source);
}
