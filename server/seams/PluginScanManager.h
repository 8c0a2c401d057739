#pragma once

// Stand-in for the plug-in layer's scan manager, replaced when plug-in scanning lands. It
// starts no scanner: ScanAndWait answers what a test set (whether the scan ran to its end; a
// scanner that is missing, exits or stops its heartbeat ends the wait with false).

#include <atomic>

class PluginScanManager
{
public:
    bool ScanAndWait() noexcept { waits.fetch_add (1); return scanFinishes.load(); }
    enum ScanMode { newPluginsOnly = 0, allPlugins = 1 };
    void StartScan (int mode = newPluginsOnly) noexcept { lastMode.store (mode); starts.fetch_add (1); }

    std::atomic<bool> scanFinishes { true };
    std::atomic<int> waits { 0 }, starts { 0 }, lastMode { -1 };
};

/** The program's scan manager (a global service of the start-up thread). */
inline PluginScanManager& GetPluginScanManager()
{
    static PluginScanManager manager;
    return manager;
}
