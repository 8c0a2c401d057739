#pragma once

// STAND-IN, replaced when the plug-in list lands: the two questions the processor slot asks the
// plug-in list, answered from entries held in memory. An external plug-in may be created only
// for an entry of the same format and path that is neither quarantined nor excluded; the
// block-CCs flag of a plug-in that has no entry is true, as for a new entry.

#include <juce_core/juce_core.h>

struct PluginListEntry
{
    juce::String formatName, fullPath;
    bool quarantined = false, excluded = false, blockCcs = true;
};

/** Adds or replaces the entry of that format and path. Any thread. */
void SetPluginListEntry (const PluginListEntry& entry);
void ClearPluginListEntries();

/** Whether the list holds an entry of the format and path that may be loaded. */
bool IsPluginAllowedByList (const juce::String& formatName, const juce::String& fullPath);

/** The DF_BLOCK_CCS setting of the plug-in file: the entry's flag, true without an entry. */
bool GetPluginBlockCcs (const juce::String& fullPath);
