/*
 * Lays out the position display, overview, loop band and ruler, and feeds them server
 * notifications. Three of them hear every notification themselves; the overview hears none and is
 * refreshed only for the song, track and pattern changes picked out in UpdateGui. The layout
 * follows the track header width, so it is redone when that may have changed.
 */
#include "views/song/MiniTimelineView.h"

#include "app/DrawingHelpers.h"
#include "server/DataTypes.h"
#include "views/song/TrackRows.h"
#include "views/song/TimelineStyle.h"

MiniTimelineView::MiniTimelineView()
{
    // The order is the stacking order: the loop band comes after the overview so that it lies in
    // front where they overlap.
    for (juce::Component* child : { (juce::Component*) &position, (juce::Component*) &overview, (juce::Component*) &loopBand,
                                    (juce::Component*) &ruler })
        addAndMakeVisible (child);
}

void MiniTimelineView::UpdateGui (const ServerNotification& n)
{
    JUCE_ASSERT_MESSAGE_THREAD
    position.ServerValueChanged (n);
    ruler.ServerValueChanged (n);
    loopBand.ServerValueChanged (n);

    // Compares the function alone, so each use below checks the target too.
    const auto in = [f = n.function] (std::initializer_list<int> functions) {
        return std::find (functions.begin(), functions.end(), f) != functions.end();
    };
    // Play, stop, record and view changes belong here because Refresh is what starts or stops the
    // overview's timer.
    if (n.target == DT_SONG
        && in ({ DF_PLAY_START_MARKER, DF_VIEWPORT_START, DF_VIEWPORT_END, DF_RECORD, DF_PLAY, DF_STOP, DF_SHOW_TRACKS,
                 DF_VIEWPORT_MOVE, DF_SHOW_CLIP_VIEW, DF_SHOW_TIMELINE_VIEW, DF_SHOW_MIXER_VIEW, DF_RECORD_CLIPS_TO_TIMELINE }))
        overview.Refresh();
    if ((n.target == DT_SONG || n.target == DT_TRACK) && in ({ DF_ADD, DF_REMOVE, DF_CUT, DF_PASTE }))
        overview.Refresh();
    if (n.target == DT_PATTERN && in ({ DF_REMOVE, DF_CUT, DF_PASTE, DF_POSITION_XY }))
        overview.Refresh();

    if (n.target == DT_SONG && in ({ DF_SHOW_TRACKS, DF_SHOW_TRACK_HEADER_WIDE }))
        resized();
}

void MiniTimelineView::paint (juce::Graphics& g)
{
    const auto style = TimelineStyle::Current();
    DrawPanelInRect (g, { style.spacing, 0, getWidth() - style.spacing, getHeight() }, style.headerBand, style.headerBand);
}

void MiniTimelineView::resized()
{
    const auto style = TimelineStyle::Current();
    const int w = getWidth();
    position.setBounds (0, 0, GetTrackHeaderWidth(), style.labelHeight + style.controlHeight);
    const int c = position.getRight();
    loopBand.setBounds (c, 0, w - c, style.controlHeight);
    const int corner = juce::roundToInt (style.cornerSize);
    // Inset by the corner size above and below: a control height of 30 with corners of 4 leaves 22
    // pixels, starting at y 4.
    overview.setBounds (c, corner, w - c, style.controlHeight - juce::roundToInt (2.0f * style.cornerSize));
    ruler.setBounds (c, loopBand.getBottom(), w - c, style.labelHeight);
}
