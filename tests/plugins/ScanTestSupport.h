#pragma once

// What the scan link's tests share: a fresh record, the scanner program and the plug-ins.

#include "platform/SharedMemoryBlock.h"
#include "plugins/PluginScanProcess.h"

#include <memory>

namespace
{
const juce::String scanner64 (TINDERBOLT_SCANNER64);
const juce::File gainBundle = juce::File (TINDERBOLT_FIXTURE_GAIN_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();

inline std::unique_ptr<SharedMemoryBlock> MakeRecord()
{
    return SharedMemoryBlock::Create ("Tinderbolt scan " + ProcessNotification::MakeEventId().toStdString(), sizeof (ScanSharedRecord));
}

inline ScanSharedRecord& RecordOf (SharedMemoryBlock& block) { return *static_cast<ScanSharedRecord*> (block.GetData()); }

// Waits for a condition that another process brings about, bounded.
template <typename Condition>
bool Eventually (Condition condition, int timeoutMs = 10000)
{
    juce::WaitableEvent never;
    for (const auto end = juce::Time::getMillisecondCounter() + (uint32_t) timeoutMs; juce::Time::getMillisecondCounter() < end;)
    {
        if (condition())
            return true;
        never.wait (10);
    }
    return condition();
}

const char* const dpfPlugin = "/usr/lib/vst/MVerb-vst.so";

// Whether the scanner has taken the request that the record holds.
inline bool Handled (SharedMemoryBlock& block)
{
    return reinterpret_cast<std::atomic<uint8_t>*> (&RecordOf (block).handled)->load() == 1;
}
} // namespace
