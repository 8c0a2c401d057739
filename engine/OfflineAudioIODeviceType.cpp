/*
 * Presents a single software audio device to JUCE under the name held in its settings. Those come
 * from the constructor or SetSettings, and createDevice builds each device from what they hold at
 * that moment.
 */
#include "engine/OfflineAudioIODeviceType.h"

#include "platform/Log.h"

OfflineAudioIODeviceType::OfflineAudioIODeviceType (const OfflineDeviceSettings& s, const juce::String& typeName)
    : juce::AudioIODeviceType (typeName), settings (s)
{
}

OfflineDeviceSettings OfflineAudioIODeviceType::SettingsFromEnvironment()
{
    // An unset variable reads as empty text, which yields the plain defaults and logs nothing.
    const auto text = juce::SystemStats::getEnvironmentVariable (environmentVariable, {});
    juce::StringArray errors;
    auto s = OfflineDeviceSettings::FromString (text, &errors);
    for (auto& e : errors)
        LogLine (juce::String (environmentVariable) + ": ignored \"" + e + "\"");
    return s;
}

void OfflineAudioIODeviceType::SetSettings (const OfflineDeviceSettings& s)
{
    settings = s;
}

void OfflineAudioIODeviceType::scanForDevices() {}

juce::StringArray OfflineAudioIODeviceType::getDeviceNames (bool wantInputNames) const
{
    // A side without channels lists no device, so with inputs=0 the name appears among the outputs
    // only and getIndexOfDevice gives -1 for the input side.
    if (wantInputNames && settings.numInputChannels <= 0)
        return {};
    if (! wantInputNames && settings.numOutputChannels <= 0)
        return {};
    return { settings.name };
}

int OfflineAudioIODeviceType::getDefaultDeviceIndex (bool) const   { return 0; }

int OfflineAudioIODeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
}

bool OfflineAudioIODeviceType::hasSeparateInputsAndOutputs() const   { return false; }

juce::AudioIODevice* OfflineAudioIODeviceType::createDevice (const juce::String& outputName, const juce::String& inputName)
{
    // One matching name is enough, as the same device serves both directions. The caller owns the
    // result.
    if (outputName != settings.name && inputName != settings.name)
        return nullptr;
    return new OfflineAudioIODevice (settings, getTypeName());
}
