#include "plugins/PluginFormats.h"

#include "platform/Threading.h"

juce::AudioPluginFormatManager& GetPluginFormatManager()
{
    static juce::AudioPluginFormatManager manager;
    static const bool registered = [] {
        manager.addFormat (new juce::VST3PluginFormat());
        manager.addFormat (new juce::VSTPluginFormat());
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
