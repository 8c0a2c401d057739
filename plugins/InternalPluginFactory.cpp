/*
 * Keeps one creator function per built-in processor type in a locked table and builds ready-to-use
 * processors from it. Registering and unregistering only change a table slot, so processors made
 * earlier are not touched. Creation copies the slot's function, runs it outside the lock, then
 * prepares the processor and gives it its play head, preset list and parameter numbers before the
 * caller sees it.
 */
#include "plugins/InternalPluginFactory.h"

#include "app/EngineGlobals.h"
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
    // The functions below index the creators array without a further check, so this test must come
    // first; it also refuses the -1 that stands for an unknown name.
    return type >= 0 && type < numInternalPluginTypes && type != typeUnused26 && type != typeDynamicFilter && type != typeLFO;
}

struct Registry
{
    Registry()
    {
        creators[typeSampleDelay] = [] (int) { return std::make_unique<SampleDelayPlugin>(); };
        creators[typePhaseInvertor] = [] (int) { return std::make_unique<PhaseInvertorPlugin>(); };
    }

    juce::CriticalSection lock;
    std::array<InternalPluginCreator, numInternalPluginTypes> creators;
};

Registry& registry()
{
    // Built on first use, so registrations made from static initialisers elsewhere still find a
    // constructed table.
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

bool RegisterInternalPluginClassIfAbsent (int type, InternalPluginCreator creator)
{
    if (! hasFactoryEntry (type))
        return false;

    auto& r = registry();
    const juce::ScopedLock sl (r.lock);
    // Test and store happen under one lock, so when two threads register the same type only the
    // first class stays.
    if (r.creators[(size_t) type] != nullptr)
        return false;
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

    // The index starts at -1, so a program chosen during construction or preparation is kept.
    if (selectDefault && plugin->getCurrentProgram() < 0)
        plugin->SelectPresetByName ("Default");

    return plugin;
}

std::unique_ptr<InternalPlugin> CreateInternalPluginByDescription (const juce::PluginDescription& description,
                                                                   juce::AudioPlayHead* playHead, bool selectDefault)
{
    // An unknown name gives -1 and so null without a log line.
    return CreateInternalPlugin (GetInternalPluginType (description.name), playHead, selectDefault);
}
