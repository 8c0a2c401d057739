/*
 * Takes ownership of a plug-in instance and settles on which thread it dies. The constructor finds
 * out once whether the instance is built-in; the destructor uses that answer to delete it on the
 * spot or to pass it to the message thread, and both ways end in DeleteInstance. The display name
 * has a lock of its own.
 */
#include "plugins/PluginInstanceHolder.h"

#include "platform/Threading.h"
#include "plugins/InternalPlugin.h"

// The class declares instance before internal, so the cast already sees the moved-in pointer.
PluginInstanceHolder::PluginInstanceHolder (std::unique_ptr<juce::AudioPluginInstance> instanceToOwn, const juce::String& file)
    : instance (std::move (instanceToOwn)), internal (dynamic_cast<InternalPlugin*> (instance.get())), sourceFile (file)
{
}

PluginInstanceHolder::~PluginInstanceHolder()
{
    jassert (! IsAudioThread()); // the audio thread never frees an instance
    if (instance == nullptr)
        return;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // With no message manager left, an external instance is deleted right here too.
    if (internal == nullptr && mm != nullptr && ! mm->isThisTheMessageThread())
    {
        // External code expects its own thread rules: it goes on the message thread.
        auto handOver = std::make_shared<std::unique_ptr<juce::AudioPluginInstance>> (std::move (instance));
        // The callback must be copyable and a unique_ptr is not, hence the shared wrapper around
        // it.
        juce::MessageManager::callAsync ([handOver] { DeleteInstance (std::move (*handOver)); });
        return;
    }

    DeleteInstance (std::move (instance));
}

void PluginInstanceHolder::DeleteInstance (std::unique_ptr<juce::AudioPluginInstance> instance)
{
    if (instance == nullptr)
        return;

    if (auto* editor = instance->getActiveEditor())
    {
        instance->editorBeingDeleted (editor);
        delete editor;
    }
    instance.reset();
}

juce::String PluginInstanceHolder::GetDisplayName() const
{
    const juce::ScopedLock sl (nameLock);
    return displayName;
}

void PluginInstanceHolder::SetDisplayName (const juce::String& name)
{
    const juce::ScopedLock sl (nameLock);
    displayName = name;
}
