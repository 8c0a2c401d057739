#pragma once

#include "effects/SilenceDetector.h"
#include "instruments/ADSR_Generator.h"
#include "instruments/InstrumentGain.h"
#include "plugins/InternalPlugin.h"

#include <vector>

/** What the built-in synthesisers (ElectroSynth, VoridovEvavo, ElectroSamplerAP) share: a
    stereo-in, stereo-out processor whose parameters are addressed by index, a filter envelope
    that every voice follows with its block buffer, a silence detector and the master gain and
    pan stage. The threads are those of InternalPlugin: blocks and ParameterChanged under the
    plug-in lock. */
class BuiltInInstrument : public InternalPlugin
{
public:
    ADSR_Generator& GetFilterEnvelope() noexcept { return filterEnvelope; }

protected:
    BuiltInInstrument();

    ParameterValueObject* P (int index) const noexcept { return GetManagedParameter (index); }
    double Normalised (int index) const noexcept { return GetManagedParameter (index)->GetNormalisedValue(); }

    // Declared before the subclasses' voices, which point at the envelope, so it outlives them.
    ADSR_Generator filterEnvelope;
    std::vector<float> filterEnvelopeBuffer;
    SilenceDetector silenceDetector;
    MasterGainStage master;

    JUCE_DECLARE_NON_COPYABLE (BuiltInInstrument)
};
