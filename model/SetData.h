#pragma once

#include "model/SongData.h"
#include "model/SwingPresetList.h"
#include "engine/IOBox.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class AudioInterfaceProcessor;

/** The root of the model: the open songs, placed on a grid of song cells for live performance,
    exactly one of them current, with the global master bus; and the "set" element of the set
    file. Loads build the new songs apart and swap them in only when they are complete, so a
    failed or cancelled load leaves the set as it was.

    Threads: changed on the message thread through server calls, or by the set's own job on the
    "WorkerThreadPool", under the command server's lock; the audio thread runs it under that
    lock. The song-switch guard reads a 64-bit steady millisecond clock, injectable for tests. */
class SetData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SetData>;
    using Clock = std::function<std::int64_t()>;

    static constexpr int gridSize = 100;

    SetData();
    ~SetData() override;

    int GetDataType() const override;
    void ClearChildren() override;

    SongData* GetSong (int index) const { return dynamic_cast<SongData*> (GetChild (index)); }
    SongData* InsertSong (SongData* song, int index);
    SongData* AddNewSong (const juce::String& songName, int index);
    void RemoveSong (int index);
    /** Puts back a song list an undo captured: these songs in this order, each in its cell
        (column, row), the song at selected current. A song that leaves stops its jobs and lets
        go of its live controls, as a removal does; the previous current song stops when
        another one becomes current. The switch guard does not hold an undo back. */
    void RestoreSongs (const juce::ReferenceCountedArray<SongData>& songs, const std::vector<std::pair<int, int>>& cells, int selected);
    /** The panic's model step: in every song whose racks hold a signal chain, every instrument
        rack lets go of the notes held at its input and has its instruments stop all notes.
        Under the server lock. */
    void SilenceSongs();

    /** Ignored within 250 ms of the previous switch. */
    void SelectSong (int index);
    void SetCurrentSong (SongData* song);
    void SelectNext();
    void SelectPrevious();
    void SetSongListMode (bool on) noexcept { songListMode = on; }

    int GetSongIndexAt (int column, int row) const;
    /** Nothing outside the usable grid; occupied cells shift forward, or backward when nothing
        is free ahead; false (nothing changed) when every other cell is occupied. */
    bool PlaceSong (SongData* song, int column, int row);
    bool PlaceSongInFreeCell (SongData* song);

    /** After a rack, chain or slot of the current song changed (a rename, a new slot): the
        current song's racks find their send tracks again and the master bus's chains are
        its own again. Under the server lock. */
    void ReconnectMasterBus();

    /** Queues LoadSongFile as the set's job. */
    void LoadSongAsync (const juce::String& path, std::function<void()> beforeReplace = {});
    /** Loads the file into a new current song, or with an empty path makes a new song. The
        set's songs are replaced only when the file parsed, is a song and loaded completely;
        otherwise the set is unchanged, the result false and GetLastError says why.
        beforeReplace runs under the server lock just before the old songs go (only then). */
    bool LoadSongFile (const juce::String& path, const std::function<void()>& beforeReplace = {});
    bool IsLoading() const noexcept { return loading.load(); }
    double GetLoadingBpm() const noexcept { return loadingBpm; }
    int GetLoadingTimeSignatureNumerator() const noexcept { return loadingNumerator; }
    int GetLoadingTimeSignatureDenominator() const noexcept { return loadingDenominator; }

    /** Replaces the songs and the master bus with those of a "set" element, only when every song
        read completely; otherwise nothing changes and the result is false. */
    bool ReadXml (const juce::XmlElement* element, const juce::File& setFile);
    /** False when the write was interrupted (the element must then not be saved). The songs'
        audio files are recorded in the map, to be gathered by the caller (SongData::WriteXml). */
    bool WriteXml (juce::XmlElement& element, const juce::String& path, MovedFilesMap& moved);
    using ChildListData::ReadXml;
    using ChildListData::WriteXml;
    bool IsOldFormat() const noexcept { return oldFormat; }

    /** Full paths and base names of the files the set's songs (but one) and the auto-save use. */
    juce::StringArray CollectFilesUsedElsewhere (const SongData* except) const;

    RackData* GetMasterBus() const noexcept { return masterBus.get(); }
    SwingPresetList& GetSwingPresetList() noexcept { return swingPresets; }
    juce::Colour GetLastColour() const noexcept { return lastColour; }
    void SetLastColour (juce::Colour c) noexcept { lastColour = c; }
    bool IsSongSwitchPending() const noexcept { return switchPending; }
    void SetSongSwitchPending (bool on) noexcept { switchPending = on; }
    void SetControllerEchoOff (bool on) noexcept { controllerEchoOff = on; }
    bool IsControllerEchoOff() const noexcept { return controllerEchoOff; }
    /** The audition switch of the instrument sounds; a mode of the running set, not saved. */
    void SetSwitchMode (bool on) noexcept { switchMode = on ? 1 : 0; }
    bool GetSwitchMode() const noexcept { return switchMode != 0; }
    void SetAudioInterface (AudioInterfaceProcessor* engine) noexcept { audioInterface = engine; }
    AudioInterfaceProcessor* GetAudioInterface() const noexcept { return audioInterface; }
    void UpdateNames();
    /** Makes sure the selected track's rack of the current song has a selected chain. */
    bool EnsureChainSelected();
    bool IsMasterBusSelected() const noexcept { return masterBusSelected; }
    void SetMasterBusSelected (bool on) noexcept { masterBusSelected = on; }
    IOBox& GetIOBox() noexcept { return ioBox; }

    void SetClock (Clock newClock) { clock = std::move (newClock); }
    const juce::String& GetLastError() const noexcept { return lastError; }

    /** The audio thread's block step, under the server lock (set processing is still to come:
        it runs the current song's step). */
    void ProcessBlock() noexcept;
    /** The block's MIDI that steers the program: clock, start and stop, tempo and position
        messages, song program changes. The events stay in the jack for the song. */
    void HandleMidiInput();
    std::atomic<int> blocksProcessed { 0 };

private:
    class LoadJob;
    std::int64_t Now() const;
    void SelectByStep (int direction);
    bool InUsableGrid (int column, int row) const noexcept;
    void ClearCell (SongData* song);
    /** The newly current song's live controls take their list's own flag again, then the song starts its turn. */
    void BecomeCurrent (SongData& song);
    void Fail (const juce::String& text);
    void ReplaceSongs (const juce::ReferenceCountedArray<SongData>& songs, RackData* newMasterBus);

    SongData::Ptr grid[gridSize][gridSize];
    bool songListMode = true;
    bool switchPending = false;
    juce::uint8 switchMode = 0;
    juce::Colour lastColour { 0u };
    AudioInterfaceProcessor* audioInterface = nullptr;
    SwingPresetList swingPresets;
    std::int64_t switchGuard = 0;
    bool controllerEchoOff = false;
    RackData::Ptr masterBus;
    bool reading = false, hasBeenWritten = false, oldFormat = false;
    juce::String pendingSongFile;
    std::atomic<bool> loading { false };
    double loadingBpm = 0.0;
    int loadingNumerator = 0, loadingDenominator = 0;
    bool masterBusSelected = false;
    IOBox ioBox;
    Clock clock;
    juce::String lastError;
};
