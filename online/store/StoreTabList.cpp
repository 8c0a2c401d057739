/*
 * Holds the store's tab rows as an immutable table behind a shared pointer. A reply is parsed into
 * a copy, and the returned function puts that copy in place under the lock, so parsing never holds
 * the lock. Lookups take the pointer through Current and then search without the lock; a replaced
 * table lives on until its last reader lets go.
 */
#include "online/store/StoreTabList.h"

#include "app/XmlFileHelpers.h"
#include "online/client/ClientTargets.h"

#include <mutex>
#include <optional>

namespace
{
// Guards the pointer only. The rows need no lock, since a published table is not changed.
std::mutex tableLock;
std::shared_ptr<const StoreTabList::Table> table = std::make_shared<StoreTabList::Table>();
} // namespace

std::shared_ptr<const StoreTabList::Table> StoreTabList::Current()
{
    const std::lock_guard<std::mutex> l (tableLock);
    return table;
}

std::function<void()> StoreTabList::ReadStoreTabs (const juce::XmlElement& reply)
{
    const auto* rows = reply.getChildByName ("TinderBolt_StoreTabs");
    if (rows == nullptr)
        return {};
    // Starts from the current rows, so a reply adds to the table and does not replace it.
    auto next = std::make_shared<Table> (*Current());
    for (const auto* row : rows->getChildIterator())
    {
        // During shutdown the parsing stops early; the rows read so far still go into the returned
        // swap.
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->hasStopMessageBeenSent())
            break;
        StoreTab tab;
        tab.tabId = GetXmlChildText (row, "TabID").getIntValue();
        tab.tabName = GetXmlChildText (row, "TabName");
        tab.tabDisplayName = GetXmlChildText (row, "TabDisplayName");
        tab.tabDescription = GetXmlChildText (row, "TabDescription");
        next->push_back (std::move (tab));
    }
    // The lambda shares ownership of the new table, which keeps it alive until the swap runs.
    return [next]
    {
        const std::lock_guard<std::mutex> l (tableLock);
        table = next;
    };
}

void StoreTabList::RegisterReader()
{
    ClientTargets::SetReader (ClientTargets::Reader::storeTabs, [] (const juce::XmlElement& reply) { return ReadStoreTabs (reply); });
}

std::optional<StoreTabList::StoreTab> StoreTabList::FindStoreTab (const juce::String& name)
{
    // Holding the pointer keeps the rows valid during the loop, even if Clear or a swap runs
    // meanwhile. Of rows with the same name the earliest wins, so an appended duplicate has no
    // effect.
    const auto rows = Current();
    for (const auto& tab : *rows)
        if (tab.tabName == name)
            return tab;
    return std::nullopt;
}

juce::String StoreTabList::GetStoreTabDisplayName (const juce::String& name)
{
    const auto tab = FindStoreTab (name);
    return tab ? tab->tabDisplayName : name;
}

juce::String StoreTabList::GetStoreTabDescription (const juce::String& name)
{
    const auto tab = FindStoreTab (name);
    return tab ? tab->tabDescription : name;
}

void StoreTabList::Clear()
{
    const std::lock_guard<std::mutex> l (tableLock);
    // A fresh table is put in place because readers may still hold the old one.
    table = std::make_shared<Table>();
}
