/*
 * Hands the built-in processor factory one creator per instrument type number; the sample-bank
 * instrument covers five numbers with one class, so its creator passes the requested type to the
 * constructor while the others ignore it.
 */
#include "instruments/InstrumentRegistration.h"

#include "instruments/DrumSampler.h"
#include "instruments/ElectroSamplerAP.h"
#include "instruments/ElectroSynth.h"
#include "instruments/VoridovEvavo.h"
#include "plugins/InternalPluginFactory.h"

void RegisterInstrumentPlugins()
{
    RegisterInternalPluginClassIfAbsent (0, [] (int) { return std::make_unique<DrumSampler>(); });
    RegisterInternalPluginClassIfAbsent (10, [] (int) { return std::make_unique<ElectroSynth>(); });
    RegisterInternalPluginClassIfAbsent (23, [] (int) { return std::make_unique<VoridovEvavo>(); });
    for (int type : { 11, 12, 13, 14, 25 })
        RegisterInternalPluginClassIfAbsent (type, [] (int t) { return std::make_unique<ElectroSamplerAP> (t); });
}
