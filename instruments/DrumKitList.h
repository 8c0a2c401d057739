#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** The drum kits the user picks from: every ".drumkit" file in the library's "Drum Kits"
    folder and below it (symbolic links followed without cycles), with the "name" each kit
    names itself by. Kits that do not parse, or are larger than a kit may be, are left out.
    Owned by the command server; message thread. */
class DrumKitList
{
public:
    /** Rebuilds the list from the folder (the library's "Drum Kits" when none is given). */
    void LoadKits (const juce::File& folder = {});

    int GetNumKits() const noexcept { return (int) kits.size(); }
    juce::String GetKitName (int index) const;
    /** Renames the entry only; the file is not touched. */
    void SetKitName (int index, const juce::String& name);
    /** The first entry with the same file name, ignoring case; -1 when none. */
    int IndexOfKitFile (const juce::File& file) const;
    juce::File GetKitFile (int index) const;

private:
    struct Entry
    {
        juce::File file;
        juce::String name;
    };

    std::vector<std::unique_ptr<Entry>> kits;
};
