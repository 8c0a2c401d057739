/*
 * Reads the command line into a plain struct and, separately, holds the process-wide start-up
 * flags. Parsing does not touch the flags; a caller has to pass the result on through the setters.
 */
#include "app/StartupSwitches.h"

#include <atomic>

namespace
{
std::atomic<bool> launchStorePending { false }, rescanRequested { false }, quitRequested { false };
juce::SpinLock pageLock;
juce::String launchStorePage { "Home" };
} // namespace

StartupSwitches ParseStartupSwitches (const juce::String& commandLine)
{
    StartupSwitches switches;
    // Page switches count only together with this one: "-Cart" alone leaves the page at "Home".
    if (commandLine.contains ("-LaunchStore"))
    {
        switches.launchStore = true;
        static const char* const pages[][2] = { { "-Home", "Home" },         { "-Loops", "Loops" }, { "-Bundles", "Bundles" },
                                                { "-Features", "Features" }, { "-Cart", "Cart" },   { "-MyStuff", "My Stuff" } };
        // The table's order decides, not the command line's: "-LaunchStore -Cart -Loops" gives
        // "Loops".
        for (const auto& page : pages)
            if (commandLine.contains (page[0]))
            {
                switches.storePage = page[1];
                break;
            }
    }
    switches.rescanPlugins = commandLine.contains ("-RescanPlugins");
    switches.renderTest = commandLine.contains ("-RenderTest");
    return switches;
}

bool IsLaunchStorePending() noexcept { return launchStorePending; }

juce::String GetLaunchStorePage()
{
    const juce::SpinLock::ScopedLockType sl (pageLock);
    return launchStorePage;
}

void SetLaunchStore (bool pending, const juce::String& page)
{
    {
        const juce::SpinLock::ScopedLockType sl (pageLock);
        launchStorePage = page;
    }
    // Set after the page, so a thread that sees the flag raised also finds the page stored with
    // it.
    launchStorePending = pending;
}

bool IsPluginRescanRequested() noexcept             { return rescanRequested; }
void SetPluginRescanRequested (bool rescan) noexcept { rescanRequested = rescan; }

bool IsQuitRequested() noexcept                   { return quitRequested; }
void SetQuitRequested (bool requested) noexcept    { quitRequested = requested; }
