// The sample-bank instrument's editor, opened as the plug-in panel opens it: its layout from
// the metrics, its colours by type, its pages, and every control on the parameter it names.

#include "tests/instruments/editors/InstrumentEditorFixture.h"

#include "instruments/ElectroSamplerAP.h"
#include "instruments/editors/ElectroSamplerUI.h"
#include "instruments/editors/InstrumentEditorSkin.h"

namespace
{
class SamplerEditor : public InstrumentEditorFixture
{
protected:
    ElectroSamplerUI& Open (int type)
    {
        auto* view = OpenEditor<ElectroSamplerUI> (type);
        EXPECT_NE (view, nullptr);
        return *view;
    }

    ElectroSamplerAP& Sampler() const { return dynamic_cast<ElectroSamplerAP&> (*instrument); }

    void ShowPage (ElectroSamplerUI& view, int page)
    {
        ui.Click (view.GetPageButton (page), { 10, 10 });
        Deliver();
    }
};
} // namespace

// At scale 1 the editor is 710 x 240 with every control where the metrics put it (P 15, L 20,
// H 40, K 40, W 98, D 6, S 3); each page has its golden.
TEST_F (SamplerEditor, OpensAtItsLayoutWithEveryControlInPlace)
{
    auto& view = Open (11);
    ui.Run ([&] {
        EXPECT_EQ (view.getName(), instrument->getName());
        EXPECT_EQ (view.getWidth(), 710);
        EXPECT_EQ (view.getHeight(), 240);
        EXPECT_EQ (view.GetShownPage(), ElectroSamplerUI::filterPage);
        const struct
        {
            const char* name;
            juce::Component* control;
            juce::Rectangle<int> bounds;
        } rows[] = {
            { "Filter page", &view.GetPageButton (0), { 30, 50, 98, 40 } },
            { "LFO 1 page", &view.GetPageButton (1), { 30, 90, 98, 40 } },
            { "LFO 2 page", &view.GetPageButton (2), { 30, 130, 98, 40 } },
            { "Effects page", &view.GetPageButton (3), { 30, 170, 98, 40 } },
            { "pitch", &view.GetPitchSlider(), { 158, 50, 40, 175 } },
            { "mod", &view.GetModSlider(), { 198, 50, 40, 175 } },
            // Each knob grows by its name (19 = 1.5 x 13), and the second of a pair starts a
            // margin below the first one's name: 50 + 59 + 15.
            { "Attack", &view.GetAttackKnob(), { 253, 50, 40, 59 } },
            { "Release", &view.GetReleaseKnob(), { 253, 124, 40, 59 } },
            { "low-pass", &view.GetFilterTypeButton (0), { 323, 50, 98, 40 } },
            { "band-stop", &view.GetFilterTypeButton (3), { 323, 170, 98, 40 } },
            { "chart", &view.GetChart(), { 436, 53, 189, 154 } },
            { "Freq", &view.GetFreqKnob(), { 640, 50, 40, 59 } },
            { "Res", &view.GetResKnob(), { 640, 124, 40, 59 } },
            { "fxSelect", &view.GetEffectSelector(), { 164, 50, 98, 40 } },
            { "fx", &view.GetEffectSwitch(), { 164, 90, 98, 40 } },
            // The effect knobs take their column between the selector and the bars, centred
            // where a knob's width puts them (277), so that their names fit; "p2" starts
            // under the name of "p1".
            { "p1", &view.GetEffectKnob (0), { 268, 50, 58, 59 } },
            { "p2", &view.GetEffectKnob (1), { 268, 109, 58, 59 } },
            { "Crush", &view.GetMixBar (0), { 338, 50, 40, 180 } },
            { "Reverb", &view.GetMixBar (3), { 458, 50, 40, 180 } },
        };
        for (auto& row : rows)
            EXPECT_EQ (row.control->getBounds(), row.bounds) << row.name;
        // The LFO widgets start at the pages' left edge; their graph takes the width the editor
        // leaves (710 - 60 - 164 - 98 - 40 = 348) and they size themselves around it.
        for (auto* lfo : { &view.GetLfo1(), &view.GetLfo2() })
        {
            EXPECT_EQ (lfo->getPosition(), juce::Point<int> (164, 50));
            EXPECT_EQ (lfo->GetGraph().getWidth(), 348);
        }
    });
    const char* goldens[] = { "sampler_filter", "sampler_lfo1", "sampler_lfo2", "sampler_effects" };
    for (int page = ElectroSamplerUI::numPages - 1; page >= 0; --page)
    {
        SCOPED_TRACE (page);
        ShowPage (view, page);
        ui.Run ([&] {
            EXPECT_EQ (view.GetShownPage(), page);
            // Only the shown page's controls are visible.
            EXPECT_EQ (view.GetChart().isVisible(), page == ElectroSamplerUI::filterPage);
            EXPECT_EQ (view.GetLfo1().isVisible(), page == ElectroSamplerUI::lfo1Page);
            EXPECT_EQ (view.GetLfo2().isVisible(), page == ElectroSamplerUI::lfo2Page);
            EXPECT_EQ (view.GetEffectSelector().isVisible(), page == ElectroSamplerUI::effectsPage);
            Settle (view);
            ExpectEverythingFits (view);
            EXPECT_TRUE (Golden (view, goldens[page]));
        });
    }
}

// The composer type (25) takes the composer colours; the other four the sampler's and its
// darker shade. Probed left of the page panel, where the editor's own fill shows.
TEST_F (SamplerEditor, ColoursGoByType)
{
    for (int type : { 11, 12, 13, 14, 25 })
    {
        SCOPED_TRACE (type);
        auto& view = Open (type);
        ui.Run ([&] {
            const bool composer = type == 25;
            const auto colour = composer ? InstrumentEditorSkin::ComposerColour() : InstrumentEditorSkin::SamplerColour();
            EXPECT_EQ (view.GetEditorColour(), colour);
            EXPECT_EQ (view.GetShadeColour(), composer ? InstrumentEditorSkin::ComposerShadeColour() : colour.darker (0.5f));
            EXPECT_EQ (Pixel (view, 5, 120), colour);
        });
    }
}

// The effect selector binds the two knobs and names the switch; Delay puts its rate first. The
// knobs show the effect's own names (the sampler publishes them as "Bit Crusher Bits" and so on),
// whole. The switch sets the chosen effect's own on/off.
TEST_F (SamplerEditor, EffectSelectorBindsTheKnobsAndTheSwitch)
{
    auto& view = Open (11);
    ShowPage (view, ElectroSamplerUI::effectsPage);
    auto& fx = Sampler().GetEffects();
    const struct
    {
        InternalPlugin* effect;
        int first, second;
        const char* text;
        std::function<bool()> isOn;
        const char *firstName, *secondName;
    } rows[] = {
        { &fx.bitCrusher, 1, 2, "Noise", [&] { return fx.bitCrusher.GetManagedParameter (0)->GetValueAsDouble() != 0.0; },
          "Bits", "Rate" },
        { &fx.chorus, 1, 2, "Stereo", [&] { return fx.chorus.GetManagedParameter (3)->GetValueAsDouble() != 0.0; },
          "Speed", "Depth" },
        { &fx.delay, 2, 1, "Beat Sync", [&] { return fx.delay.GetTempoSync(); }, "Rate", "Feedback" },
        { &fx.reverb, 0, 1, "Wide", [&] { return fx.reverb.GetManagedParameter (2)->GetValueAsDouble() != 0.0; },
          "Size", "Damping" },
    };
    for (int index = 0; index < 4; ++index)
    {
        auto& row = rows[index];
        SCOPED_TRACE (row.text);
        ui.Run ([&] { view.GetEffectSelector().setSelectedItemIndex (index, juce::sendNotificationSync); });
        ui.Run ([&] {
            EXPECT_EQ (view.GetEffectKnob (0).GetParameter(), row.effect->GetManagedParameter (row.first));
            EXPECT_EQ (view.GetEffectKnob (1).GetParameter(), row.effect->GetManagedParameter (row.second));
            EXPECT_EQ (view.GetEffectSwitch().getButtonText(), row.text);
            EXPECT_EQ (view.GetEffectKnob (0).getName(), row.firstName);
            EXPECT_EQ (view.GetEffectKnob (1).getName(), row.secondName);
            Settle (view);
            ExpectEverythingFits (view);
        });
        const bool was = row.isOn();
        ui.Click (view.GetEffectSwitch(), { 10, 10 });
        Deliver();
        EXPECT_EQ (row.isOn(), ! was);
        ui.Run ([&] { EXPECT_EQ (view.GetEffectSwitch().getToggleState(), ! was); });
    }
}

// Knobs, bars and sliders drag the instrument's own parameters; the type buttons set the filter
// and light the button of its type (4 the third, the shelves and all-pass none).
TEST_F (SamplerEditor, ControlsDragTheInstrumentsParameters)
{
    auto& view = Open (11);
    auto& s = Sampler();
    // Where the user put the parameter: the automator's centre while one runs (LFO 1 runs on
    // the cutoff), else the parameter's own position.
    const auto position = [] (ParameterValueObject* p) {
        return p->GetAutomatorState() ? p->GetAutomatorValue() : (double) p->ApplySkew ((float) p->GetNormalisedValue());
    };
    const struct
    {
        const char* name;
        int page;
        std::function<juce::Component&()> control;
        ParameterValueObject* parameter;
        int dy;
    } rows[] = {
        { "Attack", ElectroSamplerUI::filterPage, [&]() -> juce::Component& { return view.GetAttackKnob(); }, s.GetManagedParameter (0), -60 },
        { "Release", ElectroSamplerUI::filterPage, [&]() -> juce::Component& { return view.GetReleaseKnob(); }, s.GetManagedParameter (3), -40 },
        { "Freq", ElectroSamplerUI::filterPage, [&]() -> juce::Component& { return view.GetFreqKnob(); }, s.GetFilter().GetManagedParameter (0), 50 },
        { "Reverb mix", ElectroSamplerUI::effectsPage, [&]() -> juce::Component& { return view.GetMixBar (3); }, s.GetManagedParameter (ElectroSamplerAP::reverbMix), 0 },
    };
    for (auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ShowPage (view, row.page);
        auto& control = row.control();
        const double before = position (row.parameter);
        if (row.dy != 0)
        {
            DragVertically (control, row.dy);
            EXPECT_NEAR (position (row.parameter), juce::jlimit (0.0, 1.0, before - row.dy / CustomKnob::rotaryDragPixels), 0.01);
        }
        else
        {
            // A bar: a press a quarter down its height sets three quarters.
            ui.Click (control, { control.getWidth() / 2, control.getHeight() / 4 });
            Deliver();
            EXPECT_NEAR (position (row.parameter), 0.75, 0.01);
        }
    }

    ShowPage (view, ElectroSamplerUI::filterPage);
    const int types[] = { 1, 2, 3, 5 };
    for (int b = 0; b < 4; ++b)
    {
        ui.Click (view.GetFilterTypeButton (b), { 10, 10 });
        Deliver();
        EXPECT_EQ (s.GetFilter().GetFilterType(), types[b]);
    }
    const struct { int type, lit; } lights[] = { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 2 }, { 4, 2 }, { 5, 3 }, { 6, -1 }, { 9, -1 } };
    for (auto row : lights)
        ui.Run ([&] {
            s.GetFilter().SetFilterType (row.type);
            view.RefreshControls();
            for (int b = 0; b < 4; ++b)
                EXPECT_EQ (view.GetFilterTypeButton (b).getToggleState(), b == row.lit) << "type " << row.type << " button " << b;
        });
}

// The mod slider shows LFO 2's depth: another target rebinds it to that target's depth, and with
// no target selected it keeps its binding.
TEST_F (SamplerEditor, ModSliderFollowsTheSecondLfosTarget)
{
    auto& view = Open (11);
    auto& s = Sampler();
    auto* volume = s.GetManagedParameter (ElectroSamplerAP::masterVolume);
    auto* pan = s.GetManagedParameter (ElectroSamplerAP::masterPan);
    ui.Run ([&] {
        EXPECT_EQ (view.GetModSlider().GetParameter(), volume->GetAutomator()->GetDepthParameter());
        EXPECT_EQ (view.GetPitchSlider().GetParameter(), s.GetManagedParameter (ElectroSamplerAP::pitchBend));
        view.GetLfo2().GetTargetList().setSelectedItemIndex (1, juce::sendNotificationSync);
    });
    Deliver();
    ui.Run ([&] {
        EXPECT_EQ (view.GetLfo2().GetSelectedParameter(), pan);
        EXPECT_EQ (view.GetModSlider().GetParameter(), pan->GetAutomator()->GetDepthParameter());
        view.GetLfo2().SelectTarget (-1);
    });
    Deliver();
    ui.Run ([&] {
        EXPECT_EQ (view.GetLfo2().GetSelectedParameter(), nullptr);
        EXPECT_EQ (view.GetModSlider().GetParameter(), pan->GetAutomator()->GetDepthParameter());
    });
    // Dragging the mod slider sets that depth.
    ShowPage (view, ElectroSamplerUI::filterPage);
    ui.Click (view.GetModSlider(), { 20, view.GetModSlider().getHeight() / 2 });
    Deliver();
    EXPECT_NEAR (pan->GetAutomator()->GetDepthParameter()->GetNormalisedValue(), 0.5, 0.01);
}

// A state read into the instrument reaches the open editor through the instrument's change
// message: the effect switch, which listens to no parameter, shows the loaded state.
TEST_F (SamplerEditor, ALoadedStateReachesTheOpenEditor)
{
    auto& view = Open (13);
    auto& s = Sampler();
    auto* noise = s.GetEffects().bitCrusher.GetManagedParameter (0);
    juce::ValueTree saved ("saved");
    ui.Run ([&] {
        noise->SetNormalisedValueWithNotification (0.0, ParameterValueObject::notifyAll);
        s.AddStateToValueTree (saved);
        noise->SetNormalisedValueWithNotification (1.0, ParameterValueObject::notifyAll);
        view.RefreshControls();
        EXPECT_TRUE (view.GetEffectSwitch().getToggleState());
        s.LoadStateFromValueTree (saved);
    });
    Deliver();
    EXPECT_EQ (noise->GetValueAsDouble(), 0.0);
    ui.Run ([&] { EXPECT_FALSE (view.GetEffectSwitch().getToggleState()); });
}
