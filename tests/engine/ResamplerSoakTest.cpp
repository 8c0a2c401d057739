#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/SignalAnalysis.h"

#include <cmath>

namespace
{
constexpr double inputRate = 44100.0, outputRate = 48000.0;
constexpr int seconds = 60;
constexpr int block = 512;

class ResamplerSoakTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        const auto cycles = (int) (seconds * outputRate / block) + 1;
        auto recording = std::make_unique<RecordingSet> (2, (int) ((seconds + 1) * outputRate), cycles + 16);
        recorder = recording.get();
        set = std::move (recording);
        EngineFixture::SetUp();
    }

    /** numpy's view of the capture: the frequency of the largest FFT bin. */
    static double FftPeakHz (const std::vector<float>& samples, int count, const juce::File& folder)
    {
        const auto raw = folder.getChildFile ("capture.f32");
        raw.replaceWithData (samples.data(), (size_t) count * sizeof (float));
        const auto script = "import numpy as np, sys\n"
                            "x = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)\n"
                            "x = x[4800:]\n"
                            "s = np.abs(np.fft.rfft(x * np.hanning(len(x))))\n"
                            "print(np.argmax(s) * 48000.0 / len(x))\n";
        const auto scriptFile = folder.getChildFile ("peak.py");
        scriptFile.replaceWithText (script);

        juce::ChildProcess python;
        if (! python.start (juce::StringArray { "/usr/bin/python3", scriptFile.getFullPathName(), raw.getFullPathName() }))
            return -1.0;
        const auto out = python.readAllProcessOutput();
        python.waitForProcessToFinish (60000);
        return out.trim().getDoubleValue();
    }

    RecordingSet* recorder = nullptr;
};
}

TEST_F (ResamplerSoakTest, SixtySecondsOfDualRateInputArriveWholeAndInOrder)
{
    auto s = Stepped (2, 2, outputRate, block);
    s.pacing = OfflineDeviceSettings::Pacing::realtime;
    s.inputSampleRate = inputRate;
    s.input = OfflineDeviceSettings::Input::sine;
    s.inputFrequency = 1000.0;
    s.inputAmplitude = 0.5;
    const auto cycles = (int) (seconds * outputRate / block);
    s.blockLimit = cycles;

    ASSERT_TRUE (OpenOffline (s));
    auto* device = Device();
    ASSERT_TRUE (device->WaitForBlocks (cycles, (seconds + 30) * 1000));
    engine->Stop();

    RecordProperty ("xruns", device->getXRunCount());
    EXPECT_EQ (device->GetUnwrittenOutputCount(), 0);
    EXPECT_EQ (engine->GetResampler().GetDroppedInputSamples(), 0);
    EXPECT_EQ (engine->GetResampler().GetDroppedOutputSamples(), 0);

    // Each cycle hands 0, 1 or 2 whole output blocks, the same on every channel.
    // The first cycle or two may find the opening still holding the callback lock and be skipped.
    int seen[3] = {};
    ASSERT_GE (recorder->cycles, cycles - 2);
    ASSERT_LE (recorder->cycles, cycles);
    for (int k = 0; k < recorder->cycles; ++k)
    {
        const auto pieces = recorder->pieces[0][(size_t) k];
        ASSERT_EQ (recorder->pieces[1][(size_t) k], pieces) << "cycle " << k;
        ASSERT_GE (pieces, 0);
        ASSERT_LE (pieces, 2);
        ++seen[pieces];
    }
    EXPECT_GT (seen[0], 0);
    EXPECT_GT (seen[1], 0);
    EXPECT_GT (seen[2], 0);

    const auto frames = recorder->frames[0];
    ASSERT_EQ (recorder->frames[1], frames);
    EXPECT_EQ (recorder->recorded[0], recorder->recorded[1]) << "the channels stay aligned";
    // All but what is still in flight when the device stops: the converter's delay and what
    // waits in the queues (at most a quarter of a second of input, after a stall).
    EXPECT_GT (frames, (int) ((seconds - ResamplerPro::minimumInputQueueSeconds) * outputRate) - 6 * block);

    const auto& x = recorder->recorded[0];
    EXPECT_NEAR (FftPeakHz (x, frames, temp.Get()), 1000.0, 0.5);

    // One sine over the whole capture, once the converter's start is past: a lost or
    // repeated block anywhere shifts the phase after it and fails the window it falls in.
    const auto skip = 4800;
    const auto fit = SignalAnalysis::FitSine (x.data() + skip, frames - skip, 1000.0, outputRate);
    EXPECT_NEAR (fit.amplitude, 0.5, 1e-3);
    EXPECT_LT (fit.residualDb, -80.0);

    const auto delay = -fit.phase / (2.0 * M_PI * 1000.0 / outputRate);
    RecordProperty ("converter_phase_delay_samples", juce::String (delay, 2).toStdString());

    const auto w = 2.0 * M_PI * 1000.0 / outputRate;
    const auto window = (int) outputRate;
    double worst = -300.0;
    for (int start = skip; start + window <= frames; start += window)
    {
        double error = 0, signal = 0;
        for (int m = start; m < start + window; ++m)
        {
            const auto expected = fit.amplitude * std::sin (w * (m - skip) + fit.phase);
            error += (x[(size_t) m] - expected) * (x[(size_t) m] - expected);
            signal += expected * expected;
        }
        worst = std::max (worst, 10.0 * std::log10 (std::max (error, 1e-300) / signal));
    }
    EXPECT_LT (worst, -80.0) << "the worst one-second window";
}
