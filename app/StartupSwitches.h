#pragma once

#include <juce_core/juce_core.h>

/** The program's command-line switches. Each is found by a case-sensitive substring search of
    the whole command line, so "-RenderTestX" counts as "-RenderTest". */
struct StartupSwitches
{
    bool launchStore = false;
    juce::String storePage { "Home" };   // the first page switch of the fixed order that occurs
    bool rescanPlugins = false;
    bool renderTest = false;
};

StartupSwitches ParseStartupSwitches (const juce::String& commandLine);

/** The process-wide flags start-up sets: the store to open once it is ready (the main window
    content clears the flag), the plug-in rescan, and the quit request. Message thread writes,
    any thread reads. */
bool IsLaunchStorePending() noexcept;
juce::String GetLaunchStorePage();
void SetLaunchStore (bool pending, const juce::String& page);

bool IsPluginRescanRequested() noexcept;
void SetPluginRescanRequested (bool rescan) noexcept;

bool IsQuitRequested() noexcept;
void SetQuitRequested (bool requested) noexcept;
