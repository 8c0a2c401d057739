#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The VST 2 format with the program's file test: an existing ".so" file or one of the maker's
    ".hcpl" plug-ins (case ignored), used when a file's plug-ins are listed and when folders are
    searched. */
class Vst2PluginFormat : public juce::VSTPluginFormat
{
public:
    bool fileMightContainThisPluginType (const juce::String& fileOrIdentifier) override;
};

/** The plug-in formats hosted in the program's own process: VST3 and VST 2 (there is no
    AudioUnit on Linux). The manager is created on first use and lives until the program ends.
    Any thread may read it; instances are created on the message thread only. */
juce::AudioPluginFormatManager& GetPluginFormatManager();

/** Creates an instance on the message thread at the given rate and block size; null with the
    framework's message in error when it cannot be made. */
std::unique_ptr<juce::AudioPluginInstance> CreatePluginInstanceInProcess (const juce::PluginDescription& description,
                                                                          double sampleRate, int blockSize,
                                                                          juce::String& error);

/** The same from any thread. On the message thread the instance is made at once; elsewhere the
    request goes to the message thread and the caller waits up to timeoutMs for it (never the
    audio thread). After a time-out the result is null with the error "timed out", and an
    instance the message thread makes later is deleted there. */
std::unique_ptr<juce::AudioPluginInstance> CreatePluginInstanceFromAnyThread (const juce::PluginDescription& description,
                                                                              double sampleRate, int blockSize,
                                                                              int timeoutMs, juce::String& error);

/** The descriptions of every plug-in a file or bundle holds, in the format whose name is given
    (all formats for an empty name). Message thread: the framework loads the module to ask it. */
juce::OwnedArray<juce::PluginDescription> FindPluginDescriptions (const juce::String& fileOrIdentifier,
                                                                  const juce::String& formatName = {});
