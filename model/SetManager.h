#pragma once

#include "model/CopyBuffer.h"
#include "model/SetData.h"
#include "engine/CpuLoadMeter.h"
#include "plugins/PluginInstanceHolder.h"

/** The command server's holder of the model: the one set, the two copy buffers, the set file's
    path, the global editing flags and the list of recently opened songs ("recently_opened.xml"
    in the library's "User" folder).

    Threads: used by the command server under its lock; LoadSet and SaveAs take that lock only
    around the swap or the building of the element. */
class SetManager
{
public:
    SetManager();
    ~SetManager();

    void CreateSet();
    SetData::Ptr GetSet() const { return set; }
    SetData* GetSetPointer() const noexcept { return set.get(); }

    CopyBuffer& GetCopyBuffer() noexcept { return copyBuffer; }
    CopyBuffer& GetClipCopyBuffer() noexcept { return clipCopyBuffer; }
    CpuLoadMeter& GetCpuLoadMeter() noexcept { return cpuLoadMeter; }

    void ClearSet();
    /** A folder means the ".set" file of its name inside it. The set changes only when the file
        parsed, is a set and every song read completely; otherwise false and LastError says why. */
    bool LoadSet (const juce::String& path);
    bool Save();
    /** False when the write failed or was interrupted; the old file then stays. */
    bool SaveAs (const juce::String& path);
    const juce::String& GetSetFile() const noexcept { return setFile; }
    const juce::String& GetLastError() const noexcept { return lastError; }

    void AddRecentlyOpened (const juce::String& path);
    void SaveRecentlyOpened();
    void LoadRecentlyOpened();
    const juce::StringArray& GetRecentlyOpened() const noexcept { return recentlyOpened; }

    /** The instances of the instrument slots of the instrument chains of every rack of every
        song of the set, each once, in song, rack and chain order, appended to the list. */
    /** With slots given, the first slot found for each instance, in the same order. */
    void CollectProcessors (juce::ReferenceCountedArray<PluginInstanceHolder>& list,
                            juce::Array<class StreamProcessorData*>* slots = nullptr) const;
    /** Both gather the list afresh on every call; null for an index out of range. */
    int GetNumCollectedProcessors() const;
    PluginInstanceHolder::Ptr GetCollectedProcessor (int index) const;
    /** The first slot that plays the shared instance at the index; null out of range. */
    StreamProcessorData* GetCollectedProcessorSlot (int index) const;

    void SetMode (int index) noexcept { selectedSharedIndex = index; }
    int GetMode() const noexcept { return selectedSharedIndex; }
    bool GetSnapToGrid() const noexcept { return snapToGrid; }
    void SetSnapToGrid (bool on) noexcept { snapToGrid = on; }
    /** The live-control surface's own snap flag and its edit mode, for all songs. */
    bool GetSnapToGridLiveControls() const noexcept { return snapToGridLiveControls; }
    void SetSnapToGridLiveControls (bool on) noexcept { snapToGridLiveControls = on; }
    bool GetEditLiveControls() const noexcept { return editLiveControls != 0; }
    void SetEditLiveControls (bool on) noexcept { editLiveControls = on ? 1 : 0; }

    juce::CriticalSection& GetLock() noexcept { return lock; }

    int recentListLoads = 0;

private:
    SetData::Ptr set;
    CopyBuffer copyBuffer, clipCopyBuffer;
    int selectedSharedIndex = 0;
    juce::String setFile;
    juce::CriticalSection lock;
    bool snapToGrid = true, snapToGridLiveControls = true;
    juce::StringArray recentlyOpened;
    int editLiveControls = 1;
    CpuLoadMeter cpuLoadMeter;
    juce::String lastError;
};
