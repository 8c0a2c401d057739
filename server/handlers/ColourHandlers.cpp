/*
 * Reads and changes the colours of songs, timeline patterns, clip scenes and live controls, and
 * answers the last colour kept for songs and live controls. Both handlers are registered on the
 * server. One looks up the addressed object, applies a colour when the second argument carries
 * one, notifies the views and answers what the object then holds. Setting a song's colour also
 * stores it in the current set, where the last-colour handler finds it later. A missing object or
 * an unsupported target answers an empty value.
 */
#include "server/handlers/ColourHandlers.h"

#include "model/ClipSceneData.h"
#include "model/LiveControlData.h"
#include "model/LiveControlListData.h"
#include "model/PatternData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/handlers/HandlerArguments.h"
#include "server/Server.h"

namespace
{
using namespace HandlerArguments;

ServerValue ColourValue (juce::Colour colour) { return ServerValue().SetColour (colour); }
ServerValue ArgbValue (juce::Colour colour) { return ServerValue::FromInt ((int) colour.getARGB()); }

/** An int carries the ARGB bits; a colour value is taken as it is. */
juce::Colour ColourOf (const ServerValue& v)
{
    // The casts keep the bit pattern, so a negative int is valid: opaque red, 0xffff0000, travels
    // as -65536 and turns back into 0xffff0000 here.
    return v.GetKind() == ServerValue::kindColour ? v.GetColour() : juce::Colour ((juce::uint32) v.GetInt());
}

ServerValue Colour (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    const bool setting = ! a2.IsEmpty();
    // The undo point names the object the call colours, not the selected one.
    if (setting)
        RequestUndoPoint (server, target, DF_COLOR, a1);

    switch (target)
    {
        case DT_SONG:
        {
            auto* song = server.GetSong (a1);
            if (song == nullptr)
                return {};
            if (setting)
            {
                song->SetColour (ColourOf (a2));
                if (auto* set = server.GetCurrentSet())
                    set->SetLastColour (song->GetColour());
                server.NotifyGui (DT_SONG, DF_COLOR);
            }
            return ColourValue (song->GetColour());
        }
        case DT_PATTERN:
        case DT_CLIP_SCENE:
        {
            // Both lookups are cast to the common base because the two branches of the conditional
            // need one type.
            ServerObject* object = target == DT_PATTERN ? static_cast<ServerObject*> (server.GetTimelinePattern (a1))
                                                        : static_cast<ServerObject*> (server.GetClipScene (a1));
            if (object == nullptr)
                return {};
            // For these two targets an int is a colour index, not ARGB bits as it is for a song.
            if (IsInt (a2))
            {
                if (auto* pattern = dynamic_cast<PatternData*> (object))
                    pattern->SetColourIndex (a2.GetInt());
                else if (auto* scene = dynamic_cast<ClipSceneData*> (object))
                    scene->SetColourIndex (a2.GetInt());
                server.NotifyGui (target, DF_COLOR);
            }
            return ColourValue (object->GetColour());
        }
        case DT_LIVE_CONTROL:
        {
            auto* control = server.GetLiveControl (a1);
            auto* list = server.GetLiveControlList();
            // The control gives the answer and the list does the colouring, so both must exist
            // before anything changes.
            if (control == nullptr || list == nullptr)
                return {};
            if (setting)
            {
                // Colours every selected control, whichever one a1 names.
                list->SetColour (ColourOf (a2));
                // The notice goes out after the list has changed, so it carries the named
                // control's current colour, with the uid saying which control that is.
                server.NotifyGui (DT_LIVE_CONTROL, DF_COLOR, ArgbValue (control->GetColour()), {},
                                  ServerValue::FromString (control->GetUidString()));
            }
            return ColourValue (control->GetColour());
        }
        default:
            return {};
    }
}

ServerValue LastColour (Server& server, int target)
{
    // Answers ARGB as an int, unlike Colour, which answers a colour value. Without a current set
    // or control list, control falls through to the empty value.
    if (target == DT_SONG)
        if (auto* set = server.GetCurrentSet())
            return ArgbValue (set->GetLastColour());
    if (target == DT_LIVE_CONTROL)
        if (auto* list = server.GetLiveControlList())
            return ArgbValue (list->GetDefaultColour());
    return {};
}
} // namespace

void RegisterColourHandlers (Server& server)
{
    server.RegisterHandler (DF_COLOR, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return Colour (server, target, a1, a2);
    });
    server.RegisterHandler (DF_LAST_COLOR, [&server] (int target, int, const ServerValue&, const ServerValue&, const ServerValue&) {
        return LastColour (server, target);
    });
}
