#pragma once

// Stand-in for the song model's set, replaced when the set lands. Its children are its songs;
// it holds the global master bus, the swing presets, the engine pointer and the jacks through
// which the audio thread passes a block.

#include "model/SwingPresetList.h"
#include "model/seams/SongData.h"
#include "engine/IOBox.h"

#include <atomic>

class AudioInterfaceProcessor;

class SetData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SetData>;

    SetData() : masterBus (new RackData (16)) { ownerKind = 34; }

    SongData* GetSong (int index) const { return dynamic_cast<SongData*> (GetChild (index)); }

    /** Names the song uniquely within the set, inserts it (-1 appends) and makes it current. */
    SetData* InsertSong (SongData* song, int index)
    {
        if (song == nullptr)
            return this;
        song->SetName (MakeUniqueChildName (song->GetName()), song->IsNameSetByUser());
        if (index < 0)
            AppendChild (song);
        else
            InsertChildAt (song, index);
        return this;
    }

    void LoadSongAsync (const juce::String& path) { loadingPath = path; ++loadRequests; }
    juce::String loadingPath;
    int loadRequests = 0;

    SwingPresetList& GetSwingPresetList() noexcept { return swingPresets; }
    void SetAudioInterface (AudioInterfaceProcessor* engine) noexcept { audioInterface = engine; }
    AudioInterfaceProcessor* GetAudioInterface() const noexcept { return audioInterface; }

    /** Makes sure the selected track's rack of the current song has a selected chain. */
    bool EnsureChainSelected()
    {
        auto* song = GetSong (-1);
        auto* track = song != nullptr ? song->GetTrack (-1) : nullptr;
        auto* rack = track != nullptr ? track->GetOutputRack() : nullptr;
        if (rack == nullptr || rack->GetCount() == 0)
            return false;
        if (rack->GetSelectedChildIndex() < 0)
            rack->SetSelectedChild (0);
        return rack->GetSelectedChildIndex() >= 0;
    }

    bool IsMasterBusSelected() const noexcept { return masterBusSelected; }
    void SetMasterBusSelected (bool on) noexcept { masterBusSelected = on; }
    RackData* GetMasterBus() const noexcept { return masterBus.get(); }

    IOBox& GetIOBox() noexcept { return ioBox; }

    /** The audio thread's block step, under the server lock. */
    void ProcessBlock() noexcept
    {
        if (auto* song = GetSong (-1))
            song->ProcessBlock();
        blocksProcessed.fetch_add (1, std::memory_order_relaxed);
    }

    std::atomic<int> blocksProcessed { 0 };

private:
    RackData::Ptr masterBus;
    SwingPresetList swingPresets;
    AudioInterfaceProcessor* audioInterface = nullptr;
    bool masterBusSelected = false;
    IOBox ioBox;
};
