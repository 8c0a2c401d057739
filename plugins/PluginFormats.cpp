/*
 * Decides which files may hold plug-ins, lists what they contain and creates instances of them.
 * Listing and creation go through one shared format manager and belong on the message thread. A
 * caller on another thread posts a creation request there and waits for a limited time; the
 * request is shared by both sides, and its lock settles which of them disposes of the instance.
 */
#include "plugins/PluginFormats.h"

#include "platform/Threading.h"

bool Vst2PluginFormat::fileMightContainThisPluginType (const juce::String& fileOrIdentifier)
{
    // Tested before the File is built, because juce::File expects an absolute path and an
    // identifier may be some other text.
    if (! juce::File::isAbsolutePath (fileOrIdentifier))
        return false;
    const juce::File file (fileOrIdentifier);
    const auto extension = file.getFileExtension();
    return file.existsAsFile() && (extension.equalsIgnoreCase (".so") || extension.equalsIgnoreCase (".hcpl"));
}

juce::AudioPluginFormatManager& GetPluginFormatManager()
{
    static juce::AudioPluginFormatManager manager;
    // The static's initialiser runs once even when several threads make the first call together,
    // so each format is added a single time.
    static const bool registered = [] {
        manager.addFormat (new juce::VST3PluginFormat());
        manager.addFormat (new Vst2PluginFormat());
        return true;
    }();
    juce::ignoreUnused (registered);
    return manager;
}

std::unique_ptr<juce::AudioPluginInstance> CreatePluginInstanceInProcess (const juce::PluginDescription& description,
                                                                          double sampleRate, int blockSize,
                                                                          juce::String& error)
{
    TB_ASSERT_MESSAGE_THREAD;
    return GetPluginFormatManager().createPluginInstance (description, sampleRate, blockSize, error);
}

std::unique_ptr<juce::AudioPluginInstance> CreatePluginInstanceFromAnyThread (const juce::PluginDescription& description,
                                                                              double sampleRate, int blockSize,
                                                                              int timeoutMs, juce::String& error)
{
    jassert (! IsAudioThread());
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr)
    {
        error = "no message thread";
        return nullptr;
    }
    if (mm->isThisTheMessageThread())
        return CreatePluginInstanceInProcess (description, sampleRate, blockSize, error);

    // Whoever comes second of the waiter's time-out and the creation owns the result.
    struct Request
    {
        juce::CriticalSection lock;
        juce::WaitableEvent created { true }; // manual reset
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::String error;
        bool abandoned = false;
    };
    // Shared ownership keeps the lock and event alive for whichever side finishes last, since the
    // waiter may return before the posted call has run.
    auto request = std::make_shared<Request>();

    juce::MessageManager::callAsync ([request, description, sampleRate, blockSize] {
        juce::String message;
        auto made = CreatePluginInstanceInProcess (description, sampleRate, blockSize, message);
        // Taken only after creation, so a slow plug-in cannot hold the lock and keep the waiter
        // past its time-out.
        const juce::ScopedLock sl (request->lock);
        if (request->abandoned)
        {
            made.reset(); // the waiter has gone: the instance goes here, on the message thread
            return;
        }
        request->instance = std::move (made);
        request->error = message;
        request->created.signal();
    });

    request->created.wait (timeoutMs);
    const juce::ScopedLock sl (request->lock);
    // The stored result decides, not what wait() returned: with a 5000 ms limit, an instance
    // stored just after the time-out but before this lock is still delivered. Otherwise the flag
    // set here tells the message thread to delete its late instance.
    if (request->instance == nullptr && request->error.isEmpty())
    {
        request->abandoned = true;
        error = "timed out";
        return nullptr;
    }
    error = request->error;
    // The move is explicit because a member, unlike a local variable, is not moved implicitly on
    // return.
    return std::move (request->instance);
}

juce::OwnedArray<juce::PluginDescription> FindPluginDescriptions (const juce::String& fileOrIdentifier, const juce::String& formatName)
{
    TB_ASSERT_MESSAGE_THREAD;
    juce::OwnedArray<juce::PluginDescription> found;
    auto& manager = GetPluginFormatManager();
    for (int i = 0; i < manager.getNumFormats(); ++i)
    {
        auto* format = manager.getFormat (i);
        if (formatName.isNotEmpty() && format->getName() != formatName)
            continue;
        if (format->fileMightContainThisPluginType (fileOrIdentifier))
            format->findAllTypesForFile (found, fileOrIdentifier);
    }
    return found;
}
