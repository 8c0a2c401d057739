#pragma once

#include "app/WorkerThreadPool.h"
#include "plugins/PluginScanManager.h"
#include "plugins/ProcessNotification.h"
#include "plugins/SoundManager.h"
#include "tests/common/ServerHarness.h"

/** Scans the folder for VST plug-ins with the real 64-bit scanner at the path, as the program's
    own scan does, into the harness's library (no 32-bit scanner). False when the scan did not
    run. The library's rows follow on a thread of its own. Test thread. */
inline bool ScanWithTheRealScanner (ServerHarness& harness, const juce::File& folder, const juce::String& scanner64Path)
{
    harness.GetServer().GetSoundManager()->SetVstScanDirectories ({ folder.getFullPathName(), "", "", "" });
    WorkerThreadPool pool { "test scan pool" };
    PluginScanManager::Settings settings;
    settings.scanner64Path = scanner64Path;
    settings.scanner32Path = "/nonexistent/Tinderbolt Scanner32";
    // Parallel test programs each write a record of their own.
    settings.recordName = "Tinderbolt test scan " + ProcessNotification::MakeEventId();
    settings.pool = &pool;
    PluginScanManager manager (settings);
    return manager.ScanAndWait();
}
