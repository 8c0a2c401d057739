#include "plugins/InternalPluginFactory.h"

#include "app/EngineGlobals.h"
#include "effects/AutoFilterProcessor.h"
#include "effects/AutoWahProcessor.h"
#include "effects/BitCrusherProcessor.h"
#include "effects/CompressorAP.h"
#include "effects/DriveProcessor.h"
#include "effects/FilteringAudioProcessor.h"
#include "effects/LimiterProcessor.h"
#include "platform/Log.h"
#include "plugins/InternalPluginType.h"
#include "plugins/InternalPresetListCollection.h"
#include "plugins/PhaseInvertorPlugin.h"
#include "plugins/SampleDelayPlugin.h"

#include <array>

namespace
{
bool hasFactoryEntry (int type) noexcept
{
    return type >= 0 && type < numInternalPluginTypes && type != typeUnused26 && type != typeDynamicFilter && type != typeLFO;
}

struct Registry
{
    Registry()
    {
        creators[typeSampleDelay] = [] (int) { return std::make_unique<SampleDelayPlugin>(); };
        creators[typePhaseInvertor] = [] (int) { return std::make_unique<PhaseInvertorPlugin>(); };

        // Built-in effects.
        creators[typeCompressor] = [] (int) { return std::make_unique<CompressorAP>(); };
        creators[typeFilter] = [] (int) { return std::make_unique<FilteringAudioProcessor>(); };
        creators[typeBitCrusher] = [] (int) { return std::make_unique<BitCrusherProcessor>(); };
        creators[typeLimiter] = [] (int) { return std::make_unique<LimiterProcessor>(); };
        creators[typeAutoWah] = [] (int) { return std::make_unique<AutoWahProcessor>(); };
        creators[typeAutoFilter] = [] (int) { return std::make_unique<AutoFilterProcessor>(); };
        creators[typeDrive] = [] (int) { return std::make_unique<DriveProcessor>(); };
    }

    juce::CriticalSection lock;
    std::array<InternalPluginCreator, numInternalPluginTypes> creators;
};

Registry& registry()
{
    static Registry r;
    return r;
}
} // namespace

bool RegisterInternalPluginClass (int type, InternalPluginCreator creator)
{
    if (! hasFactoryEntry (type))
        return false;

    auto& r = registry();
    const juce::ScopedLock sl (r.lock);
    r.creators[(size_t) type] = std::move (creator);
    return true;
}

void UnregisterInternalPluginClass (int type)
{
    if (! hasFactoryEntry (type))
        return;

    auto& r = registry();
    const juce::ScopedLock sl (r.lock);
    r.creators[(size_t) type] = nullptr;
}

std::unique_ptr<InternalPlugin> CreateInternalPlugin (int type, juce::AudioPlayHead* playHead, bool selectDefault)
{
    if (! hasFactoryEntry (type))
        return nullptr;

    InternalPluginCreator creator;
    {
        auto& r = registry();
        const juce::ScopedLock sl (r.lock);
        creator = r.creators[(size_t) type];
    }

    auto plugin = creator != nullptr ? creator (type) : nullptr;
    if (plugin == nullptr)
    {
        LogLine ("The built-in processor " + juce::String (type) + " (" + GetInternalPluginName (type) + ") is not available");
        return nullptr;
    }

    plugin->prepareToPlay (GetEngineSampleRate(), GetEngineBlockSize());
    plugin->setPlayHead (playHead);

    auto* collection = GetInternalPresetListCollection();
    plugin->SetPresetList (collection != nullptr ? collection->Find (type) : nullptr);
    plugin->NumberParameters();

    if (selectDefault && plugin->getCurrentProgram() < 0)
        plugin->SelectPresetByName ("Default");

    return plugin;
}

std::unique_ptr<InternalPlugin> CreateInternalPluginByDescription (const juce::PluginDescription& description,
                                                                   juce::AudioPlayHead* playHead, bool selectDefault)
{
    return CreateInternalPlugin (GetInternalPluginType (description.name), playHead, selectDefault);
}
