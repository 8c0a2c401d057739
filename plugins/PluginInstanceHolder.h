#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class InternalPlugin;

/** A counted owner of one plug-in instance, built-in or external, shared by the processor slots
    that host it, their editors and their jobs. It remembers the file the instance was created
    from and a display name, counts the slots that use it and keeps the owner value that picks
    which of several sharing slots runs it in a block.

    Threads: the counts are atomic. An external instance is released on the message thread: when
    the last reference goes elsewhere, the instance is handed to the message thread and deleted
    there (its editor first). The audio thread never drops the last reference. */
class PluginInstanceHolder : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PluginInstanceHolder>;

    PluginInstanceHolder (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& sourceFile);
    ~PluginInstanceHolder() override;

    juce::AudioPluginInstance* Get() const noexcept { return instance.get(); }
    juce::AudioPluginInstance* operator->() const noexcept { return instance.get(); }

    /** The instance as a built-in processor, null for an external one. */
    InternalPlugin* GetInternalPlugin() const noexcept { return internal; }
    bool IsExternal() const noexcept { return internal == nullptr; }

    const juce::String& GetSourceFile() const noexcept { return sourceFile; }
    juce::String GetDisplayName() const;
    void SetDisplayName (const juce::String& name);

    /** The slots that use the instance (a shared instance has more than one). */
    void AddSlot() noexcept { ++slots; }
    void RemoveSlot() noexcept { --slots; }
    int GetSlotCount() const noexcept { return slots.load(); }

    /** Which of the sharing slots runs the instance: they compare it with their selector.
        0 means that no slot has claimed it yet. */
    void SetOwner (int value) noexcept { owner.store (value); }
    int GetOwner() const noexcept { return owner.load(); }

    /** Makes value the owner when nobody owns the instance; true when value owns it now. */
    bool ClaimOwner (int value) noexcept
    {
        int expected = 0;
        return owner.compare_exchange_strong (expected, value) || expected == value;
    }

    /** Gives up the instance when value owns it, so another sharing slot can claim it. */
    void ReleaseOwner (int value) noexcept
    {
        int expected = value;
        owner.compare_exchange_strong (expected, 0);
    }

    /** Closes the instance's editor (message thread) and deletes the instance. */
    static void DeleteInstance (std::unique_ptr<juce::AudioPluginInstance> instance);

private:
    std::unique_ptr<juce::AudioPluginInstance> instance;
    InternalPlugin* const internal;
    const juce::String sourceFile;
    mutable juce::CriticalSection nameLock;
    juce::String displayName;
    std::atomic<int> slots { 0 }, owner { 0 };

    JUCE_DECLARE_NON_COPYABLE (PluginInstanceHolder)
};
