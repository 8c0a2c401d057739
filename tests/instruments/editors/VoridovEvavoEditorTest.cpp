// The pulse synthesiser's editor, opened as the plug-in panel opens it: its layout settling
// from 1010 to 899 x 260, its bindings after one pass of the message loop, and the FX page's
// link, steps and stereo rules on the instrument itself.

#include "tests/instruments/editors/InstrumentEditorFixture.h"

#include "instruments/VoridovEvavo.h"
#include "instruments/editors/VoridovEvavoUI.h"

namespace
{
class VoridovEditor : public InstrumentEditorFixture
{
protected:
    void SetUp() override
    {
        InstrumentEditorFixture::SetUp();
        view = OpenEditor<VoridovEvavoUI> (23);
        ASSERT_NE (view, nullptr);
    }

    VoridovEvavo& Synth() const { return dynamic_cast<VoridovEvavo&> (*instrument); }
    void Click (juce::Component& c)
    {
        ui.Click (c, { c.getWidth() / 2, c.getHeight() / 2 });
        Deliver();
    }

    VoridovEvavoUI* view = nullptr;
};
} // namespace

// From 1010 the passes shrink the editor to 899 x 260, every control where the metrics put it;
// each tab has its golden.
TEST_F (VoridovEditor, SettlesAt899By260WithEveryControlInPlace)
{
    ui.Run ([&] {
        EXPECT_EQ (view->getName(), "VoridovEvavo");
        EXPECT_EQ (view->getWidth(), 899);
        EXPECT_EQ (view->getHeight(), 260);
        const struct
        {
            const char* name;
            juce::Component* control;
            juce::Rectangle<int> bounds;
        } rows[] = {
            { "tab A", &view->GetTab (0), { 21, 70, 49, 40 } },
            { "tab B", &view->GetTab (1), { 70, 70, 49, 40 } },
            { "tab Mix", &view->GetTab (2), { 21, 110, 98, 40 } },
            { "tab FX", &view->GetTab (3), { 21, 150, 98, 40 } },
            { "tab LFO", &view->GetTab (4), { 21, 190, 98, 40 } },
            { "range box", &view->GetRangeBox (1), { 155, 70, 98, 40 } },
            // Every knob grows by its name (19 = 1.5 x 13).
            { "range knob", &view->GetRangeKnob (0), { 170, 132, 59, 78 } },
            { "waveform box", &view->GetWaveformBox (1), { 253, 70, 98, 40 } },
            { "PWM knob", &view->GetPwmKnob (0), { 268, 132, 59, 78 } },
            { "attack", &view->GetEnvelopeSlider (0, 0), { 387, 70, 40, 180 } },
            { "release", &view->GetEnvelopeSlider (1, 3), { 507, 70, 40, 180 } },
            { "filter selector", &view->GetFilterSelector (0), { 583, 70, 65, 160 } },
            { "filter chart", &view->GetFilterChart (1), { 663, 70, 162, 160 } },
            { "level A", &view->GetLevelSlider (0), { 155, 70, 40, 180 } },
            { "level Sub", &view->GetLevelSlider (2), { 235, 70, 40, 180 } },
            { "mix selector", &view->GetMixFilterSelector(), { 311, 70, 65, 160 } },
            { "mix chart", &view->GetMixFilterChart(), { 391, 70, 162, 160 } },
            // The cutoff's name ends where the resonance knob, 1.45 knobs down, begins.
            { "cutoff", &view->GetMixFilterKnob (0), { 568, 70, 40, 58 } },
            { "resonance", &view->GetMixFilterKnob (1), { 568, 128, 40, 59 } },
            { "poly", &view->GetPolyButton(), { 644, 70, 98, 40 } },
            { "slide", &view->GetSlideKnob(), { 673, 130, 40, 59 } },
            { "pitch", &view->GetPitchSlider(), { 742, 70, 40, 180 } },
            { "mod", &view->GetModSlider(), { 782, 70, 40, 180 } },
            { "effect box", &view->GetEffectBox(), { 155, 70, 98, 40 } },
            { "switch", &view->GetEffectSwitch(), { 155, 110, 98, 40 } },
            { "link", &view->GetLinkButton(), { 155, 150, 98, 40 } },
            // The effect knobs take the spacing beside them, centred where a knob's width puts them
            // (259), so that their names fit; the second starts a spacing below the first one's
            // name (70 + 59 + 6).
            { "knob 1", &view->GetEffectKnob (0), { 256, 70, 46, 59 } },
            { "knob 2", &view->GetEffectKnob (1), { 256, 135, 46, 59 } },
            { "send A", &view->GetSendSlider (0), { 305, 70, 40, 180 } },
            { "send B", &view->GetSendSlider (1), { 345, 70, 40, 180 } },
            { "steps", &view->GetStepsButton(), { 421, 70, 65, 40 } },
            { "stereo", &view->GetStereoButton(), { 421, 116, 65, 40 } },
            { "step editor", &view->GetStepEditor(), { 486, 70, 392, 160 } },
        };
        for (auto& row : rows)
            EXPECT_EQ (row.control->getBounds(), row.bounds) << row.name;
        EXPECT_EQ (view->GetLfo (0).getPosition(), juce::Point<int> (155, 70));
        EXPECT_EQ (view->GetLfo (1).getPosition(), juce::Point<int> (155 + 339 + 36, 70)) << "LFO widgets given 339 each";
        // Each widget keeps to the room its panel gives it: the graph takes what the column
        // and the knobs leave (339 - 98 - 15 - 15 - 40).
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ (view->GetLfo (i).getWidth(), 339) << i;
            EXPECT_EQ (view->GetLfo (i).GetGraph().getWidth(), 171) << i;
        }
    });
    const char* goldens[] = { "voridov_a", "voridov_b", "voridov_mix", "voridov_fx", "voridov_lfo" };
    for (int tab : { 0, 1, 3, 4, 2 })
    {
        SCOPED_TRACE (tab);
        Click (view->GetTab (tab));
        ui.Run ([&] {
            for (int t = 0; t < VoridovEvavoUI::numTabs; ++t)
                EXPECT_EQ (view->GetTab (t).getToggleState(), t == tab);
            EXPECT_EQ (view->GetRangeBox (0).isVisible(), tab == 0);
            EXPECT_EQ (view->GetRangeBox (1).isVisible(), tab == 1);
            EXPECT_EQ (view->GetLevelSlider (0).isVisible(), tab == 2);
            EXPECT_EQ (view->GetEffectBox().isVisible(), tab == 3);
            EXPECT_EQ (view->GetLfo (0).isVisible(), tab == 4);
            Settle (*view);
            ExpectEverythingFits (*view);
            EXPECT_TRUE (Golden (*view, goldens[tab]));
        });
    }
    // Every effect's knob names are drawn whole.
    Click (view->GetTab (3));
    ExpectEachChoiceFits (*view, view->GetEffectBox());
}

// After one pass of the message loop: the Mix page, oscillator B's range knob on 62, the drive
// on the effect controls with both sends on 9 while linked, 9 and 10 once the link is off.
TEST_F (VoridovEditor, AfterOneLoopPassTheAsynchronousSelectionsHaveBound)
{
    ui.Run ([&] {
        EXPECT_TRUE (view->GetTab (VoridovEvavoUI::tabMix).getToggleState());
        EXPECT_TRUE (view->GetLevelSlider (0).isVisible());
        EXPECT_FALSE (view->GetRangeBox (0).isVisible());
        EXPECT_EQ (view->GetRangeKnob (1).GetParameter(), P (62));
        EXPECT_EQ (view->GetEffectKnob (0).GetParameter(), P (12));
        EXPECT_EQ (view->GetEffectKnob (1).GetParameter(), P (14));
        EXPECT_EQ (view->GetEffectSwitch().getButtonText(), "Overdrive");
        EXPECT_TRUE (Synth().IsLinkFxMix());
        EXPECT_EQ (view->GetSendSlider (0).GetParameter(), P (9));
        EXPECT_EQ (view->GetSendSlider (1).GetParameter(), P (9));
    });
    Click (view->GetTab (VoridovEvavoUI::tabFx));
    Click (view->GetLinkButton());
    EXPECT_FALSE (Synth().IsLinkFxMix());
    ui.Run ([&] { EXPECT_EQ (view->GetSendSlider (1).GetParameter(), P (10)); });
}

// The range boxes: oscillator B on Cents binds its knob to 64, named "cent". PWM A at 50 gives
// waveform box A a pulse width of 0.5.
TEST_F (VoridovEditor, RangeBoxesAndPulseWidth)
{
    const struct { int voice, index, parameter; const char* name; } rows[] = {
        { 1, 2, 64, "cent" }, { 1, 1, 63, "semi" }, { 0, 2, 54, "cent" }, { 0, 0, 52, "octave" },
    };
    for (auto row : rows)
        ui.Run ([&] {
            view->GetRangeBox (row.voice).setSelectedItemIndex (row.index, juce::sendNotificationSync);
            EXPECT_EQ (view->GetRangeKnob (row.voice).GetParameter(), P (row.parameter)) << row.name;
            EXPECT_EQ (view->GetRangeKnob (row.voice).GetNameLabel()->GetNameText(), row.name);
        });
    ui.Run ([&] {
        view->GetPwmKnob (0).setValue (50.0, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (view->GetWaveformBox (0).GetPulseWidth(), 0.5f);
    });
}

// Link on with the delay: both sends move 16; off again: B moves 17.
TEST_F (VoridovEditor, LinkedSendsShareTheFirstSend)
{
    Click (view->GetTab (VoridovEvavoUI::tabFx));
    ui.Run ([&] { view->GetEffectBox().setSelectedItemIndex (1, juce::sendNotificationSync); });
    ui.Run ([&] {
        EXPECT_EQ (view->GetEffectSwitch().getButtonText(), "Beat Sync");
        EXPECT_EQ (view->GetEffectKnob (0).GetParameter(), P (21));
        EXPECT_EQ (view->GetEffectKnob (1).GetParameter(), P (20));
    });
    for (bool linked : { true, false })
    {
        SCOPED_TRACE (linked);
        if (Synth().IsLinkFxMix() != linked)
            Click (view->GetLinkButton());
        auto& sendB = view->GetSendSlider (1);
        ui.Click (sendB, { sendB.getWidth() / 2, sendB.getHeight() / 4 });
        Deliver();
        auto* moved = P (linked ? 16 : 17);
        EXPECT_NEAR (moved->GetNormalisedValue(), 0.75, 0.01);
        moved->SetNormalisedValueWithNotification (0.0, ParameterValueObject::notifyAll);
    }
    // The switch on the delay is its tempo sync.
    const bool was = Synth().GetDelaySync();
    Click (view->GetEffectSwitch());
    EXPECT_EQ (Synth().GetDelaySync(), ! was);
}

// Steps from "16": "32", "8", "16"; going to 32 in stereo turns the gater to mono. Stereo at 32
// steps turns the steps to 16.
TEST_F (VoridovEditor, StepsAndStereoKeepStereoAtSixteenStepsAtMost)
{
    Click (view->GetTab (VoridovEvavoUI::tabFx));
    auto& gater = Synth().GetGater();
    auto* stereo = gater.GetManagedParameter (2);
    ui.Run ([&] {
        gater.SetNumOfSteps (16);
        stereo->SetValue (1, ParameterValueObject::notifyAll);
        view->UpdateControls();
        EXPECT_EQ (view->GetStepsButton().getButtonText(), "16") << "the button shows the gater's count";
        EXPECT_EQ (view->GetStereoButton().getButtonText(), "stereo");
    });
    const struct { const char* text; int steps; double stereo; } rows[] = { { "32", 32, 0.0 }, { "8", 8, 0.0 }, { "16", 16, 0.0 } };
    for (auto row : rows)
    {
        SCOPED_TRACE (row.text);
        Click (view->GetStepsButton());
        ui.Run ([&] { EXPECT_EQ (view->GetStepsButton().getButtonText(), row.text); });
        EXPECT_EQ (gater.GetNumOfSteps(), row.steps);
        EXPECT_EQ (stereo->GetValueAsDouble(), row.stereo);
    }
    Click (view->GetStepsButton());   // 32, mono
    Click (view->GetStereoButton());
    ui.Run ([&] {
        EXPECT_EQ (view->GetStereoButton().getButtonText(), "stereo");
        EXPECT_EQ (view->GetStepsButton().getButtonText(), "16");
    });
    EXPECT_EQ (stereo->GetValueAsDouble(), 1.0);
    EXPECT_EQ (gater.GetNumOfSteps(), 16);
}

// A click on the FX page's step editor toggles the gater's step under it, and the gate then
// opens on that step. Mono, 8 steps, all closed but the clicked step 3: at 120 bpm with no play
// head, two steps a beat, so step 3 runs from 0.75 s to 1 s; the gater moves on at block starts.
TEST_F (VoridovEditor, StepEditorCellOpensTheGateOnItsStep)
{
    Click (view->GetTab (VoridovEvavoUI::tabFx));
    auto& gater = Synth().GetGater();
    auto& left = gater.GetLeftPattern();
    ui.Run ([&] {
        gater.SetNumOfSteps (8);
        gater.GetManagedParameter (2)->SetValue (0, ParameterValueObject::notifyAll);
        for (int slot = 0; slot < left.GetNumSteps(); ++slot)
            left.SetStep (slot, 0.0f);
        view->UpdateControls();
    });
    auto& cells = view->GetStepEditor();
    const int slot = left.GetNumSteps() * 3 / 8;
    ui.Click (cells, { cells.getWidth() * 3 / 8 + 5, cells.getHeight() / 2 });
    Deliver();
    for (int other = 0; other < left.GetNumSteps(); ++other)
        EXPECT_EQ (left.GetStep (other), other == slot ? 1.0f : 0.0f) << other;

    const int block = 512;
    const double stepFrames = 44100.0 * 60.0 / 120.0 / 2.0;
    // The first block whose advanced position reaches step 3 starts the gate's attack.
    const int openBlock = (int) std::ceil (3.0 * stepFrames / block) - 1;
    std::vector<InstrumentTests::TimedMessage> messages;
    InstrumentTests::AddNote (messages, 0, 57, 100, -1);
    const auto heard = InstrumentTests::Render (*instrument, (int) (4.0 * stepFrames), block, messages);
    const double closed = InstrumentTests::Rms (heard, 0, (int) (1.5 * stepFrames), (int) stepFrames);
    const double open = InstrumentTests::Rms (heard, 0, (int) (3.5 * stepFrames), (int) (0.5 * stepFrames));
    EXPECT_GT (open, 0.01) << "the note sounds through the open step";
    EXPECT_LT (closed, 0.01 * open) << "the steps before are closed";
    EXPECT_LT (InstrumentTests::Rms (heard, 0, openBlock * block - 2 * block, 2 * block), 0.01 * open)
        << "still closed up to the step's first block";
    const int onset = InstrumentTests::FirstFrameAbove (heard, (int) (2.0 * stepFrames), (float) (0.1 * open));
    EXPECT_GE (onset, openBlock * block);
    EXPECT_LT (onset, (openBlock + 2) * block);
}
