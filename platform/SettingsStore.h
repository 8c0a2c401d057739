#pragma once

#include <juce_core/juce_core.h>

/** String values at registry-style key paths, kept in two small XML files.

    A path names a hive, a key and a value: "HKEY_CURRENT_USER\Software\Quorvale\Update\BuildNumber"
    is the value "BuildNumber" of the key "Software\Quorvale\Update"; a path that ends in a
    backslash names the key's default value. "HKCU" and "HKLM" are accepted for the two hives.

    The current user's hive lives in $XDG_CONFIG_HOME/Tinderbolt/settings.xml (or ~/.config/...),
    overridable with TINDERBOLT_USER_SETTINGS; the machine-wide hive is read-only, in
    /etc/tinderbolt/settings.xml, overridable with TINDERBOLT_MACHINE_SETTINGS.
    Writes replace the file atomically. All functions are thread-safe. */
class SettingsStore
{
public:
    static juce::String GetValue (const juce::String& path, const juce::String& defaultValue = {});
    static bool ValueExists (const juce::String& path);

    /** Only the current user's hive can be written; returns false for the machine hive or on failure. */
    static bool SetValue (const juce::String& path, const juce::String& value);
    static bool DeleteValue (const juce::String& path);

    static juce::File GetUserStoreFile();
    static juce::File GetMachineStoreFile();
};
