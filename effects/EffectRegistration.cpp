/*
 * Binds the built-in effect classes to their plug-in type numbers in the internal factory. What is
 * stored is a small creator function, so registering builds no processor; one is made when a
 * creator is called. A type that already has a class keeps it, which makes the first registration
 * win.
 */
#include "effects/EffectRegistration.h"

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
#include "plugins/InternalPluginFactory.h"
#include "plugins/InternalPluginType.h"

namespace
{
template <typename Processor>
void registerClass (int type)
{
    // The creator ignores the type number it is given, so a class registered under two types could
    // not tell from it which was asked for.
    RegisterInternalPluginClassIfAbsent (type, [] (int) { return std::make_unique<Processor>(); });
}
} // namespace

void RegisterEffectPlugins()
{
    registerClass<CompressorAP> (typeCompressor);
    registerClass<FilteringAudioProcessor> (typeFilter);
    registerClass<BitCrusherProcessor> (typeBitCrusher);
    registerClass<LimiterProcessor> (typeLimiter);
    registerClass<AutoWahProcessor> (typeAutoWah);
    registerClass<AutoFilterProcessor> (typeAutoFilter);
    registerClass<DriveProcessor> (typeDrive);
    registerClass<DelayProcessor> (typeDelay);
    registerClass<EqualizerProcessor> (typeEqualizer);
    registerClass<ReverbProcessor> (typeReverb);
    registerClass<GaterProcessor> (typeGater);
    registerClass<FlangerProcessor> (typeFlanger);
    registerClass<ChorusProcessor> (typeChorus);
    registerClass<GlitchProcessor> (typeDuveri6);
}
