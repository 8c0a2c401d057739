#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** What the shell asks of the operating system. */
namespace SystemQueries
{
int GetMemorySizeMB();
int GetNumCpus();
int GetCpuSpeedMHz();
juce::String GetCpuVendor();
bool HasMMX();
bool HasSSE();
bool HasSSE2();
bool Has3DNow();
juce::String GetOperatingSystemName();
bool IsOperatingSystem64Bit();
juce::String GetLogonName();
juce::String GetFullUserName();
juce::String GetComputerName();
juce::String GetUserLanguage();
/** The two-letter country code of the user's locale (LC_ALL, then LC_MESSAGES, then LANG, the
    first that is set); "US" when none names a country. */
juce::String GetUserRegion();
/** The country code of a locale name such as "zh_CN.UTF-8"; "US" when it names none. */
juce::String GetRegionOfLocale (const juce::String& locale);

/** Available / total physical memory from the file (MemAvailable and MemTotal of
    /proc/meminfo); whenUnreadable when the file cannot be read or lacks them. */
float GetFreeMemoryFraction (const juce::File& meminfo = juce::File ("/proc/meminfo"), float whenUnreadable = 1.0f);

/** The bytes free for this user on the volume that holds the file or folder (statvfs of its
    nearest existing folder); -1 when it cannot be asked. Tests install another query. */
juce::int64 GetFreeDiskSpace (const juce::File& location);
void SetFreeDiskSpaceQueryForTest (std::function<juce::int64 (const juce::File&)> query);

/** The system's touch keyboard: Linux has none, so nothing starts (false) and nothing closes. */
bool StartTouchKeyboard();
void CloseTouchKeyboard();

/** The platform word of the web-service requests. */
juce::String GetPlatformName();
juce::String GetDisplayLanguage();

/** True while a debugger (any tracer) is attached to this process: TracerPid in /proc. */
bool IsDebuggerAttached();
}
