#include "model/ModelRegistration.h"

#include "effects/EffectRegistration.h"
#include "model/SignalChainData.h"

#include <mutex>

namespace
{
DrumPadChain* createPadChain()
{
    // An audio chain (two inputs, two outputs) whose slots answer as the pad's processors.
    auto* chain = new SignalChainData (SignalChainData::audioEffectChain);
    chain->SetName ("Drum Sound Signal Chain", true);
    chain->SetDrumSoundChain (true);
    return chain;
}
} // namespace

void RegisterModelClasses()
{
    static std::once_flag once;
    std::call_once (once, [] {
        SetDrumPadChainCreator (createPadChain);
        RegisterEffectPlugins();
    });
}
