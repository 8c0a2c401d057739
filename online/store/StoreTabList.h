#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** The store's tab table: the display names and descriptions of the store's pages, filled by
    the session start. The reader parses on the web-service thread into a new table (the current
    rows followed by the reply's) and hands back the swap, which the message thread runs, so a
    lookup never sees a table half filled. Lookups: any thread. */
class StoreTabList
{
public:
    struct StoreTab
    {
        int tabId = 0;
        juce::String tabName, tabDisplayName, tabDescription;
    };
    using Table = std::vector<StoreTab>;

    /** The reply's "TinderBolt_StoreTabs" rows appended to the current table; the swap that
        makes it current, or null when the reply has no such element. */
    static std::function<void()> ReadStoreTabs (const juce::XmlElement& reply);
    /** Registers the reader with the web-service client (once, at start-up). */
    static void RegisterReader();

    /** The first row named exactly so, if any. */
    static std::optional<StoreTab> FindStoreTab (const juce::String& name);
    /** The row's display name, else the name itself. */
    static juce::String GetStoreTabDisplayName (const juce::String& name);
    /** The row's description, else the name itself. */
    static juce::String GetStoreTabDescription (const juce::String& name);

    /** Empties the table (a language change, shutdown, tests). */
    static void Clear();

private:
    static std::shared_ptr<const Table> Current();
};
