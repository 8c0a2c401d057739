#include "server/TimelinePatternGridUndo.h"

TimelinePatternGridUndo::TimelinePatternGridUndo (SongData* s) : UndoAction (s, 0, 0), song (s)
{
    if (song == nullptr)
        return;

    for (int t = 0; t < song->GetCount(); ++t)
        if (auto* track = song->GetTrack (t))
            for (int i = 0; i < track->GetCount(); ++i)
                if (auto* pattern = track->GetTimelinePattern (i))
                    patterns.push_back ({ t, pattern->GetStartBeat(), pattern->GetEndBeat(), pattern->GetLoopPlayStart(),
                                          pattern->IsSelected(), pattern });

    firstVisibleTrack = song->GetFirstVisibleTrack();
    viewportStart = song->GetViewportStart();
    viewportEnd = song->GetViewportEnd();
}

void TimelinePatternGridUndo::Restore()
{
    if (song == nullptr)
        return;

    song->ClearAllTimelinePatterns();

    for (auto& captured : patterns)
    {
        if (captured.trackIndex < 0 || captured.trackIndex >= song->GetCount())
            continue;

        auto* track = song->GetTrack (captured.trackIndex);
        if (track == nullptr)
            continue;

        auto* pattern = captured.pattern.get();
        pattern->SetStartBeat (captured.start);
        pattern->SetEndBeat (captured.end);
        pattern->SetLoopPlayStart (captured.loopPlayStart);
        track->AddPattern (pattern);
        pattern->SetSelected (captured.selected);
        if (captured.selected)
            track->SetSelectedChild (track->GetCount() - 1);
    }

    song->SetFirstVisibleTrack (firstVisibleTrack);
    song->SetViewportStart (viewportStart);
    song->SetViewportEnd (viewportEnd);
    song->ShowTimelineView();
}

UndoAction::Ptr TimelinePatternGridUndo::CreateInverse() { return new TimelinePatternGridUndo (song.get()); }
