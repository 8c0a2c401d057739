#include "server/TimelinePatternGridUndo.h"

TimelinePatternGridUndo::TimelinePatternGridUndo (SongData* s) : UndoAction (s, 0, 0), song (s)
{
    if (song == nullptr)
        return;

    for (int t = 0; t < song->GetCount(); ++t)
    {
        auto* track = song->GetTrack (t);
        selectedPatterns.push_back (track != nullptr ? track->GetSelectedChildIndex() : -1);
        if (track != nullptr)
            for (int i = 0; i < track->GetCount(); ++i)
                if (auto* pattern = track->GetTimelinePattern (i))
                    patterns.push_back ({ t, pattern->GetStartBeat(), pattern->GetEndBeat(), pattern->GetLoopPlayStart(),
                                          pattern->GetFadeIn(), pattern->GetFadeOut(), pattern->IsSelected(), pattern });
    }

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
        // Moved as a whole first: a start set on its own stops at the content start, which a
        // pattern moved right since the capture has, and the pattern would come back shorter.
        pattern->MoveTo (captured.start, true);
        pattern->SetEndBeat (captured.end);
        pattern->SetLoopPlayStart (captured.loopPlayStart);
        pattern->SetFadeIn (captured.fadeIn);
        pattern->SetFadeOut (captured.fadeOut);
        // A plain append: adding as a new pattern would rename it and settle overlaps that the
        // captured timeline did not have.
        pattern->SetTrackIndex (captured.trackIndex);
        track->AppendChild (pattern);
    }

    // The flags after the selected children: a cleared selection clears them.
    for (int t = 0; t < (int) selectedPatterns.size() && t < song->GetCount(); ++t)
        if (auto* track = song->GetTrack (t))
            track->SetSelectedChild (selectedPatterns[(size_t) t]);
    for (auto& captured : patterns)
        captured.pattern->SetSelected (captured.selected);

    song->SetFirstVisibleTrack (firstVisibleTrack);
    song->SetViewportStart (viewportStart);
    song->SetViewportEnd (viewportEnd);
    song->ShowTimelineView();
}

UndoAction::Ptr TimelinePatternGridUndo::CreateInverse() { return new TimelinePatternGridUndo (song.get()); }
