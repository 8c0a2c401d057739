/*
 * Serves plug-in scan requests from another process through a shared memory record. The link's
 * thread reads each command in handleCommand; a scan is only flagged there and carried out by the
 * next timer tick on the message thread, while type copies, pings and quits are answered at once.
 * Results stay in lastResults so that later copy commands can fetch one type at a time. The same
 * timer checks the main program's heartbeat and feeds the watchdog thread.
 */
#include "sandbox/scanner/PluginScanner.h"

#include "platform/SharedMemoryBlock.h"
#include "plugins/PluginFormats.h"

#include <cstdlib>

namespace
{
constexpr int lockTimeoutMs = 5000;

// The main program's record, read and written under the cross-process lock.
struct RecordLock
{
    explicit RecordLock (juce::InterProcessLock& l) : lock (l), held (l.enter (lockTimeoutMs)) {}
    ~RecordLock() { if (held) lock.exit(); }
    juce::InterProcessLock& lock;
    const bool held;
};
} // namespace

// A record that can't be opened or is too small leaves the pointer null, and neither the timer,
// the watchdog nor the link is started. The events open last, when the record that handleCommand
// reads is already set.
PluginScanner::PluginScanner (const juce::String& recordName, std::function<void()> quit) : requestQuit (std::move (quit))
{
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new Vst2PluginFormat());

    // Only open: the main program creates the block owner-only and names it on the command line.
    recordBlock = SharedMemoryBlock::Open (recordName.toStdString());
    if (recordBlock == nullptr || recordBlock->GetSize() < sizeof (ScanSharedRecord))
    {
        recordBlock.reset();
        return;
    }
    record = static_cast<ScanSharedRecord*> (recordBlock->GetData());

    startTimer (tickMs);
    healthTest.startThread (juce::Thread::Priority::highest);

    // The main side's request event is this side's incoming one, and the other way round.
    link.OpenEvents (ScanSharedRecord::ReadText (record->requestName),
                ScanSharedRecord::ReadText (record->incomingName),
                ScanSharedRecord::ReadText (record->replyName));
}

PluginScanner::~PluginScanner()
{
    stopTimer();
    healthTest.stopThread (1000);
}

void PluginScanner::timerCallback()
{
    const auto heartbeat = reinterpret_cast<std::atomic<uint32_t>*> (&record->heartbeat)->load();
    if (ScanSharedRecord::HeartbeatAge (heartbeat, juce::Time::getMillisecondCounter()) > ScanSharedRecord::staleHeartbeatMs)
    {
        // The main program is gone or has given up on this scanner.
        stopTimer();
        requestQuit();
        return;
    }

    // Clearing the flag before the scan keeps a request that arrives during it for the next tick.
    if (scanRequested.exchange (false))
        scanRequestedFile();

    // Reached only after a scan has returned, so a scan that runs past watchdogMs, 30 seconds,
    // ends the process.
    healthTest.lastPing = juce::Time::getMillisecondCounter();
}

void PluginScanner::handleCommand()
{
    int32_t command = 0;
    {
        const RecordLock lock (link.GetScannerLock());
        command = ScanSharedRecord::LoadField (record->command);
    }

    switch (command)
    {
        case ScanSharedRecord::commandScan:
            scanRequested = true; // replied to once the scan is done
            break;

        case ScanSharedRecord::commandCopyType:
        {
            int32_t index = -1;
            {
                const RecordLock lock (link.GetScannerLock());
                index = record->index;
            }
            // Nothing is copied before the first scan or while one is running, yet the reply is
            // still sent.
            if (lastScanHandled.load())
                writeType (index);
            link.SignalReply();
            break;
        }

        case ScanSharedRecord::commandQuit:
        case ScanSharedRecord::commandQuitNow:
            link.SignalReply();
            requestQuit();
            break;

        case ScanSharedRecord::commandPing:
            link.SignalReply();
            break;

        default:
            break;
    }
}

// Runs on both threads: for a copy command and for the first type of a fresh scan. It takes
// resultsLock before the record lock, so a caller that already held the record lock could deadlock
// with the other thread. An index outside the last results leaves the record unchanged.
void PluginScanner::writeType (int index)
{
    const juce::ScopedLock sl (resultsLock);
    if (index < 0 || index >= lastResults.size())
        return;

    const auto& type = *lastResults[index];
    const auto xml = type.createXml()->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
    const auto document = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + xml;

    const RecordLock lock (link.GetScannerLock());
    // A type whose name or description does not fit could not be created from the list: it is
    // reported as failed, so that the main program quarantines the file by name.
    const bool fits = ScanSharedRecord::WriteText (record->pluginName, type.name)
                      && ScanSharedRecord::WriteText (record->descriptionXml, document);
    record->failed = fits ? 0 : 1;
}

void PluginScanner::scanRequestedFile()
{
    juce::String path;
    {
        const RecordLock lock (link.GetScannerLock());
        path = ScanSharedRecord::ReadText (record->path);
        ScanSharedRecord::StoreField (record->handled, (uint8_t) 1);
        record->typeCount = 0;
        record->index = 0;
    }
    lastScanHandled = false;

    juce::AudioPluginFormat* format = nullptr;
    // The last matching format wins; an empty path matches none and ends in the failure branch.
    for (auto* f : formats.getFormats())
        if (path.isNotEmpty() && f->fileMightContainThisPluginType (path))
            format = f;

    juce::OwnedArray<juce::PluginDescription> found;
    if (format != nullptr)
        format->findAllTypesForFile (found, path);

    {
        const juce::ScopedLock sl (resultsLock);
        // The old results move into found and are freed on return, outside the lock.
        lastResults.swapWith (found);
    }

    if (! lastResults.isEmpty())
    {
        const auto& first = *lastResults[0];
        {
            const RecordLock lock (link.GetScannerLock());
            // Failure is assumed until writeType clears it, which happens only when the first
            // type's texts fit.
            record->failed = 1;
            const auto file = first.fileOrIdentifier;
            const bool absolute = juce::File::isAbsolutePath (file);
            bool fits = ScanSharedRecord::WriteText (record->fileName, absolute ? juce::File (file).getFileName() : file);
            fits = ScanSharedRecord::WriteText (record->path, file) && fits;
            record->typeCount = lastResults.size();
            if (! fits)
                record->typeCount = 0;
        }
        if (record->typeCount > 0)
            writeType (0);
    }
    else
    {
        const RecordLock lock (link.GetScannerLock());
        record->failed = 1;
        if (juce::File::isAbsolutePath (path))
        {
            const juce::File file (path);
            ScanSharedRecord::WriteText (record->fileName, file.getFileName());
            ScanSharedRecord::WriteText (record->pluginName, file.getFileNameWithoutExtension());
        }
    }

    // Set before the reply, so that a copy command sent in answer to it finds the results open.
    lastScanHandled = true;
    {
        const RecordLock lock (link.GetScannerLock());
        ScanSharedRecord::StoreField (record->handled, (uint8_t) 1);
    }
    link.SignalReply();
}

void PluginScanner::HealthTest::run()
{
    // Without this first ping the counter would be compared with zero, which could end the scanner
    // at once.
    lastPing = juce::Time::getMillisecondCounter();
    while (! threadShouldExit())
    {
        // A plug-in hung on the message thread stops the pings; nothing else would end us.
        if (juce::Time::getMillisecondCounter() - lastPing.load() > watchdogMs)
            std::_Exit (1);
        wait (1000);
    }
}
