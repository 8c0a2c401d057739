// The subtractive synthesiser's editor, opened as the plug-in panel opens it: its settled
// layout, its tabs, and drags whose effect on the rendered sound is checked against the
// tuning's and the envelope's formulas.

#include "tests/instruments/editors/InstrumentEditorFixture.h"

#include "app/WindowScheme.h"
#include "effects/FilteringAudioProcessor.h"
#include "instruments/ElectroSynth.h"
#include "instruments/editors/ElectroSamplerUI.h"
#include "instruments/editors/ElectroSynthUI.h"
#include "instruments/editors/VoridovEvavoUI.h"

#include <cmath>

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;

class SynthEditor : public InstrumentEditorFixture
{
protected:
    void SetUp() override
    {
        InstrumentEditorFixture::SetUp();
        view = OpenEditor<ElectroSynthUI> (10);
        ASSERT_NE (view, nullptr);
    }

    ElectroSynth& Synth() const { return dynamic_cast<ElectroSynth&> (*instrument); }
    void ShowTab (int tab)
    {
        ui.Click (view->GetTab (tab), { 10, 10 });
        Deliver();
    }

    /** A note of 8192 frames, then a second of silence so that nothing sounds into the next. */
    double PlayedFrequency (int note)
    {
        std::vector<InstrumentTests::TimedMessage> messages;
        InstrumentTests::AddNote (messages, 0, note, 100, 8192);
        const auto heard = InstrumentTests::Render (*instrument, 8192, block, messages);
        InstrumentTests::Render (*instrument, 44100, block, {});
        return InstrumentTests::PeakFrequency (heard, 0, 4096, 4096, rate, 100.0, 3000.0);
    }

    ElectroSynthUI* view = nullptr;
};
} // namespace

// From its first width of 1010 the editor settles at 842 x 237: the LFO graph shrinks from 213
// to 129 and the automation widget sizes itself to 297 x 172. Each tab has its golden.
TEST_F (SynthEditor, SettlesAtItsLayoutWithEveryControlInPlace)
{
    ui.Run ([&] {
        EXPECT_EQ (view->getName(), "ElectroSynth");
        EXPECT_EQ (view->getWidth(), 842);
        EXPECT_EQ (view->getHeight(), 237);
        EXPECT_EQ (view->GetShownTab(), ElectroSynthUI::filterTab);
        const struct
        {
            const char* name;
            juce::Component* control;
            juce::Rectangle<int> bounds;
        } rows[] = {
            { "Voices tab", &view->GetTab (0), { 30, 50, 98, 40 } },
            { "Effects tab", &view->GetTab (3), { 30, 170, 98, 40 } },
            { "wave 1", &view->GetWaveSelector (0), { 173, 50, 98, 40 } },
            { "wave 2", &view->GetWaveSelector (1), { 341, 50, 98, 40 } },
            { "wave 3", &view->GetWaveSelector (2), { 509, 50, 98, 40 } },
            { "range 1", &view->GetRangeSelector (0), { 173, 90, 98, 40 } },
            // Every knob grows by its name (19 = 1.5 x 13); the second of a pair, at 1.5 knobs
            // down, starts below the first one's name.
            { "tune 1", &view->GetTuneKnob (0), { 286, 56, 40, 59 } },
            { "V1", &view->GetLevelSlider (0), { 707, 50, 40, 180 } },
            { "V3", &view->GetLevelSlider (2), { 787, 50, 40, 180 } },
            { "LFO target", &view->GetLfoTargetSelector(), { 173, 50, 98, 40 } },
            { "Sync", &view->GetSyncButton(), { 173, 170, 98, 40 } },
            { "LFO graph", &view->GetLfoGraph(), { 286, 50, 129, 160 } },
            { "Rate", &view->GetLfoKnob (0), { 430, 50, 40, 59 } },
            { "Depth", &view->GetLfoKnob (1), { 430, 110, 40, 59 } },
            { "automation", &view->GetAutomationControl(), { 515, 50, 297, 172 } },
            { "pitch", &view->GetPitchSlider(), { 158, 50, 40, 160 } },
            { "mod", &view->GetModSlider(), { 198, 50, 40, 160 } },
            { " A ", &view->GetEnvelopeSlider (0), { 253, 50, 40, 180 } },
            { " R ", &view->GetEnvelopeSlider (3), { 373, 50, 40, 180 } },
            { "low-pass", &view->GetFilterTypeButton (0), { 443, 50, 98, 40 } },
            { "chart", &view->GetFilterChart(), { 556, 50, 181, 160 } },
            { "Freq", &view->GetFilterKnob (0), { 752, 50, 40, 59 } },
            { "Res", &view->GetFilterKnob (1), { 752, 110, 40, 59 } },
            { "fxSelect", &view->GetEffectSelector(), { 173, 50, 98, 40 } },
            { "fx", &view->GetEffectSwitch(), { 173, 96, 98, 40 } },
            // The effect knobs take the margin beside them, centred where a knob's width puts
            // them (286 and 341), so that their names fit.
            { "p1", &view->GetEffectKnob (0), { 279, 57, 55, 59 } },
            { "p2", &view->GetEffectKnob (1), { 334, 57, 55, 59 } },
            { "Crush", &view->GetEffectMixSlider (0), { 411, 50, 40, 160 } },
        };
        for (auto& row : rows)
            EXPECT_EQ (row.control->getBounds(), row.bounds) << row.name;
    });
    const char* goldens[] = { "synth_voices", "synth_lfo", "synth_filter", "synth_effects" };
    for (int tab : { 0, 1, 3, 2, 2 })
    {
        SCOPED_TRACE (tab);
        ShowTab (tab);
        ui.Run ([&] {
            // A click on the tab already on leaves it on: exactly one tab is on.
            for (int t = 0; t < ElectroSynthUI::numTabs; ++t)
                EXPECT_EQ (view->GetTab (t).getToggleState(), t == tab);
            EXPECT_EQ (view->GetLfoGraph().isVisible(), tab == ElectroSynthUI::lfoTab);
            EXPECT_EQ (view->GetFilterChart().isVisible(), tab == ElectroSynthUI::filterTab);
            EXPECT_EQ (view->GetWaveSelector (0).isVisible(), tab == ElectroSynthUI::voicesTab);
            EXPECT_EQ (view->GetEffectSelector().isVisible(), tab == ElectroSynthUI::effectsTab);
            Settle (*view);
            ExpectEverythingFits (*view);
            EXPECT_TRUE (Golden (*view, goldens[tab]));
        });
    }
}

// The tune knobs, one row per range: the drag gives the whole-number value, and the note is heard
// at 2^(n / 12) of where it was, n the semitones of octave, semis and cents together.
TEST_F (SynthEditor, TuneKnobsRetuneTheHeardNote)
{
    ui.Run ([&] {
        P (ElectroSynth::oscillatorVolume + 1)->SetNormalisedValueWithNotification (0.0, ParameterValueObject::notifyAll);
        P (ElectroSynth::oscillatorVolume + 2)->SetNormalisedValueWithNotification (0.0, ParameterValueObject::notifyAll);
    });
    ShowTab (ElectroSynthUI::voicesTab);
    const double f0 = PlayedFrequency (57);
    ASSERT_NEAR (f0, 220.0, 2.0);
    const struct
    {
        const char* range;
        int rangeIndex, parameter, dy;
        double value;
        const char* knobName;
    } rows[] = {
        { "Octave", 0, ElectroSynth::oscillatorPitch, -50, 1.0, "octave" },         // a quarter of -2..2
        { "Semitone", 1, ElectroSynth::oscillatorPitch + 1, -58, 7.0, "semi" },     // 58 / 200 of -12..12
        { "Cents", 2, ElectroSynth::oscillatorPitch + 2, -50, 50.0, "cent" },       // a quarter of -100..100
    };
    for (auto& row : rows)
    {
        SCOPED_TRACE (row.range);
        ui.Run ([&] { view->GetRangeSelector (0).setSelectedItemIndex (row.rangeIndex, juce::sendNotificationSync); });
        ui.Run ([&] {
            EXPECT_EQ (view->GetTuneKnob (0).GetParameter(), P (row.parameter));
            EXPECT_EQ (view->GetTuneKnob (0).GetNameLabel()->GetNameText(), row.knobName);
        });
        DragVertically (view->GetTuneKnob (0), row.dy);
        EXPECT_EQ (P (row.parameter)->GetValueAsDouble(), row.value);
        const double n = 12.0 * P (ElectroSynth::oscillatorPitch)->GetValueAsDouble()
                         + P (ElectroSynth::oscillatorPitch + 1)->GetValueAsDouble()
                         + P (ElectroSynth::oscillatorPitch + 2)->GetValueAsDouble() / 100.0;
        EXPECT_NEAR (1200.0 * std::log2 (PlayedFrequency (57) / f0), 100.0 * n, 3.0) << "n " << n;
    }
    // The second oscillator's range selector on Cents: its knob is a -100..100 knob on 53.
    ui.Run ([&] {
        view->GetRangeSelector (1).setSelectedItemIndex (2, juce::sendNotificationSync);
        EXPECT_EQ (view->GetTuneKnob (1).GetParameter(), P (53));
        EXPECT_EQ (view->GetTuneKnob (1).getMinimum(), -100.0);
        EXPECT_EQ (view->GetTuneKnob (1).getMaximum(), 100.0);
    });
}

// " R " sets the release: after the note-off the sound ends where the envelope, falling from
// the sustain level at the rate of a full fall in R, reaches zero: S x R later.
TEST_F (SynthEditor, ReleaseSliderSetsWhenTheSoundEnds)
{
    ShowTab (ElectroSynthUI::filterTab);
    auto& slider = view->GetEnvelopeSlider (3);
    for (float fraction : { 0.6f, 0.8f })
    {
        SCOPED_TRACE (fraction);
        ui.Click (slider, { slider.getWidth() / 2, (int) ((1.0f - fraction) * slider.getHeight()) });
        Deliver();
        const double releaseMs = P (ElectroSynth::release)->GetValueAsDouble();
        const double sustain = P (ElectroSynth::sustain)->GetValueAsDouble();
        std::vector<InstrumentTests::TimedMessage> messages;
        const int noteOff = 8192;
        InstrumentTests::AddNote (messages, 0, 57, 100, noteOff);
        const int frames = noteOff + (int) (rate * (releaseMs / 1000.0 + 0.5));
        const auto heard = InstrumentTests::Render (*instrument, frames, block, messages);
        const int end = InstrumentTests::LastFrameAbove (heard, 1.0e-3f);
        EXPECT_NEAR ((end - noteOff) / rate * 1000.0, sustain * releaseMs, 0.05 * sustain * releaseMs + 12.0)
            << "release " << releaseMs << " ms, sustain " << sustain;
    }
}

// The mod slider follows the automation widget's target: another target rebinds it to that
// automator's depth, and with no target it keeps its binding.
TEST_F (SynthEditor, ModSliderFollowsTheAutomationTarget)
{
    auto& automation = view->GetAutomationControl();
    ui.Run ([&] {
        automation.GetTargetList().setSelectedItemIndex (3, juce::sendNotificationSync);   // Master Volume
    });
    Deliver();
    auto* volume = P (ElectroSynth::volume);
    ui.Run ([&] {
        ASSERT_EQ (automation.GetSelectedParameter(), volume);
        EXPECT_EQ (view->GetModSlider().GetParameter(), volume->GetAutomator()->GetDepthParameter());
        automation.SelectTarget (-1);
    });
    Deliver();
    ui.Run ([&] { EXPECT_EQ (view->GetModSlider().GetParameter(), volume->GetAutomator()->GetDepthParameter()); });
}

// The LFO selectors set the voice LFO's target and pitch range (Octave 24, Semitone 12, Cents 1
// semitones); the effect selector puts the delay's rate first and names its switch.
TEST_F (SynthEditor, SelectorsSetTheLfoRoutingAndTheEffectKnobs)
{
    const struct { int target, range; float semitones; } rows[] = { { 3, 0, 24.0f }, { 1, 1, 12.0f }, { 2, 2, 1.0f } };
    for (auto row : rows)
    {
        ui.Run ([&] {
            view->GetLfoRangeSelector().setSelectedItemIndex (row.range, juce::sendNotificationSync);
            view->GetLfoTargetSelector().setSelectedItemIndex (row.target, juce::sendNotificationSync);
        });
        EXPECT_EQ (Synth().GetVoiceLFOTarget(), row.target);
        EXPECT_EQ (Synth().GetPitchModMax(), row.semitones);
    }
    ui.Run ([&] {
        view->GetEffectSelector().setSelectedItemIndex (2, juce::sendNotificationSync);
        auto& delay = Synth().GetEffects().delay;
        EXPECT_EQ (view->GetEffectKnob (0).GetParameter(), delay.GetManagedParameter (2));
        EXPECT_EQ (view->GetEffectKnob (1).GetParameter(), delay.GetManagedParameter (1));
        EXPECT_EQ (view->GetEffectSwitch().getButtonText(), "Beat Sync");
    });
    // Every effect's knob names are drawn whole.
    ShowTab (ElectroSynthUI::effectsTab);
    ExpectEachChoiceFits (*view, view->GetEffectSelector());
}

// At scale 1.5 the editors follow the scaled metrics: the subtractive synthesiser's settles at the
// right edge of "V3" plus M by the automation widget's bottom plus M, the sample bank's at
// 710 x 1.5 by L + 4H + 4P, the pulse synthesiser's keeps its tabs at P + D.
TEST (InstrumentEditorsScaled, LayoutsFollowTheScaledMetrics)
{
    UiHarness ui (1.5);
    ui.Run ([] { RegisterInstrumentEditors(); });
    auto synth = InstrumentTests::Create (10, rate, block);
    auto sampler = InstrumentTests::Create (12, rate, block);
    auto voridov = InstrumentTests::Create (23, rate, block);
    for (auto* instrument : { synth.get(), sampler.get(), voridov.get() })
    {
        SCOPED_TRACE (instrument->getName());
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        ui.Run ([&] { editor.reset (instrument->createEditorIfNeeded()); });
        ASSERT_NE (editor, nullptr);
        ui.Run ([&] {
            for (auto* child : editor->getChildren())
                if (auto* timer = dynamic_cast<juce::Timer*> (child))
                    timer->stopTimer();
        });
        ui.Show (*editor, editor->getBounds().withPosition (0, 0));
        ui.Flush();
        ui.Run ([&] {
            const auto& m = ui.GetScheme().GetMetrics();
            const int W = m.wideControlWidth, H = m.controlHeight, K = m.knobSize, M = m.marginSize, T = m.spacingSize, S = m.borderUnit;
            // The shown page, the automation widgets and the effect knobs keep every control
            // and name inside, whichever page shows them.
            ControlsFixture::ExpectEverythingFits (*editor);
            std::vector<juce::Component*> hidden;
            if (auto* s = dynamic_cast<ElectroSynthUI*> (editor.get()))
                hidden = { &s->GetAutomationControl(), &s->GetEffectKnob (0), &s->GetEffectKnob (1) };
            else if (auto* b = dynamic_cast<ElectroSamplerUI*> (editor.get()))
                hidden = { &b->GetLfo1(), &b->GetLfo2(), &b->GetEffectKnob (0), &b->GetEffectKnob (1) };
            else if (auto* v = dynamic_cast<VoridovEvavoUI*> (editor.get()))
            {
                hidden = { &v->GetLfo (0), &v->GetLfo (1), &v->GetEffectKnob (0), &v->GetEffectKnob (1) };
                // LFO 1's widget ends where the gap before LFO 2's panel begins.
                EXPECT_EQ (v->GetLfo (0).getRight() + 2 * M + m.innerMargin, v->GetLfo (1).getX());
            }
            EXPECT_FALSE (hidden.empty());
            for (auto* c : hidden)
                ControlsFixture::ExpectEverythingFits (*c);
            if (instrument == synth.get())
            {
                const int left = 2 * M + W + 3 * M;
                EXPECT_EQ (editor->getWidth(), left + 3 * (W + 2 * M + K) + 2 * M + 3 * K + M);
                EXPECT_EQ (editor->getHeight(), 2 * M + T + (M + 4 * H - S) + M);
                EXPECT_TRUE (UiHarness::MatchesGolden (*editor, "../../instruments/editors/golden/synth_filter_scaled"));
            }
            else if (instrument == voridov.get())
            {
                // The tab column keeps its left edge at P + D; the height is the LFO tab's bottom
                // plus 2P.
                auto* view = dynamic_cast<VoridovEvavoUI*> (editor.get());
                ASSERT_NE (view, nullptr);
                EXPECT_EQ (view->GetTab (VoridovEvavoUI::tabA).getX(), M + m.innerMargin);
                EXPECT_EQ (editor->getHeight(), 2 * M + H + 4 * H + 2 * M);
                EXPECT_TRUE (UiHarness::MatchesGolden (*editor, "../../instruments/editors/golden/voridov_mix_scaled"));
            }
            else
            {
                EXPECT_EQ (editor->getWidth(), (int) (710 * 1.5));
                EXPECT_EQ (editor->getHeight(), T + 4 * H + 4 * M);
                EXPECT_TRUE (UiHarness::MatchesGolden (*editor, "../../instruments/editors/golden/sampler_filter_scaled"));
            }
            editor.reset();
        });
    }
}

// The instrument's filter chart: a click puts the cutoff at the frequency under the handle (the
// running automation widget takes it as its centre, which the next block applies), and with
// Res at Q 0.7071 the low pass is 3.01 dB down there in the sound.
TEST_F (SynthEditor, FilterChartHandleFrequencyIsThreeDecibelsDown)
{
    auto& filter = Synth().GetFilter();
    auto& chart = view->GetFilterChart();
    const int x = (int) (0.45 * chart.getWidth());
    ui.Click (chart, { x, chart.getHeight() / 2 });
    Deliver();
    InstrumentTests::Render (*instrument, block, block, {});
    const double hz = BrickWallChart::PositionToFrequency ((double) x / chart.getWidth());
    EXPECT_NEAR (filter.GetManagedParameter (0)->GetValueAsDouble(), hz, 1e-4 * hz);

    auto design = FilteringAudioProcessor::CreateDesign (1, 1);
    const int q = design->findParamId (Dsp::idQ);
    ASSERT_GE (q, 0);
    ui.Run ([&] {
        filter.SetFilterType (1);
        filter.GetManagedParameter (1)->SetNormalisedValueWithNotification (design->getParamInfo (q).toControlValue (0.7071),
                                                                            ParameterValueObject::notifyAll);
    });
    Deliver();

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    double phase = 0.0, inSum = 0.0, outSum = 0.0;
    for (int b = 0; b < 200; ++b)
    {
        for (int i = 0; i < block; ++i, phase += 2.0 * juce::MathConstants<double>::pi * hz / rate)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.5f * (float) std::sin (phase));
        if (b >= 150)
            for (int i = 0; i < block; ++i)
                inSum += juce::square ((double) buffer.getSample (0, i));
        filter.processBlock (buffer, midi);
        if (b >= 150)
            for (int i = 0; i < block; ++i)
                outSum += juce::square ((double) buffer.getSample (0, i));
    }
    EXPECT_NEAR (10.0 * std::log10 (outSum / inSum), -3.01, 0.05);
}
