/*
 * Lays out the sends of one track over a fixed pool of sliders and routes the track to further
 * send tracks. SetTrack is the centre: it binds the sliders, sizes the section and is called again
 * after each change made here. The add button goes through the server, whose notification opens
 * the menu, and the menu's result comes back to modalStateFinished. Collapsing is split in the
 * same way: a click only sends the wish, and SetExpanded applies it.
 */
#include "views/song/SendTrackListControl.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "model/TrackData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/PopupWindow.h"
#include "ui/UiScheme.h"
#include "views/song/InspectorSections.h"

namespace
{
// A function and not a constant, so the palette is read at paint time and not during static
// initialisation.
juce::Colour SectionColour() { return GetDrawingPalette().GetColour (5); }
const juce::Colour headerColour = juce::Colours::white.withAlpha (0.15f);
} // namespace

SendTrackListControl::SendTrackListControl()
{
    SetOwnerComponent (this);
    const auto& m = GetDrawingMetrics();
    const auto& roles = GetDrawingPalette().GetRoles();

    title.setInterceptsMouseClicks (false, false);
    title.setJustificationType (juce::Justification::centred);
    title.setFont (GetSchemeFont (2));
    title.setMinimumHorizontalScale (1.0f);
    title.setColour (juce::Label::textColourId, roles.text);
    addAndMakeVisible (title);

    SetUpCollapseButton (collapseButton, DF_SHOW_SENDS_INSPECTOR, this);
    addAndMakeVisible (collapseButton);

    addButton.SetSendsServerValue (false);
    addButton.setColour (juce::TextButton::textColourOnId, roles.knobFill);
    addButton.setColour (juce::TextButton::textColourOffId, roles.knobFill);
    addButton.SetTarget (DT_SEND_TRACK, DF_ADD, -1);
    addButton.addListener (this);
    addAndMakeVisible (addButton);

    // The sliders are made once and stay hidden until SetTrack gives them a send, so a change of
    // track creates and destroys none.
    for (int k = 0; k < m.sendSlots; ++k)
    {
        sends.push_back (std::make_unique<SendTrackControl>());
        addChildComponent (*sends.back());
    }
}

SendTrackListControl::~SendTrackListControl()
{
    collapseButton.removeListener (this);
    addButton.removeListener (this);
}

int SendTrackListControl::GetContentHeight() const
{
    return addButton.getBottom();
}

void SendTrackListControl::SetExpanded (bool shouldExpand)
{
    if (shouldExpand == expanded)
        return;
    expanded = shouldExpand;
    SetTrack (trackIndex);
}

void SendTrackListControl::SetTrack (int newTrack)
{
    TB_ASSERT_MESSAGE_THREAD;
    trackIndex = newTrack;
    addButton.SetIndex (trackIndex);
    // Without a track the section keeps its last look and size; only the index is taken over.
    auto* track = trackIndex >= 0 ? GetTrack (trackIndex) : nullptr;
    if (track == nullptr)
        return;
    setVisible (track->IsNormalTrack());
    if (track->IsSendTrack())
        return;

    collapseButton.SetTarget (DT_TRACK, DF_SHOW_SENDS_INSPECTOR, trackIndex);
    const int count = CallServerDirect (DT_TRACK, DF_SEND_COUNT, ServerValue::FromInt (trackIndex)).GetInt();
    // Sends beyond the pool get no slider: with 4 sliders and 6 sends, 4 are shown.
    sendsShown = juce::jlimit (0, (int) sends.size(), count);
    for (int k = 0; k < (int) sends.size(); ++k)
    {
        auto& send = *sends[(size_t) k];
        if (k < sendsShown)
            send.SetSend (trackIndex, k);
        send.setVisible (k < sendsShown);
    }
    // Without dontSendNotification a change of state would count as a click and reach
    // buttonClicked, which would send the opposite state back.
    collapseButton.setToggleState (expanded, juce::dontSendNotification);
    const auto& m = GetDrawingMetrics();
    // The two extra rows are the header and the add button. With 3 sends, rows of 20 and a border
    // unit of 2 this gives 5 * 20 + 4 = 104; collapsed, only the header's 20 remain.
    const int height = expanded ? (sendsShown + 2) * m.controlHeight + 2 * m.borderUnit : m.controlHeight;
    setSize (juce::jmax (1, getWidth()), height);
    // setSize calls resized only when the size changes, and a collapsed section keeps its height
    // while the number of sends differs.
    resized();
}

void SendTrackListControl::resized()
{
    const auto& m = GetDrawingMetrics();
    const int b = m.borderUnit, h = m.controlHeight, w = getWidth();
    collapseButton.setBounds (0, 0, m.controlWidth, h);
    title.setBounds (2 * b, 0, w - 4 * b, h);
    int y = title.getBottom();
    for (int k = 0; k < sendsShown; ++k)
    {
        sends[(size_t) k]->setBounds (2 * b, y, w - 4 * b, h);
        y += h;
    }
    addButton.setBounds (2 * b, y, w - 4 * b, h);
}

void SendTrackListControl::paint (juce::Graphics& g)
{
    DrawSectionBody (g, getLocalBounds(), SectionColour());
    DrawSectionHeader (g, getWidth(), getHeight() <= GetDrawingMetrics().controlHeight, headerColour);
}

void SendTrackListControl::mouseDown (const juce::MouseEvent&)
{
    TB_ASSERT_MESSAGE_THREAD;
    CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (trackIndex), ServerValue::FromBool (true));
}

void SendTrackListControl::buttonClicked (juce::Button* button)
{
    if (button == &addButton)
        CallServer (DT_SEND_TRACK, DF_SHOW_MENU, ServerValue::FromInt (trackIndex), ServerValue::FromBool (true));
    else if (button == &collapseButton)
        CallServer (DT_TRACK, DF_SHOW_SENDS_INSPECTOR, ServerValue::FromInt (trackIndex), ServerValue::FromBool (! expanded));
}

void SendTrackListControl::ServerValueChanged (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (! isShowing() || n.target != DT_SEND_TRACK || n.function != DF_SHOW_MENU)
        return;
    // The notification names a track, and only the section bound to that track opens the menu. The
    // kind is tested before the value is read as an index.
    if (n.a1.GetKind() == ServerValue::kindInt && n.a1.GetInt() == trackIndex && n.a2.GetBool())
        ShowRouteMenu();
}

bool SendTrackListControl::IsRoutedTo (int k) const
{
    const int count = CallServerDirect (DT_TRACK, DF_SEND_COUNT, ServerValue::FromInt (trackIndex)).GetInt();
    for (int send = 0; send < count; ++send)
        if (CallServerDirect (DT_TRACK, DF_SEND_TRACK_INDEX, ServerValue::FromInt (trackIndex), ServerValue::FromInt (send)).GetInt() == k)
            return true;
    return false;
}

void SendTrackListControl::ShowRouteMenu()
{
    if (CallServerDirect (DT_SEND_TRACK, DF_LIST_SIZE).GetInt() == 0)
    {
        CreateSendTrack();
        return;
    }
    auto* popup = PopupWindow::GetShared();
    if (popup == nullptr)
        return;
    juce::PopupMenu menu;
    juce::Array<int> offered;
    const int tracks = CallServerDirect (DT_TRACK, DF_LIST_SIZE).GetInt();
    for (int k = 0; k < tracks; ++k)
    {
        auto* track = GetTrack (k);
        if (track == nullptr || ! track->IsSendTrack())
            continue;
        const bool enabled = ! IsRoutedTo (k);
        // Item ids are the track index plus one, as JUCE reports a dismissed menu as 0. Track 3
        // gets id 4, and modalStateFinished turns 4 back into 3. A track already fed is listed but
        // disabled and gets no target.
        menu.addItem (k + 1, CallServerDirect (DT_TRACK, DF_NAME, ServerValue::FromInt (k)).GetString(), enabled);
        if (enabled)
            offered.add (k + 1);
    }
    menu.addSeparator();
    menu.addItem (newSendTrackItem, TRANS ("+ Send Track"));
    popup->ShowMenu (menu, this, &addButton, PopupWindow::placeRight);
    // The window forgets the previous menu's targets as it shows this one.
    for (int id : offered)
        popup->AddItemTarget (id, DT_TRACK, DF_ROUTE_TO_SEND);
}

void SendTrackListControl::modalStateFinished (int result)
{
    // Tested first, since this id is also above 0 and would otherwise be read as a track.
    if (result == newSendTrackItem)
        CreateSendTrack();
    else if (result > 0)
    {
        CallServer (DT_TRACK, DF_ROUTE_TO_SEND, ServerValue::FromInt (trackIndex), ServerValue::FromInt (result - 1));
        SetTrack (trackIndex);
    }
}

void SendTrackListControl::CreateSendTrack()
{
    CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (trackIndex), ServerValue::FromBool (true));
    CallServer (DT_TRACK, DF_ADD, {}, ServerValue::FromInt (4));
    const int tracks = CallServerDirect (DT_TRACK, DF_LIST_SIZE).GetInt();
    // The new track is expected just before the last one, so the count has to be read after the
    // add: 6 tracks then give index 4.
    CallServer (DT_TRACK, DF_ROUTE_TO_SEND, ServerValue::FromInt (trackIndex), ServerValue::FromInt (tracks - 2));
    SetTrack (trackIndex);
    CallServer (DT_STREAM_PROCESSOR, DF_SHOW_PLUGIN_BROWSER, ServerValue::FromInt (2), ServerValue::FromBool (true), ServerValue::FromBool (true));
}
