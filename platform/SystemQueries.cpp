/*
 * Answers questions about the machine, the user and this process from JUCE, the environment,
 * statvfs and /proc. Many of the functions pass straight through to juce::SystemStats; those that
 * parse text or ask the kernel fall back to a fixed answer when they get nothing usable. The only
 * shared state is the replaceable disk-space query, which a mutex guards.
 */
#include "platform/SystemQueries.h"

#include <mutex>
#include <sys/statvfs.h>

namespace SystemQueries
{
int GetMemorySizeMB()               { return juce::SystemStats::getMemorySizeInMegabytes(); }
int GetNumCpus()                    { return juce::SystemStats::getNumCpus(); }
int GetCpuSpeedMHz()                { return juce::SystemStats::getCpuSpeedInMegahertz(); }
juce::String GetCpuVendor()         { return juce::SystemStats::getCpuVendor(); }
bool HasMMX()                       { return juce::SystemStats::hasMMX(); }
bool HasSSE()                       { return juce::SystemStats::hasSSE(); }
bool HasSSE2()                      { return juce::SystemStats::hasSSE2(); }
bool Has3DNow()                     { return juce::SystemStats::has3DNow(); }
juce::String GetOperatingSystemName() { return juce::SystemStats::getOperatingSystemName(); }
bool IsOperatingSystem64Bit()       { return juce::SystemStats::isOperatingSystem64Bit(); }
juce::String GetLogonName()         { return juce::SystemStats::getLogonName(); }
juce::String GetFullUserName()      { return juce::SystemStats::getFullUserName(); }
juce::String GetComputerName()      { return juce::SystemStats::getComputerName(); }
juce::String GetUserLanguage()      { return juce::SystemStats::getUserLanguage(); }

// Cuts the codeset, then the modifier, then takes what follows the underscore: "de_AT.UTF-8"
// becomes "de_AT" and then "AT". "C" has no underscore and leaves an empty territory, and "es_419"
// leaves three characters, so both give "US".
juce::String GetRegionOfLocale (const juce::String& locale)
{
    // language[_TERRITORY][.codeset][@modifier]
    const auto territory = locale.upToFirstOccurrenceOf (".", false, false)
                               .upToFirstOccurrenceOf ("@", false, false)
                               .fromFirstOccurrenceOf ("_", false, false);
    if (territory.length() == 2 && territory.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
        return territory.toUpperCase();
    return "US";
}

juce::String GetUserRegion()
{
    for (auto* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        const auto value = juce::SystemStats::getEnvironmentVariable (name, {});
        // An empty variable counts as unset. The first one with text settles the answer, so
        // LC_ALL=C gives "US" whatever LANG says.
        if (value.isNotEmpty())
            return GetRegionOfLocale (value);
    }
    return "US";
}

namespace
{
std::mutex freeSpaceLock;
std::function<juce::int64 (const juce::File&)> freeSpaceQuery;
}

void SetFreeDiskSpaceQueryForTest (std::function<juce::int64 (const juce::File&)> query)
{
    const std::lock_guard<std::mutex> l (freeSpaceLock);
    freeSpaceQuery = std::move (query);
}

juce::int64 GetFreeDiskSpace (const juce::File& location)
{
    {
        const std::lock_guard<std::mutex> l (freeSpaceLock);
        // The query runs while the lock is held, and std::mutex is not recursive, so it must not
        // call back into these two functions.
        if (freeSpaceQuery)
            return freeSpaceQuery (location);
    }
    auto folder = location;
    // statvfs needs a path that exists, so climb to the nearest folder; the root is its own
    // parent, which ends the loop.
    while (! folder.isDirectory() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();
    struct statvfs info {};
    if (::statvfs (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return -1;
    // f_bavail counts the blocks open to unprivileged users in units of f_frsize: 250000 blocks of
    // 4096 bytes give 1024000000.
    return (juce::int64) info.f_bavail * (juce::int64) info.f_frsize;
}

float GetFreeMemoryFraction (const juce::File& meminfo, float whenUnreadable)
{
    juce::StringArray lines;
    meminfo.readLines (lines);
    // Starting at -1 tells a missing MemAvailable line from a real zero.
    double total = 0.0, available = -1.0;
    for (auto& line : lines)
    {
        // The number is read up to the unit, so "16384 kB" gives 16384; both lines use the same
        // unit, and the ratio needs no conversion.
        const auto value = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        if (line.startsWith ("MemTotal:"))
            total = (double) value;
        else if (line.startsWith ("MemAvailable:"))
            available = (double) value;
    }
    if (total <= 0.0 || available < 0.0)
        return whenUnreadable;
    // With 4096 available of 16384 in total this gives 0.25.
    return (float) juce::jlimit (0.0, 1.0, available / total);
}

juce::String GetPlatformName() { return "Linux64"; }

bool StartTouchKeyboard() { return false; }
void CloseTouchKeyboard() {}
juce::String GetDisplayLanguage()   { return juce::SystemStats::getDisplayLanguage(); }

bool IsDebuggerAttached()
{
    juce::StringArray lines;
    juce::File ("/proc/self/status").readLines (lines);

    // The kernel writes 0 when nothing traces the process. An unreadable file yields no lines and
    // so the answer false.
    for (auto& line : lines)
        if (line.startsWith ("TracerPid:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue() != 0;

    return false;
}
} // namespace SystemQueries
