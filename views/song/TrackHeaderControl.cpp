/*
 * Binds one row header to a track index and mirrors that track's state from the server. SetTrack
 * does the main work: it reads the flags, points the child controls at the track, decides which
 * are visible and then lays them out. Refresh repeats it for the same index when a notification
 * may have changed more than the buttons can follow themselves. The row's height and the song-wide
 * wide flag together choose the layout. Mouse events come from the header and, through a listener,
 * from the icon; drags are passed to the owning list, which may be null.
 */
#include "views/song/TrackHeaderControl.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/UiScheme.h"
#include "views/song/TrackListView.h"

namespace
{
// The meters of a wide header, and the shading that tells alternate rows apart.
constexpr int meterWidthAtScale1 = 24;
constexpr float alternateRowShading = 0.07f;

// The width follows the drawing scale: at 1.5 it is 36.
int MeterWidth() { return juce::roundToInt (meterWidthAtScale1 * GetDrawingMetrics().scale); }
// Rows this tall stack solo over mute and have room for the automation and arm buttons.
int TallRowHeight()
{
    // Two control rows under the name, with three borders. With a control height of 20, a label
    // height of 16 and a border of 2, a row counts as tall from 62 on.
    const auto& m = GetDrawingMetrics();
    return 2 * m.controlHeight + m.labelHeight + 3 * m.border;
}

ServerValue ReadTrack (int function, int track) { return CallServerDirect (DT_TRACK, function, ServerValue::FromInt (track)); }

// The index of -1 is a placeholder: SetTrack later points the switches at DT_TRACK with the row's
// real index.
void SetUpSwitch (ButtonControl& button, int function, const char* image, juce::Colour onColour)
{
    button.SetTarget (DT_TRACK_HEADER, function, -1);
    button.setClickingTogglesState (true);
    button.SetSendsServerValue (true);
    button.SetImage (GetSchemeImage (image), 0, 0);
    button.setColour (juce::TextButton::buttonOnColourId, onColour);
    button.SetMidiLearn (true, true);
    // The header offers the switches' lesson steps itself.
    RemoveLessonStepCallback (&button);
}
}

TrackHeaderControl::TrackHeaderControl (TrackListView* trackList) : owner (trackList), automationButton (DT_RACK_AUTOMATION_CURVE)
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto& roles = GetDrawingPalette().GetRoles();
    setOpaque (true);
    control.SetOwnerComponent (this);
    control.SetTarget (DT_TRACK_HEADER, DF_PROPERTIES, -1);
    // The track list offers the row's lesson steps to the header, which asks its own address
    // first and then its buttons.
    RemoveLessonStepCallback (&control);

    nameLabel.setJustificationType (juce::Justification::centredLeft);
    // Presses on the name fall through to the header, so the name can be used to select and drag
    // the row.
    nameLabel.setInterceptsMouseClicks (false, false);
    nameLabel.setFont (GetSchemeFont (2));
    nameLabel.setBorderSize ({});
    addAndMakeVisible (nameLabel);

    addAndMakeVisible (iconButton);
    // Lets the header hear presses and drags that start on the icon, so a track can be dragged by
    // its icon too. The destructor takes the listener off again.
    iconButton.addMouseListener (this, false);
    RemoveLessonStepCallback (&iconButton);

    SetUpSwitch (soloButton, DF_SOLO, "solo_icon.svg", roles.accent);
    SetUpSwitch (muteButton, DF_MUTE, "mute_icon.svg", roles.yellow);
    armButton.SetTarget (DT_TRACK_HEADER, DF_ARM_RECORD, -1);
    armButton.SetMidiLearn (true, true);
    RemoveLessonStepCallback (&armButton);
    RemoveLessonStepCallback (&automationButton);
    // Added hidden: which of these show depends on the track and the view, and SetTrack decides
    // that.
    addChildComponent (soloButton);
    addChildComponent (muteButton);
    addChildComponent (automationButton);
    addChildComponent (armButton);

    inputMeter.SetTarget (DT_TRACK, DF_AUDIO_INPUT_VU, -1);
    inputMeter.setInterceptsMouseClicks (false, false);
    inputMeter.HideOutline();
    outputMeter.SetTarget (DT_TRACK, DF_AUDIO_OUTPUT_VU, -1);
    outputMeter.SetStereo (true);
    outputMeter.HideOutline();
    RemoveLessonStepCallback (&inputMeter);
    RemoveLessonStepCallback (&outputMeter);
    addChildComponent (inputMeter);
    addChildComponent (outputMeter);
    inputMeter.StartMetering();
    outputMeter.StartMetering();

    linkedIndicator.setName ("linked rack indicator");
    linkedIndicator.setJustificationType (juce::Justification::centred);
    linkedIndicator.setFont (juce::Font (GetDefaultFontName(), GetDrawingMetrics().fontHeights[0], juce::Font::bold));
    linkedIndicator.setColour (juce::Label::textColourId, roles.text.contrasting());
    linkedIndicator.setColour (juce::Label::backgroundColourId, roles.text);
    linkedIndicator.setInterceptsMouseClicks (false, false);
    addChildComponent (linkedIndicator);
}

TrackHeaderControl::~TrackHeaderControl()
{
    iconButton.removeMouseListener (this);
}

void TrackHeaderControl::SetTrack (int newIndex)
{
    TB_ASSERT_MESSAGE_THREAD;
    trackIndex = newIndex;
    control.SetTarget (DT_TRACK_HEADER, DF_PROPERTIES, trackIndex);
    // The index is stored before this test, so a header hidden for want of a track can come back
    // on a later Refresh once that track exists.
    if (trackIndex < 0 || GetTrack (trackIndex) == nullptr)
    {
        setVisible (false);
        return;
    }
    setVisible (true);
    // Indices start at 0 but the shown number at 1, so track 0 reads "1 : " and its name.
    nameLabel.setText (juce::String (trackIndex + 1) + " : " + ReadTrack (DF_NAME, trackIndex).GetString(),
                       juce::dontSendNotification);

    const bool tracksShown = CallServerDirect (DT_SONG, DF_SHOW_TRACKS).GetBool();
    timelineView = ! CallServerDirect (DT_SONG, DF_SHOW_CLIP_VIEW).GetBool();
    wide = CallServerDirect (DT_SONG, DF_SHOW_TRACK_HEADER_WIDE).GetBool();
    const bool muted = ReadTrack (DF_MUTE, trackIndex).GetBool(), soloed = ReadTrack (DF_SOLO, trackIndex).GetBool();
    const bool monitor = ReadTrack (DF_MONITOR, trackIndex).GetBool(), frozen = ReadTrack (DF_FREEZE, trackIndex).GetBool();
    const int type = ReadTrack (DF_TYPE, trackIndex).GetInt();
    const bool master = (type & TrackData::masterKind) != 0, send = (type & TrackData::sendKind) != 0;

    muteButton.SetTarget (DT_TRACK, DF_MUTE, trackIndex);
    soloButton.SetTarget (DT_TRACK, DF_SOLO, trackIndex);
    armButton.SetTarget (DT_TRACK, DF_ARM_RECORD, trackIndex);
    automationButton.SetTrack (trackIndex);
    // The toggles only mirror the server here; a notification would send the value straight back
    // as if the user had clicked.
    muteButton.setToggleState (muted, juce::dontSendNotification);
    soloButton.setToggleState (soloed, juce::dontSendNotification);

    const bool tall = IsTall();
    // The master track gets no solo, mute or arm button. A send track keeps its arm button in a
    // tall, wide timeline row, but disabled. The automation button needs the same kind of row and
    // is there for the master too.
    soloButton.setVisible (wide && ! master);
    muteButton.setVisible (wide && ! master);
    automationButton.setVisible (wide && timelineView && tall);
    armButton.setVisible (wide && timelineView && tall && ! master);
    inputMeter.setVisible (wide);
    outputMeter.setVisible (wide);
    armButton.setEnabled (! master && ! send);

    if ((type & TrackData::audioKind) != 0)
    {
        // Two different input channels make the meter stereo; the same channel on both sides needs
        // only one bar.
        inputMeter.SetStereo (ReadTrack (DF_AUDIO_INPUT_LEFT, trackIndex).GetInt() != ReadTrack (DF_AUDIO_INPUT_RIGHT, trackIndex).GetInt());
        inputMeter.SetPlain (false);
        inputMeter.SetTarget (DT_TRACK, DF_AUDIO_INPUT_VU, trackIndex);
    }
    else if ((type & TrackData::instrumentKind) != 0)
    {
        // Instrument tracks are fed by MIDI, so their input meter reads the MIDI level and is
        // always single.
        inputMeter.SetStereo (false);
        inputMeter.SetPlain (true);
        inputMeter.SetTarget (DT_TRACK, DF_MIDI_INPUT_VU, trackIndex);
    }
    outputMeter.SetTarget (DT_TRACK, DF_AUDIO_OUTPUT_VU, trackIndex);

    automationButton.setEnabled (timelineView && tracksShown && ! frozen);

    const bool wasSelected = selectedLook;
    // While a global master rack is selected (its index is 0 or more), no track looks selected,
    // even the one the server still holds as current.
    selectedLook = CallServerDirect (DT_TRACK, DF_SELECT).GetInt() == trackIndex
                   && CallServerDirect (DT_GLOBAL_MASTER_RACK, DF_SELECT).GetInt() < 0;
    iconButton.SetState (trackIndex, selectedLook, monitor);

    // Track 3 shows the marker when its DF_OUTPUT_TARGET reads 3 and it does not have the selected
    // look.
    const bool linked = ! selectedLook && ReadTrack (DF_OUTPUT_TARGET, trackIndex).GetInt() == trackIndex;
    linkedIndicator.setText (linked ? "linked" : "", juce::dontSendNotification);
    linkedIndicator.setVisible (linked);

    // Lit only on the selected row, and only while a curve is selected, because the curve
    // selection is read without a track index.
    automationButton.setToggleState (selectedLook && CallServerDirect (DT_RACK_AUTOMATION_CURVE, DF_SELECT).GetInt() >= 0,
                                     juce::dontSendNotification);
    // Called directly because the wide flag, the view or the track may have changed while the
    // header's size did not, and then no resize would follow by itself.
    resized();
    if (wasSelected != selectedLook)
        repaint();
}

bool TrackHeaderControl::IsTall() const { return getHeight() >= TallRowHeight(); }

void TrackHeaderControl::ServerValueChanged (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The automation and arm buttons hear every notification. The full reading is kept for a
    // freeze, an added processor and an undo, which counts whatever its target is.
    automationButton.ServerValueChanged (n);
    armButton.ServerValueChanged (n);
    if ((n.target == DT_TRACK && n.function == DF_FREEZE) || n.function == DF_UNDO
        || (n.target == DT_STREAM_PROCESSOR && n.function == DF_ADD))
        Refresh();
}

void TrackHeaderControl::resized()
{
    const auto& m = GetDrawingMetrics();
    const int w = getWidth(), b = m.border, W = m.baseSize, H = m.controlHeight;
    const int s = b + juce::roundToInt (m.cornerSize);
    nameLabel.setBounds (s, b, w - s, m.labelHeight);
    const int y = nameLabel.getBottom();
    const bool tall = IsTall();

    iconButton.setBounds (s, y, W, tall ? 2 * H : H);
    // A short row passes -1, which leaves the icon empty. The bounds come first because
    // RefreshImage chooses the image size by the button's height.
    iconButton.RefreshImage (tall ? trackIndex : -1);
    int x = iconButton.getRight();

    if (wide)
    {
        // A short row puts mute and solo side by side. A tall one stacks solo over mute and, in
        // the timeline, automation over arm in a second column. Either way x ends at the right
        // edge of the last column, where the meters begin: two button widths after the icon, or
        // one in a tall row outside the timeline.
        if (! tall)
        {
            muteButton.setBounds (x, y, W, H);
            soloButton.setBounds (muteButton.getRight(), y, W, H);
            x = soloButton.getRight();
        }
        else
        {
            soloButton.setBounds (x, y, W, H);
            muteButton.setBounds (x, y + H, W, H);
            x = muteButton.getRight();
            if (timelineView)
            {
                automationButton.setBounds (x, y, W, H);
                armButton.setBounds (x, y + H, W, H);
                x = armButton.getRight();
            }
        }
        const int meterHeight = tall ? 2 * H : H;
        inputMeter.setBounds (x, y, MeterWidth(), meterHeight);
        x += MeterWidth();
        outputMeter.setBounds (x, y, MeterWidth(), meterHeight);
    }
    // Lies over the bottom of the icon, with its lower edge on the icon's own.
    linkedIndicator.setBounds (s, y + (tall ? 2 * H : H) - m.labelHeight, W, m.labelHeight);
}

void TrackHeaderControl::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const auto& roles = GetDrawingPalette().GetRoles();
    const int w = getWidth(), h = getHeight(), b = m.border;
    g.fillAll (roles.background);

    // The panel stops one border short of the right edge; the strip left there is filled with the
    // background colour at the end.
    auto style = MakePanelStyle (b, 0, w - b, h, {}, {});
    style.cornerRadii = MakeCornerRadii (m.cornerSize, 0.0f, m.cornerSize, 0.0f);
    if (selectedLook)
    {
        style.fill = roles.tab;
        style.outline = roles.highlight;
    }
    else
    {
        style.fill = roles.buttonOff;
        // Odd indices are shaded, so the second, fourth and sixth rows differ from their
        // neighbours.
        if (trackIndex % 2 == 1)
            style.fill = style.fill.contrasting (alternateRowShading);
        style.outline = juce::Colours::transparentBlack;
    }
    DrawPanel (g, style);
    g.setColour (roles.background);
    g.fillRect (w - b, 1, b, h - 2);
}

void TrackHeaderControl::mouseDown (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (trackIndex < 0)
        return;
    // Runs for presses on the icon as well, since the header listens to it. The comparison keeps
    // an already selected track from being selected twice.
    if (CallServerDirect (DT_TRACK, DF_SELECT).GetInt() != trackIndex)
    {
        CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (trackIndex));
        CallServer (DT_PATTERN, DF_SELECT, ServerValue::FromInt (0), ServerValue::FromBool (true), ServerValue::FromBool (true));
    }
    // A press on the icon is the icon's own.
    if (event.eventComponent == &iconButton)
        return;
    if (IsRightClick (event))
    {
        control.ShowContextMenu();
        return;
    }
    // The position is taken relative to the header, so a press on the name above the icon does not
    // flip the layout, while one further right does. The flag belongs to the song, not to this
    // track.
    if (IsLeftClick (event) && event.getEventRelativeTo (this).x > iconButton.getRight())
        CallServer (DT_SONG, DF_SHOW_TRACK_HEADER_WIDE, {},
                    ServerValue::FromBool (! CallServerDirect (DT_SONG, DF_SHOW_TRACK_HEADER_WIDE).GetBool()));
}

void TrackHeaderControl::mouseDrag (const juce::MouseEvent& event)
{
    // Drags that began on the icon arrive in the icon's coordinates; converting them gives the
    // list one common frame.
    if (owner != nullptr)
        owner->DragTrack (event.getEventRelativeTo (this), *this);
}

void TrackHeaderControl::mouseUp (const juce::MouseEvent& event)
{
    if (owner != nullptr)
        owner->EndTrackDrag (event.getEventRelativeTo (this));
}

bool TrackHeaderControl::HighlightLessonStep (const LessonStepAddress& step)
{
    // A hidden header refuses, so the step is not claimed by a row the user cannot see.
    if (! isShowing())
        return false;
    if (control.HighlightLessonStep (step))
        return true;
    // The first control that accepts the step ends the search.
    for (BaseGuiControl* c : std::initializer_list<BaseGuiControl*> { &iconButton, &soloButton, &muteButton, &armButton, &automationButton })
        if (c->HighlightLessonStep (step))
            return true;
    return false;
}
