#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class ClientClient;

/** The sending side's bookkeeping of one song sent to several devices: at most a given number of
    transfers at a time, each report starting the next selected device and being recorded with the
    web service. Message thread. */
class TransferSchedule
{
public:
    struct Item
    {
        int deviceId = 0;
        bool selected = false, started = false, done = false, failed = false;
        int progress = 0;
    };

    TransferSchedule (const juce::String& songName, const juce::String& songFile);

    void SetArchive (const juce::File& file) { archive = file; }
    const juce::File& GetArchive() const noexcept { return archive; }

    std::vector<Item>& GetItems() noexcept { return items; }
    Item* FindItem (int deviceId);

    /** Resets every item, then starts transfers while fewer than maxRunning run. */
    void StartAll (ClientClient& service, int maxRunning);
    /** The first selected item not started nor done whose device is still listed. */
    bool StartNext (ClientClient& service);
    /** A transfer reported (88 or 89): the item is done, request 37 is queued and the next
        transfer starts. True when the last running transfer has reported. */
    bool OnReport (ClientClient& service, int deviceId, bool success);
    void OnProgress (int deviceId, int percent);

    int GetNumRunning() const noexcept { return running; }
    bool AnySelected() const;

private:
    const juce::String songName, songFile;
    juce::File archive;
    std::vector<Item> items;
    int running = 0;
};
