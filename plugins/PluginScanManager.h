#pragma once

#include "plugins/PluginInfo.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

class PluginScanProcess;
class SharedMemoryBlock;
class WorkerThreadPool;

/** The plug-in scan job. It asks the plug-in list (through the server) for the files to probe,
    and hands each one to a scanner process: the 32-bit scanner for an i386 binary, the 64-bit one
    for x86-64. What a scanner finds goes into the list; a file in which it finds nothing, or on
    which it crashes or hangs, goes in quarantined, and a scanner that gave no answer is started
    again for the next file. While a file is probed it is marked in "bad_plugin_list.xml", so a
    crash of the whole program leaves it quarantined at the next start.

    The 64-bit scanner is the one this build cannot do without: without it no job is queued and
    the user is told. A missing 32-bit scanner only leaves 32-bit files unlisted.

    StartScan and ScanAndWait may be called from any thread but the job's own. The job ("VSTScanner
    GUI") runs on the worker pool, which owns and deletes it, so the manager never has to outlive
    the pool's last look at a finished job; the manager waits for a job still running when it goes. */
class PluginScanManager : private juce::AsyncUpdater
{
public:
    enum ScanMode : bool { newPluginsOnly = false, allPlugins = true };

    struct Settings
    {
        juce::String scanner64Path, scanner32Path; // empty: beside the program
        juce::String recordName { "harmony_core_shared_scan_memory" };
        WorkerThreadPool* pool = nullptr;          // null: the program's worker pool
        std::function<void()> scannerMissing;      // tells the user; called from StartScan's thread
    };

    PluginScanManager();
    explicit PluginScanManager (Settings settings);
    ~PluginScanManager() override;

    /** Queues a scan job unless one is queued or running. With rescanAll the list loses every
        entry that is not quarantined first, and every file is probed again. */
    void StartScan (bool rescanAll = false);

    /** StartScan, then waits for the job to end; false when no job could be queued (the scanner
        is missing) or the scanner did not start. */
    bool ScanAndWait();

    bool IsScanning() const noexcept { return queued.load(); }

    /** Copies of the entries the last job recorded. */
    juce::OwnedArray<PluginInfo> GetResults() const;

    /** Lists one file's types inside this process with the program's formats; true when at least
        one entry was made. Message thread (the framework loads the module). */
    static bool ScanFileInProcess (const juce::String& path, juce::OwnedArray<PluginInfo>& entries);

    /** The same from any thread: off the message thread the scan is handed to it and waited for
        up to timeoutMs. */
    bool ScanFileInProcessFromAnyThread (const juce::String& path, juce::OwnedArray<PluginInfo>& entries,
                                         int timeoutMs = 30000);

    /** The progress line for the file at index of count: "Scanning Plugin " (translated), then
        "i + 1 / count", a line break and the file's name without extension. */
    static juce::String MakeProgressText (int index, int count, const juce::String& path);

    /** The default scanners' paths: the program's folder with the application's name and
        " Scanner64" or " Scanner32". */
    static juce::String GetDefaultScannerPath (bool is64Bit);

private:
    enum class Scanner { none, bits32, bits64 };
    class ScanJob;

    void handleAsyncUpdate() override;
    void runJob (const std::function<bool()>& jobShouldExit);
    void runScan (const std::function<bool()>& shouldStop);
    Scanner chooseScanner (const juce::String& path, bool launched32, bool launched64) const;
    bool restartScanner (const juce::String& path, PluginScanProcess& process);
    void record (const PluginInfo& entry);
    WorkerThreadPool* pool() const;

    Settings settings;
    juce::WaitableEvent jobDone { true };
    std::atomic<bool> queued { false }, lastJobScanned { false }, stopRequested { false };
    std::atomic<int> jobsInside { 0 };

    mutable juce::CriticalSection resultsLock;
    juce::OwnedArray<PluginInfo> results;
    juce::StringArray files;

    std::unique_ptr<SharedMemoryBlock> recordRegion;

    juce::CriticalSection singleFileLock; // one in-process scan at a time
    juce::String singleFilePath;
    bool singleFileResult = false;
    juce::OwnedArray<PluginInfo> singleFileResults;
    juce::WaitableEvent singleFileDone;

    JUCE_DECLARE_NON_COPYABLE (PluginScanManager)
};

/** The program's scan manager: created by the start-up thread after the worker pools and
    deleted at shutdown before them. Null while there is none. */
void CreatePluginScanManager (PluginScanManager::Settings settings = {});
void DeletePluginScanManager();
PluginScanManager* GetPluginScanManager() noexcept;
