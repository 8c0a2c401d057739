/*
 * Turns server calls on the song into offline renders. For a mixdown, the option bits and path of
 * the call are reduced to a mode, a time range and a target path, which go to the mixdown
 * renderer; the two other calls just start a run on the render test object. An empty answer can
 * mean that the renderer accepted the job, but also that nothing started for lack of a song, a
 * path or an output bit, so only a non-empty text is definite.
 */
#include "server/ServerMixdown.h"

#include "app/FileNames.h"
#include "model/SetData.h"
#include "server/DataTypes.h"
#include "server/MixdownRenderer.h"
#include "server/RenderTest.h"
#include "server/Server.h"

namespace
{
constexpr int wholeSong = 0x01, loopRange = 0x02, mixToFile = 0x04, stemsToFolder = 0x08, verified = 0x10;

/** Starts the render the option bits ask for; the renderer's refusal as a text, else empty. */
ServerValue mixdown (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    auto* song = server.GetSong (-1);
    if (song == nullptr)
        return {};

    int options = a1.GetKind() == ServerValue::kindInt || a1.GetKind() == ServerValue::kindBool ? a1.GetInt() : 0;
    juce::String path = a2.GetKind() == ServerValue::kindString ? a2.GetString() : juce::String();

    if ((options & verified) != 0)
    {
        // The incoming bits are replaced, not extended: 0x1A (loop, stems, verified) becomes 0x05,
        // a whole-song mix to one file. If the song has no file path, the caller's path stays in
        // use.
        options = wholeSong | mixToFile;
        if (song->HasFilePath())
        {
            const auto folder = juce::File (song->GetFilePath()).getParentDirectory().getChildFile (FileNames::verifiedMixdownFolder);
            // Whatever an earlier run left in this folder is deleted before the new render.
            folder.deleteRecursively();
            folder.createDirectory();
            path = folder.getChildFile (FileNames::verifiedMixdown).getFullPathName();
        }
    }
    if (path.isEmpty())
        return {};

    int latency = 0;
    if (auto* set = server.GetCurrentSet(); set != nullptr && set->GetMasterBus() != nullptr)
        latency = set->GetMasterBus()->GetLatencySamples();

    double start = 0.0, end = 0.0;
    bool tail = true;
    if (song->IsClipViewShown())
    {
        // The loop bit has no effect in clip view. With a follow length of 32, the whole-song bit
        // gives an end of 36 and a tail; without it the end is 32 and there is no tail.
        end = song->GetFollowPlayLength() + ((options & wholeSong) != 0 ? 4.0 : 0.0);
        tail = (options & wholeSong) != 0;
    }
    else if ((options & wholeSong) != 0)
        end = song->GetLongestTrackEnd();
    else if ((options & loopRange) != 0)
    {
        start = song->GetLoopStart();
        end = song->GetLoopEnd();
        tail = false;
    }

    // The mix wins when both output bits are set: 0x0C gives mode 1.
    const int mode = (options & mixToFile) != 0 ? 1 : (options & stemsToFolder) != 0 ? 2 : 0;
    if (mode == 0)
        return {};

    const auto refused = server.GetMixdownRenderer()->StartRender (mode, server.GetAudioEngine(), song, path, start, end, latency, tail);
    return refused.isNotEmpty() ? ServerValue::FromString (refused) : ServerValue();
}
} // namespace

void RegisterMixdownHandlers (Server& server)
{
    server.RegisterHandler (DF_MIXDOWN, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return target == DT_SONG ? mixdown (server, a1, a2) : ServerValue();
    });
    server.RegisterHandler (DF_RENDER_TEST, [&server] (int target, int, const ServerValue&, const ServerValue&, const ServerValue&) {
        if (target == DT_SONG && server.GetRenderTest() != nullptr)
            server.GetRenderTest()->StartRenderTest();
        return ServerValue();
    });
    server.RegisterHandler (DF_BATCH_VERIFIED_MIXDOWN, [&server] (int target, int, const ServerValue&, const ServerValue&, const ServerValue&) {
        if (target == DT_SONG && server.GetRenderTest() != nullptr)
            server.GetRenderTest()->StartBatchVerifiedMixdown();
        return ServerValue();
    });
}
