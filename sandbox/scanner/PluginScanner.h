#pragma once

#include "plugins/ProcessNotification.h"
#include "plugins/ScanSharedRecord.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

class SharedMemoryBlock;

/** The scanner's side of the scan link. It opens the record the main program created, takes
    commands on the link's thread and scans the requested file on the message thread, where the
    plug-in formats load modules. It quits when the main program's heartbeat grows stale, and a
    watchdog ends the process when a plug-in hangs the message thread.

    Every field the main program wrote is bounded before use: texts within their fields, the
    index against the types of the last scan. */
class PluginScanner : private juce::Timer
{
public:
    /** Opens the record of this name; IsValid is false when it cannot be mapped. requestQuit is
        called on the message thread or the link's thread when the scanner should end. */
    PluginScanner (const juce::String& recordName, std::function<void()> requestQuit);
    ~PluginScanner() override;

    bool IsValid() const noexcept { return record != nullptr; }

    static constexpr int tickMs = 100;
    static constexpr uint32_t watchdogMs = 30000;

private:
    void timerCallback() override;
    void handleCommand();
    void scanRequestedFile();
    void writeType (int index);

    struct HealthTest : juce::Thread
    {
        HealthTest() : Thread ("Health Test") {}
        void run() override;
        std::atomic<uint32_t> lastPing { 0 };
    };

    juce::AudioPluginFormatManager formats;
    HealthTest healthTest;
    std::unique_ptr<SharedMemoryBlock> recordBlock;
    ScanSharedRecord* record = nullptr;
    std::atomic<bool> scanRequested { false }, lastScanHandled { false };
    juce::OwnedArray<juce::PluginDescription> lastResults;
    juce::CriticalSection resultsLock; // the link's thread copies types of the last scan
    std::function<void()> requestQuit;

    // Last, so that its thread has ended before the results and the record go.
    struct Link : ProcessNotification
    {
        explicit Link (PluginScanner& s) : scanner (s) {}
        ~Link() override { CloseLink(); }
        void NotificationReceived() override { scanner.handleCommand(); }
        PluginScanner& scanner;
    } link { *this };
};
