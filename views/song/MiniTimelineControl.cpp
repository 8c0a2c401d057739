/*
 * Scales the song's visible beats to the component's width and paints each pattern as a block in
 * its track's row. Refresh asks IsLive whether to run a repaint timer or repaint once. The timer
 * only repaints and never checks IsLive, so Refresh must be called again when playback, recording
 * or the shown view changes.
 */
#include "views/song/MiniTimelineControl.h"

#include "model/PatternData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/ServerFacade.h"
#include "views/song/TimelineStyle.h"

MiniTimelineControl::MiniTimelineControl()
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
    Refresh();
}

bool MiniTimelineControl::IsLive() const
{
    const ScopedServerLock sl;
    auto* song = GetSong (-1);
    // Recording clips to the timeline counts as live by itself; plain playback counts only while
    // the timeline view is shown.
    return song != nullptr && (song->IsRecordClipsToTimeline() || (song->IsPlaying() && song->IsTimelineViewShown()));
}

void MiniTimelineControl::Refresh()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (IsLive())
    {
        startTimer (50);
        return;
    }
    stopTimer();
    repaint();
}

void MiniTimelineControl::paint (juce::Graphics& g)
{
    const auto style = TimelineStyle::Current();
    g.fillAll (style.panelBody);
    const bool live = IsLive();

    const ScopedServerLock sl;
    auto* song = GetSong (-1);
    const int n = song != nullptr ? song->CountNormalTracks() : 0;
    if (n <= 0)
        return;
    // Whole pixels, at least one: 4 tracks in 30 pixels get 7 each with 2 left over, while 40
    // tracks get 1 each and the last 10 fall outside.
    const int r = juce::jmax (1, getHeight() / n);
    const double span = (song->GetShowMixerView() || song->IsClipViewShown()) ? song->GetVisibleRangeEnd()
                                                                               : song->GetVisibleRangeLength();
    if (span <= 0.0)
        return;
    // Pixels per beat and the first visible beat. With 400 pixels, a span of 100 and a start of
    // 20, a pattern from beat 30 to 40 covers x 40 to 80.
    const double P = getWidth() / span, S = song->GetVisibleRangeStart();
    for (int i = 0; i < n; ++i)
    {
        auto* track = song->GetTrack (i);
        if (track == nullptr || track->GetCount() == 0)
            continue;
        // Rows over 2 pixels give up one at the top and bottom as a gap; a row of 7 fills 5, a row
        // of 2 fills both.
        const int y = i * r + (r > 2 ? 1 : 0), h = r - (r > 2 ? 2 : 0);
        g.setColour (style.panelBody.contrasting (0.03f));
        g.fillRect (0, y, getWidth(), h);
        for (int p = 0; p < track->GetCount(); ++p)
            if (auto* pattern = dynamic_cast<PatternData*> (track->GetChild (p)))
            {
                const int x0 = juce::roundToInt ((pattern->GetStartBeat() - S) * P);
                const int x1 = juce::roundToInt ((pattern->GetEndBeat() - S) * P);
                g.setColour (pattern->GetColour());
                g.fillRect (x0, y, juce::jmax (1, x1 - x0), h);
            }
    }
    if (live)
    {
        g.setColour (style.accentText);
        g.drawRect (juce::roundToInt ((song->GetPlayPosition() - S) * P), 0, 1, n * r, 1);
    }
}
