#pragma once

#include <juce_core/juce_core.h>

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
juce::String GetUserRegion();
juce::String GetDisplayLanguage();

/** True while a debugger (any tracer) is attached to this process: TracerPid in /proc. */
bool IsDebuggerAttached();
}
