/*
 * Reads and moves the loop switches, loop ends, play positions and markers of songs and patterns,
 * and finds a track's next pattern from a beat. The usual path is to look up the object from the
 * target and a1, write a2 if it is usable, tell the views, and answer with the value read back, so
 * that a refused or adjusted write shows in the answer. Where an undo point is taken, it comes
 * before the write. The song's start marker and its reset share moveSongPlayStart, which behaves
 * differently while the song plays.
 */
#include "server/handlers/LoopMarkerHandlers.h"

#include "app/NumericHelpers.h"
#include "model/ClipSceneData.h"
#include "model/PatternData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "plugins/RewirePanel.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/UndoHistory.h"
#include "server/handlers/HandlerSupport.h"

#include <cmath>

// Named, not anonymous: the unity build joins the families into one file.
namespace LoopMarkerSteps
{
using namespace HandlerSupport;

/** Only a double sets the song's markers, and only a finite one. */
bool isBeat (const ServerValue& v) noexcept
{
    return ArgIsReal (v) && std::isfinite (v.GetDouble());
}

/** The play start marker moves at once while stopped; while playing the jump waits for the
    block step. */
void moveSongPlayStart (Server& server, SongData& song, double beat)
{
    // Kept so that the test at the end compares what the song held with what it holds now, not
    // with the beat that was asked for.
    const double before = song.GetPlayStartMarker();
    if (song.IsPlaying())
    {
        // A playing song is left to carry out the jump itself: marker, position and Rewire are not
        // touched from here, and no play marker notice goes out.
        song.JumpTo (beat);
        return;
    }
    song.SetPlayStartMarker (beat);
    // The marker is read back rather than using beat, so the play position and the Rewire command
    // follow the value the song kept.
    song.SetPlayPosition (song.GetPlayStartMarker());
    PostRewireCommand (3, song.GetPlayStartMarker());
    // The play marker notice goes out only on a real change. The callers send their own
    // DF_PLAY_START_MARKER notice either way.
    if (song.GetPlayStartMarker() != before)
        server.NotifyGui (DT_SONG, DF_PLAY_MARKER, ServerValue::FromDouble (song.GetPlayPosition()),
                          ServerValue::FromDouble (song.GetTempo()), {});
}

ServerValue loop (Server& server, int target, const ServerValue& a1, const ServerValue& given)
{
    // A NaN or an infinity is no on/off anyone asked for: it only reads.
    const auto a2 = ArgIsReal (given) && ! std::isfinite (given.GetDouble()) ? ServerValue() : given;
    // Tests the filtered a2, so a NaN that only reads leaves no undo point behind. It must come
    // before SetLoop to hold the old switch.
    if (ArgIsSet (a2))
        TakeUndoPointOf (server, target, DF_LOOP, a1);

    if (target == DT_SONG)
    {
        auto* song = server.GetSong (a1);
        if (song == nullptr)
            return {};
        if (ArgIsSet (a2))
        {
            song->SetLoop (a2.GetBool());   // refused while timeline recording
            NotifyViews (server, DT_SONG, DF_LOOP);
        }
        // Read from the song and not from a2, so a refused switch answers with the state that
        // still holds.
        return ServerValue::FromBool (song->IsLooping());
    }

    // A pattern's loop also needs a song to be present, although a1 alone names the pattern.
    if (! IsPatternKind (target) || server.GetSong (-1) == nullptr)
        return {};
    auto* pattern = server.GetPattern (a1);
    if (pattern == nullptr)
        return {};
    if (ArgIsSet (a2))
    {
        pattern->SetLoop (a2.GetBool());
        // The notice is sent under DT_PATTERN whichever pattern kind the target was, while
        // playStartMarker passes the target on as given.
        NotifyViews (server, DT_PATTERN, DF_LOOP);
    }
    return ServerValue::FromBool (pattern->GetLoop());
}

ServerValue loopCount (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (ArgIsSet (a2))
        TakeUndoPointOf (server, target, DF_LOOP_COUNT, a1);
    // Other targets leave scene null and get an empty answer.
    auto* scene = target == DT_CLIP_SCENE ? server.GetClipScene (a1) : nullptr;
    if (scene == nullptr)
        return {};
    // A NaN reads as 0, an infinity saturates: neither is a count anyone asked for.
    if (const int n = a2.GetInt(); n != 0 && (! ArgIsReal (a2) || std::isfinite (a2.GetDouble())))
    {
        // A count of 0 never gets here: it is taken as a read, so this function cannot set a scene
        // to 0. Negative counts are passed on to the setter.
        scene->SetFollowLoopCount (n);
        NotifyViews (server, DT_CLIP_SCENE, DF_LOOP_COUNT);
    }
    return ServerValue::FromInt (scene->GetFollowLoopCount());
}

ServerValue resizeLoop (Server& server, int target, int function, const ServerValue& a1, const ServerValue& a2)
{
    auto* pattern = IsPatternKind (target) ? server.GetPattern (a1) : nullptr;
    // Works like a button press: a2 must be true, and false or an empty value changes nothing.
    if (pattern == nullptr || ! ArgIsTrue (a2))
        return {};
    const double start = pattern->GetLoopStartBeat();
    const double length = pattern->GetLoopEndBeat() - start;
    // The start stays put and only the end moves. For a loop from 4 to 12 the length is 8:
    // contracting puts the end at 4 + 8 × 0.5 = 8, expanding puts it at 4 + 8 × 2 = 20.
    pattern->SetLoopEnd (start + length * (function == DF_LOOP_CONTRACT ? 0.5 : 2.0));
    pattern->UpdateNoteArrays (true);
    // The view is only ever widened to take in the loop. With a view of 0 to 16 and a loop end
    // moved to 20, the view end becomes 20; contracting again leaves it there. The loop's ends are
    // read back from the pattern, so the view fits what was stored.
    if (pattern->GetLoopStartBeat() < pattern->GetViewportStart())
        pattern->SetViewportStart (pattern->GetLoopStartBeat());
    if (pattern->GetLoopEndBeat() > pattern->GetViewportEnd())
        pattern->SetViewportEnd (pattern->GetLoopEndBeat());
    return {};
}

ServerValue playMarker (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    // A pattern's play position can only be read here; a2 is ignored.
    if (IsPatternKind (target))
    {
        auto* pattern = server.GetPattern (a1);
        return pattern != nullptr ? ServerValue::FromDouble (pattern->GetPlayPosition()) : ServerValue();
    }
    auto* song = target == DT_SONG ? server.GetSong (a1) : nullptr;
    if (song == nullptr)
        return {};
    // The position can be set only while the timeline view is shown. In the clip view a given beat
    // is ignored and the call reads.
    if (ArgIsSet (a2) && song->IsTimelineViewShown() && std::isfinite (a2.GetDouble()))
    {
        song->SetPlayPosition (a2.GetDouble());
        // Carries the position the song kept, together with its tempo, in the same form as the
        // notice of moveSongPlayStart.
        server.NotifyGui (DT_SONG, DF_PLAY_MARKER, ServerValue::FromDouble (song->GetPlayPosition()),
                          ServerValue::FromDouble (song->GetTempo()), {});
    }
    // Which position answers depends on the view: the timeline's is tested first, then the clip
    // view's, and with neither shown the answer is empty.
    if (song->IsTimelineViewShown())
        return ServerValue::FromDouble (song->GetPlayPosition());
    if (song->IsClipViewShown())
        return ServerValue::FromDouble (song->GetClipPlayPosition());
    return {};
}

ServerValue playStartMarker (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (ArgIsSet (a2))
        TakeUndoPointOf (server, target, DF_PLAY_START_MARKER, a1);

    if (IsPatternKind (target))
    {
        auto* pattern = server.GetPattern (a1);
        if (pattern == nullptr)
            return {};
        // Unlike the song branch, a pattern's start is simply stored, with no regard to whether
        // anything is playing.
        if (isBeat (a2))
        {
            pattern->SetLoopPlayStart (a2.GetDouble());
            NotifyViews (server, target, DF_PLAY_START_MARKER);
        }
        return ServerValue::FromDouble (pattern->GetLoopPlayStart());
    }

    auto* song = target == DT_SONG ? server.GetSong (a1) : nullptr;
    if (song == nullptr)
        return {};
    if (isBeat (a2))
    {
        moveSongPlayStart (server, *song, a2.GetDouble());
        NotifyViews (server, DT_SONG, DF_PLAY_START_MARKER);
    }
    // While the song plays, this can still be the old marker, since the jump asked for above has
    // not yet been carried out.
    return ServerValue::FromDouble (song->GetPlayStartMarker());
}

ServerValue pasteMarker (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (IsPatternKind (target))
    {
        auto* pattern = server.GetPattern (a1);
        if (pattern == nullptr)
            return {};
        // jlimit needs its lower limit not to exceed the upper, and jmax guarantees that. With
        // bounds 0 and 16, beat 20 lands on 16; if the upper bound came out below the lower, the
        // range would shrink to the lower bound alone.
        if (ArgIsSet (a2) && std::isfinite (a2.GetDouble()))
            pattern->SetPasteMarker (juce::jlimit (pattern->GetViewportLowerBound(),
                                                   juce::jmax (pattern->GetViewportLowerBound(), pattern->GetViewportUpperBound()),
                                                   a2.GetDouble()));
        return ServerValue::FromDouble (pattern->GetPasteMarker());
    }
    auto* song = target == DT_SONG ? server.GetSong (a1) : nullptr;
    if (song == nullptr)
        return {};
    // The song's marker gets no limits here, and unlike the pattern's it ignores a beat that is
    // not a real number.
    if (isBeat (a2))
        song->SetPasteMarker (a2.GetDouble());
    return ServerValue::FromDouble (song->GetPasteMarker());
}

ServerValue findNextByBeat (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    auto result = ServerValue::FromInt (-1);
    if (target != DT_PATTERN || ! ArgIsSet (a2) || ! std::isfinite (a2.GetDouble()))
        return result;
    auto* track = server.GetTrack (a1);
    if (track == nullptr)
        return result;
    const double beat = a2.GetDouble();
    // Returns the first match in index order, so it is the next pattern in time only as far as the
    // track keeps its patterns sorted by start. With starts 0, 4 and 8, beat 4 gives index 1, beat
    // 4.5 gives 2 and beat 9 gives -1. The near-equal test lets a pattern that starts on the beat
    // match despite rounding.
    for (int i = 0; i < track->GetCount(); ++i)
        if (auto* pattern = track->GetTimelinePattern (i); pattern != nullptr && IsLessOrNearlyEqual (beat, pattern->GetStartBeat()))
            return ServerValue::FromInt (i);
    return result;
}

void registerAll (Server& server)
{
    server.RegisterHandler (DF_LOOP, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return loop (server, target, a1, a2);
    });
    server.RegisterHandler (DF_LOOP_COUNT, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return loopCount (server, target, a1, a2);
    });
    // Both functions share one body; the id reaches resizeLoop, which picks the factor from it.
    for (const int function : { DF_LOOP_CONTRACT, DF_LOOP_EXPAND })
        server.RegisterHandler (function, [&server] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return resizeLoop (server, target, id, a1, a2);
        });
    server.RegisterHandler (DF_PLAY_MARKER, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return playMarker (server, target, a1, a2);
    });
    server.RegisterHandler (DF_PLAY_START_MARKER, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return playStartMarker (server, target, a1, a2);
    });
    server.RegisterHandler (DF_PLAY_START_RESET, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        auto* song = target == DT_SONG ? server.GetSong (a1) : nullptr;
        // Returns to beat 0 by the same route as a normal move, so a playing song jumps. It takes
        // no undo point and answers empty whatever happens.
        if (song != nullptr && ArgIsTrue (a2))
        {
            moveSongPlayStart (server, *song, 0.0);
            NotifyViews (server, DT_SONG, DF_PLAY_START_MARKER);
        }
        return ServerValue();
    });
    server.RegisterHandler (DF_PASTE_MARKER, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return pasteMarker (server, target, a1, a2);
    });
    server.RegisterHandler (DF_FIND_NEXT_BY_BEAT, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return findNextByBeat (server, target, a1, a2);
    });
}
} // namespace LoopMarkerSteps

void RegisterLoopMarkerHandlers (Server& server)
{
    LoopMarkerSteps::registerAll (server);
}
