#pragma once

/** The build's identity, shown by the About dialog, written for the updater and sent with
    crash reports. */
namespace BuildInfo
{
inline constexpr const char* applicationName = "Tinderbolt";
inline constexpr const char* applicationVersion = "1.0";
inline constexpr const char* versionText = "3.0";
inline constexpr const char* versionSuffix = ".1";
inline constexpr int buildNumber = 6114;
}
