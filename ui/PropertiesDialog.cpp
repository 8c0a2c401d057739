/*
 * Builds property pages from labelled rows, and on it two track routing dialogs, one for MIDI and
 * one for audio. PropertiesDialog stacks rows downwards from nextY and, when embedded, leaves
 * buttons, closing and background to the dialog around it. The two track dialogs read the current
 * values from the server in their constructors and keep edits in their controls. Nothing is
 * written back until the OK button, relabelled Set, is pressed. List positions carry meaning, so
 * the order in which entries are added must match the code that reads the selection.
 */
#include "ui/PropertiesDialog.h"

#include "app/AppState.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "engine/AudioInterfaceProcessor.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/UiScheme.h"

namespace
{
ServerValue Int (int value) { return ServerValue::FromInt (value); }

int ReadTrackInt (int target, int function)
{
    return CallServerDirect (target, function).GetInt();
}

void PrepareBox (DropDownListBox& box)
{
    box.SetShowArrows (false);
}
}

//==================================================================================================
PropertiesDialog::PropertiesDialog (const juce::String& title, bool isEmbedded)
    : CommonDialog (title), rowIndent (GetDrawingMetrics().rowIndent), embedded (isEmbedded)
{
    // The surrounding dialog closes the page, so the page's own buttons would have no use.
    if (embedded)
    {
        GetOkButton().setVisible (false);
        GetCancelButton().setVisible (false);
    }
}

PropertiesDialog::~PropertiesDialog() = default;

void PropertiesDialog::AddProperty (juce::Component* component, const juce::String& label, int width, int height)
{
    AddPropertyRow ({ component }, label, width, height);
}

// Places an optional heading and then the components side by side, and moves nextY below them. The
// headings are owned by rows; the components stay the caller's and have to live as long as the
// dialog shows them.
void PropertiesDialog::AddPropertyRow (const juce::Array<juce::Component*>& components, const juce::String& label,
                                       int width, int height)
{
    const auto& m = GetDrawingMetrics();
    if (label.isNotEmpty())
    {
        auto* row = rows.add (new juce::Label ("Label", label));
        const auto background = GetDrawingPalette().GetRoles().panelTitle;
        row->setColour (juce::Label::backgroundColourId, background);
        row->setColour (juce::Label::textColourId, background.contrasting (1.0f));
        row->setFont (GetSchemeFont (4));
        row->setJustificationType (juce::Justification::centredLeft);
        const int unit = juce::roundToInt (m.scale);
        row->setBorderSize ({ unit, 10 * unit, unit, 10 * unit });
        const int labelHeight = juce::roundToInt (m.fontHeights[3]);
        row->setBounds (rowIndent, nextY, width, labelHeight);
        addAndMakeVisible (row);
        nextY += labelHeight + m.textMargin;
    }

    int x = rowIndent;
    for (auto* component : components)
    {
        // A component that already has a size keeps it; width and height apply to unsized ones,
        // each getting the full width rather than a share.
        if (component->getWidth() == 0 && component->getHeight() == 0)
            component->setSize (width, height);
        component->setTopLeftPosition (x, nextY);
        x = component->getRight();
        addAndMakeVisible (component);
    }
    // Advances by the height passed in, not by the tallest component, so callers pass the real row
    // height. With a heading of 18, a margin of 4 and a height of 20, the next row starts 46
    // lower.
    nextY += height + m.textMargin;
}

void PropertiesDialog::CloseDialog (int result)
{
    // The surrounding dialog closes an embedded page.
    if (! embedded)
        CommonDialog::CloseDialog (result);
}

void PropertiesDialog::paint (juce::Graphics& g)
{
    // An embedded page draws no background, so the surrounding dialog shows through.
    if (! embedded)
        CommonDialog::paint (g);
}

//==================================================================================================
MidiTrackIODialog::MidiTrackIODialog()
    : PropertiesDialog ("Track I/O Properties", false), omniToggle ("Omni")
{
    const auto& m = GetDrawingMetrics();
    SetRowIndent (m.dialogSpacing);
    const int width = 9 * m.unitSize + 2 * m.textMargin, itemHeight = m.menuRowHeight;
    AddSpace (m.dialogSpacing + m.sliderMargin);

    PrepareBox (inputDeviceBox);
    // The selected position is itself the stored value: 0 means all devices, and the Rewire
    // channels or device slots count from 1. Inserting an entry would shift the meaning of saved
    // settings.
    inputDeviceBox.AddItem (TRANS ("All MIDI Input Devices"));
    if (IsLoadedAsRewireDevice())
        for (int channel = 1; channel <= 64; ++channel)
            inputDeviceBox.AddItem ("Rewire Ch " + juce::String (channel));
    else
        for (int slot = 0; slot < 4; ++slot)
            inputDeviceBox.AddItem (juce::String (slot + 1) + ": "
                                    + CallServerDirect (DT_GLOBAL, DF_MIDI_INPUT_DEVICE_NAME, Int (slot)).GetString());
    inputDeviceBox.SetSelectedIndex (ReadTrackInt (DT_TRACK, DF_MIDI_INPUT_DEVICE_SLOT), false);
    AddProperty (&inputDeviceBox, TRANS ("MIDI Input Device"), width, itemHeight);

    // Bit k stands for channel k + 1, so channels 1 and 10 give 1 + 512 = 513. A mask of 0 means
    // Omni.
    const int mask = ReadTrackInt (DT_TRACK, DF_MIDI_INPUT_CHANNEL);
    // Nine to a row: the second row holds channels 9 to 16 and the Omni toggle.
    const int toggleWidth = width / 9;
    auto prepareToggle = [&] (ButtonControl& toggle, bool on) {
        // The toggles hold unsaved edits until Set, so they must not follow the server meanwhile.
        toggle.stopTimer();
        toggle.setClickingTogglesState (true);
        toggle.setToggleState (on, juce::dontSendNotification);
        toggle.addListener (this);
        // Sized before AddPropertyRow, which would otherwise give each toggle the full row width.
        toggle.setSize (toggleWidth, itemHeight);
    };
    for (int channel = 1; channel <= 16; ++channel)
    {
        channelToggles.push_back (std::make_unique<ButtonControl> ("Ch: " + juce::String (channel)));
        prepareToggle (*channelToggles.back(), (mask & (1 << (channel - 1))) != 0);
    }
    prepareToggle (omniToggle, mask == 0);
    juce::Array<juce::Component*> low, high;
    for (int k = 0; k < 8; ++k)
    {
        low.add (channelToggles[(size_t) k].get());
        high.add (channelToggles[(size_t) k + 8].get());
    }
    high.add (&omniToggle);
    AddPropertyRow (low, TRANS ("MIDI Input Channels"), width, itemHeight);
    // An empty label adds no heading, so this row continues the channels above it.
    AddPropertyRow (high, {}, width, itemHeight);

    PrepareBox (forceOutputBox);
    // Position 0 is Bypass, so position n is output channel n and can be stored as it stands.
    forceOutputBox.AddItem (TRANS ("Bypass"));
    for (int channel = 1; channel <= 16; ++channel)
        forceOutputBox.AddItem ("Output Ch " + juce::String (channel));
    forceOutputBox.SetSelectedIndex (ReadTrackInt (DT_TRACK, DF_MIDI_OUTPUT_CHANNEL), false);
    AddSpace (m.sliderMargin);
    AddProperty (&forceOutputBox, TRANS ("Force MIDI Output Channel"), width, itemHeight);

    PrepareBox (sendToTrackBox);
    const int count = ReadTrackInt (DT_TRACK, DF_LIST_SIZE);
    const int selected = ReadTrackInt (DT_TRACK, DF_SELECT);
    const int target = ReadTrackInt (DT_TRACK, DF_OUTPUT_TARGET);
    {
        // The song and track pointers are used directly, so the lock is held for the whole walk.
        const ScopedServerLock sl;
        if (auto* song = GetSong (-1))
            for (int i = 0; i < count; ++i)
            {
                auto* track = song->GetTrack (i);
                // Offers instrument tracks that do not send on to another track, so targets are
                // ends of a chain. The selected track is exempt from that second test, because its
                // entry stands for "no target" even when it is routed elsewhere now.
                if (track == nullptr || ! track->IsInstrumentTrack() || (i != selected && track->GetOutputTrack() != nullptr))
                    continue;
                sendToTrackBox.AddItem (juce::String (i + 1) + " : " + track->GetName());
                // Kept in step with the box, as skipped tracks make its positions differ from
                // track indices. Storing the uid rather than the index lets Set find the track
                // again even if the order has changed.
                sendToTrackUids.add (track->GetUidString());
                // A negative target means none, shown as the track's own entry. If the target was
                // filtered out above, nothing is selected and Set leaves the routing alone.
                if (i == (target < 0 ? selected : target))
                    sendToTrackBox.SetSelectedIndex (sendToTrackBox.GetNumItems() - 1, false);
            }
    }
    AddProperty (&sendToTrackBox, TRANS ("Send MIDI To Track"), width, itemHeight);

    PrepareBox (externalOutputBox);
    externalOutputBox.AddItem (TRANS ("Don't Send Notes Out"));
    for (int channel = 1; channel <= 16; ++channel)
        externalOutputBox.AddItem ("External MIDI Output Ch " + juce::String (channel));
    // The same function as the forced output channel, but on DT_TRACK_EXTERNAL, which keeps the
    // two settings apart.
    externalOutputBox.SetSelectedIndex (ReadTrackInt (DT_TRACK_EXTERNAL, DF_MIDI_OUTPUT_CHANNEL), false);
    AddProperty (&externalOutputBox, TRANS ("External MIDI Output Channel"), width, itemHeight);

    GetOkButton().setButtonText (TRANS ("Set"));
    setSize (width + 2 * m.dialogSpacing, GetNextY() + 2 * m.menuRowHeight);
}

MidiTrackIODialog::~MidiTrackIODialog() = default;

void MidiTrackIODialog::buttonClicked (juce::Button* button)
{
    if (button == &GetOkButton())
    {
        Set();
        CloseDialog (1);
        return;
    }
    if (button == &omniToggle)
    {
        for (auto& toggle : channelToggles)
            toggle->setToggleState (false, juce::dontSendNotification);
        // The click has already flipped the toggle, so pressing Omni while it is on would turn it
        // off; it is forced back on, as no channel is left selected.
        omniToggle.setToggleState (true, juce::dontSendNotification);
        return;
    }
    for (auto& toggle : channelToggles)
        if (button == toggle.get())
        {
            // Omni is on exactly when no channel is, so switching off the last channel brings it
            // back.
            bool any = false;
            for (auto& other : channelToggles)
                any = any || other->getToggleState();
            omniToggle.setToggleState (! any, juce::dontSendNotification);
            return;
        }
    PropertiesDialog::buttonClicked (button);
}

void MidiTrackIODialog::Set()
{
    // The track's own entry means "no target": its own index would route it into itself. With
    // no entry chosen (a target the list does not offer) the target stays as it is.
    const int entry = sendToTrackBox.GetSelectedIndex();
    if (juce::isPositiveAndBelow (entry, sendToTrackUids.size()))
    {
        juce::String ownUid;
        {
            // The lock covers just the copy of the uid and is released before the server calls
            // that follow.
            const ScopedServerLock sl;
            if (auto* own = GetTrack (-1))
                ownUid = own->GetUidString();
        }
        const auto& uid = sendToTrackUids[entry];
        const int index = uid == ownUid ? -1 : CallServerDirect (DT_TRACK, DF_FIND_INDEX_BY_UID, ServerValue::FromString (uid)).GetInt();
        // Naming the current target again would clear the routing.
        if (uid == ownUid || (index >= 0 && index != ReadTrackInt (DT_TRACK, DF_OUTPUT_TARGET)))
            CallServer (DT_TRACK, DF_OUTPUT_TARGET, {}, Int (index));
    }
    CallServer (DT_TRACK, DF_MIDI_INPUT_DEVICE_SLOT, {}, Int (inputDeviceBox.GetSelectedIndex()));
    // The reverse of the constructor's reading. Omni needs no bit of its own: with all channels
    // off the mask stays 0.
    int mask = 0;
    for (int k = 0; k < 16; ++k)
        if (channelToggles[(size_t) k]->getToggleState())
            mask |= 1 << k;
    CallServer (DT_TRACK, DF_MIDI_INPUT_CHANNEL, {}, Int (mask));
    CallServer (DT_TRACK, DF_MIDI_OUTPUT_CHANNEL, {}, Int (forceOutputBox.GetSelectedIndex()));
    CallServer (DT_TRACK_EXTERNAL, DF_MIDI_OUTPUT_CHANNEL, {}, Int (externalOutputBox.GetSelectedIndex()));
}

//==================================================================================================
namespace
{
/** The device's first active input channel (0-based) and the number from it to its last. */
void GetActiveInputs (int& first, int& count)
{
    first = 0;
    count = 0;
    auto* set = GetCurrentSet();
    auto* engine = set != nullptr ? set->GetAudioInterface() : nullptr;
    auto* device = engine != nullptr ? engine->GetCurrentDevice() : nullptr;
    // Without a set, engine or device the count stays 0, which leaves the dialog's list empty.
    if (device == nullptr)
        return;
    const auto active = device->getActiveInputChannels();
    if (active.isZero())
        return;
    first = active.findNextSetBit (0);
    // Gaps between active channels are counted too: with bits 2, 3 and 5 set, first is 2 and count
    // is 5 - 2 + 1 = 4.
    count = active.getHighestBit() - first + 1;
}
}

AudioTrackIODialog::AudioTrackIODialog()
    : PropertiesDialog ("Track I/O Properties", false)
{
    const auto& m = GetDrawingMetrics();
    SetRowIndent (m.dialogSpacing);
    AddSpace (m.menuRowHeight + m.dialogSpacing);

    PrepareBox (inputChannelBox);
    const int boxWidth = 6 * m.unitSize;
    inputChannelBox.setSize (boxWidth, m.menuRowHeight);
    int first = 0, count = 0;
    GetActiveInputs (first, count);
    // Both values count from the first active input, while the names in the list show device
    // channel numbers starting at 1.
    const int left = ReadTrackInt (DT_TRACK, DF_AUDIO_INPUT_LEFT), right = ReadTrackInt (DT_TRACK, DF_AUDIO_INPUT_RIGHT);
    // Here i is the right channel of a pair. With first 2 and count 4 the entries are "Stereo 3\4"
    // for inputs 0 and 1, and "Stereo 5\6" for 2 and 3. With an odd count the last channel appears
    // as mono only.
    for (int i = 1; i < count; i += 2)
    {
        inputChannelBox.AddItem ("Stereo " + juce::String (first + i) + "\\" + juce::String (first + i + 1));
        if (left == i - 1 && right == i)
            inputChannelBox.SetSelectedIndex (inputChannelBox.GetNumItems() - 1, false);
    }
    // Taken between the two loops, as it marks where the mono entries begin; buttonClicked needs
    // it to decode the selection.
    stereoEntries = inputChannelBox.GetNumItems();
    for (int i = 0; i < count; ++i)
    {
        inputChannelBox.AddItem ("Mono " + juce::String (first + i + 1));
        if (left == i && right == i)
            inputChannelBox.SetSelectedIndex (inputChannelBox.GetNumItems() - 1, false);
    }
    AddProperty (&inputChannelBox, TRANS ("Audio Input Channel"), boxWidth, m.menuRowHeight);

    GetOkButton().setButtonText (TRANS ("Set"));
    setSize (boxWidth + 2 * m.dialogSpacing, 4 * m.menuRowHeight + 2 * m.dialogSpacing);
}

void AudioTrackIODialog::buttonClicked (juce::Button* button)
{
    if (button != &GetOkButton())
    {
        PropertiesDialog::buttonClicked (button);
        return;
    }
    // With nothing selected, as when no input is active, the inputs stay as they are and the
    // dialog still closes.
    if (const int entry = inputChannelBox.GetSelectedIndex(); entry >= 0)
    {
        // Undoes the list order. With two stereo entries, entry 1 gives inputs 2 and 3, and entry
        // 4 is the mono input 4 - 2 = 2, sent as both left and right.
        const int left = entry < stereoEntries ? 2 * entry : entry - stereoEntries;
        const int right = entry < stereoEntries ? 2 * entry + 1 : left;
        CallServer (DT_TRACK, DF_AUDIO_INPUT_LEFT, {}, Int (left), {});
        CallServer (DT_TRACK, DF_AUDIO_INPUT_RIGHT, {}, Int (right), {});
    }
    CloseDialog (1);
}
