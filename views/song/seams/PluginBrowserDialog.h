#pragma once

// Stands in for the plug-in browser until the browsers land.

/** The browser for one processor slot: browser type 1 instruments, 2 audio effects, 3 MIDI
    effects; the target data type is the slot's (DT_STREAM_PROCESSOR or
    DT_DRUM_SOUND_STREAM_PROCESSOR). Message thread. */
class PluginBrowserDialog
{
public:
    PluginBrowserDialog (int browserType, int targetDataType, bool removeTrackOnCancel);

    /** Keeps the sound of the list row in the target slot. */
    void AddSound (int row);

    int GetListDataType() const noexcept { return listDataType; }

private:
    int browserType = 0, listDataType = 0, targetDataType = 0;
    bool removeTrackOnCancel = false;
};
