/*
 * Shows one track's strip and sends its presses to the server. The constructor binds the controls
 * to server functions with index -1; SetTrack then hands them the real index, reads the track's
 * state, and chooses visibility, colour and height. SetExpanded goes through SetTrack too, so a
 * change of height also refreshes the contents. The collapse button just sends a request: expanded
 * changes when SetExpanded is called.
 */
#include "views/song/ChannelStrip.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "model/TrackData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/MainWindowContent.h"
#include "ui/UiScheme.h"
#include "views/song/InspectorSections.h"

namespace
{
constexpr float headerContrast = 0.1f, iconScale = 0.55f;

juce::Colour NormalStripColour() { return GetDrawingPalette().GetColour (23); }
juce::Colour SendStripColour() { return GetDrawingPalette().GetColour (5); }
juce::Colour MasterStripColour() { return GetDrawingPalette().GetColour (12).darker (0.66f).contrasting (0.07f); }
juce::Colour SelectedStripColour() { return GetDrawingPalette().GetColour (39); }

/** Black at the amount over light colours, white over dark ones. */
juce::Colour Contrasting (juce::Colour colour, float amount)
{
    const auto over = colour.getPerceivedBrightness() > 0.5f ? juce::Colours::black : juce::Colours::white;
    return colour.overlaidWith (over.withAlpha (amount));
}

// Shared by solo and mute. The button flips its own state and sends it to the server, so
// buttonClicked has no part in it. The index stays -1 until SetTrack.
void SetUpStateButton (ButtonControl& button, const char* image, int function, juce::Colour on)
{
    button.SetImage (GetSchemeImage (image), 0, 0);
    button.SetTarget (DT_TRACK, function, -1);
    button.SetChannelStripStepGroup();
    button.setClickingTogglesState (true);
    button.SetSendsServerValue (true);
    button.SetSelectsOnClick();
    button.SetMidiLearn (true, true);
    button.setColour (CustomLookAndFeel::buttonBorderOnColourId, on);
    button.setColour (CustomLookAndFeel::buttonBorderOffColourId, juce::Colours::transparentBlack);
}
} // namespace

ChannelStrip::ChannelStrip()
{
    SetOwnerComponent (this);
    SetTarget (DT_TRACK, DF_SHOW_CHANNEL_STRIP, -1);
    const auto& m = GetDrawingMetrics();
    const auto& roles = GetDrawingPalette().GetRoles();

    SetUpCollapseButton (collapseButton, DF_SHOW_CHANNEL_STRIP, this);
    collapseButton.SetSelectsOnClick();
    addAndMakeVisible (collapseButton);

    // Presses pass through the name to the collapse button or the strip beneath it.
    nameLabel.setInterceptsMouseClicks (false, false);
    nameLabel.setFont (GetSchemeFont (2));
    nameLabel.setJustificationType (juce::Justification::centred);
    // A scale of 1 stops the label from squeezing a long name; it is cut short instead.
    nameLabel.setMinimumHorizontalScale (1.0f);
    nameLabel.setColour (juce::Label::textColourId, roles.text);
    addAndMakeVisible (nameLabel);

    SetUpStateButton (soloButton, "solo_icon.svg", DF_SOLO, roles.accent);
    addAndMakeVisible (soloButton);
    SetUpStateButton (muteButton, "mute_icon.svg", DF_MUTE, roles.yellow);
    addAndMakeVisible (muteButton);
    armButton.SetChannelStripStepGroup();
    addAndMakeVisible (armButton);
    menuButton.SetChannelStripStepGroup();
    addAndMakeVisible (menuButton);

    const auto sendsImage = GetSchemeImage ("send_track_icon.svg");
    // The width follows the image's proportions: 40 by 20 at an icon height of 11 becomes 40 * 11
    // / 20 = 22 wide. The height check avoids a division by zero, and jmax keeps at least one
    // pixel.
    const int iconHeight = juce::roundToInt (m.controlHeight * iconScale);
    const auto scaledSends = sendsImage.isValid() && sendsImage.getHeight() > 0
                                 ? sendsImage.rescaled (juce::jmax (1, sendsImage.getWidth() * iconHeight / sendsImage.getHeight()),
                                                        juce::jmax (1, iconHeight), juce::Graphics::mediumResamplingQuality)
                                 : sendsImage;
    SetUpToggle (stripToggle, GetSchemeImage ("mixer_icon.svg"), DF_SHOW_CHANNEL_STRIP);
    SetUpToggle (chainToggle, GetSchemeImage ("plugin_menu_icon.svg"), DF_SHOW_SIGNAL_CHAIN);
    SetUpToggle (sendsToggle, scaledSends, DF_SHOW_SENDS_INSPECTOR);

    addAndMakeVisible (gainFader);
    addAndMakeVisible (pan);
    filter.SetOutline (false);
    addAndMakeVisible (filter);

    // The name goes to the front last, so it stays above the collapse button where the two
    // overlap.
    collapseButton.toFront (false);
    nameLabel.toFront (false);
}

ChannelStrip::~ChannelStrip()
{
    collapseButton.removeListener (this);
    for (auto* toggle : { &stripToggle, &chainToggle, &sendsToggle })
        toggle->removeMouseListener (this);
}

// Prepares a toggle that acts on the song rather than on a track, though SetTrack still gives it
// the track's index.
void ChannelStrip::SetUpToggle (ButtonControl& toggle, const juce::Image& image, int function)
{
    toggle.SetImage (image, 0, 0);
    toggle.SetTarget (DT_SONG, function, -1);
    toggle.SetChannelStripStepGroup();
    toggle.setClickingTogglesState (true);
    toggle.SetSendsServerValue (true);
    toggle.ClearBorderColours();
    toggle.SetMidiLearn (false, true);
    // A toggle that sends its own value makes no click; the strip hears its press instead,
    // after the toggle has sent the value, and selects the track as any press on it does.
    toggle.addMouseListener (this, false);
    // Added hidden; SetTrack shows it when the track is the master.
    addChildComponent (toggle);
}

// Must agree with resized: header H, fader 4 H, pan and filter L + H apiece, which makes 7 H + 2
// L. The inner margin and border unit are left over below the filter.
int ChannelStrip::GetExpandedHeight() const
{
    const auto& m = GetDrawingMetrics();
    return m.borderUnit + 7 * m.controlHeight + m.innerMargin + 2 * m.labelHeight;
}

void ChannelStrip::SetExpanded (bool shouldExpand)
{
    if (shouldExpand == expanded)
        return;
    expanded = shouldExpand;
    SetTrack (trackIndex);
}

// There is no early return for an unchanged index, so calling this with the same track serves as a
// full refresh.
void ChannelStrip::SetTrack (int newTrack)
{
    TB_ASSERT_MESSAGE_THREAD;
    trackIndex = newTrack;
    SetIndex (trackIndex);
    for (auto* control : std::initializer_list<BaseGuiControl*> { &collapseButton, &soloButton, &muteButton, &armButton,
                                                                   &stripToggle, &chainToggle, &sendsToggle, &pan })
        control->SetIndex (trackIndex);
    filter.SetIndex (trackIndex);
    gainFader.SetTrack (trackIndex);
    menuButton.SetTrack (trackIndex);

    nameLabel.setText (CallServerDirect (DT_TRACK, DF_NAME, ServerValue::FromInt (trackIndex)).GetString(), juce::dontSendNotification);
    const bool mixerShown = CallServerDirect (DT_SONG, DF_SHOW_MIXER_VIEW).GetBool();
    const bool clipViewShown = CallServerDirect (DT_SONG, DF_SHOW_CLIP_VIEW).GetBool();

    // Without a track, visibility, enabling and colour keep their last values, while the name and
    // the height are still set.
    if (auto* track = trackIndex >= 0 ? GetTrack (trackIndex) : nullptr)
    {
        const bool selected = CallServerDirect (DT_TRACK, DF_IS_SELECTED, ServerValue::FromInt (trackIndex)).GetBool();
        const bool master = track->IsMasterTrack();
        pan.setVisible (! master);
        soloButton.setEnabled (! master || CallServerDirect (DT_SONG, DF_CAN_TOGGLE_SOLO_RACKS).GetBool());
        muteButton.setEnabled (! master);
        // Arming needs a normal track and the clip view hidden.
        armButton.setEnabled (! clipViewShown && track->IsNormalTrack());
        for (auto* button : std::initializer_list<juce::Component*> { &soloButton, &muteButton, &armButton })
            button->setVisible (! master);
        // The toggles share their cells with solo, mute and arm, so the two groups must never be
        // visible together.
        for (auto* toggle : { &stripToggle, &chainToggle, &sendsToggle })
            toggle->setVisible (master);
        // Without a notification the button merely mirrors expanded and does not set off another
        // server call.
        collapseButton.setToggleState (expanded, juce::dontSendNotification);
        stripColour = track->IsSendTrack() ? SendStripColour() : master ? MasterStripColour() : NormalStripColour();
        // The selection colour replaces the colour of the track's kind, but only while the mixer
        // is shown.
        if (mixerShown && selected)
            stripColour = SelectedStripColour();
    }

    // setSize does nothing when the size is unchanged, so a new colour needs its own repaint.
    repaint();
    const auto& m = GetDrawingMetrics();
    setSize (juce::jmax (1, getWidth()), expanded ? GetExpandedHeight() : m.controlHeight);
}

// The layout is the same when collapsed: the controls under the header then lie below the strip's
// bottom edge and are clipped away.
void ChannelStrip::resized()
{
    const auto& m = GetDrawingMetrics();
    const int w = getWidth(), H = m.controlHeight, W = m.controlWidth, b = m.borderUnit, inner = m.innerMargin;
    const int L = m.labelHeight;
    collapseButton.setBounds (0, 0, W, H);
    const int arrowWidth = GetSchemeImage ("down_arrow_icon.svg").getWidth();
    const int nameX = arrowWidth + b + inner;
    // The same margin on both sides keeps the name centred in the strip: with nameX 20 and a width
    // of 200 it spans 20 to 180.
    nameLabel.setBounds (nameX, (H - L) / 2, juce::jmax (0, w - 2 * nameX), L);
    const int top = collapseButton.getBottom();
    gainFader.setBounds (inner, top, w / 2 - inner, 4 * H);

    const int x = w / 2, columnWidth = w / 2 - 2 * b;
    // Both controls of a pair get the same bounds; SetTrack decides which one is seen.
    juce::Component* rows[3][2] = { { &soloButton, &stripToggle }, { &muteButton, &chainToggle }, { &armButton, &sendsToggle } };
    for (int row = 0; row < 3; ++row)
        for (auto* c : rows[row])
            c->setBounds (x, top + row * H, columnWidth, H);
    menuButton.setBounds (x, top + 3 * H, columnWidth, H);
    pan.setBounds (inner, menuButton.getBottom(), w - 2 * inner, L + H);
    filter.setBounds (inner, pan.getBottom(), w - 2 * inner, L + H);
}

void ChannelStrip::paint (juce::Graphics& g)
{
    DrawSectionBody (g, getLocalBounds(), stripColour);
    DrawSectionHeader (g, getWidth(), getHeight() <= GetDrawingMetrics().controlHeight, Contrasting (stripColour, headerContrast));
}

// Also receives presses on the three toggles through the mouse listener. The event is not looked
// at, so those select the strip's track as well.
void ChannelStrip::mouseDown (const juce::MouseEvent&)
{
    TB_ASSERT_MESSAGE_THREAD;
    CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (trackIndex), ServerValue::FromBool (true));
}

// Asks for the opposite of the present state and leaves expanded alone, so the strip keeps its
// height until SetExpanded is called.
void ChannelStrip::buttonClicked (juce::Button* button)
{
    if (button == &collapseButton)
        CallServer (DT_TRACK, DF_SHOW_CHANNEL_STRIP, ServerValue::FromInt (trackIndex), ServerValue::FromBool (! expanded));
}

void ChannelStrip::ServerValueChanged (const ServerNotification& n)
{
    for (auto* control : std::initializer_list<BaseGuiControl*> { &pan, &muteButton, &soloButton, &armButton, &stripToggle,
                                                                   &chainToggle, &sendsToggle })
        control->ServerValueChanged (n);
}

// Returns false, with nothing shown, unless the step names the button group of this very track and
// the strip is on screen.
bool ChannelStrip::HighlightLessonStep (const LessonStepAddress& step)
{
    if (step.dataType != DT_TRACK || step.function != DF_CHANNEL_STRIP_BUTTON_GROUP || step.index != trackIndex || ! isShowing())
        return false;
    const int H = GetDrawingMetrics().controlHeight;
    const auto solo = soloButton.getScreenBounds();
    // Four rows down from solo cover solo, mute, arm and the menu button. On the master track solo
    // is hidden but keeps its bounds, so the area still fits. The point passed along with it is
    // the area's centre.
    const juce::Rectangle<int> area (solo.getX(), solo.getY(), solo.getWidth(), 4 * H);
    if (auto* content = GetMainWindowContent())
        content->ShowLessonHighlight (area, { area.getX() + area.getWidth() / 2, area.getY() + 2 * H });
    return true;
}
