#include "instruments/editors/InstrumentEffectBinding.h"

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

int ButtonOfFilterType (int type) noexcept
{
    switch (type)
    {
        case 0: case 1: return 0;
        case 2: return 1;
        case 3: case 4: return 2;
        case 5: return 3;
        default: return -1;
    }
}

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
} // namespace InstrumentEffectBinding
