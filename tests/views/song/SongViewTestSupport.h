#pragma once

#include "model/SongData.h"
#include "tests/ui/UiHarness.h"

#include <initializer_list>

/** The song views' goldens, in golden/ beside these tests. */
inline juce::String SongViewGolden (const juce::String& name) { return "../../views/song/golden/" + name; }

/** A song of the named tracks in the harness's set, made on the message thread; the function then
    runs there under the server lock to furnish it. */
template <typename Furnish>
SongData* AddSongWithTracks (UiHarness& ui, std::initializer_list<const char*> tracks, Furnish&& furnish)
{
    SongData* song = nullptr;
    ui.Run ([&] {
        auto& h = ui.GetServer();
        song = h.AddSong ("Song");
        const ServerLock::ScopedLockType sl (h.GetServer().GetServerLock());
        for (const char* name : tracks)
            h.AddTrack (song, name);
        furnish (*song);
    });
    return song;
}
