/*
 * Answers whether a plug-in may be loaded, and its block-CCs flag, from one list in memory shared
 * by the whole process. Callers on different threads meet at the list's lock. Paths go through the
 * same normalising when stored and when looked up, so an entry stored as /a/b.vst3/ is found under
 * /a/b.vst3.
 */
#include "plugins/seams/PluginListQueries.h"

#include <vector>

namespace
{
struct Entries
{
    juce::CriticalSection lock;
    std::vector<PluginListEntry> entries;
};

Entries& entries()
{
    static Entries e;
    return e;
}

// Paths name the same file whatever the trailing separator of a bundle folder.
juce::String normalised (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path).getFullPathName() : path;
}
} // namespace

void SetPluginListEntry (const PluginListEntry& entry)
{
    auto& e = entries();
    const juce::ScopedLock sl (e.lock);
    auto copy = entry;
    copy.fullPath = normalised (entry.fullPath);
    for (auto& existing : e.entries)
        if (existing.formatName == copy.formatName && existing.fullPath == copy.fullPath)
        {
            existing = copy;
            return;
        }
    e.entries.push_back (copy);
}

void ClearPluginListEntries()
{
    auto& e = entries();
    const juce::ScopedLock sl (e.lock);
    e.entries.clear();
}

// An unknown plug-in is refused just like a quarantined or excluded one.
bool IsPluginAllowedByList (const juce::String& formatName, const juce::String& fullPath)
{
    if (fullPath.isEmpty())
        return false;

    const auto path = normalised (fullPath);
    auto& e = entries();
    const juce::ScopedLock sl (e.lock);
    for (auto& entry : e.entries)
        if (entry.formatName == formatName && entry.fullPath == path)
            return ! entry.quarantined && ! entry.excluded;
    return false;
}

// Looks at the path alone: if two formats share a path, the entry added first decides.
bool GetPluginBlockCcs (const juce::String& fullPath)
{
    const auto path = normalised (fullPath);
    auto& e = entries();
    const juce::ScopedLock sl (e.lock);
    for (auto& entry : e.entries)
        if (entry.fullPath == path)
            return entry.blockCcs;
    return true;
}
