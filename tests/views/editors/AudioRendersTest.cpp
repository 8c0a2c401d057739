// What the audio editor's inspector and the pattern's fades do to the sound: renders of a 1 kHz
// sine and of seeded noise through the offline device, each against the test's own computation
// from the source (a varispeed's and a transposition's frequencies, the fades' linear gains).

#include "tests/views/editors/EditorFixture.h"

#include "engine/BaseAudioPlayer.h"
#include "views/editors/AudioEditorInspector.h"
#include "views/editors/AudioEditorView.h"

#include <cmath>

using namespace EditorTesting;

namespace
{
constexpr double rate = 44100.0;

/** The frequency of the strongest component of the window [from, from + n) of channel 0
    between lo and hi Hz: a Goertzel scan in 1 Hz steps, refined to 0.05 Hz. */
double PeakFrequency (const juce::AudioBuffer<float>& buffer, int from, int n, double lo, double hi)
{
    const auto power = [&] (double f) {
        const double w = juce::MathConstants<double>::twoPi * f / rate, c = 2.0 * std::cos (w);
        double s1 = 0.0, s2 = 0.0;
        const float* x = buffer.getReadPointer (0, from);
        for (int i = 0; i < n; ++i)
        {
            // A Hann window keeps the neighbouring bins' leakage out of the peak.
            const double h = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (n - 1));
            const double s = h * x[i] + c * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        return s1 * s1 + s2 * s2 - c * s1 * s2;
    };
    const auto best = [&] (double a, double b, double step) {
        double at = a, most = -1.0;
        for (double f = a; f <= b; f += step)
            if (const double p = power (f); p > most)
            {
                most = p;
                at = f;
            }
        return at;
    };
    const double coarse = best (lo, hi, 1.0);
    return best (coarse - 1.0, coarse + 1.0, 0.05);
}

/** The index after the last sample louder than the level, 0 for none. */
int SoundingLength (const juce::AudioBuffer<float>& buffer, float level = 0.01f)
{
    for (int i = buffer.getNumSamples(); --i >= 0;)
        if (std::abs (buffer.getSample (0, i)) > level)
            return i + 1;
    return 0;
}

class AudioRenders : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
    }

    void OpenAudio (const juce::AudioBuffer<float>& source)
    {
        const auto file = ui.GetServer().GetLibrary().getChildFile ("Takes").getChildFile ("source.wav");
        WriteWav (file, source);
        audio = AddAudioTrack (file, 8.0);
        ASSERT_NE (audio, nullptr);
    }

    bool PlayerReady() const
    {
        bool ready = false;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            ready = audio->GetAudioPlayer()->IsReady() && audio->GetAudioPlayer()->HasAudio();
        });
        return ready;
    }

    WorkerPools pools;
    PatternData* audio = nullptr;
};

/** Four seconds (8 beats at 120 BPM) of a 1 kHz sine at half scale. */
juce::AudioBuffer<float> Sine()
{
    juce::AudioBuffer<float> b (1, (int) (4.0 * rate));
    for (int i = 0; i < b.getNumSamples(); ++i)
        b.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate));
    return b;
}

/** Four seconds of seeded white noise at half scale. */
juce::AudioBuffer<float> Noise()
{
    juce::AudioBuffer<float> b (1, (int) (4.0 * rate));
    juce::Random random (1138);
    for (int i = 0; i < b.getNumSamples(); ++i)
        b.setSample (0, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
    return b;
}
} // namespace

TEST_F (AudioRenders, StretchVarispeedsPreservePitchRestoresAndSemitonesTranspose)
{
    OpenAudio (Sine());
    auto inspector = ui.Make<AudioEditorInspector>();
    ui.Show (*inspector, { 0, 0, 240, 400 });
    Call (DT_SONG, DF_BPM, {}, ServerValue::FromDouble (100.0));
    ui.Run ([&] { inspector->Update(); });
    forward = [&] (const ServerNotification& n) { inspector->UpdateGui (n); };

    // 16384 samples from the second second: the bin is 2.7 Hz.
    constexpr int window = 16384, from = 44100;
    constexpr double bin = rate / window;
    const struct { const char* name; std::function<void()> edit; double frequency; double length; } steps[] = {
        { "as recorded, looping its four seconds up to the pattern's end", [] {}, 1000.0, 4.0 * 1.2 },
        { "stretched to 100 BPM: played slower, so lower", [&] { ui.Click (inspector->GetStretch(), { 5, 5 }); },
          1000.0 * 100.0 / 120.0, 4.0 * 1.2 },
        { "with its pitch kept", [&] { ui.Click (inspector->GetPreservePitch(), { 5, 5 }); }, 1000.0, 4.0 * 1.2 },
        { "seven semitones up", [&] {
             for (int i = 0; i < 7; ++i)
             {
                 Pass();
                 ui.Click (inspector->GetSemitoneUp(), { 5, 5 });
             }
         }, 1000.0 * std::pow (2.0, 7.0 / 12.0), 4.0 * 1.2 },
    };
    int n = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        Pass();
        step.edit();
        // A stretch prepares its audio on the worker pool.
        ui.GetServer().WaitForJobs();
        ui.Flush();
        ASSERT_TRUE (PlayerReady());
        const auto render = RenderAddedTracks ("step" + juce::String (n++), 12.0);
        ASSERT_GT (render.getNumSamples(), from + window);
        EXPECT_NEAR (PeakFrequency (render, from, window, 500.0, 2000.0), step.frequency, bin);
        // The pattern's eight beats last 4.8 s at 100 BPM; a stretched file fills them exactly.
        EXPECT_NEAR (SoundingLength (render), step.length * rate, 512.0);
    }
}

TEST_F (AudioRenders, OneBeatFadesRampTheRenderLinearlyAtBothEnds)
{
    OpenAudio (Noise());
    const auto plain = RenderAddedTracks ("plain", 8.0);
    Call (DT_PATTERN, DF_FADE_IN, {}, ServerValue::FromDouble (1.0));
    Call (DT_PATTERN, DF_FADE_OUT, {}, ServerValue::FromDouble (1.0));
    ui.Run ([&] {
        EXPECT_EQ (CallServerDirect (DT_PATTERN, DF_FADE_IN).GetDouble(), 1.0);
        EXPECT_EQ (CallServerDirect (DT_PATTERN, DF_FADE_OUT).GetDouble(), 1.0);
    });
    const auto faded = RenderAddedTracks ("faded", 8.0);
    ASSERT_EQ (faded.getNumSamples(), plain.getNumSamples());
    ASSERT_GT (plain.getRMSLevel (0, 0, plain.getNumSamples()), 0.1f) << "the pattern is heard";

    // At 120 BPM a beat is 22050 samples: the gain rises from 0 over the first beat and falls to
    // 0 over the last (the pattern ends at beat 8, sample 176400), and is 1 between.
    constexpr double beat = rate / 2.0, end = 8.0 * beat;
    const auto gain = [&] (int i) { return juce::jlimit (0.0, 1.0, juce::jmin (i / beat, (end - i) / beat)); };
    float worst = 0.0f;
    int worstAt = -1;
    for (int c = 0; c < plain.getNumChannels(); ++c)
        for (int i = 0; i < plain.getNumSamples(); ++i)
            if (const float e = std::abs (faded.getSample (c, i) - (float) gain (i) * plain.getSample (c, i)); e > worst)
            {
                worst = e;
                worstAt = i;
            }
    EXPECT_LT (worst, 2e-4f) << "at sample " << worstAt;
}

TEST_F (AudioRenders, ALoopDraggedOnTheMarkerBarPlaysItsBeatsAgainWithShortRampsAtTheSeam)
{
    OpenAudio (Noise());
    const auto plain = RenderAddedTracks ("plain", 8.0);
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        audio->SetLoop (false);
    });

    auto view = ui.Make<AudioEditorView>();
    forward = [&] (const ServerNotification& n) { view->UpdateGui (n); };
    ui.Run ([&] { view->SetPatternIndex (0); });
    ui.Show (*view, { 0, 0, 760, 320 });
    ui.Flush();
    auto& bar = view->GetLoopMarker();
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto drag = [&] (double from, double to) {
        int w = 0, y = 0;
        ui.Run ([&] { w = bar.getWidth(); y = bar.getHeight() / 2; });
        const auto x = [&] (double beat) { return juce::jlimit (0, w - 1, (int) std::lround (beat * w / 8.0)); };
        Pass();
        ui.Press (bar, { x (from), y }, left);
        // Off the grid by a few pixels: the snap puts the marker on the beat.
        ui.Drag (bar, { x (to) + 3, y });
        ui.Release (bar, { x (to) + 3, y }, left);
        ui.Flush();
    };
    drag (0.0, 2.0);
    drag (8.0, 6.0);
    auto& window = view->GetPatternInspector().GetMenuButton().GetWindow();
    ui.Click (view->GetPatternInspector().GetMenuButton(), { 10, 10 });
    ui.Flush();
    Pass();
    ui.Click (window.GetLoop(), { 5, 5 });
    ui.Flush();
    ui.Run ([&] { window.Hide(); });
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        EXPECT_TRUE (audio->GetLoop());
        EXPECT_EQ (audio->GetLoopStartBeat(), 2.0);
        EXPECT_EQ (audio->GetLoopEndBeat(), 6.0);
    });
    const auto looped = RenderAddedTracks ("looped", 8.0);
    ASSERT_EQ (looped.getNumSamples(), plain.getNumSamples());

    // The song's beat t plays the content at t + the play start, wrapped into [2, 6) once it
    // reaches the loop; each wrap is a seam, where a ramp of 1/512 beat (about 43 samples at
    // 120 BPM) fades the audio out before it and in after it.
    double playStart = 0.0;
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        playStart = audio->GetLoopPlayStart();
    });
    constexpr double beat = rate / 2.0, loopStart = 2.0 * beat, loopLength = 4.0 * beat, ramp = beat / 512.0;
    const auto contentOf = [&] (int i) {
        const double p = i + playStart * beat;
        return (int) std::lround (p < loopStart ? p : loopStart + std::fmod (p - loopStart, loopLength));
    };
    std::vector<double> seams;
    for (double t = loopStart + loopLength - playStart * beat; t <= looped.getNumSamples(); t += loopLength)
        seams.push_back (t);
    ASSERT_FALSE (seams.empty());
    const auto source = [&] (int c, int i) { return plain.getSample (c, contentOf (i)); };
    const auto nearestSeam = [&] (int i) {
        double d = 1e9;
        for (const double seam : seams)
            if (std::abs (i - seam) < std::abs (d))
                d = i - seam;
        return d;
    };
    const auto gain = [&] (int i) { return juce::jlimit (0.0, 1.0, std::abs (nearestSeam (i)) / ramp); };
    float worstAway = 0.0f, worstRamp = 0.0f;
    int worstAt = -1;
    for (int c = 0; c < plain.getNumChannels(); ++c)
        for (int i = 0; i < looped.getNumSamples(); ++i)
        {
            const float e = std::abs (looped.getSample (c, i) - (float) gain (i) * source (c, i));
            if (std::abs (nearestSeam (i)) <= ramp + 1.0)
                // Within a sample of the line the ramp draws.
                worstRamp = juce::jmax (worstRamp, e - (float) (1.0 / ramp) * std::abs (source (c, i)));
            else if (e > worstAway)
            {
                worstAway = e;
                worstAt = i;
            }
        }
    EXPECT_LT (worstAway, 1e-6f) << "at sample " << worstAt;
    EXPECT_LE (worstRamp, 1e-6f);
}
