/*
 * Scans plug-in files in separate 32-bit and 64-bit scanner processes, hands what they find to the
 * plug-in list through server calls and keeps copies for GetResults. StartScan fetches the paths
 * and queues a single worker job; that job starts both scanners on one shared record and gives
 * each file to the scanner for its machine type. A file whose scanner does not answer is
 * quarantined and the scanner restarted. Apart from that, one file can be scanned inside this
 * process, on the message thread. The functions at the end own and publish the program's one
 * manager.
 */
#include "plugins/PluginScanManager.h"

#include "app/CustomMessage.h"
#include "app/FileHelpers.h"
#include "app/WorkerThreadPool.h"
#include "platform/Log.h"
#include "platform/ExecutableKind.h"
#include "platform/SharedMemoryBlock.h"
#include "plugins/PluginFormats.h"
#include "plugins/PluginList.h"
#include "plugins/PluginScanProcess.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

namespace
{
const juce::String applicationName ("Tinderbolt");

void CallPluginList (int function, ServerValue a1 = {})
{
    CallServer (DT_PLUGIN_LIST, function, std::move (a1));
}
} // namespace

class PluginScanManager::ScanJob : public juce::ThreadPoolJob
{
public:
    explicit ScanJob (PluginScanManager& m) : juce::ThreadPoolJob ("VSTScanner GUI"), manager (m) {}

    JobStatus runJob() override
    {
        // The pool's request to end the job is joined with the manager's own stop flag in runJob;
        // the scan asks for both before each file.
        manager.runJob ([this] { return shouldExit(); });
        return jobHasFinished; // the manager is not touched after its job signalled the end
    }

private:
    PluginScanManager& manager;
};

PluginScanManager::PluginScanManager() : PluginScanManager (Settings {}) {}

PluginScanManager::PluginScanManager (Settings s) : settings (std::move (s))
{
    if (settings.scanner64Path.isEmpty())
        settings.scanner64Path = GetDefaultScannerPath (true);
    if (settings.scanner32Path.isEmpty())
        settings.scanner32Path = GetDefaultScannerPath (false);
}

PluginScanManager::~PluginScanManager()
{
    // A pending update would call back into a destroyed object.
    cancelPendingUpdate();
    stopRequested = true;
    // A queued or running job refers to this object: it ends at its next file. A pool that went
    // away dropped its job unrun.
    auto* workers = pool();
    // queued covers a job that has not finished its scan, jobsInside the last steps of runJob
    // after queued has dropped. The wait is limited to 50 ms because the final decrement comes
    // after the signal and wakes nobody.
    while ((queued.load() && workers != nullptr && workers->IsBusy()) || jobsInside.load() > 0)
        jobDone.wait (50);
}

juce::String PluginScanManager::GetDefaultScannerPath (bool is64Bit)
{
    return GetApplicationDirectory() + "/" + applicationName + (is64Bit ? " Scanner64" : " Scanner32");
}

WorkerThreadPool* PluginScanManager::pool() const
{
    return settings.pool != nullptr ? settings.pool : GetWorkerThreadPool();
}

// Takes a zero-based index: index 0 of 12 with a file Echo.dll gives "Scanning Plugin 1 / 12" and
// "Echo" on the next line.
juce::String PluginScanManager::MakeProgressText (int index, int count, const juce::String& path)
{
    return TRANS ("Scanning Plugin ") + juce::String::formatted ("%d / %d\n", index + 1, count)
           + juce::File (path).getFileNameWithoutExtension();
}

void PluginScanManager::StartScan (bool rescanAll)
{
    auto* workers = pool();
    if (workers == nullptr)
        return;
    bool expected = false;
    // Only the caller that turns the flag from false to true goes on. It stays set until runJob
    // clears it, so files cannot be replaced while a job reads it.
    if (! queued.compare_exchange_strong (expected, true))
        return; // one job at a time

    // Only the 64-bit scanner is required. Without the 32-bit one the scan still runs and passes
    // over i386 files.
    if (! juce::File (settings.scanner64Path).existsAsFile())
    {
        queued = false;
        jobDone.signal();
        LogLine ("The plug-in scanner is missing: " + settings.scanner64Path);
        if (settings.scannerMissing)
            settings.scannerMissing();
        return;
    }

    CallPluginList (DF_BUILD_VST_SCAN_LIST, ServerValue::FromBool (rescanAll));
    const int count = juce::jmax (0, CallServer (DT_PLUGIN_LIST, DF_LIST_SIZE).GetInt());
    juce::StringArray paths;
    for (int i = 0; i < count; ++i)
        paths.add (CallServer (DT_PLUGIN_LIST, DF_NAME, ServerValue::FromInt (i)).GetString());

    // The paths are already copied out, so emptying the list does not affect what the job will
    // scan.
    if (rescanAll)
    {
        CallPluginList (DF_REMOVE_ALL);
        CallPluginList (DF_SAVE);
    }

    // The list is in place before the job can run.
    files = paths;
    // Must come before AddJob: a quick job could otherwise signal first and have its signal wiped,
    // leaving a waiter asleep.
    jobDone.reset();
    workers->AddJob (new ScanJob (*this), TRANS ("Scanning For Plugins"), false, false, true);
}

bool PluginScanManager::ScanAndWait()
{
    jobDone.reset();
    StartScan (false);
    if (! queued.load())
        return false;
    jobDone.wait (-1);
    // True means that the 64-bit scanner started or there was nothing to scan. It does not promise
    // that each file was scanned, since a stopped scan gives true as well.
    return lastJobScanned.load();
}

// Returns deep copies made under the lock, so the caller may keep them while a scan clears or
// extends the results.
juce::OwnedArray<PluginInfo> PluginScanManager::GetResults() const
{
    juce::OwnedArray<PluginInfo> copies;
    const juce::ScopedLock sl (resultsLock);
    for (auto* entry : results)
        copies.add (new PluginInfo (*entry));
    return copies;
}

void PluginScanManager::runJob (const std::function<bool()>& jobShouldExit)
{
    // Raised before queued falls, so the destructor cannot find both clear while this job still
    // uses the object.
    ++jobsInside;
    runScan ([&] { return stopRequested.load() || jobShouldExit(); });
    queued = false;
    jobDone.signal();
    --jobsInside; // the last touch of this object
}

// The machine type read from the file decides, with no fallback to the other scanner: an i386 file
// gives none when the 32-bit scanner is not running, even if the 64-bit one is. With none the file
// is neither scanned nor quarantined.
PluginScanManager::Scanner PluginScanManager::chooseScanner (const juce::String& path, bool launched32, bool launched64) const
{
    const auto machine = ReadExecutableMachine (juce::File (path));
    if (! machine.has_value())
        return Scanner::none;
    if (*machine == MachineCode::i386)
        return launched32 ? Scanner::bits32 : Scanner::none;
    if (*machine == MachineCode::amd64)
        return launched64 ? Scanner::bits64 : Scanner::none;
    return Scanner::none;
}

void PluginScanManager::record (const PluginInfo& entry)
{
    PluginInfo copy (entry);
    CallPluginList (DF_ADD, ServerValue::FromSoundDescription (&copy));
    // The lock guards the results only and is not held during the server call above.
    const juce::ScopedLock sl (resultsLock);
    results.add (new PluginInfo (entry));
}

bool PluginScanManager::restartScanner (const juce::String& path, PluginScanProcess& process)
{
    // A hung scanner is ended, not only told to quit: it would go on using the record.
    process.Quit();
    // Recorded and saved before the relaunch, so the quarantine entry stands even if the scanner
    // does not come back.
    record (MakeQuarantinedPluginInfo (path));
    CallPluginList (DF_SAVE);
    process.WriteHeartbeat();
    return process.Launch();
}

void PluginScanManager::runScan (const std::function<bool()>& shouldStop)
{
    lastJobScanned = false;
    if (files.isEmpty())
    {
        lastJobScanned = true;
        PostMainWindowMessage (MessageId::RemoveProgress, 0, {});
        return;
    }

    recordRegion.reset(); // the old block would remove the name the new one takes
    // One record serves both scanners because files are scanned strictly one after another.
    recordRegion = SharedMemoryBlock::Create (settings.recordName.toStdString(), sizeof (ScanSharedRecord));
    if (recordRegion == nullptr)
    {
        LogLine ("The plug-in scan could not create its shared record");
        PostMainWindowMessage (MessageId::RemoveProgress, 0, {});
        return;
    }

    {
        // Both scanners use the region through a plain pointer. As it is a member and they live in
        // this inner block, it outlasts them.
        PluginScanProcess scanner32 (settings.scanner32Path, recordRegion.get(), false);
        PluginScanProcess scanner64 (settings.scanner64Path, recordRegion.get(), true);
        scanner32.WriteHeartbeat();
        bool launched32 = juce::File (settings.scanner32Path).existsAsFile() && scanner32.Launch();
        scanner64.WriteHeartbeat();
        bool launched64 = scanner64.Launch();

        if (launched64)
        {
            lastJobScanned = true;
            {
                const juce::ScopedLock sl (resultsLock);
                // Cleared only once the scanner runs, so a failed start leaves the previous
                // results in place.
                results.clear();
            }

            auto* workers = pool();
            const int count = files.size();
            for (int i = 0; i < count && ! shouldStop(); ++i)
            {
                const auto& path = files[i];
                scanner64.WriteHeartbeat();
                // Written on each pass for both scanners, including the one that gets no work from
                // this file.
                scanner32.WriteHeartbeat();
                if (! juce::File (path).exists()) // a VST 3 bundle is a folder
                    continue;

                // Set before the file is handed to a scanner and cleared after it, so the mark
                // remains if the program ends in between.
                MarkPluginFileBad (path);
                if (workers != nullptr)
                {
                    // Counts the files before this one: with four files the values are 0, 0.25,
                    // 0.5 and 0.75.
                    workers->SetProgress ((double) i / (double) count);
                    workers->SetProgressText (MakeProgressText (i, count, path));
                }

                const auto kind = chooseScanner (path, launched32, launched64);
                auto* process = kind == Scanner::bits32 ? &scanner32 : kind == Scanner::bits64 ? &scanner64 : nullptr;
                if (process != nullptr)
                {
                    juce::OwnedArray<PluginInfo> entries;
                    switch (process->ScanFile (path, entries))
                    {
                        case PluginScanProcess::scanned:
                            // A file that was scanned but held no plug-in still gets an entry, as
                            // quarantined.
                            if (entries.isEmpty())
                                record (MakeQuarantinedPluginInfo (path));
                            for (auto* entry : entries)
                                record (*entry);
                            break;
                        case PluginScanProcess::noAnswer:
                        case PluginScanProcess::skipped:
                        {
                            const bool relaunched = restartScanner (path, *process);
                            (kind == Scanner::bits32 ? launched32 : launched64) = relaunched;
                            break;
                        }
                        case PluginScanProcess::cancelled:
                            // Leaves only the switch. The file is not recorded, its mark is
                            // cleared below, and the IsCancelled check then ends the loop.
                            break;
                    }
                }

                ClearBadPluginFile (path);
                if (process != nullptr && process->IsCancelled())
                    break;
            }

            // Reached after a stopped or cancelled scan too, so the entries found so far are
            // saved.
            CallPluginList (DF_SAVE);
            CallPluginList (DF_LOAD, ServerValue::FromString ({}));
            CallServer (DT_GLOBAL, DF_BUILD_SEARCH_QUERY);
        }
        else
        {
            LogLine ("The plug-in scanner did not start; nothing was scanned");
        }
        // Both scanners are told to quit as they go.
    }

    PostMainWindowMessage (MessageId::RemoveProgress, 0, {});
}

bool PluginScanManager::ScanFileInProcess (const juce::String& path, juce::OwnedArray<PluginInfo>& entries)
{
    // Entries are appended, so success is judged by growth: an array that came with two entries
    // must end with more than two.
    const int before = entries.size();
    for (auto* format : GetPluginFormatManager().getFormats())
    {
        if (! format->fileMightContainThisPluginType (path))
            continue;
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, path);
        for (auto* description : found)
        {
            auto* entry = entries.add (new PluginInfo());
            entry->format = PluginInfo::formatVst;
            entry->quarantined = false;
            entry->filename = juce::File (path).getFileName();
            entry->full_filename = path;
            entry->name = description->name;
            entry->description = *description;
        }
        break; // the first format that takes the file answers for it
    }
    return entries.size() > before;
}

bool PluginScanManager::ScanFileInProcessFromAnyThread (const juce::String& path, juce::OwnedArray<PluginInfo>& entries,
                                                        int timeoutMs)
{
    // The message thread scans directly, since waiting for its own callback would block it until
    // the time-out.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        return ScanFileInProcess (path, entries);

    // Held through the wait, because the path, results and event are single members that a second
    // caller would overwrite.
    const juce::ScopedLock sl (singleFileLock);
    singleFilePath = path;
    singleFileResults.clear();
    singleFileResult = false;
    singleFileDone.reset();
    triggerAsyncUpdate();
    if (! singleFileDone.wait (timeoutMs))
    {
        cancelPendingUpdate();
        return false;
    }
    for (auto* entry : singleFileResults)
        entries.add (new PluginInfo (*entry));
    return singleFileResult;
}

void PluginScanManager::handleAsyncUpdate()
{
    singleFileResult = ScanFileInProcess (singleFilePath, singleFileResults);
    // Signalled last, so the waiting thread finds the result and the entries complete.
    singleFileDone.signal();
}

//==================================================================================================

namespace
{
std::unique_ptr<PluginScanManager>& TheManager()
{
    static std::unique_ptr<PluginScanManager> manager;
    return manager;
}
// Kept apart from the owning pointer so that other threads can read it atomically.
std::atomic<PluginScanManager*> published { nullptr };
} // namespace

void CreatePluginScanManager (PluginScanManager::Settings settings)
{
    // The old manager goes first, and its destructor waits for its job, so two managers do not
    // scan at once.
    DeletePluginScanManager();
    TheManager() = std::make_unique<PluginScanManager> (std::move (settings));
    published = TheManager().get();
}

void DeletePluginScanManager()
{
    // Withdrawn before the destructor runs, which may wait for a job; callers asking meanwhile get
    // null. A pointer fetched earlier must not be used after this.
    published = nullptr;
    TheManager().reset();
}

PluginScanManager* GetPluginScanManager() noexcept
{
    return published.load();
}
