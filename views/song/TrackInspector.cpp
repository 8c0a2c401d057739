/*
 * Stacks three sections for one track: channel strip, signal chain and sends. SetTrack hands them
 * the track, while UpdateSectionVisibility decides which are expanded, from the track's own flags
 * and the room there is. When not all fit, only the section opened last may stay open.
 * Notifications go to the sections first, and then those that affect the inspector as a whole lead
 * to a forced SetTrack on the same index.
 */
#include "views/song/TrackInspector.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

namespace
{
int TrackCount() { return CallServerDirect (DT_TRACK, DF_LIST_SIZE).GetInt(); }
} // namespace

TrackInspector::TrackInspector() : lastOpened (DF_SHOW_CHANNEL_STRIP)
{
    SetOwnerComponent (this);
    SetTarget (DT_TRACK_INSPECTOR, DF_PROPERTIES, -1);
    addAndMakeVisible (channelStrip);
    addAndMakeVisible (signalChain);
    addAndMakeVisible (sends);
}

// The sections, members in the order of their making, go in the reverse order.
TrackInspector::~TrackInspector() = default;

void TrackInspector::SetTrack (int newTrack, bool force)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Force is for reading the same track again after its data changed.
    if (newTrack == trackIndex && ! force)
        return;
    trackIndex = newTrack;
    // Runs on the old heights first; resized below decides again once the sections have read the
    // new track.
    UpdateSectionVisibility();
    channelStrip.SetTrack (trackIndex);
    signalChain.SetTrack (trackIndex);
    sends.SetTrack (trackIndex);
    resized();
    repaint();
}

void TrackInspector::UpdateSectionVisibility()
{
    TB_ASSERT_MESSAGE_THREAD;
    // The chain's and the sends' heights are those of the last layout: this runs before the
    // sections read a new track.
    const int needed = signalChain.GetContentHeight() + channelStrip.GetExpandedHeight() + sends.GetContentHeight()
                       + 2 * GetDrawingMetrics().innerMargin;
    auto flag = [this] (int function) { return CallServerDirect (DT_TRACK, function, ServerValue::FromInt (trackIndex)).GetBool(); };
    bool s = flag (DF_SHOW_CHANNEL_STRIP), c = flag (DF_SHOW_SIGNAL_CHAIN), e = flag (DF_SHOW_SENDS_INSPECTOR);
    // Content of 300, 200 and 150 with two margins of 4 needs 658. In a height of 658 or less,
    // only the section in lastOpened can remain, and only if its own flag is on.
    if (needed >= getHeight())
    {
        switch (lastOpened)
        {
            case DF_SHOW_CHANNEL_STRIP:    c = e = false; break;
            case DF_SHOW_SIGNAL_CHAIN:     s = e = false; break;
            case DF_SHOW_SENDS_INSPECTOR:  s = c = false; break;
            default:                       return;
        }
    }
    channelStrip.SetExpanded (s);
    signalChain.SetExpanded (c);
    sends.SetExpanded (e);
}

void TrackInspector::resized()
{
    // Without a height, every section would count as not fitting and be judged against no room at
    // all.
    if (getHeight() <= 0)
        return;
    UpdateSectionVisibility();
    const int w = getWidth();
    // Each section brings its own height; only the top edge is worked out here, from the section
    // above.
    channelStrip.setBounds (0, 0, w, channelStrip.getHeight());
    signalChain.setBounds (0, channelStrip.getBottom(), w, signalChain.getHeight());
    sends.setBounds (0, signalChain.getBottom(), w, sends.getHeight());
}

void TrackInspector::ServerValueChanged (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    channelStrip.ServerValueChanged (n);
    signalChain.ServerValueChanged (n);
    sends.ServerValueChanged (n);
    if (n.function == DF_UNDO)
        SetTrack (trackIndex, true);

    const bool section = n.function == DF_SHOW_CHANNEL_STRIP || n.function == DF_SHOW_SIGNAL_CHAIN
                         || n.function == DF_SHOW_SENDS_INSPECTOR;
    if (n.target == DT_SONG)
    {
        // Song-wide section changes skip an inspector on the last track: with 8 tracks, index 7 is
        // left alone.
        if (section && TrackCount() != trackIndex + 1)
        {
            lastOpened = n.function;
            SetTrack (trackIndex, true);
        }
        return;
    }
    if (n.target != DT_TRACK && n.target != DT_STREAM_PROCESSOR)
        return;
    switch (n.function)
    {
        case DF_REMOVE:
        case DF_SELECT:
        case DF_SHOW_SONG:
            // With no tracks left there is nothing to read, so the server is asked to hide the
            // inspector instead.
            if (TrackCount() == 0)
            {
                CallServer (DT_TRACK, DF_SHOW_INSPECTOR, {}, ServerValue::FromBool (false));
                return;
            }
            SetTrack (trackIndex, true);
            return;
        case DF_ADD:
        case DF_NAME:
        case DF_SHOW_INSPECTOR:
        case DF_FREEZE:
        case DF_SHOW_TRACKS:
        case DF_SHOW_CLIP_VIEW:
        case DF_SHOW_TIMELINE_VIEW:
        case DF_SHOW_MIXER_VIEW:
        case DF_UNROUTE_TO_SEND:
            SetTrack (trackIndex, true);
            return;
        case DF_SHOW_CHANNEL_STRIP:
        case DF_SHOW_SIGNAL_CHAIN:
        case DF_SHOW_SENDS_INSPECTOR:
            if (n.a1.GetInt() == trackIndex)
            {
                // The first value names the track and the second says whether the section opened.
                // Closing one leaves lastOpened as it was.
                if (n.a2.GetBool())
                    lastOpened = n.function;
                SetTrack (trackIndex, true);
            }
            return;
        default:
            return;
    }
}
