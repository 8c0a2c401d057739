#include "server/handlers/EditModeHandlers.h"

#include "app/FileNames.h"
#include "app/OptionsData.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/handlers/HandlerSupport.h"

// Named, not anonymous: the unity build joins the families into one file.
namespace EditModeSteps
{
using namespace HandlerSupport;

/** A true a1 makes the id the tool, DF_INPUT_TOOL included; DF_INPUT_TOOL reads the tool, the
    mode ids whether they are it. */
ServerValue editMode (Server& server, int target, int function, const ServerValue& a1)
{
    const bool timeline = target == DT_SONG;
    if (! timeline && ! IsPatternKind (target))
        return {};
    auto* song = server.GetSong (-1);
    if (song == nullptr)
        return {};
    if (ArgIsTrue (a1))
    {
        if (timeline)
            song->SetSongEditMode (function); // notifies (DT_SONG, the id)
        else
            song->SetPatternEditMode (function); // notifies (DT_PATTERN, the id)
    }
    const int mode = timeline ? song->GetSongEditMode() : song->GetPatternEditMode();
    return function == DF_INPUT_TOOL ? ServerValue::FromInt (mode) : ServerValue::FromBool (mode == function);
}

ServerValue drawMode (Server& server, int target, const ServerValue& a1)
{
    auto& options = GetOptions();
    if (target != DT_CLIP_PATTERN && target != DT_GLOBAL)
        return {};
    if (ArgIsInt (a1))
    {
        const auto value = ServerValue::FromInt (a1.GetInt());
        if (target == DT_CLIP_PATTERN)
        {
            options.clip_pattern_draw_mode.store (a1.GetInt());
            server.NotifyGui (DT_CLIP_PATTERN, DF_DRAW_MODE, value, {}, {});
        }
        else
        {
            options.draw_mini_pattern_color.store (a1.GetInt());
            server.NotifyGui (DT_GLOBAL, DF_DRAW_MODE, {}, value, {});
        }
    }
    return ServerValue::FromInt (options.clip_pattern_draw_mode.load());
}

/** Only the timeline (1) and the clip view (2) are views; a switch between them while the song
    plays first resets the tracks' playback. */
ServerValue interfaceView (Server& server, int target, const ServerValue& a1)
{
    auto* song = target == DT_SONG ? server.GetSong (-1) : nullptr;
    if (song == nullptr)
        return {};
    if (ArgIsInt (a1) && (a1.GetInt() == 1 || a1.GetInt() == 2))
    {
        const int view = a1.GetInt(), before = song->GetTrackViewState();
        if (song->IsPlaying() && view != before && (before == 1 || before == 2))
            song->ResetTrackState();
        // Hides both editors, takes the select tool and notifies (DT_SONG, DF_SHOW_TRACKS).
        song->SetTrackViewState (view);
    }
    return ServerValue::FromInt (song->GetTrackViewState());
}

ServerValue markerMode (int target, const char* marker, const ServerValue& a1)
{
    if (target != DT_GLOBAL)
        return {};
    const auto folder = GetOptions().GetLibraryFolderPath (LibraryFolder::User);
    if (folder.isEmpty())
        return ServerValue::FromBool (false);
    const auto file = juce::File (folder).getChildFile (marker);
    // Only leaving the mode acts; nothing here makes a marker.
    if (ArgIsBoolOrInt (a1) && ! a1.GetBool() && file.existsAsFile())
        file.deleteFile();
    return ServerValue::FromBool (file.existsAsFile());
}

void registerAll (Server& server)
{
    for (const int function : { DF_INPUT_TOOL, DF_SELECT_MODE, DF_MULTI_SELECT_MODE, DF_PAINT_MODE, DF_SCROLL_MODE, DF_PASTE_MODE,
                                DF_SPLIT_MODE, DF_GLUE_MODE })
        server.RegisterHandler (function, [&server] (int target, int id, const ServerValue& a1, const ServerValue&, const ServerValue&) {
            return editMode (server, target, id, a1);
        });
    server.RegisterHandler (DF_DRAW_MODE, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        return drawMode (server, target, a1);
    });
    server.RegisterHandler (DF_INTERFACE_VIEW, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        return interfaceView (server, target, a1);
    });
    for (const bool newUser : { true, false })
        server.RegisterHandler (newUser ? DF_NEW_USER_MODE : DF_FIRST_RUN_MODE,
                                [newUser] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
                                    return markerMode (target, newUser ? FileNames::newUserMarker : FileNames::firstRunMarker, a1);
                                });
}
} // namespace EditModeSteps

void RegisterEditModeHandlers (Server& server)
{
    EditModeSteps::registerAll (server);
}
