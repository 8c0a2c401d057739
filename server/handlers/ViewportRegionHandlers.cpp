/*
 * Scrolls and zooms the horizontal views of the song, its patterns and the clip scenes, and moves
 * or resizes loop regions. registerAll binds each function id to a lambda; paired ids such as
 * start and end share one helper and are told apart by a bool. A helper finds the object by target
 * kind, applies the argument when it holds a usable number, and usually tells the views. Many
 * return the value read back, so a call without a number is a query. Positions live in the song,
 * pattern, scene list or drum sound; nothing is kept here. Region helpers take their undo point
 * before they touch the object.
 */
#include "server/handlers/ViewportRegionHandlers.h"

#include "instruments/DrumSampler.h"
#include "instruments/DrumSound.h"
#include "model/ClipSceneListData.h"
#include "model/PatternData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/handlers/HandlerSupport.h"

#include <cmath>
#include <limits>

// Named, not anonymous: the unity build joins the families into one file.
namespace ViewportRegionSteps
{
using namespace HandlerSupport;

// The least width of a view, and the part of it kept on each side of a zoom's anchor: 2 * 0.0625 =
// 0.125.
constexpr double minimumWidth = 0.125, minimumHalf = 0.0625;

/** A scene index from a double that an int can hold. */
bool readSceneValue (const ServerValue& v, double& x) noexcept
{
    // The limit on the magnitude keeps a later conversion to int from overflowing. Negative values
    // pass. x may already be written when the range test fails, so use it only on true.
    return ArgIsReal (v) && ReadFiniteNumber (v, x) && std::abs (x) < (double) std::numeric_limits<int>::max();
}

bool isSongTarget (int target) noexcept { return target == DT_SONG || target == DT_TRACK || target == DT_RACK_AUTOMATION_CURVE; }

bool isPatternViewTarget (int target) noexcept
{
    return target == DT_PATTERN || target == DT_NOTE || target == DT_CLIP_PATTERN || target == DT_PATTERN_AUTOMATION_CURVE
        || target == DT_DRUM_SOUND_AUTOMATION_CURVE;
}

ClipSceneListData* scenesOf (Server& server)
{
    auto* song = server.GetSong (-1);
    return song != nullptr ? song->GetClipSceneList() : nullptr;
}

/** The zoom's new range about the anchor g at width w, or false when the current span is not
    positive (a file can hold an empty one; the ratio would divide by it). */
bool zoomRange (double start, double end, double lower, double upper, double g, double w, double& h, double& l)
{
    const double span = end - start;
    // The negated test also turns away a NaN span, which span <= 0.0 would let through.
    if (! (span > 0.0))
        return false;
    // Both distances from the anchor scale by the same ratio, so g keeps its relative place in the
    // view. With start 0, end 16, g 4 and w 8, r is 0.5, h is 4 - 4 * 0.5 = 2 and l is 12 * 0.5 +
    // 4 = 10; g stays a quarter of the way in.
    const double r = w / span;
    h = g - (g - start) * r;
    // An anchor on or outside the edge would leave no room on this side. With g equal to start, h
    // comes out as g and is moved to g - 0.0625; l is treated alike.
    if (g - h < minimumHalf)
        h = g - minimumHalf;
    l = (end - g) * r + g;
    if (l - g < minimumHalf)
        l = g + minimumHalf;
    // Past a bound the whole view slides and keeps its width: with lower 0, a range of -2 to 6
    // becomes 0 to 8.
    if (h < lower)
    {
        l += lower - h;
        h = lower;
    }
    if (l > upper)
    {
        h -= l - upper;
        l = upper;
    }
    // A view wider than the bounds cannot slide into place, so its start is cut instead. Bounds of
    // 0 to 16 and a range of -4 to 20 give 0 to 24, then -8 to 16, and finally 0 to 16.
    h = juce::jmax (lower, h);
    // Huge inputs can overflow to infinity in the products above; false keeps the callers from
    // storing such a range.
    return std::isfinite (h) && std::isfinite (l);
}

// a1 is the anchor position and a2 the wanted width, and both must be finite numbers. The song or
// pattern is the one at index -1.
ServerValue zoom (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    double g = 0.0, x = 0.0, h = 0.0, l = 0.0;
    if (! ReadFiniteNumber (a1, g) || ! ReadFiniteNumber (a2, x))
        return {};
    const double w = juce::jmax (minimumWidth, x);
    if (target == DT_SONG || target == DT_TRACK)
    {
        auto* song = server.GetSong (-1);
        // zoomRange fills h and l through references, and they are stored only when it returns
        // true, so a refused zoom leaves the view as it was.
        if (song == nullptr
            || ! zoomRange (song->GetViewportStart(), song->GetViewportEnd(), song->GetViewportLowerBound(), song->GetViewportUpperBound(), g, w, h, l))
            return {};
        song->SetViewportStart (h);
        song->SetViewportEnd (l);
        NotifyViews (server, DT_SONG, DF_VIEWPORT_START);
    }
    else if (target == DT_PATTERN || target == DT_NOTE)
    {
        auto* pattern = server.GetPattern (-1);
        if (pattern != nullptr
            && zoomRange (pattern->GetViewportStart(), pattern->GetViewportEnd(), pattern->GetViewportLowerBound(), pattern->GetViewportUpperBound(), g, w, h, l))
        {
            pattern->SetViewportStart (h);
            pattern->SetViewportEnd (l);
        }
    }
    return {};
}

ServerValue zoomToContent (Server& server, int target, bool all, const ServerValue& a2)
{
    if (isSongTarget (target))
    {
        // Zoom-all has nothing to do on the timeline.
        if (auto* song = server.GetSong (-1); song != nullptr && ! all)
            song->ZoomToSelectedPatterns();
    }
    else if (isPatternViewTarget (target) && target != DT_DRUM_SOUND_AUTOMATION_CURVE)
    {
        auto* pattern = server.GetPattern (-1);
        // Only zoom-all needs a true a2; the selected-notes request runs whatever a2 holds.
        if (pattern == nullptr || (all && ! ArgIsTrue (a2)))
            return {};
        pattern->ZoomToFitNotes (true);
        if (all)
        {
            NotifyViews (server, DT_PATTERN, DF_ZOOM_IN_PIANO_ROLL);
            NotifyViews (server, DT_PATTERN, DF_VIEWPORT_MOVE);
        }
    }
    return {};
}

// Scrolls a view and returns its new start; without a usable number in a2 it only reports the
// start.
ServerValue move (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    double x = 0.0;
    const bool setting = ReadFiniteNumber (a2, x);
    if (target == DT_SONG)
    {
        auto* song = server.GetSong (a1);
        if (song == nullptr)
            return {};
        if (setting)
        {
            // A song position below 0 is held at 0 here, while a pattern gets x unchanged in
            // ViewportMove.
            song->MoveViewport (juce::jmax (0.0, x));
            NotifyViews (server, DT_SONG, DF_VIEWPORT_MOVE);
        }
        return ServerValue::FromDouble (song->GetViewportStart());
    }
    if (IsPatternKind (target))
    {
        auto* pattern = server.GetPattern (a1);
        if (pattern == nullptr)
            return {};
        if (setting)
        {
            pattern->ViewportMove (x);
            NotifyViews (server, DT_PATTERN, DF_VIEWPORT_MOVE);
        }
        return ServerValue::FromDouble (pattern->GetViewportStart());
    }
    if (target == DT_CLIP_SCENE)
    {
        auto* scenes = scenesOf (server);
        if (scenes == nullptr)
            return {};
        // Scenes do not use setting but the stricter readSceneValue, which also asks for ArgIsReal
        // and the int range.
        if (readSceneValue (a2, x))
        {
            scenes->ScrollViewTo (x);
            NotifyViews (server, DT_CLIP_SCENE, DF_VIEWPORT_START);
        }
        return ServerValue::FromDouble (scenes->GetViewStart());
    }
    return {};
}

/** The viewport's start (or end): never closer than the minimum width to the other edge. */
ServerValue edge (Server& server, int target, bool start, const ServerValue& a1, const ServerValue& a2)
{
    const int function = start ? DF_VIEWPORT_START : DF_VIEWPORT_END;
    double x = 0.0;
    const bool setting = ReadFiniteNumber (a2, x);
    if (target == DT_SONG || target == DT_RACK_AUTOMATION_CURVE)
    {
        auto* song = server.GetSong (a1);
        if (song == nullptr)
            return {};
        if (setting)
        {
            // The lower bound is applied after the width limit and so wins over it. With end 8,
            // lower bound 0 and x 10, the inner minimum gives 8 - 0.125 = 7.875, which is passed
            // on; x = -3 gives 0.
            if (start)
                song->SetViewportStart (juce::jmax (0.0, juce::jmax (song->GetViewportLowerBound(), juce::jmin (song->GetViewportEnd() - minimumWidth, x))));
            else
                song->SetViewportEnd (juce::jmin (song->GetViewportUpperBound(), juce::jmax (song->GetViewportStart() + minimumWidth, x)));
            NotifyViews (server, DT_SONG, function);
        }
        return ServerValue::FromDouble (start ? song->GetViewportStart() : song->GetViewportEnd());
    }
    if (target == DT_CLIP_SCENE)
    {
        auto* scenes = scenesOf (server);
        if (scenes == nullptr)
            return {};
        if (readSceneValue (a2, x))
        {
            if (start)
            {
                scenes->SetViewStartFromValue (x);
                NotifyViews (server, DT_CLIP_SCENE, DF_VIEWPORT_START);
            }
            else
            {
                scenes->SetViewEndFromValue (x);
            }
        }
        return ServerValue::FromDouble (start ? scenes->GetViewStart() : scenes->GetViewEnd());
    }
    // Notes share the pattern's view for zooming, but their edges cannot be read or set by this
    // call.
    if (! isPatternViewTarget (target) || target == DT_NOTE)
        return {};
    auto* pattern = server.GetPattern (a1);
    if (pattern == nullptr)
        return {};
    if (setting)
    {
        if (start)
            pattern->SetViewportStart (juce::jmax (pattern->GetViewportLowerBound(), juce::jmin (pattern->GetViewportEnd() - minimumWidth, x)));
        else
            pattern->SetViewportEnd (juce::jmin (pattern->GetViewportUpperBound(), juce::jmax (pattern->GetViewportStart() + minimumWidth, x)));
        NotifyViews (server, DT_PATTERN, function);
    }
    return ServerValue::FromDouble (start ? pattern->GetViewportStart() : pattern->GetViewportEnd());
}

/** A scroll bound: set only from a positive value, so a view cannot close the range. */
ServerValue bound (Server& server, int target, bool lower, const ServerValue& a1, const ServerValue& a2)
{
    const int function = lower ? DF_VIEWPORT_LOWER_BOUND : DF_VIEWPORT_UPPER_BOUND;
    double x = 0.0;
    // Zero and negative values count as a query here, so the bound is reported unchanged.
    const bool setting = ReadFiniteNumber (a2, x) && x > 0.0;
    // Songs and patterns name their bound setters alike.
    auto apply = [&] (auto* object, int notifiedKind)
    {
        // The lambda's return type is deduced, which a bare {} does not allow, so the empty value
        // is spelled out.
        if (object == nullptr)
            return ServerValue();
        if (setting)
        {
            if (lower)
                object->SetViewportLowerBound (x);
            else
                object->SetViewportUpperBound (x);
            NotifyViews (server, notifiedKind, function);
        }
        return ServerValue::FromDouble (lower ? object->GetViewportLowerBound() : object->GetViewportUpperBound());
    };
    if (target == DT_SONG)
        return apply (server.GetSong (a1), DT_SONG);
    if (IsPatternKind (target))
        return apply (server.GetPattern (a1), DT_TRACK);
    if (target == DT_CLIP_SCENE)
    {
        auto* scenes = scenesOf (server);
        if (scenes == nullptr)
            return {};
        // The scene range follows from the list, 0 to the number of scenes, and cannot be set; a2
        // is ignored.
        return ServerValue::FromDouble (lower ? 0.0 : (double) scenes->GetCount());
    }
    return {};
}

/** Each pattern past the timeline's end grows it by its overshoot once more; later patterns
    compare with the grown bound. */
void fit (Server& server, int target)
{
    auto* song = target == DT_SONG ? server.GetSong (-1) : nullptr;
    if (song == nullptr)
        return;
    for (int t = 0; t < song->GetCount(); ++t)
        if (auto* track = song->GetTrack (t))
            for (int i = 0; i < track->GetCount(); ++i)
                if (auto* p = track->GetTimelinePattern (i))
                {
                    // The bound is read again for each pattern, so the order in which patterns are
                    // met matters.
                    const double end = p->GetEndBeat(), upper = song->GetViewportUpperBound();
                    if (end > upper)
                    {
                        // With a bound of 64, a pattern ending at 70 asks for 70 + 6 = 76, and one
                        // ending at 80 then asks for 84. Met the other way round, 80 asks for 96
                        // and 70 changes nothing.
                        song->SetViewportUpperBound (end + (end - upper));
                        NotifyViews (server, DT_SONG, DF_VIEWPORT_FIT);
                    }
                }
}

ServerValue moveRegion (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    // The undo point has to come before the change, or undoing would restore the moved loop. It is
    // taken for any set a2, before the number or the object is checked.
    if (ArgIsSet (a2))
        TakeUndoPoint (server, target, DF_MOVE_REGION);
    double x = 0.0;
    const bool setting = ReadFiniteNumber (a2, x);
    if (target == DT_SONG)
    {
        auto* song = server.GetSong (a1);
        if (song == nullptr)
            return {};
        if (setting)
            song->MoveLoopRegion (x);   // refused while recording; notifies the region start
        // Since the song may refuse the move, the caller learns the real start from this value and
        // not from x.
        return ServerValue::FromDouble (song->GetLoopStart());
    }
    auto* pattern = IsPatternKind (target) ? server.GetPattern (a1) : nullptr;
    if (pattern == nullptr)
        return {};
    if (setting)
    {
        pattern->MoveLoopTo (x);
        NotifyViews (server, DT_PATTERN, DF_START_REGION);
    }
    return ServerValue::FromDouble (pattern->GetLoopStartBeat());
}

void shiftRegion (Server& server, int target, bool left, const ServerValue& a1, const ServerValue& a2)
{
    // a2 only decides on the undo point; the shift runs without it. Both directions record
    // DF_MOVE_REGION, the id moveRegion uses.
    if (ArgIsSet (a2))
        TakeUndoPoint (server, target, DF_MOVE_REGION);
    auto* pattern = IsPatternKind (target) ? server.GetPattern (a1) : nullptr;
    if (pattern == nullptr)
        return;
    // A move that would leave the range changes nothing; the views redraw all the same.
    if (left)
        pattern->ShiftLoopBackward();
    else
        pattern->ShiftLoopForward();
    NotifyViews (server, DT_PATTERN, DF_START_REGION);
}

DrumSound* selectedDrumSound (Server& server)
{
    // Takes the sound at index -1 of the current sampler, or null without a sampler. The raw
    // pointer holds no reference, so use it within one call.
    auto* sampler = server.GetCurrentDrumSampler();
    return sampler != nullptr ? sampler->GetSound (-1).get() : nullptr;
}

// Reads or sets one edge of a song loop, a pattern loop or the drum sample through the shared
// apply. That calls set only when a2 held a number, so x is not stored in its initial state.
ServerValue regionEdge (Server& server, int target, bool start, const ServerValue& a1, const ServerValue& a2)
{
    const int function = start ? DF_START_REGION : DF_END_REGION;
    if (ArgIsSet (a2))
        TakeUndoPoint (server, target, function);
    double x = 0.0;
    const bool setting = ReadFiniteNumber (a2, x);
    // Each object sets and reads its edge; a kind of -1 notifies nothing (the song does).
    auto apply = [&] (auto* object, auto set, auto get, int notified)
    {
        if (object == nullptr)
            return ServerValue();
        if (setting)
        {
            set (*object);
            // A drum sound announces DF_END_REGION for either edge; a pattern announces the edge
            // that was set.
            if (notified >= 0)
                NotifyViews (server, notified, notified == DT_DRUM_SOUND ? DF_END_REGION : function);
        }
        return ServerValue::FromDouble (get (*object));
    };
    if (target == DT_SONG)
        return apply (
            server.GetSong (a1), [&] (SongData& o) { start ? o.SetLoopStart (x) : o.SetLoopEnd (x); },
            [&] (SongData& o) { return start ? o.GetLoopStart() : o.GetLoopEnd(); }, -1);
    if (target == DT_DRUM_SOUND)
        return apply (
            selectedDrumSound (server), [&] (DrumSound& o) { start ? o.SetStartPosition (x) : o.SetEndPosition (x); },
            [&] (DrumSound& o) { return start ? o.GetStartPosition() : o.GetEndPosition(); }, DT_DRUM_SOUND);
    // A target that is no pattern kind passes null, and apply answers that with an empty value.
    return apply (
        IsPatternKind (target) ? server.GetPattern (a1) : nullptr, [&] (PatternData& o) { start ? o.SetLoopStart (x) : o.SetLoopEnd (x); },
        [&] (PatternData& o) { return start ? o.GetLoopStartBeat() : o.GetLoopEndBeat(); }, DT_PATTERN);
}

ServerValue regionSize (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (ArgIsSet (a2))
        TakeUndoPoint (server, target, DF_REGION_SIZE);
    auto* pattern = IsPatternKind (target) ? server.GetPattern (a1) : nullptr;
    if (pattern == nullptr)
        return {};
    double x = 0.0;
    // A loop of no length would never end.
    if (ArgIsReal (a2) && ReadFiniteNumber (a2, x) && x > 0.0)
    {
        pattern->SetLoopLength (x);
        NotifyViews (server, DT_PATTERN, DF_END_REGION);
    }
    // A refused length leaves the loop alone, and the caller sees that from the length returned.
    return ServerValue::FromDouble (pattern->GetLoopLength());
}

// Paired ids are registered in loops over a bool. The lambda copies that bool, since the loop
// variable is gone by the time a request arrives; only the server is held by reference and must
// still exist then.
void registerAll (Server& server)
{
    server.RegisterHandler (DF_VIEWPORT_ZOOM, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return zoom (server, target, a1, a2);
    });
    for (const bool all : { false, true })
        server.RegisterHandler (all ? DF_ZOOM_ALL : DF_ZOOM_SELECTED_NOTES_VIEWPORT,
                                [&server, all] (int target, int, const ServerValue&, const ServerValue& a2, const ServerValue&) {
                                    return zoomToContent (server, target, all, a2);
                                });
    server.RegisterHandler (DF_VIEWPORT_MOVE, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return move (server, target, a1, a2);
    });
    for (const bool start : { true, false })
        server.RegisterHandler (start ? DF_VIEWPORT_START : DF_VIEWPORT_END,
                                [&server, start] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
                                    return edge (server, target, start, a1, a2);
                                });
    for (const bool lower : { true, false })
        server.RegisterHandler (lower ? DF_VIEWPORT_LOWER_BOUND : DF_VIEWPORT_UPPER_BOUND,
                                [&server, lower] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
                                    return bound (server, target, lower, a1, a2);
                                });
    server.RegisterHandler (DF_VIEWPORT_FIT, [&server] (int target, int, const ServerValue&, const ServerValue&, const ServerValue&) {
        fit (server, target);
        return ServerValue();
    });
    server.RegisterHandler (DF_MOVE_REGION, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return moveRegion (server, target, a1, a2);
    });
    for (const bool left : { true, false })
        server.RegisterHandler (left ? DF_MOVE_REGION_LEFT : DF_MOVE_REGION_RIGHT,
                                [&server, left] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
                                    shiftRegion (server, target, left, a1, a2);
                                    return ServerValue();
                                });
    for (const bool start : { true, false })
        server.RegisterHandler (start ? DF_START_REGION : DF_END_REGION,
                                [&server, start] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
                                    return regionEdge (server, target, start, a1, a2);
                                });
    server.RegisterHandler (DF_REGION_SIZE, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return regionSize (server, target, a1, a2);
    });
}
} // namespace ViewportRegionSteps

void RegisterViewportRegionHandlers (Server& server)
{
    ViewportRegionSteps::registerAll (server);
}
