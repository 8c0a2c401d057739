#pragma once

// Stand-in for the song model's set manager, replaced when the set manager lands: the holder
// of the current set, the two copy buffers, the CPU-load meter and the recently opened list.

#include "model/seams/CopyBuffer.h"
#include "model/seams/SetData.h"
#include "engine/CpuLoadMeter.h"

class SetManager
{
public:
    void CreateSet() { set = new SetData(); }
    SetData::Ptr GetSet() const { return set; }
    SetData* GetSetPointer() const noexcept { return set.get(); }

    CopyBuffer& GetCopyBuffer() noexcept { return copyBuffer; }
    CopyBuffer& GetClipCopyBuffer() noexcept { return dragBuffer; }
    CpuLoadMeter& GetCpuLoadMeter() noexcept { return cpuLoadMeter; }

    void LoadRecentlyOpened() { ++recentListLoads; }

    void AddRecentlyOpened (const juce::String& path)
    {
        const auto entry = path.replaceCharacter ('\\', '/');
        recentlyOpened.removeString (entry);
        recentlyOpened.insert (0, entry);
        while (recentlyOpened.size() > 10)
            recentlyOpened.remove (10);
    }

    const juce::StringArray& GetRecentlyOpened() const noexcept { return recentlyOpened; }
    int recentListLoads = 0;

private:
    SetData::Ptr set;
    CopyBuffer copyBuffer, dragBuffer;
    CpuLoadMeter cpuLoadMeter;
    juce::StringArray recentlyOpened;
};
