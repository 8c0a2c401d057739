/*
 * Works through a list of device items, with running counting the transfers under way. StartAll
 * clears old results and fills the free slots; after that each OnReport frees a slot and tries to
 * refill it through StartNext, so the reports drive the queue to its end. The archive and the
 * selected flags must be set before StartAll.
 */
#include "online/transfer/TransferSchedule.h"

#include "online/client/ClientServer.h"
#include "online/transfer/ClientClient.h"

TransferSchedule::TransferSchedule (const juce::String& name, const juce::String& file)
    : songName (name), songFile (file)
{
}

TransferSchedule::Item* TransferSchedule::FindItem (int deviceId)
{
    for (auto& item : items)
        if (item.deviceId == deviceId)
            return &item;
    return nullptr;
}

bool TransferSchedule::AnySelected() const
{
    for (auto& item : items)
        if (item.selected)
            return true;
    return false;
}

void TransferSchedule::StartAll (ClientClient& service, int maxRunning)
{
    running = 0;
    for (auto& item : items)
    {
        item.started = item.done = item.failed = false;
        item.progress = 0;
    }
    // A limit of 0 or less still allows one transfer. With a limit of 2 and three selected items,
    // two start here and the third waits for a report.
    while (running < juce::jmax (1, maxRunning) && StartNext (service))
    {
    }
}

bool TransferSchedule::StartNext (ClientClient& service)
{
    // Items are tried in list order. One whose device is gone keeps started false, so a later call
    // looks it up again.
    for (auto& item : items)
    {
        if (! item.selected || item.started || item.done)
            continue;
        const auto device = service.FindDevice (item.deviceId);
        if (! device.has_value())
            continue;   // no longer listed: skipped
        service.StartTransfer (songName, songFile, device->localIPAddresses, device->localPort, device->deviceId,
                               archive.getFullPathName(), device->lastSessionId);
        ++running;
        item.started = true;
        return true;
    }
    return false;
}

bool TransferSchedule::OnReport (ClientClient& service, int deviceId, bool success)
{
    if (auto* item = FindItem (deviceId))
    {
        item->done = true;
        item->progress = success ? 100 : 0;
        if (! success)
        {
            item->failed = true;
            item->selected = false;
        }
    }
    if (auto* client = ClientServer::GetInstance())
        client->QueueRequest (37, songName, juce::String (deviceId), success ? "1" : "0", {});
    // Clamped so that a report arriving when nothing runs can't push the count below zero.
    running = juce::jmax (0, running - 1);
    const bool startedAnother = StartNext (service);
    return ! startedAnother && running == 0;
}

void TransferSchedule::OnProgress (int deviceId, int percent)
{
    if (auto* item = FindItem (deviceId))
        item->progress = percent;
}
