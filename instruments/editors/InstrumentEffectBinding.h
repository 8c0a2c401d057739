#pragma once

#include "instruments/InstrumentEffectChain.h"
#include "ui/BarSlider.h"
#include "ui/ButtonControl.h"
#include "ui/CustomKnob.h"

#include <array>
#include <memory>

/** What the synthesiser editors share about the instruments' embedded filter and effects: which
    filter-type button a type lights, and what the effect selector, its two knobs and its switch
    stand for with each effect. Message thread. */
namespace InstrumentEffectBinding
{
enum Effect { bitCrusher = 0, chorus, delay, reverb, numEffects };

/** The filter types of the four type buttons: low-pass, high-pass, band-pass, band-stop. */
constexpr std::array<int, 4> filterTypeOfButton { 1, 2, 3, 5 };

/** The effect at a selector index, its parameters on the first and second knob, and the text of
    its switch. A null effect for an index outside the four. */
struct Knobs
{
    InternalPlugin* effect = nullptr;
    int first = 1, second = 2;
    const char* switchText = "";
};
Knobs KnobsOf (InstrumentEffectChain& effects, int index);

/** The switch's state: the bit crusher's noise, the chorus's stereo, the delay's tempo sync or
    the reverb's width, each read as a boolean (any value but 0 is on). */
bool IsSwitchOn (InstrumentEffectChain& effects, int index);
/** Sets what the switch stands for: those parameters to their minimum or maximum, or the
    delay's tempo sync. */
void SetSwitch (InstrumentEffectChain& effects, int index, bool on);
/** The selector "fxSelect" of the four effects (ids 1 to 4). */
std::unique_ptr<juce::ComboBox> MakeSelector();
/** The wet-amount bars "Crush", "Chorus", "Delay" and "Reverb" on the instrument's parameters
    13, 17, 22 and 35. */
std::array<std::unique_ptr<BarSlider>, numEffects> MakeMixBars (InternalPlugin& instrument);
/** The name a knob shows for an effect parameter: the effect's own word for it, without the
    effect's name that the sampler publishes it under ("Bit Crusher Bits" shows "Bits") nor the
    delay's line number ("Feedback1" shows "Feedback"): the selector says which effect it is,
    and a knob's label is only as wide as the knob's column. */
juce::String KnobName (const ParameterValueObject& parameter);
/** Binds the two knobs to the effect at the index, names them after its parameters (KnobName) and
    gives the switch its text; nothing for an index outside the four. */
void Bind (InstrumentEffectChain& effects, int index, CustomKnob& first, CustomKnob& second, ButtonControl& effectSwitch);
} // namespace InstrumentEffectBinding
