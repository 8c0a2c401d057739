/*
 * The control lays its buttons out in one row, leaving out those that the view and the extended
 * flag hide, and acts as the hub for their notifications. A click on an option button goes to the
 * server, and the answer comes back to UpdateGui, which opens the matching window below that
 * button. UpdateGui then passes the notification on to the buttons and windows, which filter it
 * themselves. GetTransportWidth and resized read the same two flags and must agree on the number
 * of visible buttons, because the parent sizes the row from the first.
 */
#include "views/song/TransportControl.h"

#include "app/DrawingHelpers.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "views/song/ServerFlag.h"
#include "ui/UiScheme.h"
#include "views/song/SongViewColours.h"

TransportControl::TransportControl()
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("TransportControl");
    // Clicks beside the buttons fall through to whatever lies behind, while the buttons still get
    // theirs.
    setInterceptsMouseClicks (false, true);

    extendedButton.setName ("ExtendedTransportButton");
    extendedButton.SetTarget (DT_SONG, DF_SHOW_EXTENDED_TRANSPORT, -1);
    extendedButton.setButtonText ({});
    extendedButton.SetToggleImages (GetSchemeImage ("left_arrow_icon.svg"), GetSchemeImage ("right_arrow_icon.svg"), 0);
    extendedButton.SetSendsServerValue (true);
    MakeButtonTransparent (extendedButton);

    loopButton.setName ("LoopButton");
    loopButton.SetTarget (DT_SONG, DF_LOOP, -1);
    loopButton.setButtonText ({});
    loopButton.SetToggleImages (GetSchemeImage ("loop_icon.svg"), GetSchemeDisabledImage ("loop_icon.svg"), 0);
    loopButton.SetSendsServerValue (true);
    MakeButtonTransparent (loopButton);

    const auto& m = GetDrawingMetrics();
    for (juce::Component* c : std::initializer_list<juce::Component*> { &returnToZeroButton, &recordButton, &playButton,
                                                                       &stopButton, &extendedButton, &loopButton,
                                                                       &metronomeButton, &bpmButton, &gridButton,
                                                                       &scaleLockButton, &swingButton, &freezeButton,
                                                                       &recordClipsButton })
    {
        c->setSize (m.standardControlWidth, m.buttonHeight);
        addAndMakeVisible (*c);
    }
    // The loop above made all the buttons visible, so this call hides those that do not belong to
    // the present state before a parent sets any bounds.
    resized();
}

TransportControl::~TransportControl()
{
    TB_ASSERT_MESSAGE_THREAD;
}

int TransportControl::GetTransportWidth() const
{
    const bool extended = ReadServerFlag (DT_SONG, DF_SHOW_EXTENDED_TRANSPORT);
    const bool clipView = ReadServerFlag (DT_SONG, DF_SHOW_CLIP_VIEW);
    // These counts must match the place calls in resized. Record, play, stop and the arrow make 4,
    // and the timeline view adds return to zero for 5. Extended adds the six option buttons and
    // either record-clips, giving 11 in the clip view, or loop, giving 12 in the timeline.
    const int buttons = extended ? (clipView ? 11 : 12) : (clipView ? 4 : 5);
    return buttons * GetDrawingMetrics().standardControlWidth;
}

// The view decides whose record flag counts, the clip pattern's or the song's, but recording clips
// to the timeline counts in both views.
bool TransportControl::IsRecording()
{
    const bool clipView = ReadServerFlag (DT_SONG, DF_SHOW_CLIP_VIEW);
    return ReadServerFlag (clipView ? DT_CLIP_PATTERN : DT_SONG, DF_RECORD) || ReadServerFlag (DT_SONG, DF_RECORD_CLIPS_TO_TIMELINE);
}

void TransportControl::resized()
{
    const bool extended = ReadServerFlag (DT_SONG, DF_SHOW_EXTENDED_TRANSPORT);
    const bool clipView = ReadServerFlag (DT_SONG, DF_SHOW_CLIP_VIEW);
    const auto& m = GetDrawingMetrics();
    int x = 0;
    // A hidden button takes no room: x moves on only for visible ones. In the clip view, where
    // return to zero is hidden, record therefore starts at 0.
    const auto place = [&] (juce::Component& c, bool visible) {
        c.setVisible (visible);
        if (visible)
        {
            c.setBounds (x, 0, m.standardControlWidth, m.buttonHeight);
            x += m.standardControlWidth;
        }
    };
    place (returnToZeroButton, ! clipView);
    place (recordButton, true);
    place (playButton, true);
    place (stopButton, true);
    place (loopButton, extended && ! clipView);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &metronomeButton, &bpmButton, &gridButton,
                                                                       &scaleLockButton, &swingButton, &freezeButton })
        place (*c, extended);
    place (recordClipsButton, extended && clipView);
    place (extendedButton, true);
}

void TransportControl::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const auto& roles = GetDrawingPalette().GetRoles();
    auto fill = SongViewColours::Panel(), outline = SongViewColours::Panel();
    // Recording is tested before playing, so the record colour wins when both are on.
    if (IsRecording())
    {
        outline = roles.record;
        fill = roles.record.withAlpha (SongViewColours::panelAlpha);
    }
    else if (ReadServerFlag (DT_SONG, DF_PLAY))
    {
        outline = roles.accent;
        fill = roles.accent.withAlpha (SongViewColours::panelAlpha);
    }
    DrawPanelInRect (g, getLocalBounds().reduced (m.border), fill, outline);
}

void TransportControl::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (n.function == DF_RECORD || n.function == DF_PLAY || n.function == DF_PAUSE || n.function == DF_STOP)
        repaint();
    // A change of the extended flag is not laid out here; TransportView answers it by calling
    // resized as part of its animation.
    if (n.function == DF_SHOW_TRACKS)
        resized();

    if (n.target == DT_SONG)
    {
        const auto show = [] (FloatingWindow& window, juce::Component& anchor) { window.Show (&anchor, FloatingWindow::placeBelow); };
        switch (n.function)
        {
            case DF_SHOW_METRONOME_WINDOW: show (metronomeWindow, metronomeButton); break;
            case DF_SHOW_BPM_WINDOW: show (bpmWindow, bpmButton); break;
            case DF_SHOW_GRID_WINDOW: show (gridWindow, gridButton); break;
            case DF_SHOW_SCALE_LOCK_WINDOW: show (scaleLockWindow, scaleLockButton); break;
            case DF_SHOW_SWING_WINDOW: show (swingWindow, swingButton); break;
            // Freeze opens as a menu and not as a floating window, so it does not go through show.
            case DF_SHOW_FREEZE_WINDOW: freezeWindow.ShowFreezeMenu (freezeButton); break;
            default: break;
        }
    }

    // The notification goes on unfiltered, also when its target is not the song: the metronome
    // button, for one, listens to DT_METRONOME.
    returnToZeroButton.ServerValueChanged (n);
    playButton.ServerValueChanged (n);
    stopButton.ServerValueChanged (n);
    recordButton.ServerValueChanged (n);
    loopButton.ServerValueChanged (n);
    scaleLockButton.ServerValueChanged (n);
    scaleLockWindow.UpdateGui (n);
    bpmButton.ServerValueChanged (n);
    bpmWindow.UpdateGui (n);
    metronomeButton.ServerValueChanged (n);
    metronomeWindow.UpdateGui (n);
    gridButton.ServerValueChanged (n);
    swingButton.ServerValueChanged (n);
    swingWindow.UpdateGui (n);
    freezeButton.ServerValueChanged (n);
    recordClipsButton.ServerValueChanged (n);
}
