#pragma once

#include "engine/OfflineAudioIODevice.h"

/** The device type of the offline device: one device, named by its settings. The engine adds
    it last to its device manager, with the settings of TINDERBOLT_OFFLINE_AUDIO when that is
    set; tests change the settings through SetSettings before the engine opens the device.
    Message thread only. */
class OfflineAudioIODeviceType : public juce::AudioIODeviceType
{
public:
    static constexpr const char* defaultTypeName = "Offline";
    static constexpr const char* environmentVariable = "TINDERBOLT_OFFLINE_AUDIO";

    explicit OfflineAudioIODeviceType (const OfflineDeviceSettings& settings = {},
                                       const juce::String& typeName = defaultTypeName);

    /** The settings of TINDERBOLT_OFFLINE_AUDIO over the defaults (problems are logged). */
    static OfflineDeviceSettings SettingsFromEnvironment();

    /** Used by devices created from now on (an open device keeps its own). */
    void SetSettings (const OfflineDeviceSettings& settings);
    const OfflineDeviceSettings& GetSettings() const noexcept { return settings; }

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    OfflineDeviceSettings settings;
};
