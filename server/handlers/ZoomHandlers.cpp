/*
 * Zooms the song timeline, the track heights and the pattern editors, in fixed steps or by a given
 * factor, and sets the visible range of the step sequencer. registerAll binds the ids; in/out and
 * start/end pairs share a helper that gets a bool. A helper picks the song or pattern by target
 * kind, leaves the zoom arithmetic and storage to that object, and then notifies the views. The
 * fixed steps run only when a2 is true, so a request without it changes nothing.
 */
#include "server/handlers/ZoomHandlers.h"

#include "app/WindowScheme.h"
#include "model/PatternData.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/handlers/HandlerSupport.h"

#include <cmath>

// Named, not anonymous: the unity build joins the families into one file.
namespace ZoomSteps
{
using namespace HandlerSupport;

/** In (factor 0.5, one height up) or out (2.0, one height down). */
ServerValue zoomStep (Server& server, int target, bool in, const ServerValue& a1, const ServerValue& a2)
{
    // The song comes from index -1 and a1 is ignored; only patterns are looked up by a1.
    if (target == DT_SONG)
    {
        if (auto* song = server.GetSong (-1); song != nullptr && ArgIsTrue (a2))
        {
            song->ZoomViewport (in ? 0.5 : 2.0);
            NotifyViews (server, DT_SONG, DF_VIEWPORT_START);
        }
        return {};
    }
    if (target == DT_TRACK)
    {
        auto* song = server.GetSong (-1);
        if (song == nullptr)
            return {};
        // A bool or int a2 that reads as true moves the index by one. With or without a step, the
        // height for the index now stored is returned, so this target also works as a query.
        if (ArgIsBoolOrInt (a2) && a2.GetBool())
        {
            song->SetTrackHeightIndex (song->GetTrackHeightIndex() + (in ? 1 : -1));
            NotifyViews (server, DT_TRACK, DF_HEIGHT);
        }
        return ServerValue::FromInt (WindowScheme::GetCurrentMetrics().GetTrackHeight (song->GetTrackHeightIndex()));
    }
    if (IsPatternKind (target))
    {
        if (auto* pattern = server.GetPattern (a1); pattern != nullptr && ArgIsTrue (a2))
        {
            if (in)
                pattern->ZoomInHorizontal();
            else
                pattern->ZoomOutHorizontal();
            // The caller's own target goes into the notification; it is not replaced by DT_PATTERN
            // as in ViewportRegionHandlers.
            NotifyViews (server, target, DF_VIEWPORT_START);
        }
    }
    return {};
}

/** Any set a2 gives the factor; a factor that is not a positive finite number zooms nowhere. */
ServerValue zoom (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (! ArgIsSet (a2))
        return {};
    const double factor = a2.GetDouble();
    // This comes before any lookup: 0, -2, NaN and infinity all end here. A factor of 0.5 on a
    // song goes on to the same ZoomViewport call as a step in.
    if (! std::isfinite (factor) || ! (factor > 0.0))
        return {};
    if (target == DT_SONG)
    {
        if (auto* song = server.GetSong (-1))
        {
            song->ZoomViewport (factor);
            NotifyViews (server, DT_SONG, DF_VIEWPORT_START);
        }
    }
    else if (IsPatternKind (target))
    {
        if (auto* pattern = server.GetPattern (a1))
        {
            pattern->ZoomHorizontal (factor);
            NotifyViews (server, target, DF_VIEWPORT_START);
        }
    }
    return {};
}

// Steps the vertical zoom of a pattern; the notified id tells the views which way it went.
ServerValue pianoRoll (Server& server, int target, bool in, const ServerValue& a1, const ServerValue& a2)
{
    if (! IsPatternKind (target))
        return {};
    if (auto* pattern = server.GetPattern (a1); pattern != nullptr && ArgIsTrue (a2))
    {
        if (in)
            pattern->ZoomInVertical();
        else
            pattern->ZoomOutVertical();
        NotifyViews (server, target, in ? DF_ZOOM_IN_PIANO_ROLL : DF_ZOOM_OUT_PIANO_ROLL);
    }
    return {};
}

ServerValue stepViewport (Server& server, int target, bool start, const ServerValue& a1, const ServerValue& a2)
{
    if (! IsPatternKind (target))
        return {};
    auto* pattern = server.GetPattern (a1);
    if (pattern == nullptr)
        return {};
    // Called both before and after the setter, so it must read the pattern afresh each time and
    // not keep a value.
    auto read = [pattern, start] { return start ? pattern->GetStepSequencerViewportStart() : pattern->GetStepSequencerViewportEnd(); };
    double x = 0.0;
    if (ReadFiniteNumber (a2, x))
    {
        // Compared with what was stored before: the setter may still limit the value.
        const bool differs = x != read();
        if (start)
            pattern->SetStepSequencerViewportStart (x);
        else
            pattern->SetStepSequencerViewportEnd (x);
        // Repeating the stored value notifies nobody. With 4 stored and 10 sent, the views are
        // told even if the setter cuts 10 back to 4.
        if (differs)
            NotifyViews (server, target, start ? DF_STEP_SEQUENCER_VIEWPORT_START : DF_STEP_SEQUENCER_VIEWPORT_END);
    }
    return ServerValue::FromDouble (read());
}

// in and start are copied into the lambdas because each loop variable ends with its pass; the
// server is captured by reference and must outlive its handlers.
void registerAll (Server& server)
{
    for (const bool in : { true, false })
    {
        server.RegisterHandler (in ? DF_ZOOM_IN : DF_ZOOM_OUT, [&server, in] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return zoomStep (server, target, in, a1, a2);
        });
        server.RegisterHandler (in ? DF_ZOOM_IN_PIANO_ROLL : DF_ZOOM_OUT_PIANO_ROLL,
                                [&server, in] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
                                    return pianoRoll (server, target, in, a1, a2);
                                });
    }
    server.RegisterHandler (DF_ZOOM, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return zoom (server, target, a1, a2);
    });
    for (const bool start : { true, false })
        server.RegisterHandler (start ? DF_STEP_SEQUENCER_VIEWPORT_START : DF_STEP_SEQUENCER_VIEWPORT_END,
                                [&server, start] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
                                    return stepViewport (server, target, start, a1, a2);
                                });
}
} // namespace ZoomSteps

void RegisterZoomHandlers (Server& server)
{
    ZoomSteps::registerAll (server);
}
