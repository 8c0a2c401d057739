// The built-in audio effects' editors in a real window: each opened as hosts open it, driven
// through the window's peer, with the processed sound checked against the effects' formulas.

#include "tests/ui/UiHarness.h"
#include "tests/ui/KnobDials.h"

#include "effects/AutoFilterProcessor.h"
#include "effects/AutoWahProcessor.h"
#include "effects/BitCrusherProcessor.h"
#include "effects/ChorusProcessor.h"
#include "effects/CompressorAP.h"
#include "effects/DelayProcessor.h"
#include "effects/DriveProcessor.h"
#include "effects/EqualizerProcessor.h"
#include "effects/FilteringAudioProcessor.h"
#include "effects/FlangerProcessor.h"
#include "effects/GaterProcessor.h"
#include "effects/GlitchProcessor.h"
#include "effects/LimiterProcessor.h"
#include "effects/ReverbProcessor.h"
#include "app/WindowScheme.h"
#include "views/effects/AutoWahUI.h"
#include "views/effects/BitCrusherUI.h"
#include "views/effects/ChorusUI.h"
#include "views/effects/CompressorUI.h"
#include "views/effects/DelayUI.h"
#include "plugins/PluginPlayHead.h"
#include "views/effects/DriveUI.h"
#include "views/effects/DynFilterControls.h"
#include "views/effects/EffectEditors.h"
#include "ui/FFTView.h"
#include "views/effects/EqualizerUI.h"
#include "views/effects/FilterControls.h"
#include "views/effects/FlangerUI.h"
#include "views/effects/GaterUI.h"
#include "views/effects/GlitchMachineUI.h"
#include "views/effects/LevelIndicator.h"
#include "views/effects/LFOUI.h"
#include "views/effects/LimiterUI.h"
#include "views/effects/Reverb_Editor.h"

#include <complex>
#include <set>

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

class EffectEditors : public ::testing::Test
{
protected:
    void SetUp() override { ui.Run ([] { RegisterEffectEditors(); }); }

    void TearDown() override
    {
        Close();
        effects.clear();
    }

    /** A processor from the effect's class, prepared at 44.1 kHz / 512; the fixture keeps it
        until its editor is closed. */
    template <typename Effect>
    Effect& Create()
    {
        auto effect = std::make_unique<Effect>();
        auto& made = *effect;
        made.prepareToPlay (rate, blockSize);
        effects.push_back (std::move (effect));
        return made;
    }

    void Close()
    {
        ui.Run ([this] {
            delete editor;
            editor = nullptr;
        });
    }

    /** Opens the effect's editor through createEditorIfNeeded and shows it in the window. */
    template <typename Editor>
    Editor& Open (InternalPlugin& effect)
    {
        ui.Run ([&] {
            ASSERT_TRUE (effect.hasEditor());
            editor = effect.createEditorIfNeeded();
        });
        auto* typed = dynamic_cast<Editor*> (editor);
        EXPECT_NE (typed, nullptr);
        // The displays' real timers stop: the tests tick them, so that meters, analysers and
        // histories are in a known state.
        ui.Run ([this] { StopTimers (*editor); });
        ui.Show (*editor, editor->getBounds().withPosition (20, 20));
        ui.Flush();
        return *typed;
    }

    static void StopTimers (juce::Component& component)
    {
        if (auto* timer = dynamic_cast<juce::Timer*> (&component))
            timer->stopTimer();
        for (auto* child : component.getChildren())
            StopTimers (*child);
    }

    /** Every knob shows its parameter's value now and its name (the value label's second is
        over), then the view is compared with its golden. Message thread. */
    static ::testing::AssertionResult Golden (juce::Component& view, const juce::String& name)
    {
        Settle (view);
        return UiHarness::MatchesGolden (view, name);
    }

    static void Settle (juce::Component& component)
    {
        if (auto* knob = dynamic_cast<CustomKnob*> (&component))
        {
            knob->RefreshFromParameter();
            if (auto* label = knob->GetNameLabel())
                label->timerCallback();
        }
        for (auto* child : component.getChildren())
            Settle (*child);
    }

    /** A vertical drag of the knob by dy pixels (up is negative). */
    void DragKnob (juce::Component& knob, int dy)
    {
        const juce::Point<int> start { knob.getWidth() / 2, knob.getHeight() / 2 };
        ui.Press (knob, start, juce::ModifierKeys::leftButtonModifier);
        for (int step = 1; step <= 4; ++step)
            ui.Drag (knob, start.translated (0, dy * step / 4));
        ui.Release (knob, start.translated (0, dy), juce::ModifierKeys::leftButtonModifier);
        ui.Flush();
    }

    /** Runs a block of the signal through the effect on this (non-message) thread. */
    static juce::AudioBuffer<float> Process (InternalPlugin& effect, const juce::AudioBuffer<float>& input)
    {
        juce::AudioBuffer<float> buffer (input);
        juce::MidiBuffer midi;
        effect.processBlock (buffer, midi);
        return buffer;
    }

    static juce::AudioBuffer<float> Ramp()
    {
        juce::AudioBuffer<float> ramp (2, blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ramp.setSample (c, i, -0.9f + 1.8f * (float) i / (float) (blockSize - 1));
        return ramp;
    }

    static juce::Colour Pixel (juce::Component& c, int x, int y) { return UiHarness::Snapshot (c).getPixelAt (x, y); }

    UiHarness ui;
    std::vector<std::unique_ptr<InternalPlugin>> effects;
    juce::AudioProcessorEditor* editor = nullptr;
};
} // namespace

// Each editor opens at its layout's size at scale 1 (margin 15, knob 59, label 20, unit 65, row 40).
// A square knob grows by its name (n = 19 = 1.5 x 13), so an editor that ends below a knob grows
// with it, and every knob draws its dial whole.
TEST_F (EffectEditors, EditorsOpenAtTheirLayoutSizes)
{
    auto& limiter = Create<LimiterProcessor>();
    auto& drive = Create<DriveProcessor>();
    auto& crusher = Create<BitCrusherProcessor>();
    auto& chorus = Create<ChorusProcessor>();
    auto& flanger = Create<FlangerProcessor>();
    auto& lfo = Create<LFOProcessor>();
    auto& compressor = Create<CompressorAP>();
    auto& filter = Create<FilteringAudioProcessor>();
    auto& wah = Create<AutoWahProcessor>();
    auto& equalizer = Create<EqualizerProcessor>();
    auto& delay = Create<DelayProcessor>();
    auto& reverb = Create<ReverbProcessor>();
    auto& autoFilter = Create<AutoFilterProcessor>();
    auto& gater = Create<GaterProcessor>();
    auto& glitch = Create<GlitchProcessor>();
    struct Row
    {
        InternalPlugin* effect;
        const char* name;
        int width, height;
        const char* golden;
    } rows[] = {
        { &limiter, "Limiter", 163, 227, "effect_limiter" },   // 2*59 + 3*15, 3*59 + 20 + 2*15
        // The button, under the Hardness knob's name, is lower than the indicator: 15 + (int) (1.5*59 + 15) + 59 + n + 40 + 15
        { &drive, "Drive", 163, 236, "effect_drive" },
        { &crusher, "BitCrusher", 237, 118, "effect_bitcrusher" },   // 3*59 + 4*15, 2*15 + 1.5*59
        { &chorus, "Chorus", 293, 184, "effect_chorus" },   // 3*40 + 4*15 + 98 + 15, 15 + 2*40 + 15 + 40 + n + 15
        { &lfo, "", 276, 241, "effect_lfo" },               // 15 + 30 + 2*59 + 98 + 15, 2*59 + 59 + n + 3*15
        { &flanger, "Flanger", 276, 241, "effect_flanger" },   // the LFO editor's size
        // Settles from 600: w = 180 + w / 3 + 70, so 375; 2*15 + (int) (4.5 * 40)
        { &compressor, "Compressor", 375, 210, "effect_compressor" },
        // 15 + 98 + 15 + 196 + 15 + 59 + 15, max (4*40 + 2*15, 15 + 2*(59 + n) + 20 + 15)
        { &filter, "Filter", 413, 206, "effect_filter" },
        // 15 + 59 + 15 + 160 + 15 + 59 + 15 + 98 + 15 + 160 + 15 + 59 + 15, 15 + 160 + 15
        { &wah, "AutoWah", 700, 190, "effect_autowah" },
        // 15 + 40 + 15 + (8*65 + 3*15) + 15, 15 + (int) (4.5 * 40) + 15 + 40 + 15
        { &equalizer, "Equalizer", 650, 265, "effect_equalizer" },
        // 3*15 + 65 + 2 * (2*59 + 15) + 2*15 + 15, 15 + (int) (1.5*59) + 59 + 15 + 20 + 40 + 15
        { &delay, "Delay", 421, 252, "effect_delay" },
        // 15 + 59 + 15 + 59 + 15 + 4*59 + 15 + 59 + 15, 15 + 3*59 + 15
        { &reverb, "Reverb", 488, 207, "effect_reverb" },
        // 15 + (2*98 + 3*15 + 59) + 98 + 15 + 196 + 15 + 59 + 15, max (4*40 + 2*15, 2*98 + 2*15)
        { &autoFilter, "AutoFilter", 713, 226, "effect_autofilter" },
        // 15 + 65 + 15 + 8 * min (98 / 2, 65) + 15, 15 + 4*40 + 15
        { &gater, "Gater", 502, 190, "effect_gater" },
        // 2*65 + 2*15 + 8 * round (40 / 0.62) + 2 * (15 + 65), 15 + 3*40 + 40 + 15
        { &glitch, "Duveri6", 840, 190, "effect_glitch" },
    };
    for (auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // A known count of blocks first, so that meters and histories show a fixed state.
        for (int block = 0; block < 40; ++block)
            Process (*row.effect, Ramp());
        auto& view = Open<juce::AudioProcessorEditor> (*row.effect);
        if (auto* controls = dynamic_cast<FilterControls*> (&view))
            ui.Run ([&] { controls->GetChart().timerCallback(); });
        if (auto* wahView = dynamic_cast<AutoWahUI*> (&view))
            ui.Run ([&] {
                wahView->GetChart().timerCallback();
                // The window paints the history an unknown number of times; a full scroll
                // of the steady envelope fixes it.
                for (int paint = 0; paint < EnvHistoryGraph::historySize; ++paint)
                    UiHarness::Snapshot (wahView->GetHistory());
            });
        ui.Run ([&] {
            EXPECT_EQ (view.getName(), row.name);
            EXPECT_EQ (view.getWidth(), row.width);
            EXPECT_EQ (view.getHeight(), row.height);
            KnobDials::ExpectWhole (view);
            EXPECT_TRUE (Golden (view, row.golden));
        });
        Close();
    }
}

// The meter's height: 0 at -60 dB and below, 1 at 0 dB, linear in dB between.
TEST_F (EffectEditors, LevelIndicatorMapsLevelsOnASixtyDecibelScale)
{
    const struct { double level, proportion; } rows[] = {
        { 0.0, 0.0 }, { -0.5, 0.0 }, { 0.0001, 0.0 }, { 0.001, 0.0 }, { 0.01, 1.0 / 3.0 }, { 0.1, 2.0 / 3.0 }, { 1.0, 1.0 }, { 4.0, 1.0 },
    };
    for (auto row : rows)
        EXPECT_NEAR (LevelIndicator::LevelToProportion (row.level), row.proportion, 1e-9) << row.level;
}

// The limiter's Gain indicator shows the compressor's output levels: after a loud block the bars
// rise to the level's height; the Release knob's drag follows the 200-px rule.
TEST_F (EffectEditors, LimiterShowsItsOutputLevelAndSetsRelease)
{
    auto& limiter = Create<LimiterProcessor>();
    auto& view = Open<LimiterUI> (limiter);

    // 40 px up moves the knob's (skewed) proportion by 40 / 200.
    auto* release = limiter.GetManagedParameter (1);
    const double before = release->ApplySkew ((float) release->GetNormalisedValue());
    DragKnob (view.GetReleaseKnob(), -40);
    EXPECT_NEAR (release->ApplySkew ((float) release->GetNormalisedValue()), juce::jmin (1.0, before + 40.0 / 200.0), 1e-5);

    // A silent meter is the indicator's own colour at the bottom; a loud block lights it.
    auto& gain = view.GetGainIndicator();
    juce::Colour silent, lit;
    const int probeX = 5, probeY = gain.getHeight() / 2;
    ui.Run ([&] { gain.timerCallback(); silent = Pixel (gain, probeX, probeY); });
    juce::AudioBuffer<float> loud (2, blockSize);
    for (int i = 0; i < blockSize; ++i)
        for (int c = 0; c < 2; ++c)
            loud.setSample (c, i, 0.05f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / rate));
    for (int b = 0; b < 20; ++b)
        Process (limiter, loud);
    const double level = limiter.GetCompressor().GetOutputLevel (0);
    // About -29 dB: the bar's top is near the middle.
    ASSERT_GT (level, 0.02);
    ASSERT_LT (level, 0.05);
    ui.Run ([&] {
        gain.timerCallback();
        view.GetReleaseKnob().GetNameLabel()->timerCallback();
        const int top = (int) std::ceil ((1.0 - LevelIndicator::LevelToProportion (level)) * gain.getHeight());
        lit = Pixel (gain, probeX, top + 3);
        EXPECT_EQ (Pixel (gain, probeX, top - 3).getARGB(), silent.getARGB());
        EXPECT_TRUE (Golden (view, "effect_limiter_metering"));
    });
    EXPECT_NE (lit.getARGB(), silent.getARGB());
    EXPECT_GT (lit.getGreen(), 100) << "the meter's gradient, not the panel";
}

// Drive: a Pre Gain drag raises the gain by the drag's share of 0..50 dB, and the block comes out
// as the clipper's formula on the amplified ramp; the overdrive button sets the parameter and
// follows a loaded state.
TEST_F (EffectEditors, DrivePreGainAndOverdriveReachTheSound)
{
    auto& drive = Create<DriveProcessor>();
    auto& view = Open<DriveUI> (drive);
    auto* preGain = drive.GetManagedParameter (0);
    const double before = preGain->GetValueAsDouble();
    DragKnob (view.GetPreGainKnob(), -40);
    const double after = preGain->GetValueAsDouble();
    EXPECT_NEAR (after, before + 50.0 * 40.0 / 200.0, 1e-4);

    for (bool overdrive : { false, true })
    {
        SCOPED_TRACE (overdrive);
        if (overdrive)
        {
            ui.Click (view.GetOverdriveButton(), { 10, 10 });
            ui.Flush();
            EXPECT_EQ (drive.GetManagedParameter (3)->GetNormalisedValue(), 1.0);
        }
        const auto input = Ramp();
        const auto output = Process (drive, input);
        const float g = std::pow (2.0f, (float) after / 6.0f);
        const float k = std::pow (2.0f, (float) drive.GetManagedParameter (1)->GetValueAsDouble());
        const float t = std::pow (2.0f, (float) drive.GetManagedParameter (2)->GetValueAsDouble() / 6.0f);
        for (int i = 0; i < blockSize; ++i)
        {
            float x = input.getSample (0, i) * g;
            const float s = x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
            if (overdrive)
                x = s * std::sqrt (std::abs (x));
            const float h = std::abs (x);
            const float expected = h > t ? s * h / (h - t + k) : x;
            ASSERT_NEAR (output.getSample (0, i), expected, 1e-5f) << i;
        }
    }
    ui.Run ([&] { EXPECT_TRUE (view.GetOverdriveButton().getToggleState()); });

    // A loaded state with overdrive off turns the button off without a click.
    juce::MemoryBlock state;
    drive.GetManagedParameter (3)->SetNormalisedValueWithNotification (0.0, ParameterValueObject::notifyAll);
    ui.Run ([&] { drive.getStateInformation (state); });
    drive.GetManagedParameter (3)->SetNormalisedValueWithNotification (1.0, ParameterValueObject::notifyAll);
    ui.Run ([&] { drive.setStateInformation (state.getData(), (int) state.getSize()); });
    ui.Flush();
    ui.Run ([&] {
        view.GetPreGainKnob().GetNameLabel()->timerCallback();
        EXPECT_FALSE (view.GetOverdriveButton().getToggleState());
        EXPECT_EQ (drive.GetManagedParameter (3)->GetNormalisedValue(), 0.0);
        EXPECT_TRUE (Golden (view, "effect_drive_edited"));
    });
}

// Bit crusher: a Bits drag down sets fewer bits, and a ramp then comes out on at most 2 * 2^bits
// levels (the grid's steps on both signs), no noise.
TEST_F (EffectEditors, BitCrusherBitsSetTheCountOfLevels)
{
    auto& crusher = Create<BitCrusherProcessor>();
    crusher.SetRandomSeed (7);
    crusher.GetManagedParameter (0)->SetValue (0.0, ParameterValueObject::notifyAll);
    auto& view = Open<BitCrusherUI> (crusher);
    ui.Run ([&] {
        EXPECT_EQ (view.GetKnob (0).getName(), "Noise");
        EXPECT_EQ (view.GetKnob (1).getName(), "Bits");
        EXPECT_EQ (view.GetKnob (2).getName(), "Rate");
    });
    auto* bits = crusher.GetManagedParameter (1);
    ASSERT_DOUBLE_EQ (bits->GetValueAsDouble(), 16.0);
    // 16 bits is normalised (16 - 1) / 23; 120 px down takes 0.6 of the range off.
    DragKnob (view.GetKnob (1), 120);
    const double expectedBits = std::round (1.0 + 23.0 * juce::jmax (0.0, 15.0 / 23.0 - 0.6));
    EXPECT_DOUBLE_EQ (bits->GetValueAsDouble(), expectedBits);

    const auto output = Process (crusher, Ramp());
    std::set<float> levels;
    for (int i = 0; i < blockSize; ++i)
        levels.insert (output.getSample (0, i));
    const auto steps = (size_t) std::pow (2.0, expectedBits);
    EXPECT_LE (levels.size(), 2 * steps);
    EXPECT_GE (levels.size(), steps);
}

// The LFO graph's handle: x is Speed's skewed proportion, y Depth's from the bottom; a press
// anywhere puts the handle there (the chorus's graph and the flanger's LFO editor alike).
TEST_F (EffectEditors, LfoGraphHandleSetsSpeedAndDepth)
{
    auto& chorus = Create<ChorusProcessor>();
    auto& view = Open<ChorusUI> (chorus);
    auto& graph = view.GetGraph();
    auto* speedParameter = chorus.GetLFO().GetSpeedParameter();
    auto* depthParameter = chorus.GetLFO().GetDepthParameter();
    ASSERT_EQ (chorus.GetManagedParameter (ChorusUI::speed), speedParameter);
    const struct { double x, y; } rows[] = { { 0.25, 0.25 }, { 0.75, 0.6 }, { 0.0, 1.0 }, { 1.0, 0.0 } };
    for (auto row : rows)
    {
        SCOPED_TRACE (juce::String (row.x) + ", " + juce::String (row.y));
        const juce::Point<int> at { juce::jmin (graph.getWidth() - 1, (int) (row.x * graph.getWidth())),
                                    juce::jmin (graph.getHeight() - 1, (int) (row.y * graph.getHeight())) };
        ui.Click (graph, at);
        ui.Flush();
        const double sx = (double) at.x / graph.getWidth(), sy = 1.0 - (double) at.y / graph.getHeight();
        EXPECT_NEAR (speedParameter->ApplySkew ((float) speedParameter->GetNormalisedValue()), sx, 1e-4);
        EXPECT_NEAR (depthParameter->ApplySkew ((float) depthParameter->GetNormalisedValue()), sy, 1e-4);
        ui.Run ([&] {
            const auto handle = graph.GetHandleCentre();
            EXPECT_NEAR (handle.x, at.x, 0.5);
            EXPECT_NEAR (handle.y, at.y, 0.5);
            // The handle's centre is drawn in the handle colour.
            EXPECT_EQ (Pixel (graph, juce::jlimit (2, graph.getWidth() - 3, at.x), juce::jlimit (2, graph.getHeight() - 3, at.y)),
                       WindowScheme::GetInstance()->GetPalette().GetRoles().yellow);
        });
    }
}

// Chorus Stereo: a click sets the parameter (1, then 0), and a change of the parameter from
// elsewhere moves the button without echoing back.
TEST_F (EffectEditors, ChorusStereoButtonFollowsAndSetsItsParameter)
{
    auto& chorus = Create<ChorusProcessor>();
    auto& view = Open<ChorusUI> (chorus);
    auto* stereo = chorus.GetManagedParameter (ChorusUI::stereo);
    ui.Run ([&] {
        EXPECT_FALSE (view.GetStereoButton().getToggleState());
        EXPECT_FALSE (view.GetKnob (ChorusUI::stereo).isVisible());
    });
    for (double expected : { 1.0, 0.0 })
    {
        ui.Click (view.GetStereoButton(), { 10, 10 });
        ui.Flush();
        EXPECT_EQ (stereo->GetValueAsDouble(), expected);
    }
    stereo->SetNormalisedValueWithNotification (1.0, ParameterValueObject::notifyAll);
    ui.Flush();
    ui.Run ([&] { EXPECT_TRUE (view.GetStereoButton().getToggleState()); });
    EXPECT_EQ (stereo->GetValueAsDouble(), 1.0);
}

// LFO: "BPM Sync" turns the Speed into measures and back; the wave buttons stay hidden but
// set the generator's shape, the corner mode with shape 3 only.
TEST_F (EffectEditors, LfoSyncAndWaveShapes)
{
    auto& lfo = Create<LFOProcessor>();
    auto& view = Open<LFOUI> (lfo);
    for (bool on : { true, false })
    {
        ui.Click (view.GetSyncButton(), { 10, 10 });
        ui.Flush();
        EXPECT_EQ (lfo.GetTempoSync(), on);
        EXPECT_EQ (lfo.GetSpeedParameter()->GetUnits(), on ? "meas" : "Hz");
    }
    for (int type : { 3, 1, 4, 0 })
    {
        ui.Run ([&] {
            EXPECT_FALSE (view.GetWaveButton (type).isVisible());
            view.GetWaveButton (type).triggerClick();
        });
        ui.Flush();
        EXPECT_EQ (lfo.GetWaveGenerator().GetWaveType(), type);
        EXPECT_EQ (lfo.GetWaveGenerator().GetCornerMode(), type == 3);
        ui.Run ([&] {
            for (int t = 0; t < LFOUI::numWaveShapes; ++t)
                EXPECT_EQ (view.GetWaveButton (t).getToggleState(), t == type);
        });
    }
}

// Opening and closing an editor leaves the sound as it was: a processor whose editor was opened
// renders the same samples as an untouched twin.
TEST_F (EffectEditors, OpeningAnEditorChangesNothing)
{
    const auto input = Ramp();
    const auto renderTwice = [&] (auto& untouched, auto& opened) {
        Open<juce::AudioProcessorEditor> (opened);
        ui.Advance (1000);
        Close();
        for (auto* effect : { static_cast<InternalPlugin*> (&untouched), static_cast<InternalPlugin*> (&opened) })
            if (auto* crusher = dynamic_cast<BitCrusherProcessor*> (effect))
                crusher->SetRandomSeed (3);
            else if (auto* glitch = dynamic_cast<GlitchProcessor*> (effect))
            {
                glitch->SetSeed (3);
                glitch->GetCrusher().SetRandomSeed (3);
            }
        for (int block = 0; block < 4; ++block)
        {
            const auto a = Process (untouched, input), b = Process (opened, input);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << untouched.getName() << " block " << block << " sample " << i;
        }
    };
    renderTwice (Create<LimiterProcessor>(), Create<LimiterProcessor>());
    renderTwice (Create<DriveProcessor>(), Create<DriveProcessor>());
    renderTwice (Create<BitCrusherProcessor>(), Create<BitCrusherProcessor>());
    renderTwice (Create<ChorusProcessor>(), Create<ChorusProcessor>());
    renderTwice (Create<FlangerProcessor>(), Create<FlangerProcessor>());
    renderTwice (Create<LFOProcessor>(), Create<LFOProcessor>());
    renderTwice (Create<CompressorAP>(), Create<CompressorAP>());
    renderTwice (Create<FilteringAudioProcessor>(), Create<FilteringAudioProcessor>());
    renderTwice (Create<AutoWahProcessor>(), Create<AutoWahProcessor>());
    renderTwice (Create<EqualizerProcessor>(), Create<EqualizerProcessor>());
    renderTwice (Create<DelayProcessor>(), Create<DelayProcessor>());
    renderTwice (Create<ReverbProcessor>(), Create<ReverbProcessor>());
    renderTwice (Create<AutoFilterProcessor>(), Create<AutoFilterProcessor>());
    renderTwice (Create<GaterProcessor>(), Create<GaterProcessor>());
    renderTwice (Create<GlitchProcessor>(), Create<GlitchProcessor>());
}

namespace
{
juce::AudioBuffer<float> Tone (float amplitude)
{
    juce::AudioBuffer<float> tone (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            tone.setSample (c, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));
    return tone;
}

/** The output's RMS in dB once the compressor has settled on a steady tone. */
double SettledLevel (CompressorAP& compressor, float amplitude)
{
    compressor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> out;
    juce::MidiBuffer midi;
    for (int block = 0; block < 60; ++block)
    {
        out = Tone (amplitude);
        compressor.processBlock (out, midi);
    }
    return juce::Decibels::gainToDecibels ((double) out.getRMSLevel (0, 0, blockSize));
}
} // namespace

// A drag in the compressor's graph sets Threshold from the height (top 0 dB, bottom -40 dB) and
// Ratio from the x; two tones 6 dB apart above the threshold then come out (1 - r) x 6 dB apart.
TEST_F (EffectEditors, CompressorGraphDragSetsThresholdAndRatio)
{
    auto& compressor = Create<CompressorAP>();
    auto& view = Open<CompressorUI> (compressor);
    auto& graph = view.GetGraph();
    auto* threshold = compressor.GetManagedParameter (CompressorAP::thresholdIndex);
    auto* ratio = compressor.GetManagedParameter (CompressorAP::ratioIndex);
    const auto drag = [&] (juce::Point<int> to) {
        ui.Press (graph, { graph.getWidth() / 2, graph.getHeight() / 2 }, juce::ModifierKeys::leftButtonModifier);
        ui.Drag (graph, to);
        ui.Release (graph, to, juce::ModifierKeys::leftButtonModifier);
        ui.Flush();
    };
    const int w = graph.getWidth(), h = graph.getHeight();
    drag ({ -20, -20 });
    EXPECT_DOUBLE_EQ (threshold->GetValueAsDouble(), 0.0);
    EXPECT_DOUBLE_EQ (ratio->GetValueAsDouble(), 0.0);
    drag ({ w + 20, h + 20 });
    EXPECT_DOUBLE_EQ (threshold->GetValueAsDouble(), -40.0);
    EXPECT_DOUBLE_EQ (ratio->GetValueAsDouble(), 1.0);

    for (double fraction : { 0.25, 0.5, 0.75 })
    {
        SCOPED_TRACE (fraction);
        const juce::Point<int> at { (int) (fraction * w), h - 1 };
        drag (at);
        const double r = (double) at.x / w;
        EXPECT_NEAR (ratio->GetValueAsDouble(), r, 1e-6);
        EXPECT_NEAR (threshold->GetValueAsDouble(), -40.0 * (double) at.y / h, 1e-6);
        const double quiet = SettledLevel (compressor, 0.25f), loud = SettledLevel (compressor, 0.5f);
        EXPECT_NEAR (loud - quiet, (1.0 - r) * 20.0 * std::log10 (2.0), 0.1);
    }
}

// The operating point sits at the input and output levels on the 40 dB axes, in gold; silence
// puts it outside the panel and draws no gain-reduction bar.
TEST_F (EffectEditors, CompressorShowsTheOperatingPoint)
{
    auto& compressor = Create<CompressorAP>();
    auto& view = Open<CompressorUI> (compressor);
    auto& graph = view.GetGraph();
    const auto gold = juce::Colour (0xffffd700);
    ui.Run ([&] {
        const auto silent = graph.GetOperatingPoint();
        EXPECT_EQ (silent.x, (int) (graph.getWidth() * -60.0 / 40.0));
        EXPECT_EQ (silent.y, (int) (graph.getHeight() * 2.5));
        const auto snapshot = UiHarness::Snapshot (graph);
        for (int y = 0; y < graph.getHeight(); ++y)
            for (int x = 0; x < graph.getWidth(); ++x)
                ASSERT_NE (snapshot.getPixelAt (x, y), gold) << x << ", " << y;
    });
    for (int block = 0; block < 60; ++block)
        Process (compressor, Tone (0.25f));
    const double in = 0.5 * (compressor.GetInputLevel (0) + compressor.GetInputLevel (1));
    const double out = 0.5 * (compressor.GetOutputLevel (0) + compressor.GetOutputLevel (1));
    ui.Run ([&] {
        const auto point = graph.GetOperatingPoint();
        const double w = graph.getWidth(), h = graph.getHeight();
        EXPECT_EQ (point.x, (int) (w * (juce::Decibels::gainToDecibels (in) + 40.0) / 40.0));
        EXPECT_EQ (point.y, (int) ((1.0 - (juce::Decibels::gainToDecibels (out) + 40.0) / 40.0) * h));
        EXPECT_EQ (UiHarness::Snapshot (graph).getPixelAt (point.x, point.y), gold);
        graph.timerCallback();
        for (int c = 0; c < CompressorUI::numControls; ++c)
            view.GetControl (c).GetNameLabel()->timerCallback();
        EXPECT_TRUE (Golden (view, "effect_compressor_metering"));
    });
}

namespace
{
/** The cookbook low pass's magnitude at f for cutoff f0 and Q, at the rate. */
double CookbookLowPass (double f, double f0, double q, double sampleRate)
{
    const double w0 = 2.0 * juce::MathConstants<double>::pi * f0 / sampleRate, alpha = std::sin (w0) / (2.0 * q), c = std::cos (w0);
    const std::complex<double> z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / sampleRate), z2 = z1 * z1;
    const auto numerator = (1.0 - c) / 2.0 * (1.0 + 2.0 * z1 + z2);
    const auto denominator = (1.0 + alpha) - 2.0 * c * z1 + (1.0 - alpha) * z2;
    return std::abs (numerator / denominator);
}

/** The gain in dB of a steady sine at hz once the effect has settled, from the RMS of the
    last blocks. */
double SteadyGainDb (InternalPlugin& effect, double hz, double sampleRate, float amplitude = 0.25f)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0, inSum = 0.0, outSum = 0.0;
    for (int b = 0; b < 200; ++b)
    {
        for (int i = 0; i < blockSize; ++i, phase += 2.0 * juce::MathConstants<double>::pi * hz / sampleRate)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, i, amplitude * (float) std::sin (phase));
        if (b >= 150)
            inSum += juce::square ((double) block.getRMSLevel (0, 0, blockSize));
        effect.processBlock (block, midi);
        if (b >= 150)
            outSum += juce::square ((double) block.getRMSLevel (0, 0, blockSize));
    }
    return 10.0 * std::log10 (outSum / inSum);
}
} // namespace

// A click in the filter chart sets Freq on the log axis and Res from the height; at Q 0.7071 the
// low pass is 3.01 dB down at the handle's frequency, in the chart (evaluated at the processor's
// own rate) and in the sound, at 44.1, 48 and 96 kHz.
TEST_F (EffectEditors, FilterChartHandleFrequencyIsThreeDecibelsDown)
{
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        auto& filter = Create<FilteringAudioProcessor>();
        filter.prepareToPlay (sampleRate, blockSize);
        auto& view = Open<FilterControls> (filter);
        auto& chart = view.GetChart();
        const int x = (int) (0.45 * chart.getWidth());
        ui.Click (chart, { x, chart.getHeight() / 2 });
        ui.Flush();
        const double hz = BrickWallChart::PositionToFrequency ((double) x / chart.getWidth());
        EXPECT_NEAR (filter.GetManagedParameter (0)->GetValueAsDouble(), hz, 1e-6 * hz);

        // Res at Q 0.7071 through the design's own control mapping.
        auto design = FilteringAudioProcessor::CreateDesign (1, 1);
        const int q = design->findParamId (Dsp::idQ);
        ASSERT_GE (q, 0);
        filter.GetManagedParameter (1)->SetNormalisedValueWithNotification (design->getParamInfo (q).toControlValue (0.7071),
                                                                            ParameterValueObject::notifyAll);
        ui.Flush();
        double installedQ = 0.0;
        ui.Run ([&] {
            const juce::ScopedLock sl (filter.GetProcessingLock());
            installedQ = filter.GetDesign()->getParam (q);
        });
        ASSERT_NEAR (installedQ, 0.7071, 1e-3);

        ui.Run ([&] {
            chart.RebuildResponse();
            const auto& magnitudes = chart.GetMagnitudes();
            const int n = (int) magnitudes.size();
            ASSERT_GT (n, 0);
            const int j = juce::roundToInt (BrickWallChart::FrequencyToPosition (hz) * n);
            const double fj = BrickWallChart::PositionToFrequency ((double) j / n);
            EXPECT_NEAR (magnitudes[(size_t) j], CookbookLowPass (fj, hz, installedQ, sampleRate), 1e-3);
            // Across the axis, not just at the handle.
            for (int k : { 0, n / 4, n / 2, 3 * n / 4, n - 1 })
                EXPECT_NEAR (magnitudes[(size_t) k], CookbookLowPass (BrickWallChart::PositionToFrequency ((double) k / n), hz, installedQ, sampleRate), 1e-3) << k;
        });

        // The sound: a steady sine at the handle's frequency comes out 3.01 dB down.
        EXPECT_NEAR (SteadyGainDb (filter, hz, sampleRate, 0.5f), -3.01, 0.05);
        ui.Run ([&] {
            for (int k = 0; k < 2; ++k)
                view.GetKnob (k).GetNameLabel()->timerCallback();
            if (sampleRate == 44100.0)
                EXPECT_TRUE (Golden (view, "effect_filter_edited"));
        });
        Close();
    }
}

// The type buttons select 1, 2, 4 and 5; the lit button follows the processor's type, and the
// types no button stands for (6 to 9) light none. The right edge of the chart is 20 kHz.
TEST_F (EffectEditors, FilterTypeButtonsAndTheChartsRightEdge)
{
    auto& filter = Create<FilteringAudioProcessor>();
    auto& view = Open<FilterControls> (filter);
    for (int b : { 2, 0, 3, 1 })
    {
        ui.Click (view.GetTypeButton (b), { 20, 10 });
        ui.Flush();
        EXPECT_EQ (filter.GetFilterType(), FilterControls::TypeOfButton (b));
        ui.Run ([&] {
            for (int other = 0; other < FilterControls::numTypeButtons; ++other)
                EXPECT_EQ (view.GetTypeButton (other).getToggleState(), other == b) << b;
        });
    }
    const struct { int type, lit; } rows[] = { { 1, 0 }, { 3, 2 }, { 4, 2 }, { 6, -1 }, { 7, -1 }, { 8, -1 }, { 9, -1 } };
    for (auto row : rows)
    {
        ui.Run ([&] { filter.SetFilterType (row.type); filter.sendSynchronousChangeMessage(); });
        ui.Run ([&] {
            for (int b = 0; b < FilterControls::numTypeButtons; ++b)
                EXPECT_EQ (view.GetTypeButton (b).getToggleState(), b == row.lit) << row.type;
        });
    }
    auto& chart = view.GetChart();
    ui.Click (chart, { chart.getWidth() - 1, 10 });
    ui.Press (chart, { chart.getWidth() - 1, 10 }, juce::ModifierKeys::leftButtonModifier);
    ui.Drag (chart, { chart.getWidth() + 30, 10 });
    ui.Release (chart, { chart.getWidth() + 30, 10 }, juce::ModifierKeys::leftButtonModifier);
    ui.Flush();
    EXPECT_DOUBLE_EQ (filter.GetManagedParameter (0)->GetValueAsDouble(), 20000.0);
    ui.Run ([&] { EXPECT_NEAR (chart.GetHandleCentre().x, chart.getWidth(), 0.5); });
}

// Auto-wah: the type buttons set the filter's type 1, 2, 3 and 5 and follow it; a drag in the
// envelope history sets Threshold from the height, as a host does; each paint scrolls the
// history by one column, the newest bar as high as the envelope on the 40 dB scale.
TEST_F (EffectEditors, AutoWahTypesThresholdAndHistory)
{
    auto& wah = Create<AutoWahProcessor>();
    auto& view = Open<AutoWahUI> (wah);
    for (int b : { 3, 1, 0, 2 })
    {
        ui.Click (view.GetTypeButton (b), { 20, 10 });
        ui.Flush();
        EXPECT_EQ (wah.GetFilter().GetFilterType(), AutoWahUI::TypeOfButton (b));
        ui.Run ([&] {
            for (int other = 0; other < AutoWahUI::numTypeButtons; ++other)
                EXPECT_EQ (view.GetTypeButton (other).getToggleState(), other == b);
        });
    }
    EXPECT_EQ (AutoWahUI::TypeOfButton (3), 5);
    ui.Run ([&] { wah.GetFilter().SetFilterType (4); wah.GetFilter().sendSynchronousChangeMessage(); });
    ui.Run ([&] {
        for (int b = 0; b < AutoWahUI::numTypeButtons; ++b)
            EXPECT_FALSE (view.GetTypeButton (b).getToggleState()) << "band pass 2 has no button here";
    });

    auto& history = view.GetHistory();
    auto* threshold = wah.GetManagedParameter (0);
    for (double fraction : { 0.25, 0.8 })
    {
        const int y = (int) (fraction * history.getHeight());
        ui.Press (history, { 20, 5 }, juce::ModifierKeys::leftButtonModifier);
        ui.Drag (history, { 20, y });
        ui.Release (history, { 20, y }, juce::ModifierKeys::leftButtonModifier);
        ui.Flush();
        EXPECT_NEAR (threshold->GetNormalisedValue(), 1.0 - (double) y / history.getHeight(), 1e-6);
    }

    for (int block = 0; block < 40; ++block)
        Process (wah, Tone (0.1f));
    const double d = EnvHistoryGraph::EnvelopeToProportion (wah.GetFollower().GetEnvelope());
    ASSERT_GT (d, 0.2);
    ui.Run ([&] {
        for (int paint = 0; paint < 3; ++paint)
            UiHarness::Snapshot (history);
        const auto& image = history.GetHistory();
        const int size = EnvHistoryGraph::historySize;
        const int top = (int) std::ceil (size * (1.0 - d));
        // The last three columns before the newest blank one hold the bar; older ones are empty.
        for (int x : { size - 2, size - 3, size - 4 })
        {
            EXPECT_EQ (image.getPixelAt (x, size - 1).getARGB(), 0xff555555u) << x;
            EXPECT_EQ (image.getPixelAt (x, juce::jmax (0, top - 2)).getARGB(), 0xff000000u) << x;
        }
        EXPECT_EQ (image.getPixelAt (size - 5, size - 1).getARGB(), 0xff000000u);
        for (int k = 0; k < AutoWahUI::numKnobs; ++k)
            view.GetKnob (k).GetNameLabel()->timerCallback();
        view.GetThresholdIndicator().GetNameLabel()->timerCallback();
        view.GetChart().timerCallback();
        EXPECT_TRUE (Golden (view, "effect_autowah_edited"));
    });
}

// At interface scale 1.5 the editors lay out on the scaled metrics: the limiter is two knobs and
// three margins wide, the bit crusher three knobs and four margins, the compressor settles, and
// the glitch machine is laid out on the scaled units.
TEST (EffectEditorsScaled, LayoutsFollowTheScaledMetrics)
{
    UiHarness ui (1.5);
    ui.Run ([] { RegisterEffectEditors(); });
    LimiterProcessor limiter;
    BitCrusherProcessor crusher;
    CompressorAP compressor;
    GlitchProcessor glitch;
    for (InternalPlugin* effect : { static_cast<InternalPlugin*> (&limiter), static_cast<InternalPlugin*> (&crusher),
                                    static_cast<InternalPlugin*> (&compressor), static_cast<InternalPlugin*> (&glitch) })
    {
        effect->prepareToPlay (rate, blockSize);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        ui.Run ([&] { editor.reset (effect->createEditorIfNeeded()); });
        ui.Show (*editor, editor->getBounds().withPosition (20, 20));
        ui.Flush();
        ui.Run ([&] {
            const auto m = WindowScheme::GetCurrentMetrics();
            ASSERT_DOUBLE_EQ (m.scale, 1.5);
            const int k = m.effectControlWidth, margin = m.marginSize;
            if (effect == &limiter)
            {
                EXPECT_EQ (editor->getWidth(), 2 * k + 3 * margin);
                EXPECT_EQ (editor->getHeight(), 3 * k + m.spacingSize + 2 * margin);
            }
            else if (effect == &crusher)
            {
                EXPECT_EQ (editor->getWidth(), 3 * k + 4 * margin);
                EXPECT_EQ (editor->getHeight(), (int) (2 * margin + 1.5 * k));
            }
            else if (effect == &glitch)
            {
                // Two section columns, eight steps of the tall row, two knob columns' room.
                const int u = m.baseUnit, r = m.controlHeight, tall = juce::roundToInt (r / 0.62);
                EXPECT_EQ (editor->getWidth(), 2 * u + 2 * margin + 8 * tall + 2 * (margin + u));
                EXPECT_EQ (editor->getHeight(), margin + 4 * r + margin);
            }
            else
            {
                // Settled: the width is the fixed part plus a third of itself.
                const int small = m.knobSize, fixed = 4 * small + 6 * margin;
                EXPECT_EQ (editor->getWidth(), fixed + editor->getWidth() / 3);
                EXPECT_EQ (editor->getHeight(), (int) (4.5 * m.controlHeight) + 2 * margin);
            }
            EXPECT_TRUE (UiHarness::MatchesGolden (*editor, effect == &limiter ? "effect_limiter_scaled"
                                                            : effect == &crusher ? "effect_bitcrusher_scaled"
                                                            : effect == &glitch ? "effect_glitch_scaled" : "effect_compressor_scaled"));
            editor.reset();
        });
    }
}

namespace
{
/** Where the equalizer display draws a frequency: the bands' 10 Hz .. 22.04 kHz log axis. */
double EqualizerPosition (double hz) { return std::log (hz / 10.0) / std::log (2204.0); }

} // namespace

// A press on band 2's drawn handle selects it (three knobs), a drag moves its Freq on the log
// axis and its Gain from the height: +6 dB at 1 kHz in the sound and in the curve, which is
// evaluated at the equalizer's own rate and peaks at the band's centre; elsewhere it is flat.
TEST_F (EffectEditors, EqualizerHandleDragSetsTheBandAndTheSound)
{
    for (double sampleRate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        auto& equalizer = Create<EqualizerProcessor>();
        equalizer.prepareToPlay (sampleRate, blockSize);
        auto& view = Open<EqualizerUI> (equalizer);
        auto& display = view.GetDisplay();
        const int w = display.getWidth(), h = display.getHeight();
        // Band 2 starts at 1000 Hz and 0 dB: its handle is drawn at 0.598 of the width.
        const juce::Point<int> handle { juce::roundToInt (w * EqualizerPosition (1000.0)), h / 2 };
        ui.Run ([&] {
            const auto centre = display.GetHandleCentre (1);
            EXPECT_NEAR (centre.x, handle.x, 1.0);
            EXPECT_NEAR (centre.y, handle.y, 1.0);
        });
        ui.Click (view.GetBandButton (3), { 10, 10 });
        ui.Flush();
        ASSERT_EQ (view.GetSelectedBand(), 3);

        const juce::Point<int> to { juce::roundToInt (w * EqualizerPosition (1000.0)), juce::roundToInt (h * (1.0 - 26.0 / 40.0)) };
        ui.Press (display, handle, juce::ModifierKeys::leftButtonModifier);
        ui.Drag (display, to);
        ui.Release (display, to, juce::ModifierKeys::leftButtonModifier);
        ui.Flush();
        EXPECT_EQ (view.GetSelectedBand(), 1);
        ui.Run ([&] {
            for (int k = 0; k < EqualizerUI::numKnobs; ++k)
                EXPECT_EQ (view.GetKnob (k).isVisible(), k >= 2 && k <= 4) << k;
        });
        auto* frequency = equalizer.GetManagedParameter (2);
        auto* gain = equalizer.GetManagedParameter (3);
        const double hz = 10.0 * std::pow (2204.0, (double) to.x / w);
        EXPECT_NEAR (frequency->GetValueAsDouble(), hz, 1e-3 * hz);
        EXPECT_NEAR (gain->GetValueAsDouble(), -20.0 + 40.0 * (1.0 - (double) to.y / h), 1e-4);
        ASSERT_NEAR (hz, 1000.0, 10.0);

        // The golden holds the peaks the two tones raise: the bars' fall timer would move them
        // by however many ticks a loaded machine fits in. A read before each tone stands for
        // the watching view, without which the analyser drops what it is fed.
        ui.Run ([&] {
            for (auto* child : display.getChildren())
                if (auto* bars = dynamic_cast<FFTView*> (child))
                    bars->stopTimer();
        });
        juce::ignoreUnused (equalizer.GetAnalyser().GetBandValue (0));
        EXPECT_NEAR (SteadyGainDb (equalizer, 1000.0, sampleRate), 6.0, 0.5);
        juce::ignoreUnused (equalizer.GetAnalyser().GetBandValue (0));
        EXPECT_NEAR (SteadyGainDb (equalizer, 60.0, sampleRate), 0.0, 0.05);

        ui.Run ([&] {
            display.UpdateCurve();
            const auto& db = display.GetDecibels();
            const int n = (int) db.size();
            ASSERT_GT (n, 0);
            // The shelf's top is at the geometric centre of its pre-warped edges hz -/+ 250 Hz.
            const double pi = juce::MathConstants<double>::pi;
            const double centre = sampleRate / pi * std::atan (std::sqrt (std::tan (pi * (hz - 250.0) / sampleRate) * std::tan (pi * (hz + 250.0) / sampleRate)));
            const int peak = (int) (std::max_element (db.begin(), db.end()) - db.begin());
            EXPECT_NEAR (10.0 * std::pow (2204.0, (double) peak / n), centre, 0.01 * centre);
            EXPECT_NEAR (db[(size_t) juce::roundToInt (EqualizerPosition (1000.0) * n)], 6.0, 0.5);
            EXPECT_NEAR (db[(size_t) juce::roundToInt (EqualizerPosition (60.0) * n)], 0.0, 0.05);
            EXPECT_NEAR (db[(size_t) juce::roundToInt (EqualizerPosition (18000.0) * n)], 0.0, 0.05);
            view.GetKnob (2).GetNameLabel()->timerCallback();
            if (sampleRate == 44100.0)
                EXPECT_TRUE (Golden (view, "effect_equalizer_band2"));
        });
        Close();
    }
}

// Selection: a band button or a press on a drawn handle selects the band (its knobs shown, its
// handle opaque, the curve in its colour); a press on empty space deselects every band (the
// curve wheat, every handle at alpha 0.66); dragging past the left edge sets Freq to its minimum.
TEST_F (EffectEditors, EqualizerSelectsBandsByButtonAndHandle)
{
    auto& equalizer = Create<EqualizerProcessor>();
    auto& view = Open<EqualizerUI> (equalizer);
    auto& display = view.GetDisplay();
    const int w = display.getWidth(), h = display.getHeight();
    const juce::Point<int> handles[] = { { juce::roundToInt (w * EqualizerPosition (100.0)), h / 2 },
                                         { juce::roundToInt (w * EqualizerPosition (1000.0)), h / 2 },
                                         { juce::roundToInt (w * EqualizerPosition (6000.0)), h / 2 },
                                         { juce::roundToInt (w * EqualizerPosition (12000.0)), h / 2 } };
    // A point on the flat curve away from every handle and label.
    const juce::Point<int> onCurve { w / 2, h / 2 };
    const juce::Colour wheat (0xfff5deb3);
    const struct { int button; int pressBand; int selected; std::vector<int> knobs; } rows[] = {
        { 3, -1, 3, { 8, 9 } },
        { 1, -1, 1, { 2, 3, 4 } },
        { -1, 0, 0, { 0, 1 } },
        { -1, 2, 2, { 5, 6, 7 } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.selected);
        if (row.button >= 0)
            ui.Click (view.GetBandButton (row.button), { 10, 10 });
        else
            ui.Click (display, handles[row.pressBand]);
        ui.Flush();
        EXPECT_EQ (view.GetSelectedBand(), row.selected);
        EXPECT_EQ (display.GetSelectedBandIndex(), row.selected);
        ui.Run ([&] {
            for (int k = 0; k < EqualizerUI::numKnobs; ++k)
                EXPECT_EQ (view.GetKnob (k).isVisible(), std::find (row.knobs.begin(), row.knobs.end(), k) != row.knobs.end()) << k;
            for (int b = 0; b < EqualizerProcessor::numBands; ++b)
                EXPECT_EQ (view.GetBandButton (b).getToggleState(), b == row.selected);
            const auto snapshot = UiHarness::Snapshot (display);
            EXPECT_EQ (snapshot.getPixelAt (handles[row.selected].x, handles[row.selected].y), ParaFreqDisplay::BandColour (row.selected));
            EXPECT_EQ (snapshot.getPixelAt (onCurve.x, onCurve.y), ParaFreqDisplay::BandColour (row.selected));
        });
    }

    // Empty space: no band; the curve wheat and the last selected handle no longer opaque.
    ui.Click (display, { w / 2, h / 5 });
    ui.Flush();
    EXPECT_EQ (display.GetSelectedBandIndex(), -1);
    ui.Run ([&] {
        const auto snapshot = UiHarness::Snapshot (display);
        EXPECT_EQ (snapshot.getPixelAt (onCurve.x, onCurve.y), wheat);
        for (int b = 0; b < EqualizerProcessor::numBands; ++b)
        {
            const auto pixel = snapshot.getPixelAt (handles[b].x, handles[b].y);
            const auto expected = wheat.overlaidWith (ParaFreqDisplay::BandColour (b).withAlpha (0.66f));
            EXPECT_NEAR (pixel.getRed(), expected.getRed(), 2) << b;
            EXPECT_NEAR (pixel.getGreen(), expected.getGreen(), 2) << b;
            EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), 2) << b;
        }
        EXPECT_TRUE (Golden (view, "effect_equalizer_deselected"));
    });

    ui.Press (display, handles[0], juce::ModifierKeys::leftButtonModifier);
    ui.Drag (display, { -40, h / 2 });
    ui.Release (display, { -40, h / 2 }, juce::ModifierKeys::leftButtonModifier);
    ui.Flush();
    EXPECT_DOUBLE_EQ (equalizer.GetManagedParameter (0)->GetValueAsDouble(), 20.0);
}

namespace
{
/** The band's parameter names, in order. */
std::vector<juce::String> Names (DynFilterProcessor& band)
{
    return { band.GetManagedParameter (0)->GetName(), band.GetManagedParameter (1)->GetName(), band.GetManagedParameter (2)->GetName() };
}

juce::String InstalledName (DynFilterProcessor& band)
{
    const juce::ScopedLock sl (band.GetProcessingLock());
    return band.GetFilter()->getName();
}

double InstalledParameter (DynFilterProcessor& band, int id)
{
    const juce::ScopedLock sl (band.GetProcessingLock());
    const auto* design = band.GetFilter();
    return design->getParam (design->findParamId (id));
}
} // namespace

// Opening the band editor shows the band's own design in the boxes and installs nothing: a new
// band keeps its cookbook band-pass 2 ("Freq", "none", "none"), the equalizer's second band its
// Butterworth band shelf; the sound is unchanged.
TEST_F (EffectEditors, BandEditorOpensOnTheBandsOwnDesign)
{
    auto& band = Create<DynFilterProcessor>();
    auto& twin = Create<DynFilterProcessor>();
    auto& equalizer = Create<EqualizerProcessor>();
    const struct { DynFilterProcessor* band; int family, type; const char* design; std::vector<juce::String> names; } rows[] = {
        { &band, 1, 4, "RBJ Band Pass 2", { "Freq", "none", "none" } },
        { &equalizer.GetBand (1), 2, 8, "Butterworth Band Shelf", { "Freq 2", "Gain 2", "BW 2" } },
        { &equalizer.GetBand (3), 2, 7, "Butterworth High Shelf", { "Freq 4", "Gain 4", "none" } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.design);
        auto& view = Open<DynFilterControls> (*row.band);
        ui.Flush();
        ui.Run ([&] {
            EXPECT_EQ (view.getName(), "tt filter control");
            EXPECT_EQ (view.getWidth(), 500);
            EXPECT_EQ (view.getHeight(), 200);
            EXPECT_EQ (view.GetFamilyBox().getSelectedId(), row.family);
            EXPECT_EQ (view.GetTypeBox().getSelectedId(), row.type);
            EXPECT_EQ (InstalledName (*row.band), row.design);
            EXPECT_EQ (Names (*row.band), row.names);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ (view.GetKnob (k).GetNameLabel()->GetNameText(), row.names[(size_t) k]) << k;
            if (row.band == &band)
            {
                view.GetDisplay().timerCallback();
                EXPECT_TRUE (Golden (view, "effect_filter_band"));
            }
        });
        Close();
    }
    const auto input = Ramp();
    for (int block = 0; block < 4; ++block)
    {
        const auto a = Process (twin, input), b = Process (band, input);
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
    }
}

// Choosing a family keeps the type where the new family has it, else takes its first; each
// choice installs the pair's design, relabels the parameters and keeps the frequency, limited to
// what the design allows at the band's rate.
TEST_F (EffectEditors, BandEditorFamilySwitchesKeepTypeAndFrequency)
{
    auto& band = Create<DynFilterProcessor>();
    auto& view = Open<DynFilterControls> (band);
    const auto choose = [&] (juce::ComboBox& box, int id) {
        ui.Run ([&] { box.setSelectedId (id, juce::sendNotificationAsync); });
        ui.Flush();
    };
    const struct { int family, type; double hz; int shownType; const char* design; std::vector<juce::String> names; double installedHz; } rows[] = {
        { 2, 8, 3000.0, 8, "Butterworth Band Shelf", { "Freq", "Gain", "BW" }, 3000.0 },
        { 1, 0, 3000.0, 8, "RBJ Band Shelf", { "Freq", "Gain", "none" }, 3000.0 },      // 8 is in both
        { 1, 9, 500.0, 9, "RBJ All Pass", { "Freq", "none", "Q" }, 500.0 },
        { 2, 0, 500.0, 1, "Butterworth Low Pass", { "Freq", "none", "none" }, 500.0 },  // no 9: the first
        { 2, 4, 20000.0, 4, "Butterworth Band Pass", { "Freq", "none", "BW" }, 0.45 * rate },
        { 1, 0, 20000.0, 4, "RBJ Band Pass 2", { "Freq", "none", "none" }, 0.45 * rate },   // 4 is in both
        { 1, 1, 1000.0, 1, "RBJ Low Pass", { "Freq", "none", "Q" }, 1000.0 },
        { 3, 0, 1000.0, 1, "Chebyshev I Low Pass", { "Freq", "Ripple", "none" }, 1000.0 },
        { 4, 5, 2000.0, 5, "Chebyshev II Band Stop", { "Freq", "Stop", "BW" }, 2000.0 },
        { 8, 0, 2000.0, 1, "Custom Two-Pole", { "Freq", "none", "Q" }, 2000.0 },          // no 5: the first
        { 8, 2, 2000.0, 2, "Custom One-Pole", { "Freq", "none", "none" }, 2000.0 },
        { 2, 0, 2000.0, 2, "Butterworth High Pass", { "Freq", "none", "none" }, 2000.0 },  // 2 is in both
        { 2, 8, 2000.0, 8, "Butterworth Band Shelf", { "Freq", "Gain", "BW" }, 2000.0 },
        { 5, 0, 2000.0, 1, "Elliptic Low Pass", { "Freq", "Stop", "none" }, 2000.0 },       // no 8: the first
        { 5, 4, 2000.0, 4, "Elliptic Band Pass", { "Freq", "Stop", "BW" }, 2000.0 },
        { 6, 0, 2000.0, 4, "Bessel Band Pass", { "Freq", "none", "BW" }, 2000.0 },           // 4 is in both
        { 7, 2, 2000.0, 2, "Legendre High Pass", { "Freq", "none", "none" }, 2000.0 },
        { 3, 8, 2000.0, 8, "Chebyshev I Band Shelf", { "Freq", "Gain", "BW" }, 2000.0 },
        { 4, 0, 2000.0, 8, "Chebyshev II Band Shelf", { "Freq", "Gain", "BW" }, 2000.0 },     // 8 is in both
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.design);
        band.GetManagedParameter (0)->SetValue (row.hz, ParameterValueObject::notifyAll);
        if (view.GetFamilyBox().getSelectedId() != row.family)
            choose (view.GetFamilyBox(), row.family);
        if (row.type != 0)
            choose (view.GetTypeBox(), row.type);
        ui.Run ([&] {
            EXPECT_EQ (view.GetTypeBox().getSelectedId(), row.shownType);
            EXPECT_EQ (InstalledName (band), row.design);
            EXPECT_EQ (Names (band), row.names);
            EXPECT_EQ (band.GetDesignRecord().family, row.family);
            EXPECT_EQ (band.GetDesignRecord().type, row.shownType);
            EXPECT_NEAR (InstalledParameter (band, Dsp::idFrequency), row.installedHz, 1e-6);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ (view.GetKnob (k).GetNameLabel()->GetNameText(), row.names[(size_t) k]) << k;
        });
    }

    // Every pair the boxes offer installs the design of that name, which filters noise to finite
    // samples.
    juce::Random random (11);
    for (int f = 0; f < view.GetFamilyBox().getNumItems(); ++f)
    {
        choose (view.GetFamilyBox(), view.GetFamilyBox().getItemId (f));
        for (int t = 0; t < view.GetTypeBox().getNumItems(); ++t)
        {
            const auto text = view.GetTypeBox().getItemText (t);
            choose (view.GetTypeBox(), view.GetTypeBox().getItemId (t));
            EXPECT_TRUE (InstalledName (band).endsWith (" " + text)) << InstalledName (band) << " for " << text;
            juce::AudioBuffer<float> noise (2, blockSize);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    noise.setSample (c, i, random.nextFloat() - 0.5f);
            const auto out = Process (band, noise);
            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (0, i))) << InstalledName (band);
        }
    }
}

// The band display: a press sets Freq and the level parameter from the position; the curve is the
// cookbook low pass at the band's own rate on the 10 Hz .. 10 kHz axis, drawn in goldenrod over a
// green unity line; a Q knob drag follows the 200-px rule and the sound follows the design.
TEST_F (EffectEditors, BandDisplayCurveAndHandle)
{
    for (double sampleRate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        auto& band = Create<DynFilterProcessor>();
        band.prepareToPlay (sampleRate, blockSize);
        auto& view = Open<DynFilterControls> (band);
        ui.Run ([&] { view.GetTypeBox().setSelectedId (1, juce::sendNotificationAsync); });
        ui.Flush();
        ASSERT_EQ (InstalledName (band), "RBJ Low Pass");
        auto& display = view.GetDisplay();
        const int w = display.getWidth(), h = display.getHeight();
        ui.Click (display, { w / 3, h / 2 });
        ui.Flush();
        auto* frequency = band.GetManagedParameter (0);
        EXPECT_NEAR (frequency->GetNormalisedValue(), (double) (w / 3) / w, 1e-6);
        const double hz = frequency->GetValueAsDouble();

        // Q: 25 px down from 0 takes 25 / 200 of -4..4 off, 2^-1.
        DragKnob (view.GetKnob (2), 25);
        EXPECT_NEAR (band.GetManagedParameter (2)->GetValueAsDouble(), -1.0, 1e-6);
        // At its cutoff the cookbook low pass is Q: -6.02 dB.
        EXPECT_NEAR (SteadyGainDb (band, hz, sampleRate), 20.0 * std::log10 (0.5), 0.05);
        EXPECT_NEAR (InstalledParameter (band, Dsp::idQ), 0.5, 1e-9);

        ui.Run ([&] {
            display.RebuildCurve();
            const auto& m = display.GetMagnitudes();
            const int n = (int) m.size();
            ASSERT_EQ (n, w - 8);
            for (int k : { 0, n / 4, n / 2, 3 * n / 4, n - 1 })
                EXPECT_NEAR (m[(size_t) k], CookbookLowPass (DynFilterDisplay::PositionToFrequency ((double) k / n), hz, 0.5, sampleRate), 1e-6) << k;
            // The largest magnitude (1 at DC) reaches the top.
            const double top = *std::max_element (m.begin(), m.end());
            ASSERT_GT (top, 0.9);
            EXPECT_NEAR (display.GetVerticalScale(), 1.0 / top, 1e-5);
            const auto snapshot = UiHarness::Snapshot (display);
            const int unity = (int) std::floor (display.MagnitudeToY (1.0));
            EXPECT_EQ (snapshot.getPixelAt (w - 3, unity), juce::Colour (0xff006400));
            // Where the curve falls to 0.75, it is drawn in goldenrod (1 px wide, so blended with
            // the panel: the nearest pixel is within a few steps of the colour).
            const int k = (int) (std::find_if (m.begin(), m.end(), [] (double v) { return v < 0.75; }) - m.begin());
            ASSERT_LT (k, n);
            const int y = juce::roundToInt (display.MagnitudeToY (m[(size_t) k]));
            int closest = 1000;
            for (int dx = -2; dx <= 2; ++dx)
                for (int dy = -2; dy <= 2; ++dy)
                {
                    const auto p = snapshot.getPixelAt (4 + k + dx, y + dy);
                    closest = juce::jmin (closest, std::abs (p.getRed() - 0xda) + std::abs (p.getGreen() - 0xa5) + std::abs (p.getBlue() - 0x20));
                }
            EXPECT_LT (closest, 60);
            if (sampleRate == 44100.0)
                EXPECT_TRUE (Golden (view, "effect_filter_band_lowpass"));
        });
        Close();
    }
}

// Delay: BPM Sync switches both Rate knobs between the measures' and the seconds' ranges (with
// "1/" on the measures); in seconds a Rate 1 drag sets the echo's place and a Feedback 1 drag the
// next echo's level relative to the first.
TEST_F (EffectEditors, DelayRateAndFeedbackSetTheEchoes)
{
    // The host's play head, which the delay reads its lengths through.
    static PluginPlayHead head;
    auto& delay = Create<DelayProcessor>();
    delay.setPlayHead (&head);
    auto& view = Open<DelayUI> (delay);
    ASSERT_TRUE (delay.GetTempoSync());
    const struct { bool sync; const char* units; const char* mark; } rows[] = { { false, "sec", "" }, { true, "meas", "1/" }, { false, "sec", "" } };
    for (auto row : rows)
    {
        ui.Click (view.GetSyncButton(), { 10, 10 });
        ui.Flush();
        EXPECT_EQ (delay.GetTempoSync(), row.sync);
        ui.Run ([&] {
            for (int l = 0; l < DelayProcessor::numLines; ++l)
            {
                auto* rate = delay.GetLineParameter (l, DelayProcessor::rateOffset);
                auto& knob = view.GetKnob (l, DelayProcessor::rateOffset);
                EXPECT_EQ (rate->GetUnits(), row.units);
                EXPECT_EQ (rate->GetSecondaryUnits(), row.mark);
                EXPECT_DOUBLE_EQ (knob.getMinimum(), rate->GetMinimumAsDouble());
                EXPECT_DOUBLE_EQ (knob.getMaximum(), rate->GetMaximumAsDouble());
            }
        });
    }
    ASSERT_DOUBLE_EQ (delay.GetLineParameter (0, DelayProcessor::rateOffset)->GetMaximumAsDouble(), 10.0);

    // Line 2 out of the way: its echo comes after the window.
    delay.GetLineParameter (1, DelayProcessor::rateOffset)->SetValue (10.0, ParameterValueObject::notifyAll);
    auto* rate = delay.GetLineParameter (0, DelayProcessor::rateOffset);
    auto* feedback = delay.GetLineParameter (0, DelayProcessor::feedbackOffset);
    rate->SetValue (0.1, ParameterValueObject::notifyAll);
    ui.Flush();
    const double before = rate->ApplySkew ((float) rate->GetNormalisedValue());
    DragKnob (view.GetKnob (0, DelayProcessor::rateOffset), -30);
    EXPECT_NEAR (rate->ApplySkew ((float) rate->GetNormalisedValue()), before + 30.0 / 200.0, 1e-5);
    const double feedbackBefore = feedback->GetValueAsDouble();
    DragKnob (view.GetKnob (0, DelayProcessor::feedbackOffset), -40);
    const double fb = feedback->GetValueAsDouble() / 100.0;
    EXPECT_NEAR (fb, feedbackBefore / 100.0 + 0.2, 1e-5);

    const int d = (int) (rate->GetValueAsDouble() * ::rate);
    const int blocks = (int) (2.5 * d) / blockSize + 2;
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        if (b == 0)
            block.setSample (0, 0, 1.0f), block.setSample (1, 0, 1.0f);
        const auto o = Process (delay, block);
        out.insert (out.end(), o.getReadPointer (0), o.getReadPointer (0) + blockSize);
    }
    const auto peak = [&] (int from, int to) {
        int at = from;
        for (int i = from; i < to; ++i)
            if (std::abs (out[(size_t) i]) > std::abs (out[(size_t) at]))
                at = i;
        return at;
    };
    const auto energy = [&] (int centre) {
        double e = 0.0;
        for (int i = centre - d / 2; i < centre + d / 2; ++i)
            e += juce::square ((double) out[(size_t) i]);
        return e;
    };
    const int first = peak (d / 2, 3 * d / 2);
    EXPECT_NEAR (first, d, 3);
    EXPECT_NEAR (peak (3 * d / 2, 5 * d / 2), 2 * d, 3);
    EXPECT_NEAR (std::sqrt (energy (2 * d) / energy (d)), fb, 0.01 * fb);
    ui.Run ([&] {
        for (int l = 0; l < DelayProcessor::numLines; ++l)
            view.GetKnob (l, DelayProcessor::rateOffset).GetNameLabel()->timerCallback();
        view.GetKnob (0, DelayProcessor::feedbackOffset).GetNameLabel()->timerCallback();
        EXPECT_TRUE (Golden (view, "effect_delay_seconds"));
    });
}

// Reverb: a Pre-Delay drag (0..500 ms, 200 px the range) moves the whole response later by the
// pre-delay in whole samples, against an untouched twin; dragging the strip's upper handle
// left lowers High Cut on the log axis.
TEST_F (EffectEditors, ReverbPreDelayAndCutStrip)
{
    auto& reverb = Create<ReverbProcessor>();
    auto& twin = Create<ReverbProcessor>();
    auto& view = Open<Reverb_Editor> (reverb);
    auto* preDelay = reverb.GetManagedParameter (ReverbProcessor::preDelayIndex);
    DragKnob (view.GetKnob (ReverbProcessor::preDelayIndex), -60);
    EXPECT_NEAR (preDelay->GetValueAsDouble(), 500.0 * 60.0 / 200.0, 1e-3);

    const auto onset = [] (InternalPlugin& effect) {
        for (int b = 0; b < 40; ++b)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            block.clear();
            if (b == 0)
                block.setSample (0, 0, 1.0f), block.setSample (1, 0, 1.0f);
            const auto o = Process (effect, block);
            for (int i = 0; i < blockSize; ++i)
                if (o.getSample (0, i) != 0.0f || o.getSample (1, i) != 0.0f)
                    return b * blockSize + i;
        }
        return -1;
    };
    const int plain = onset (twin);
    ASSERT_GE (plain, 0);
    EXPECT_EQ (onset (reverb) - plain, (int) (preDelay->GetValueAsDouble() / 1000.0 * rate));

    auto& strip = view.GetStrip();
    auto* highCut = reverb.GetManagedParameter (ReverbProcessor::highCutIndex);
    const int xu = strip.GetUpperX(), y = strip.getHeight() / 2;
    ui.Press (strip, { xu, y }, juce::ModifierKeys::leftButtonModifier);
    ui.Drag (strip, { xu - strip.getWidth() / 3, y });
    ui.Release (strip, { xu - strip.getWidth() / 3, y }, juce::ModifierKeys::leftButtonModifier);
    ui.Flush();
    // A third of the width is one decade: 20 kHz goes to 2 kHz.
    EXPECT_NEAR (highCut->GetValueAsDouble(), 20000.0 * std::pow (10.0, -3.0 * (strip.getWidth() / 3) / (double) strip.getWidth()), 1.0);
    EXPECT_DOUBLE_EQ (reverb.GetManagedParameter (ReverbProcessor::lowCutIndex)->GetValueAsDouble(), 20.0);
    ui.Run ([&] {
        EXPECT_LT (strip.GetUpperX(), xu);
        view.GetKnob (ReverbProcessor::preDelayIndex).GetNameLabel()->timerCallback();
        EXPECT_TRUE (Golden (view, "effect_reverb_edited"));
    });
}

// Auto-filter: the LFO section's wave box sets the LFO's wave type (the triangle with its corner
// correction), "BPM Sync" its tempo sync; the plain filter has no LFO section.
TEST_F (EffectEditors, AutoFilterLfoSection)
{
    auto& plain = Create<FilteringAudioProcessor>();
    ui.Run ([&] { EXPECT_EQ (Open<FilterControls> (plain).GetLfoSection(), nullptr); });
    Close();
    auto& filter = Create<AutoFilterProcessor>();
    auto& view = Open<FilterControls> (filter);
    auto* section = view.GetLfoSection();
    ASSERT_NE (section, nullptr);
    auto& wave = filter.GetLFO().GetWaveGenerator();
    for (int type : { 3, 4, 0, 1 })
    {
        ui.Run ([&] { section->GetWaveBox().SetSelectedItemIndex (type); });
        ui.Flush();
        EXPECT_EQ (wave.GetWaveType(), type);
        EXPECT_EQ (wave.GetCornerMode(), type == 3);
    }
    const bool sync = filter.GetLFO().GetTempoSync();
    for (bool expected : { ! sync, sync })
    {
        ui.Click (section->GetSyncButton(), { 10, 10 });
        ui.Flush();
        EXPECT_EQ (filter.GetLFO().GetTempoSync(), expected);
    }
    ui.Run ([&] {
        EXPECT_EQ (section->getBounds(), juce::Rectangle<int> (15, 15, 300, 196));
        section->GetGraph().timerCallback();
        view.GetChart().timerCallback();
        EXPECT_TRUE (Golden (view, "effect_autofilter_saw"));
    });
}

// Gater: "steps" runs 16, 32, 8, 16; stereo and 32 steps exclude each other, whichever comes
// second wins. A press in the grid toggles the step under it (in stereo the lower half is the
// right pattern), and the gate then opens on that step.
TEST_F (EffectEditors, GaterStepsStereoAndCells)
{
    static PluginPlayHead head;
    auto& gater = Create<GaterProcessor>();
    gater.setPlayHead (&head);
    auto& view = Open<GaterUI> (gater);
    auto* stereo = gater.GetManagedParameter (GaterProcessor::stereoIndex);
    const struct { bool stepsButton; int steps; bool stereo; const char* stepsText; const char* stereoText; } rows[] = {
        { true, 32, false, "32", "mono" },
        { false, 16, true, "16", "stereo" },   // stereo at 32 steps goes back to 16
        { true, 32, false, "32", "mono" },     // 32 steps turn stereo off
        { true, 8, false, "8", "mono" },
        { false, 8, true, "8", "stereo" },
        { true, 16, true, "16", "stereo" },
    };
    for (const auto& row : rows)
    {
        ui.Click (row.stepsButton ? static_cast<juce::Component&> (view.GetStepsButton()) : view.GetStereoButton(), { 10, 10 });
        ui.Flush();
        SCOPED_TRACE (row.stepsText);
        EXPECT_EQ (gater.GetNumOfSteps(), row.steps);
        EXPECT_EQ (stereo->GetValueAsDouble() != 0.0, row.stereo);
        ui.Run ([&] {
            EXPECT_EQ (view.GetStepsButton().getButtonText(), row.stepsText);
            EXPECT_EQ (view.GetStereoButton().getButtonText(), row.stereoText);
            EXPECT_EQ (view.GetStereoButton().getToggleState(), row.stereo);
        });
    }

    // 16 steps in stereo: four rows of cells, the lower two the right pattern.
    auto& graph = view.GetGraph();
    const int w = graph.getWidth(), h = graph.getHeight();
    const struct { juce::Point<int> at; bool right; int step; } cells[] = {
        { { w * 2 / 8 + 5, h / 8 }, false, 2 }, { { w * 5 / 8 + 5, h * 3 / 8 }, false, 13 },
        { { w / 16, h * 5 / 8 }, true, 0 }, { { w * 7 / 8 + 5, h * 7 / 8 }, true, 15 },
    };
    for (const auto& cell : cells)
    {
        auto& pattern = cell.right ? gater.GetRightPattern() : gater.GetLeftPattern();
        const int slot = pattern.GetNumSteps() * cell.step / 16;
        const float before = pattern.GetStep (slot);
        ui.Click (graph, cell.at);
        ui.Flush();
        EXPECT_EQ (pattern.GetStep (slot), before < 1.0f ? 1.0f : 0.0f) << cell.step;
    }
    ui.Run ([&] { EXPECT_TRUE (Golden (view, "effect_gater_stereo")); });

    // Mono, 16 steps, only step 2 on: closed through steps 0 and 1, open from step 2 (the 22nd
    // block at 120 bpm: 4 steps a beat, 512 / 44100 s a block).
    ui.Click (view.GetStereoButton(), { 10, 10 });
    ui.Flush();
    auto& left = gater.GetLeftPattern();
    for (int slot = 0; slot < left.GetNumSteps(); ++slot)
        left.SetStep (slot, 0.0f);
    ui.Click (graph, { w * 2 / 8 + 5, h / 4 });
    ui.Flush();
    ASSERT_EQ (left.GetStep (left.GetNumSteps() * 2 / 16), 1.0f);
    std::vector<double> levels;
    for (int b = 0; b < 30; ++b)
        levels.push_back (Process (gater, Tone (0.5f)).getRMSLevel (0, 0, blockSize));
    const double open = 0.5 / std::sqrt (2.0);
    for (int b = 0; b < 20; ++b)
        EXPECT_LT (levels[(size_t) b], 0.1 * open) << b;
    const int first = (int) (std::find_if (levels.begin(), levels.end(), [&] (double l) { return l > 0.5 * open; }) - levels.begin());
    EXPECT_GE (first, 21);
    EXPECT_LE (first, 23);
    EXPECT_NEAR (levels.back(), open, 0.1 * open);
}

namespace
{
/** Blocks of a 1 kHz tone with the play head moved to each block's start, playing at 120 bpm
    in 4/4; the output's RMS per block. */
std::vector<double> PlayTone (InternalPlugin& effect, PluginPlayHead& head, int blocks, float amplitude)
{
    head.SetTempo (120.0);
    head.SetTimeSignature (4, 4);
    head.SetPlaying (true);
    std::vector<double> levels;
    for (int b = 0; b < blocks; ++b)
    {
        const double ppq = b * blockSize * 2.0 / rate;
        head.SetPosition (ppq, std::floor (ppq / 4.0) * 4.0);
        juce::AudioBuffer<float> tone (2, blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                tone.setSample (c, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (b * blockSize + i) / rate));
        juce::MidiBuffer midi;
        effect.processBlock (tone, midi);
        levels.push_back (tone.getRMSLevel (0, 0, blockSize));
    }
    return levels;
}
} // namespace

// Each section shows its own knobs (first knob at the viewer's right + 15, two a row), the Gate
// section its Dry / Wet toggles, Pitch its Reset, and Master the chart, Freq, Res and the two
// level sliders in place of the sequence and the bar. Every section has its golden.
TEST_F (EffectEditors, GlitchSectionsShowTheirControls)
{
    // Half a bar of tone, recorded while playing, and a pattern in every sequence (the pitch
    // one around its middle), none of which fires in these blocks.
    static PluginPlayHead head;
    auto& glitch = Create<GlitchProcessor>();
    glitch.setPlayHead (&head);
    PlayTone (glitch, head, 86, 0.5f);
    for (int s = 0; s < GlitchProcessor::numSequences; ++s)
        for (int j = 0; j < 16; ++j)
            glitch.GetSequence ((GlitchProcessor::Sequence) s).SetStep (j, (float) ((j * 7 + s * 3) % 16) / 15.0f);
    auto& view = Open<GlitchMachineUI> (glitch);
    using G = GlitchMachineUI;
    const struct { G::Section section; std::vector<int> knobs; const char* golden; } rows[] = {
        { G::repeat, { 2, 3, 4 }, "effect_glitch_repeat" },
        { G::crush, { 20, 21, 22, 23 }, "effect_glitch_crush" },
        { G::reverb, { 13, 14, 15, 16 }, "effect_glitch_reverb" },
        { G::pitch, { 6, 7, 8 }, "effect_glitch_pitch" },
        { G::gate, { 24, 25 }, "effect_glitch_gate" },
        { G::reverse, {}, "effect_glitch_reverse" },
        { G::master, { 9, 10 }, "effect_glitch_master" },
    };
    ui.Run ([&] {
        EXPECT_TRUE (view.GetSectionButton (G::repeat).getToggleState()) << "opens on Repeat";
        EXPECT_EQ (view.GetKnob (13).GetNameLabel()->getText(), "Mix");
        EXPECT_EQ (view.GetKnob (24).GetNameLabel()->getText(), "Attack");
        EXPECT_EQ (view.GetKnob (9).GetNameLabel()->getText(), "Freq");
    });
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.golden);
        ui.Click (view.GetSectionButton (row.section), { 10, 10 });
        ui.Flush();
        ui.Run ([&] {
            const bool master = row.section == G::master;
            for (int s = 0; s < G::numSections; ++s)
                EXPECT_EQ (view.GetSectionButton ((G::Section) s).getToggleState(), s == row.section) << s;
            for (int k = 0; k < GlitchProcessor::numParameters; ++k)
                EXPECT_EQ (view.GetKnob (k).isVisible(), std::find (row.knobs.begin(), row.knobs.end(), k) != row.knobs.end()) << k;
            if (! master)
            {
                const int right = view.GetStutterViewer().getRight();
                for (size_t q = 0; q < row.knobs.size(); ++q)
                    EXPECT_EQ (view.GetKnob (row.knobs[q]).getBounds(),
                               juce::Rectangle<int> (right + 15 + (int) (q % 2) * 55, 15 + (int) (q / 2) * 66, 65, 60)) << q;
            }
            EXPECT_EQ (view.GetGateToggle (false).isVisible(), row.section == G::gate);
            EXPECT_EQ (view.GetResetButton().isVisible(), row.section == G::pitch);
            EXPECT_EQ (view.GetSequenceView().isVisible(), ! master);
            EXPECT_EQ (view.GetStutterViewer().isVisible(), ! master);
            EXPECT_EQ (view.GetChart().isVisible(), master);
            EXPECT_EQ (view.GetLevelSlider (true).isVisible(), master);
            if (master)
            {
                EXPECT_EQ (view.GetChart().getBounds(), juce::Rectangle<int> (160, 15, 195, 165));
                // Square, so it grows by its name (19 = 1.5 x 13).
                EXPECT_EQ (view.GetKnob (10).getBounds(), juce::Rectangle<int> (370, 75, 40, 59));
                EXPECT_EQ (view.GetLevelSlider (false).getBounds(), juce::Rectangle<int> (425, 15, 40, 120));
                EXPECT_EQ (view.GetLevelSlider (true).getBounds(), juce::Rectangle<int> (480, 15, 40, 120));
                view.GetChart().timerCallback();
            }
            else
            {
                EXPECT_EQ (&view.GetSequenceView().GetSequence(), &glitch.GetSequence ((GlitchProcessor::Sequence) [&] {
                    switch (row.section)
                    {
                        case G::reverb: return GlitchProcessor::reverbSequence;
                        case G::crush: return GlitchProcessor::crushSequence;
                        case G::reverse: return GlitchProcessor::reverseSequence;
                        case G::pitch: return GlitchProcessor::pitchSequence;
                        case G::gate: return GlitchProcessor::gateSequence;
                        default: return GlitchProcessor::repeatSequence;
                    }
                }()));
            }
            EXPECT_EQ (view.getWidth(), 840);
            EXPECT_EQ (view.getHeight(), 190);
            EXPECT_TRUE (Golden (view, row.golden));
        });
    }
}

// Dragging across the pitch view sets steps above and below the middle; a double click brings one
// back to 0.5, "Reset" all sixteen. A double click on any other sequence clears its step to 0.
TEST_F (EffectEditors, GlitchSequenceDragsDoubleClicksAndReset)
{
    auto& glitch = Create<GlitchProcessor>();
    auto& view = Open<GlitchMachineUI> (glitch);
    auto& pitch = glitch.GetSequence (GlitchProcessor::pitchSequence);
    ui.Click (view.GetSectionButton (GlitchMachineUI::pitch), { 10, 10 });
    ui.Flush();
    auto& cells = view.GetSequenceView();
    const int w = cells.getWidth(), h = cells.getHeight();
    const auto x = [w] (int step) { return w * step / 16 + w / 32; };
    ui.Press (cells, { x (1), h / 4 }, juce::ModifierKeys::leftButtonModifier);
    ui.Drag (cells, { x (2), h / 4 });
    ui.Drag (cells, { x (5), h * 3 / 4 });
    ui.Release (cells, { x (5), h * 3 / 4 }, juce::ModifierKeys::leftButtonModifier);
    ui.Flush();
    EXPECT_NEAR (pitch.GetStep (1), 0.75f, 0.01f);
    EXPECT_NEAR (pitch.GetStep (2), 0.75f, 0.01f);
    EXPECT_NEAR (pitch.GetStep (5), 0.25f, 0.01f);
    EXPECT_EQ (pitch.GetStep (3), 0.5f);

    const auto doubleClick = [&] (juce::Component& c, juce::Point<int> at) {
        ui.Click (c, at);
        ui.Press (c, at, juce::ModifierKeys::leftButtonModifier, UiHarness::Source::mouse, 0, 50);
        ui.Release (c, at, juce::ModifierKeys::leftButtonModifier);
        ui.Flush();
    };
    doubleClick (cells, { x (5), h / 10 });
    EXPECT_EQ (pitch.GetStep (5), 0.5f) << "the pitch step goes back to the middle";
    EXPECT_NEAR (pitch.GetStep (1), 0.75f, 0.01f);
    ui.Click (view.GetResetButton(), { 10, 10 });
    ui.Flush();
    for (int step = 0; step < 16; ++step)
        EXPECT_EQ (pitch.GetStep (step), 0.5f) << step;

    ui.Click (view.GetSectionButton (GlitchMachineUI::crush), { 10, 10 });
    ui.Flush();
    auto& crush = glitch.GetSequence (GlitchProcessor::crushSequence);
    ui.Click (cells, { x (9), h / 5 });
    ui.Flush();
    EXPECT_NEAR (crush.GetStep (9), 0.8f, 0.01f);
    doubleClick (cells, { x (9), h / 5 });
    EXPECT_EQ (crush.GetStep (9), 0.0f);
}

// A drag to the top of a Gate step opens the gate on that step: with the Dry gate toggle on and
// every other gate step 0, the dry tone is closed through step 2 and back from step 3, a
// sixteenth (5512.5 samples at 120 bpm) each, the step taken at the first block that reaches it.
TEST_F (EffectEditors, GlitchGateStepDragOpensTheDryOnItsStep)
{
    static PluginPlayHead head;
    auto& glitch = Create<GlitchProcessor>();
    glitch.setPlayHead (&head);
    glitch.SetSeed (7);
    auto& view = Open<GlitchMachineUI> (glitch);
    ui.Click (view.GetSectionButton (GlitchMachineUI::gate), { 10, 10 });
    ui.Flush();
    ui.Click (view.GetGateToggle (false), { 10, 10 });
    ui.Flush();
    EXPECT_TRUE (glitch.GetGateDry());
    EXPECT_FALSE (glitch.GetGateWet());

    auto& cells = view.GetSequenceView();
    const int x = cells.getWidth() * 3 / 16 + cells.getWidth() / 32;
    ui.Press (cells, { x, cells.getHeight() / 2 }, juce::ModifierKeys::leftButtonModifier);
    ui.Drag (cells, { x, 0 });
    ui.Release (cells, { x, 0 }, juce::ModifierKeys::leftButtonModifier);
    ui.Flush();
    auto& gate = glitch.GetSequence (GlitchProcessor::gateSequence);
    for (int step = 0; step < 16; ++step)
        EXPECT_EQ (gate.GetStep (step), step == 3 ? 1.0f : 0.0f) << step;

    const double sixteenth = rate * 60.0 / 120.0 / 4.0;
    const auto firstBlockOf = [&] (int step) { return (int) std::ceil (step * sixteenth / blockSize); };
    const auto levels = PlayTone (glitch, head, firstBlockOf (5), 0.5f);
    const double open = 0.5 / std::sqrt (2.0);
    for (int b = firstBlockOf (2); b < firstBlockOf (3); ++b)
        EXPECT_LT (levels[(size_t) b], 0.05 * open) << "closed in step 2, block " << b;
    EXPECT_NEAR (levels[(size_t) firstBlockOf (3) + 1], open, 0.02 * open) << "open from step 3";
    EXPECT_GT (levels[(size_t) firstBlockOf (3)], 0.25 * open) << "opening in the step's first block";
    EXPECT_LT (levels[(size_t) firstBlockOf (3) - 1], 0.05 * open);
    EXPECT_LT (levels.back(), 0.5 * open) << "closing again in step 4";
}

// The bar summary the stutter viewer draws: 1024 equal bins of the recorded bar's left channel,
// each the RMS of its samples, computed here from the signal written at each bar position.
TEST_F (EffectEditors, GlitchBarSummaryIsTheRmsOfEachBin)
{
    static PluginPlayHead head;
    auto& glitch = Create<GlitchProcessor>();
    glitch.setPlayHead (&head);
    const int blocks = 40;
    PlayTone (glitch, head, blocks, 0.5f);
    const int length = glitch.GetBarLength();
    ASSERT_EQ (length, 88200);
    const auto sample = [] (int i) { return 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate); };
    for (int bin : { 0, 1, 100, 231, 232, 233, 500, 1023 })
    {
        const int from = (int) ((juce::int64) bin * length / 1024), to = (int) ((juce::int64) (bin + 1) * length / 1024);
        double expected = 0.0;
        if (to <= blocks * blockSize)
        {
            double sum = 0.0;
            for (int i = from; i < to; ++i)
                sum += sample (i) * sample (i);
            expected = std::sqrt (sum / (to - from));
        }
        else if (from < blocks * blockSize)
        {
            continue;   // partly written
        }
        EXPECT_NEAR (glitch.GetBarSummary (bin), expected, 1e-4) << bin;
    }
    ui.Run ([&] {
        // The viewer's level over a stretch is the RMS of the bins in it.
        EXPECT_NEAR (StutterViewer::LevelOver (glitch, 0.0, 0.1), 0.5 / std::sqrt (2.0), 0.01);
        EXPECT_EQ (StutterViewer::LevelOver (glitch, 0.5, 0.6), 0.0f);
    });

    // A shorter bar (240 bpm: 44100 samples) starts a new summary: one block fills its first
    // bins, and what the longer bar had is gone.
    head.SetTempo (240.0);
    head.SetPosition (0.0, 0.0);
    juce::AudioBuffer<float> tone (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            tone.setSample (c, i, (float) sample (i));
    Process (glitch, tone);
    ASSERT_EQ (glitch.GetBarLength(), 44100);
    EXPECT_GT (glitch.GetBarSummary (5), 0.3f);
    EXPECT_EQ (glitch.GetBarSummary (100), 0.0f);
}

// The slice being repeated is highlighted over the bar; one that runs past the bar's end (step 15,
// half a bar long: from 15/16 of the bar to 7/16) is highlighted at both ends.
TEST_F (EffectEditors, GlitchWrappingSliceIsHighlightedAtBothEnds)
{
    static PluginPlayHead head;
    auto& glitch = Create<GlitchProcessor>();
    glitch.setPlayHead (&head);
    glitch.GetSequence (GlitchProcessor::repeatSequence).SetStep (15, 1.0f);
    auto& view = Open<GlitchMachineUI> (glitch);
    PlayTone (glitch, head, (int) std::ceil (15 * rate / 8.0 / blockSize) + 1, 0.5f);
    EXPECT_NEAR (glitch.GetRepeatStartFraction(), 15.0 / 16.0, 1e-4);
    EXPECT_NEAR (glitch.GetRepeatEndFraction(), 7.0 / 16.0, 1e-4);
    ui.Run ([&] {
        auto& viewer = view.GetStutterViewer();
        const int w = viewer.getWidth(), y = 6;
        const auto plain = Pixel (viewer, w / 2, y);
        const auto start = Pixel (viewer, w / 5, y), end = Pixel (viewer, w * 97 / 100, y);
        EXPECT_NE (start, plain);
        EXPECT_EQ (start, end);
        EXPECT_EQ (Pixel (viewer, w * 9 / 10, y), plain) << "nothing between the slice's end and its start";
    });
}

// The Master page's Dry and Wet bars set their levels along the bar's height (skew removed), and
// the dry tone comes out at the Dry level in dB (no step fires, so nothing wet sounds).
TEST_F (EffectEditors, GlitchDryBarSetsTheDryLevel)
{
    static PluginPlayHead head;
    auto& glitch = Create<GlitchProcessor>();
    glitch.setPlayHead (&head);
    auto& view = Open<GlitchMachineUI> (glitch);
    ui.Click (view.GetSectionButton (GlitchMachineUI::master), { 10, 10 });
    ui.Flush();
    const struct { bool wet; double along; } rows[] = { { false, 0.75 }, { true, 0.5 }, { false, 0.5 } };
    for (auto row : rows)
    {
        auto& bar = view.GetLevelSlider (row.wet);
        auto* parameter = glitch.GetManagedParameter (row.wet ? GlitchProcessor::wetIndex : GlitchProcessor::dryIndex);
        ui.Click (bar, { bar.getWidth() / 2, (int) std::lround ((1.0 - row.along) * bar.getHeight()) });
        ui.Flush();
        EXPECT_NEAR (parameter->GetNormalisedValue(), std::pow (row.along, 1.0 / parameter->GetSkew()), 1e-6) << row.wet;
    }
    const double dry = glitch.GetManagedParameter (GlitchProcessor::dryIndex)->GetValueAsDouble();
    ASSERT_LT (dry, -1.0);
    // From step 1 on (block 11) the steps have switched the reverb and the crusher out.
    const auto levels = PlayTone (glitch, head, 20, 0.5f);
    EXPECT_NEAR (levels.back(), 0.5 / std::sqrt (2.0) * std::pow (10.0, dry / 20.0), 1e-3);
}
