#include "plugins/PluginScanProcess.h"
#include "platform/XmlReader.h"

#include "platform/SharedMemoryBlock.h"
#include "plugins/PluginList.h"
#include "server/ServerFacade.h"


PluginScanProcess::PluginScanProcess (const juce::String& path, SharedMemoryBlock* block, bool bits64)
    : executablePath (path), is64Bit (bits64), recordBlock (block)
{
    if (block != nullptr && block->GetSize() >= sizeof (ScanSharedRecord))
        record = static_cast<ScanSharedRecord*> (block->GetData());
    RegisterCancelListener (this);
}

PluginScanProcess::~PluginScanProcess()
{
    UnregisterCancelListener (this);
    Quit();
    CloseLink();
}

juce::StringArray PluginScanProcess::MakeEventNames (bool bits64)
{
    const juce::String app ("Tinderbolt"), bits (bits64 ? "64" : "32");
    return { app + " <- plugin scanner " + bits + " event" + MakeEventId(),
             app + " -> plugin scanner " + bits + " event" + MakeEventId(),
             app + " return " + bits + " event" + MakeEventId() };
}

void PluginScanProcess::WriteHeartbeat()
{
    if (record != nullptr)
        reinterpret_cast<std::atomic<uint32_t>*> (&record->heartbeat)->store (juce::Time::getMillisecondCounter());
}

bool PluginScanProcess::takeLock (int timeoutMs)
{
    // Bounded: a scanner that died holding the lock must not stop the job for good.
    return GetScannerLock().enter (timeoutMs);
}

bool PluginScanProcess::IsScannerRunning() const
{
    const juce::ScopedLock sl (childLock);
    return child != nullptr && child->isRunning();
}

void PluginScanProcess::KillScanner()
{
    const juce::ScopedLock sl (childLock);
    if (child == nullptr)
        return;
    EndAndReap (*child);
    child.reset();
}

bool PluginScanProcess::Launch()
{
    if (record == nullptr || recordBlock == nullptr)
        return false;

    KillScanner();

    eventNames = MakeEventNames (is64Bit);
    OpenEvents (eventNames[0], eventNames[1], eventNames[2]);
    if (! ScanSharedRecord::WriteText (record->incomingName, eventNames[0])
        || ! ScanSharedRecord::WriteText (record->requestName, eventNames[1])
        || ! ScanSharedRecord::WriteText (record->replyName, eventNames[2]))
        return false;

    if (! juce::File (executablePath).existsAsFile())
        return false;

    {
        const juce::ScopedLock sl (childLock);
        child = std::make_unique<juce::ChildProcess>();
        // No shell: the program's name has a blank, and the record's name is the one argument.
        if (! child->start (juce::StringArray { executablePath, juce::String (recordBlock->GetName()) }, 0))
        {
            child.reset();
            return false;
        }
    }

    ScanSharedRecord::StoreField (record->command, (int32_t) ScanSharedRecord::commandPing);
    return sendAndWaitWhileAlive (pingTimeoutMs);
}

bool PluginScanProcess::sendAndWaitWhileAlive (int timeoutMs)
{
    {
        const juce::ScopedLock sl (childLock);
        if (child == nullptr)
            return SendAndWait (timeoutMs); // a peer this object did not start
    }

    bool died = false;
    const bool replied = SendAndWaitWhileAlive (timeoutMs, [this] { return IsScannerRunning(); }, died);
    childDied = died;
    return replied;
}

PluginScanProcess::ScanOutcome PluginScanProcess::ScanFile (const juce::String& path, juce::OwnedArray<PluginInfo>& entries)
{
    skipRequested = false;
    cancelRequested = false;

    const auto noReply = [this]
    {
        return cancelRequested ? cancelled : skipRequested ? skipped : noAnswer;
    };

    if (path.isEmpty() || record == nullptr)
        return noAnswer;

    if (! takeLock (scanTimeoutMs))
        return noReply();
    const bool fits = ScanSharedRecord::WriteText (record->path, path);
    ScanSharedRecord::StoreField (record->command, (int32_t) ScanSharedRecord::commandScan);
    ScanSharedRecord::StoreField (record->handled, (uint8_t) 0);
    GetScannerLock().exit();

    if (! fits)
    {
        // Sending a cut path would scan another file under this one's name.
        DBG ("plug-in path too long for the scanner: " << path);
        return noAnswer;
    }

    if (! sendAndWaitWhileAlive (scanTimeoutMs))
        return noReply();

    if (! takeLock (scanTimeoutMs))
        return noReply();
    const bool handled = ScanSharedRecord::LoadField (record->handled) != 0;
    const int32_t typeCount = record->typeCount;
    GetScannerLock().exit();

    // More types than any file holds is a damaged record, not a plug-in to copy from.
    if (! handled || typeCount > maxTypesPerFile)
        return noAnswer;

    const int firstNew = entries.size();
    for (int32_t i = 0; i < typeCount; ++i)
    {
        if (i > 0)
        {
            if (! takeLock (copyTypeTimeoutMs))
                break;
            ScanSharedRecord::StoreField (record->command, (int32_t) ScanSharedRecord::commandCopyType);
            record->index = i;
            GetScannerLock().exit();

            // A type that is not copied must not be stored as the previous one again: the file
            // is handled as a hang, without the types read so far.
            if (! sendAndWaitWhileAlive (copyTypeTimeoutMs))
            {
                entries.removeRange (firstNew, entries.size() - firstNew);
                return noReply();
            }
        }

        if (! takeLock (copyTypeTimeoutMs))
            break;
        // One copy under the lock: each field is read once, as the scanner left it.
        ScanSharedRecord copy;
        std::memcpy (&copy, record, sizeof (copy));
        GetScannerLock().exit();

        auto entry = ReadEntry (copy, is64Bit);
        entries.add (entry.release());
    }

    return scanned;
}

std::unique_ptr<PluginInfo> PluginScanProcess::ReadEntry (const ScanSharedRecord& copy, bool bits64)
{
    auto entry = std::make_unique<PluginInfo>();
    entry->name = ScanSharedRecord::ReadText (copy.pluginName);
    entry->filename = ScanSharedRecord::ReadText (copy.fileName);
    entry->full_filename = ScanSharedRecord::ReadText (copy.path);
    entry->quarantined = copy.failed != 0;
    entry->format = PluginInfo::formatVst;
    entry->plugin_64_bit = bits64;
    entry->hcpl_plugin = PluginInfo::HasHcplExtension (entry->filename);
    // A description that does not parse stays empty.
    if (auto xml = ParseWholeXmlText (ScanSharedRecord::ReadText (copy.descriptionXml)))
        ReadPluginDescriptionXml (*xml, entry->description);
    return entry;
}

void PluginScanProcess::Quit()
{
    if (record != nullptr && IsScannerRunning())
    {
        ScanSharedRecord::StoreField (record->command, (int32_t) ScanSharedRecord::commandQuitNow);
        sendAndWaitWhileAlive (quitTimeoutMs);
        const juce::ScopedLock sl (childLock);
        if (child != nullptr)
            child->waitForProcessToFinish (quitTimeoutMs);
    }
    KillScanner();
}

bool PluginScanProcess::RestartScanner (const juce::String& path, juce::OwnedArray<PluginInfo>& entries)
{
    // A hung scanner is ended, not only told to quit: it would go on using the record.
    Quit();
    entries.add (new PluginInfo (MakeQuarantinedPluginInfo (path)));
    WriteHeartbeat();
    return Launch();
}

void PluginScanProcess::CancelAll()
{
    cancelRequested = true;
    Cancel();
}

void PluginScanProcess::CancelCurrent()
{
    skipRequested = true;
    Cancel();
}
