/*
 * Keeps the first maxEntries problems in order and counts the later ones, so a badly broken file
 * cannot grow the report without end.
 */
#include "instruments/SampleBankReport.h"

void SampleBankReport::Add (const juce::String& file, const juce::String& item, const juce::String& path, const juce::String& reason)
{
    // With 1000 entries kept, the 1001st only raises dropped to 1.
    if ((int) entries.size() >= maxEntries)
    {
        ++dropped;
        return;
    }

    entries.push_back ({ file, item, path, reason });
}

int SampleBankReport::Count (const juce::String& reasonStart) const
{
    // Dropped entries are not in this count.
    int n = 0;
    for (const auto& e : entries)
        if (e.reason.startsWith (reasonStart))
            ++n;
    return n;
}

juce::String SampleBankReport::ToString() const
{
    juce::String text;
    for (const auto& e : entries)
        text << e.file << " | " << e.item << " | " << e.path << " | " << e.reason << "\n";
    if (dropped > 0)
        text << dropped << " more entries\n";
    return text;
}
