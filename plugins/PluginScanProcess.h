#pragma once

#include "plugins/CancelListener.h"
#include "plugins/PluginInfo.h"
#include "plugins/ProcessNotification.h"
#include "plugins/ScanSharedRecord.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class SharedMemoryBlock;

/** The main program's client of one scanner process. The scan job owns the record's block and
    hands its name to the scanner on the command line; this object starts the scanner, sends it
    commands and reads its answers.

    A scanner that dies while a command waits ends the wait at once; one that hangs is ended
    through its own process handle and reaped before a new one starts, so no hung scanner keeps
    using the record. Threads: the scan job's thread drives it; CancelAll and CancelCurrent may
    come from any thread. */
class PluginScanProcess : public ProcessNotification,
                          public CancelListener
{
public:
    enum ScanOutcome : int
    {
        noAnswer = 0,
        scanned = 1,
        skipped = 2,
        cancelled = 3
    };

    static constexpr int scanTimeoutMs = 20000;
    static constexpr int copyTypeTimeoutMs = 15000;
    static constexpr int quitTimeoutMs = 1000;
    static constexpr int pingTimeoutMs = 3000;
    static constexpr int maxTypesPerFile = 1024;

    PluginScanProcess (const juce::String& executablePath, SharedMemoryBlock* recordBlock, bool is64Bit);
    ~PluginScanProcess() override;

    /** Starts the scanner and waits until it answers a ping; false when the program is missing,
        does not start or does not answer. Ends a scanner this object started before. */
    bool Launch();

    /** Asks the scanner for the types in one file. Each entry's texts are bounded within their
        fields; a scanner that answers without taking the request, or with a type whose
        description does not parse, is treated as having found nothing usable. */
    ScanOutcome ScanFile (const juce::String& path, juce::OwnedArray<PluginInfo>& entries);

    /** Asks the scanner to quit and waits up to a second for its reply, then ends the process
        if it still runs and reaps it. */
    void Quit();

    /** For a scanner that gave no answer on this file: ends and reaps it, appends the file's
        quarantined entry and starts a new scanner; returns the launch's result. */
    bool RestartScanner (const juce::String& path, juce::OwnedArray<PluginInfo>& entries);

    /** Ends the scanner process at once (a scanner hung in a plug-in) and reaps it. */
    void KillScanner();

    bool IsScannerRunning() const;

    /** Writes the main program's tick into the record; the scanner quits when it grows stale. */
    void WriteHeartbeat();

    void CancelAll() override;
    void CancelCurrent() override;
    bool IsCancelled() const noexcept { return cancelRequested.load(); }

    /** The three event names of the last Launch: incoming, request, reply. */
    juce::StringArray GetEventNames() const { return eventNames; }

    /** The entry a scanner's answer describes, from a copy of the record; texts are bounded
        within their fields and a description that does not parse is left empty. */
    static std::unique_ptr<PluginInfo> ReadEntry (const ScanSharedRecord& copy, bool is64Bit);

    /** The event names for a scanner of these bits, each with an identifier of its own. */
    static juce::StringArray MakeEventNames (bool is64Bit);

private:
    bool sendAndWaitWhileAlive (int timeoutMs);
    bool takeLock (int timeoutMs);

    juce::String executablePath;
    std::atomic<bool> skipRequested { false }, cancelRequested { false }, childDied { false };
    bool is64Bit;
    SharedMemoryBlock* recordBlock;
    ScanSharedRecord* record = nullptr;
    std::unique_ptr<juce::ChildProcess> child;
    juce::StringArray eventNames;
    juce::CriticalSection childLock;

    JUCE_DECLARE_NON_COPYABLE (PluginScanProcess)
};
