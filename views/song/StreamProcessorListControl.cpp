/*
 * Lays out one kind of processor from a track's chain as a column of rows and keeps rows and chain
 * positions in step. The slots are created once; SetTrack then shows, hides and assigns them, so
 * it has to run again after the chain changes. ChainPositionOfRow holds the mapping, and both
 * SetTrack and the drop path go through it, so a drop lands on the position its row shows. The add
 * button selects the track, then posts a message that opens the plug-in browser.
 */
#include "views/song/StreamProcessorListControl.h"

#include "app/CustomMessage.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/TrackData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/MainWindowContent.h"
#include "ui/UiScheme.h"

StreamProcessorListControl::StreamProcessorListControl (int listKind, const juce::String& titleText)
    : kind (listKind), title ({}, titleText)
{
    SetOwnerComponent (this);
    SetTarget (DT_TRACK, DF_AUDIO_EFFECT, -1);
    const auto& m = GetDrawingMetrics();
    const auto& roles = GetDrawingPalette().GetRoles();
    slotCount = m.processorSlots;
    rowHeight = m.controlHeight;

    title.setJustificationType (juce::Justification::centred);
    title.setFont (GetSchemeFont (2));
    title.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (title);

    for (int k = 0; k < slotCount; ++k)
    {
        slots.push_back (std::make_unique<StreamProcessorControl>());
        addAndMakeVisible (*slots.back());
    }

    addButton.setButtonText (kind == 2 ? "+ MIDI Effect" : kind == 3 ? "+ Audio Effect" : kind == 4 ? "+ Instrument" : "");
    addButton.SetTarget (DT_STREAM_PROCESSOR, DF_ADD, -1);
    addButton.SetSendsServerValue (false);
    addButton.setColour (juce::TextButton::textColourOnId, roles.knobFill);
    addButton.setColour (juce::TextButton::textColourOffId, roles.knobFill);
    addButton.addListener (this);
    addAndMakeVisible (addButton);
}

StreamProcessorListControl::~StreamProcessorListControl()
{
    addButton.removeListener (this);
}

SignalChainData* StreamProcessorListControl::FindChain() const
{
    auto* track = trackIndex >= 0 ? GetTrack (trackIndex) : nullptr;
    auto* rack = track != nullptr ? track->GetOutputRack() : nullptr;
    return rack != nullptr ? rack->GetSignalChain (0) : nullptr;
}

// Relies on the chain's order: MIDI effects, then the generator, then audio effects. With the
// generator at 2, MIDI rows 0 and 1 are positions 0 and 1 and row 2 gives -1, while audio rows 0
// and 1 are positions 3 and 4. Without an instrument, audio rows start at position 0.
int StreamProcessorListControl::ChainPositionOfRow (const SignalChainData& chain, int k) const
{
    const int generator = chain.GetInstrumentIndex();
    switch (kind)
    {
        case 2: return k < generator ? k : -1;
        case 3: return chain.HasInstrument() ? generator + 1 + k : k;
        case 4: return generator;
        default: return -1;
    }
}

void StreamProcessorListControl::SetTrack (int newTrack)
{
    TB_ASSERT_MESSAGE_THREAD;
    trackIndex = newTrack;
    auto* chain = FindChain();
    if (chain == nullptr)
        return;

    const int generator = chain->GetInstrumentIndex();
    const bool hasGenerator = chain->HasInstrument();
    int n = 0;
    switch (kind)
    {
        case 2:
            // The generator's position equals the number of MIDI effects before it; a negative one
            // counts as no rows.
            n = juce::jmax (0, generator);
            addButton.setVisible (n < slotCount);
            addButton.SetTarget (DT_MIDI_EFFECT_PLUGIN, DF_ADD, trackIndex);
            break;
        case 3:
            n = hasGenerator ? chain->GetNumSlotsAfterInstrument() : chain->GetCount();
            addButton.setVisible (n < slotCount);
            addButton.SetTarget (DT_AUDIO_EFFECT_PLUGIN, DF_ADD, trackIndex);
            break;
        case 4:
            // One row is counted with or without an instrument: the slot fills it when there is
            // one, else the add button does.
            n = 1;
            addButton.setVisible (! hasGenerator);
            addButton.SetTarget (DT_INSTRUMENT_PLUGIN, DF_ADD, trackIndex);
            break;
        default:
            break;
    }
    // Processors beyond the slot count get no row.
    numRows = juce::jmin (n, slotCount);

    for (int k = 0; k < slotCount; ++k)
    {
        auto& slot = *slots[(size_t) k];
        if (k >= numRows)
        {
            slot.setVisible (false);
            continue;
        }
        if (kind == 4)
            slot.SetInstrumentSlot();
        slot.setVisible (kind != 4 || hasGenerator);
        slot.SetProcessor (trackIndex, ChainPositionOfRow (*chain, k));
    }

    const auto& m = GetDrawingMetrics();
    // The effect lists keep a row for the add button even when it is hidden. Three audio effects
    // under a title, with rows of 40 and a border of 2, give 120 + 2 + 40 + 40 = 202.
    int height = numRows * rowHeight + m.borderUnit + (title.getText().isNotEmpty() ? rowHeight : m.borderUnit);
    if (kind == 2 || kind == 3)
        height += rowHeight;
    setSize (getWidth(), height);
    // setSize calls resized only when the size changes, but slots may have been shown or hidden at
    // the same height.
    resized();
}

void StreamProcessorListControl::resized()
{
    const auto& m = GetDrawingMetrics();
    const int w = getWidth(), inner = m.innerMargin;
    int y = m.borderUnit;
    if (title.getText().isNotEmpty())
    {
        title.setBounds (inner, 0, w - 2 * inner, rowHeight);
        y = title.getBottom();
    }
    // Hidden slots take no height, so the add button moves up behind the last visible row.
    for (auto& slot : slots)
        if (slot->isVisible())
        {
            slot->setBounds (inner, y, w - 2 * inner, rowHeight);
            y += rowHeight;
        }
    addButton.setBounds (inner, y, w - 2 * inner, rowHeight);
}

int StreamProcessorListControl::RowAt (int y) const
{
    auto* chain = FindChain();
    if (chain == nullptr)
        return -1;
    for (int k = 0; k < chain->GetCount(); ++k)
        if (k * rowHeight <= y && y < (k + 1) * rowHeight)
            return k;
    return -1;
}

// Without rows there is no valid range for jlimit, hence the early return. With the title ending
// at 40 and three rows of 40, y 130 is row 2, and y 300 would be row 6 and is held at 2; in an
// audio list with the generator at 1 that is position 4.
int StreamProcessorListControl::ChainPositionAt (juce::Point<int> point) const
{
    auto* chain = FindChain();
    if (chain == nullptr || numRows <= 0)
        return -1;
    const int top = title.getText().isNotEmpty() ? title.getBottom() : GetDrawingMetrics().borderUnit;
    // Above the first row is the first row; past the last, the drop goes after the last.
    const int row = juce::jlimit (0, numRows - 1, point.y < top ? 0 : (point.y - top) / rowHeight);
    return ChainPositionOfRow (*chain, row);
}

void StreamProcessorListControl::mouseDown (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    dragging = false;
    dropRow = -1;
    dragRow = RowAt (e.y);
    if (chainIndex >= 0)
    {
        CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (trackIndex));
        CallServer (DT_SIGNAL_CHAIN, DF_SELECT, ServerValue::FromInt (chainIndex));
    }
}

void StreamProcessorListControl::mouseDrag (const juce::MouseEvent& e)
{
    // Only vertical travel counts, and it has to exceed half a row: with rows of 40, 21 pixels
    // start the drag. The flag is set before the container test, so one press makes one attempt.
    const int distance = std::abs (e.getDistanceFromDragStartY());
    const int threshold = rowHeight > 0 ? rowHeight / 2 : getHeight() / 2;
    if (dragging || distance <= threshold)
        return;
    dragging = true;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr || ! juce::isPositiveAndBelow (dragRow, slotCount))
        return;
    auto& slot = *slots[(size_t) dragRow];
    // The proxy is the drag's source component and the half-transparent snapshot its picture. As a
    // member it lives as long as the list, so itemDropped finds a source while the list exists.
    dragProxy.setBounds (slot.getBounds());
    auto image = slot.createComponentSnapshot (slot.getLocalBounds());
    image.multiplyAllAlphas (0.5f);
    const auto press = e.getMouseDownPosition();
    container->startDragging (MakeProcessorDragDescription(), &dragProxy, juce::ScaledImage (image), false,
                              new juce::Point<int> (press.x, dragRow * rowHeight + press.y));
}

void StreamProcessorListControl::mouseUp (const juce::MouseEvent& e)
{
    dropRow = RowAt (e.y);
}

bool StreamProcessorListControl::isInterestedInDragSource (const SourceDetails& details)
{
    // Only the list's own kind: the dragged processor is the selected one, so asking the
    // server for the selected processor's type would accept anything.
    const auto wanted = GetProcessorKindName (kind);
    return wanted.isNotEmpty() && GetDragDescriptionKind (details.description) == wanted;
}

// A slot that accepts the drag takes the drop itself; the list gets those on its title, its
// margins and the add button's row. A position of -1 or the processor's own position sends
// nothing.
void StreamProcessorListControl::itemDropped (const SourceDetails& details)
{
    if (details.sourceComponent == nullptr)
        return;
    const int to = ChainPositionAt (details.localPosition);
    if (to < 0)
        return;
    const int selected = CallServer (DT_STREAM_PROCESSOR, DF_SELECT).GetInt();
    if (selected == to)
        return;
    CallServer (DT_STREAM_PROCESSOR, DF_LIST_INDEX, ServerValue::FromInt (selected), ServerValue::FromInt (to));
}

bool StreamProcessorListControl::HighlightLessonStep (const LessonStepAddress& step)
{
    // For an add step the index is the list's kind, not a chain position. The highlight needs a
    // visible button, so the instrument list turns the step down once an instrument is there.
    if (step.dataType != DT_STREAM_PROCESSOR || step.function != DF_ADD || step.index != kind)
        return false;
    auto* chain = FindChain();
    if (chain == nullptr || GetSignalChain (-1) != chain || ! addButton.isShowing())
        return false;
    const auto area = addButton.getScreenBounds();
    if (auto* content = GetMainWindowContent())
        content->ShowLessonHighlight (area, area.getCentre());
    return true;
}

void StreamProcessorListControl::buttonClicked (juce::Button*)
{
    TB_ASSERT_MESSAGE_THREAD;
    CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (trackIndex), ServerValue::FromBool (true));
    // SetTrack has set the button's target to the plug-in type of this list, so the notice tells
    // which kind is being added.
    NotifyGui (addButton.GetTarget(), DF_ADD, ServerValue::FromInt (trackIndex));
    // The rest runs after the click has returned.
    postMessage (new CustomMessage (addMessage, 0, {}));
}

void StreamProcessorListControl::handleMessage (const juce::Message& message)
{
    auto* custom = dynamic_cast<const CustomMessage*> (&message);
    if (custom == nullptr || custom->id != addMessage)
        return;
    // Tabs run against the kinds: MIDI effects (2) open tab 3, audio effects (3) tab 2 and the
    // instrument (4) tab 1.
    const int tab = kind == 2 ? 3 : kind == 3 ? 2 : kind == 4 ? 1 : 0;
    CallServer (DT_GLOBAL, DF_HIDE_PLUGIN_EDITOR, {}, ServerValue::FromBool (true));
    CallServer (DT_STREAM_PROCESSOR, DF_SHOW_PLUGIN_BROWSER, ServerValue::FromInt (tab), ServerValue::FromBool (true));
}
