#pragma once

#include "app/ProgressWatcherRecord.h"
#include "platform/SharedMemoryBlock.h"
#include "plugins/ProcessNotification.h"

#include <juce_events/juce_events.h>

#include <atomic>

/** The main program's side of the link to the watcher program, which shows progress in a
    window of its own while the main program's message thread is busy. It creates the shared
    record and three named events, starts the watcher ("Tinderbolt Watcher" beside the running
    program), keeps a heartbeat in the record every 1000 ms and sends it commands.

    Created and deleted on the message thread (the command server owns it). SendProgress may be
    called from any thread. If the record cannot be created the link stays inert. */
class ProgressWatcherConnection : public ProcessNotification, private juce::Timer
{
public:
    ProgressWatcherConnection();

    /** For tests: another block name and watcher program (an empty file starts nothing). */
    ProgressWatcherConnection (const juce::String& blockName, const juce::File& watcherProgram);

    /** Sends the quit command, closes the record and stops the heartbeat and the thread. */
    ~ProgressWatcherConnection() override;

    /** Writes the message under the record's lock and signals the watcher. When the watcher holds
        the lock the message is dropped, except the quit command, which retries for a short
        bounded time (250 ms) so that the watcher does not outlive the program. */
    void SendProgress (int command, int argument, const juce::String& text);

    /** Readers stop their long loops while it is set. Any thread. */
    bool GetStatus() const noexcept { return status.load(); }
    /** Nothing in the program sets it; tests do, to see those loops stop. */
    void SetStatus (bool on) noexcept { status.store (on); }

    bool IsActive() const noexcept { return record != nullptr; }

    static juce::File GetDefaultWatcherProgram();

private:
    void timerCallback() override;
    void writeHeartbeat() noexcept;

    std::unique_ptr<SharedMemoryBlock> block;
    ProgressWatcherRecord* record = nullptr;
    int stepCounter = 0;
    std::atomic<bool> status { false };
    juce::ChildProcess watcher;
    juce::CriticalSection sendLock; // the step counter and the local message

    JUCE_DECLARE_NON_COPYABLE (ProgressWatcherConnection)
};
