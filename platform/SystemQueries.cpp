#include "platform/SystemQueries.h"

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
juce::String GetUserRegion()        { return juce::SystemStats::getUserRegion(); }
juce::String GetDisplayLanguage()   { return juce::SystemStats::getDisplayLanguage(); }

bool IsDebuggerAttached()
{
    juce::StringArray lines;
    juce::File ("/proc/self/status").readLines (lines);

    for (auto& line : lines)
        if (line.startsWith ("TracerPid:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue() != 0;

    return false;
}
} // namespace SystemQueries
