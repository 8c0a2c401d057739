/*
 * Translates an effect's index into the parameters behind two knobs and a switch. KnobsOf is the
 * table for the knobs and the switch's text, which Bind applies to the controls; SwitchParameter
 * is the table behind IsSwitchOn and SetSwitch, which treat the delay apart. Nothing is remembered
 * between calls. Bind leaves the switch's on or off state alone, so a caller has to set that from
 * IsSwitchOn.
 */
#include "instruments/editors/InstrumentEffectBinding.h"

#include <cstring>

namespace InstrumentEffectBinding
{
namespace
{
/** The parameter the switch stands for; null for the delay, whose switch is its tempo sync. */
ParameterValueObject* SwitchParameter (InstrumentEffectChain& effects, int index)
{
    switch (index)
    {
        case bitCrusher: return effects.bitCrusher.GetManagedParameter (0);
        case chorus: return effects.chorus.GetManagedParameter (3);
        case reverb: return effects.reverb.GetManagedParameter (2);
        default: return nullptr;
    }
}
} // namespace

Knobs KnobsOf (InstrumentEffectChain& effects, int index)
{
    switch (index)
    {
        case bitCrusher: return { &effects.bitCrusher, 1, 2, "Noise" };
        case chorus: return { &effects.chorus, 1, 2, "Stereo" };
        case delay: return { &effects.delay, 2, 1, "Beat Sync" };   // the rate first
        case reverb: return { &effects.reverb, 0, 1, "Wide" };
        default: return {};
    }
}

bool IsSwitchOn (InstrumentEffectChain& effects, int index)
{
    // The delay has to be caught first: SwitchParameter gives null for it, which would read as
    // off.
    if (index == delay)
        return effects.delay.GetTempoSync();
    auto* parameter = SwitchParameter (effects, index);
    return parameter != nullptr && parameter->GetValueAsDouble() != 0.0;
}

void SetSwitch (InstrumentEffectChain& effects, int index, bool on)
{
    if (index == delay)
        effects.delay.SetTempoSync (on);
    else if (auto* parameter = SwitchParameter (effects, index))
        parameter->SetNormalisedValueWithNotification (on ? 1.0 : 0.0, ParameterValueObject::notifyAll);
}
juce::String KnobName (const ParameterValueObject& parameter)
{
    auto name = parameter.GetName();
    // The first prefix that matches is cut and the search ends; a blank left in front goes with
    // the trim below.
    for (auto* effect : InstrumentEffectChain::publishedPrefixes)
        if (name.startsWith (effect))
        {
            name = name.substring ((int) std::strlen (effect));
            break;
        }
    // Digits go before blanks, so "Tap 2" becomes "Tap". A name made of digits, such as "12",
    // comes out empty, and the full name is shown instead.
    const auto shown = name.trimCharactersAtEnd ("0123456789").trim();
    return shown.isNotEmpty() ? shown : parameter.GetName();
}

std::unique_ptr<juce::ComboBox> MakeSelector()
{
    auto box = std::make_unique<juce::ComboBox> ("fxSelect");
    int id = 1;
    // The items follow the order of Effect, as a selector index is taken for an effect: index 2,
    // with id 3, is the delay. Ids begin at 1 because JUCE keeps 0 for no selection.
    for (auto* item : { "Bit Crusher", "Chorus", "Delay", "Reverb" })
        box->addItem (item, id++);
    return box;
}

std::array<std::unique_ptr<BarSlider>, numEffects> MakeMixBars (InternalPlugin& instrument)
{
    // The wet amounts' places among the instruments' parameters, the same in both.
    const std::array<std::pair<const char*, int>, numEffects> bars { { { "Crush", 13 }, { "Chorus", 17 }, { "Delay", 22 }, { "Reverb", 35 } } };
    std::array<std::unique_ptr<BarSlider>, numEffects> made;
    for (size_t i = 0; i < bars.size(); ++i)
        made[i] = std::make_unique<BarSlider> (bars[i].first, instrument.GetManagedParameter (bars[i].second));
    return made;
}

void Bind (InstrumentEffectChain& effects, int index, CustomKnob& first, CustomKnob& second, ButtonControl& effectSwitch)
{
    const auto knobs = KnobsOf (effects, index);
    // For an index outside the four, the controls keep their former binding, names and text.
    if (knobs.effect == nullptr)
        return;
    for (auto [knob, parameterIndex] : { std::pair<CustomKnob*, int> { &first, knobs.first }, { &second, knobs.second } })
    {
        // KnobName takes a reference, so both indexes in the KnobsOf table have to name parameters
        // that exist.
        auto* parameter = knobs.effect->GetManagedParameter (parameterIndex);
        knob->SetParameter (parameter);
        knob->SetKnobName (KnobName (*parameter));
    }
    effectSwitch.setButtonText (knobs.switchText);
}
} // namespace InstrumentEffectBinding
