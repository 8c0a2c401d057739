#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** What a bank load or save refused, changed or could not find: one entry per problem, with
    the file it was read from, the item (a header and its number, or an opcode), the path it
    names (if any) and the reason. Filled on the loading thread; read when the load is done. */
class SampleBankReport
{
public:
    struct Entry
    {
        juce::String file, item, path, reason;
    };

    void Add (const juce::String& file, const juce::String& item, const juce::String& path, const juce::String& reason);

    const std::vector<Entry>& GetEntries() const noexcept  { return entries; }
    bool IsEmpty() const noexcept                          { return entries.empty(); }

    /** The entries whose reason starts with the text. */
    int Count (const juce::String& reasonStart) const;

    /** One line per entry: file | item | path | reason. */
    juce::String ToString() const;

    /** Entries past this many are counted, not kept. */
    static constexpr int maxEntries = 1000;
    int GetNumDropped() const noexcept                     { return dropped; }

private:
    std::vector<Entry> entries;
    int dropped = 0;
};
