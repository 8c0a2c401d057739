/*
 * Shows one position of a signal chain as a row with meters and a name, and turns clicks, drags
 * and menu picks on it into server calls. SetProcessor gives the row its track and position; later
 * uses look the processor up again, so no model pointer is kept between calls. A press selects the
 * track and processor first, and the drag or editor call that follows works on that selection.
 * Deleting takes a longer path: menu, modalStateFinished, confirm dialog, DialogFinished, then the
 * remove call.
 */
#include "views/song/StreamProcessorControl.h"

#include "app/CustomMessage.h"
#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/ServerTextHelpers.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/NameDialogs.h"
#include "ui/PopupWindow.h"
#include "ui/UiScheme.h"

namespace
{
// A bypassed processor's faint edge; a processor in use has its fill's opaque edge.
const juce::Colour bypassedOutline = juce::Colours::black.withAlpha (0.3f);
} // namespace

// The names are matching keys: the drag source writes one and the drop target compares it with its
// own, so both sides must take them from here.
juce::String GetProcessorKindName (int processorType)
{
    switch (processorType)
    {
        case StreamProcessorData::midiEffect:  return "MIDI_EFFECT";
        case StreamProcessorData::audioEffect: return "AUDIO_EFFECT";
        case StreamProcessorData::instrument:  return "GENERATOR";
        default:                               return {};
    }
}

// Asks the server without an index, so the text describes whichever processor is selected; the
// caller has to select the dragged one first. An audio effect called Reverb gives
// "AUDIO_EFFECT\nReverb\n".
juce::String MakeProcessorDragDescription()
{
    const int type = CallServerDirect (DT_STREAM_PROCESSOR, DF_TYPE).GetInt();
    const auto name = CallServerDirect (DT_STREAM_PROCESSOR, DF_NAME).GetString();
    return GetProcessorKindName (type) + "\n" + name + "\n";
}

juce::String GetDragDescriptionKind (const juce::var& description)
{
    const auto lines = juce::StringArray::fromLines (description.toString());
    // "KIND\nname\n" splits into three lines, the last empty.
    if (lines.size() < 2)
        return {};
    return lines[0];
}

//==================================================================================================
StreamProcessorControl::StreamProcessorControl()
{
    SetOwnerComponent (this);
    SetTarget (DT_STREAM_PROCESSOR, DF_SHOW_PLUGIN_EDITOR, -1);
    // Same order as the Meters enum, since the loop index picks both the server function and the
    // place in meters.
    const int functions[] = { DF_AUDIO_INPUT_VU, DF_AUDIO_OUTPUT_VU, DF_MIDI_INPUT_VU, DF_MIDI_OUTPUT_VU };
    for (size_t i = 0; i < meters.size(); ++i)
    {
        auto meter = std::make_unique<VUMeter>();
        meter->SetTarget (DT_STREAM_PROCESSOR, functions[i], -1);
        if (i == audioOutMeter)
            meter->SetStereo (true);
        if (i == midiInMeter || i == midiOutMeter)
        {
            meter->SetStereo (false);
            meter->SetPlain (true);
        }
        meter->setInterceptsMouseClicks (false, false);
        meter->StartMetering();
        // Added hidden; SetProcessor shows the meters that suit the processor's type.
        addChildComponent (*meter);
        meters[i] = std::move (meter);
    }
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setFont (GetSchemeFont (2));
    nameLabel.setMinimumHorizontalScale (1.0f);
    nameLabel.setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().text);
    nameLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (nameLabel);
}

// A delete question still open would answer to a destroyed listener, so it is detached here. The
// safe pointer is null once the dialog is gone.
StreamProcessorControl::~StreamProcessorControl()
{
    if (auto* dialog = deleteDialog.getComponent())
        dialog->SetDialogListener (nullptr);
}

// Gives null when a link on the way to the chain is missing. A negative track index yields no
// rack, whatever GetTrack answers for it, and a negative chainIndex stands for the rack's selected
// chain.
SignalChainData* StreamProcessorControl::FindChain() const
{
    RackData* rack = nullptr;
    if (masterBusMode)
        rack = GetGlobalMasterBus();
    else if (auto* track = GetTrack (trackIndex); track != nullptr && trackIndex >= 0)
        rack = track->GetOutputRack();
    if (rack == nullptr)
        return nullptr;
    const int at = chainIndex < 0 ? rack->GetSelectedChildIndex() : chainIndex;
    return rack->GetSignalChain (at);
}

StreamProcessorData* StreamProcessorControl::FindProcessor (int at) const
{
    auto* chain = FindChain();
    if (chain == nullptr || at < 0 || at >= chain->GetCount())
        return nullptr;
    return chain->GetProcessor (at);
}

// Name and meters are refreshed whenever a processor is found, even with unchanged indices,
// because the chain may hold another processor at that position by now. The server index is passed
// on just when the position changes.
void StreamProcessorControl::SetProcessor (int newTrack, int newProcessor)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (newTrack != trackIndex)
    {
        // Stored before FindProcessor runs, which reads trackIndex through FindChain.
        trackIndex = newTrack;
        repaint();
    }
    chainIndex = 0;
    if (auto* processor = FindProcessor (newProcessor))
    {
        const int type = processor->GetProcessorType();
        // A MIDI effect has MIDI on both sides, an instrument MIDI in and audio out, an audio
        // effect audio on both sides.
        const bool midiIn = type == StreamProcessorData::midiEffect || type == StreamProcessorData::instrument;
        const bool midiOut = type == StreamProcessorData::midiEffect;
        const bool audioIn = type == StreamProcessorData::audioEffect;
        const bool audioOut = type == StreamProcessorData::audioEffect || type == StreamProcessorData::instrument;
        meters[midiInMeter]->setVisible (midiIn);
        meters[midiOutMeter]->setVisible (midiOut);
        meters[audioInMeter]->setVisible (audioIn);
        meters[audioOutMeter]->setVisible (audioOut);
        nameLabel.setText (processor->GetName(), juce::dontSendNotification);
    }
    if (newProcessor != processorIndex)
    {
        processorIndex = newProcessor;
        SetIndex (processorIndex);
        for (auto& meter : meters)
            meter->SetIndex (processorIndex);
        repaint();
    }
}

// Audio and MIDI meters can share a side, since SetProcessor shows at most one of them there. With
// a border of 2, a corner of 6, a meter width of 8 and a row 200 wide, inputs start at 8, outputs
// at 184, and the name runs from 18 to 182. It is measured from the audio meters even when they
// are hidden, so it keeps its place for every type.
void StreamProcessorControl::resized()
{
    const auto& m = GetDrawingMetrics();
    const int w = getWidth(), h = getHeight();
    const int e = m.borderUnit + juce::roundToInt (m.cornerSize), s = m.minimumMeterWidth;
    meters[audioInMeter]->setBounds (e, e, s, h - 2 * e);
    meters[midiInMeter]->setBounds (e, e, s / 2, h - 2 * e);
    meters[audioOutMeter]->setBounds (w - e - s, e, s, h - 2 * e);
    meters[midiOutMeter]->setBounds (w - e - s, e, s / 2, h - 2 * e);
    const int left = meters[audioInMeter]->getRight() + m.borderUnit;
    const int right = meters[audioOutMeter]->getX() - m.borderUnit;
    nameLabel.setBounds (left, m.borderUnit, juce::jmax (0, right - left), h - 2 * m.borderUnit);
}

void StreamProcessorControl::paint (juce::Graphics& g)
{
    if (! masterBusMode && trackIndex < 0)
        return;
    const auto& m = GetDrawingMetrics();
    const int b = m.borderUnit, w = getWidth(), h = getHeight();
    const bool hover = isMouseOverOrDragging (true);
    if (auto* processor = FindProcessor (processorIndex))
    {
        const auto fill = GetDrawingPalette().GetColour (34);
        auto style = MakePanelStyle (b, b, w - 2 * b, h - 2 * b, hover ? fill.contrasting (SchemeMetrics::hoverAmount) : fill,
                                     processor->GetBypass() ? bypassedOutline : fill);
        style.gradient = true;
        DrawPanel (g, style);
        return;
    }
    if (instrumentSlot)
    {
        DrawAddButton (g, TRANS ("Instrument"), w, h, hover);
        return;
    }
    auto* chain = FindChain();
    if (chain == nullptr)
        return;
    // An empty slot beyond the first offers an effect just when the position before it holds a
    // processor: slot 3 asks for processor 2. At the instrument's position, unless
    // IsChainTypeFlag2 holds, the predecessor stays null. Slot 0 is drawn regardless of it.
    StreamProcessorData* predecessor = nullptr;
    if (processorIndex != chain->GetInstrumentIndex() || chain->IsChainTypeFlag2())
        predecessor = processorIndex - 1 < 0 ? chain->GetProcessor (chain->GetSelectedChildIndex())
                                             : chain->GetProcessor (processorIndex - 1);
    if (processorIndex < 1 || predecessor != nullptr)
        DrawAddButton (g, TRANS ("Effect"), w, h, hover);
}

void StreamProcessorControl::mouseDown (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    held = false;
    // The track is selected before the count is asked, because that question names no track. A
    // press on an empty slot leaves pressAccepted false, so no drag can start from it.
    CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (trackIndex));
    pressAccepted = false;
    const int count = CallServerDirect (DT_STREAM_PROCESSOR, DF_LIST_SIZE).GetInt();
    if (processorIndex < 0 || processorIndex >= count)
        return;
    pressAccepted = true;
    CallServer (DT_STREAM_PROCESSOR, DF_SELECT, ServerValue::FromInt (processorIndex));
    if (! IsRightClick (e))
        return;
    auto* chain = GetSignalChain (-1);
    if (chain == nullptr)
        return;
    // In the instrument slot the menu opens just for a built-in generator; a negative plug-in type
    // gets none.
    if (! instrumentSlot)
        ShowContextMenu();
    else if (chain->HasInstrument())
        if (auto* generator = chain->GetInstrument(); generator != nullptr && generator->GetInternalPluginType() >= 0)
            ShowContextMenu();
}

// One press starts at most one drag, as pressAccepted is cleared before startDragging. Instruments
// stay where they are. The description names the selected processor, which is this row's because
// mouseDown selected it.
void StreamProcessorControl::mouseDrag (const juce::MouseEvent& e)
{
    if (! pressAccepted || e.getDistanceFromDragStart() <= GetDrawingMetrics().dragThreshold)
        return;
    if (CallServerDirect (DT_STREAM_PROCESSOR, DF_TYPE).GetInt() == StreamProcessorData::instrument)
        return;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr || container->isDragAndDropActive())
        return;
    pressAccepted = false;
    container->startDragging (MakeProcessorDragDescription(), this, juce::ScaledImage(), false);
}

// The editor opens on release, once the press has proved to be neither a drag nor a hold; after a
// hold the menu is already up. The second release of a double click is ignored, so the editor is
// asked for once.
void StreamProcessorControl::mouseUp (const juce::MouseEvent& e)
{
    auto* chain = GetSignalChain (-1);
    if (chain == nullptr || held || ! IsLeftClick (e) || e.getDistanceFromDragStart() >= GetDrawingMetrics().dragThreshold
        || e.getNumberOfClicks() != 1)
        return;
    if (! instrumentSlot)
    {
        if (processorIndex >= 0 && processorIndex < chain->GetCount())
        {
            CallServer (DT_STREAM_PROCESSOR, DF_SELECT, ServerValue::FromInt (processorIndex));
            // The later editor call names no processor, so the select before it decides whose
            // editor opens. Posting lets the mouse handler return first.
            postMessage (new CustomMessage (openEditorMessage, 0, {}));
        }
        return;
    }
    if (! chain->HasInstrument())
        return;
    const auto generator = CallServerDirect (DT_STREAM_PROCESSOR, DF_GENERATOR_INDEX);
    // Built-in types start at 0 (the drum sampler); a hosted plug-in answers -1.
    const int builtIn = CallServerDirect (DT_STREAM_PROCESSOR, DF_INTERNAL_PLUGIN_TYPE, generator).GetInt();
    CallServer (DT_STREAM_PROCESSOR, DF_SELECT, ServerValue::FromInt (processorIndex));
    if (builtIn >= 0)
        postMessage (new CustomMessage (openEditorMessage, 0, {}));
}

void StreamProcessorControl::handleMessage (const juce::Message& message)
{
    // The message belongs to this slot: a slot deleted before it arrives gets nothing.
    if (auto* custom = dynamic_cast<const CustomMessage*> (&message); custom != nullptr && custom->id == openEditorMessage)
        CallServer (DT_STREAM_PROCESSOR, DF_SHOW_PLUGIN_EDITOR, {}, ServerValue::FromBool (true));
}

// The flag goes up first, so the release that ends this press does not open the editor as well.
void StreamProcessorControl::ClickAndHold()
{
    held = true;
    ShowContextMenu();
}

void StreamProcessorControl::ShowContextMenu()
{
    TB_ASSERT_MESSAGE_THREAD;
    juce::PopupMenu menu;
    // Delete is offered for plug-in types 0 and up, the built-in ones; for others the menu starts
    // with the shared entries. The pick comes back through modalStateFinished.
    if (auto* processor = GetStreamProcessor (processorIndex); processor != nullptr && processorIndex >= 0
                                                               && processor->GetInternalPluginType() >= 0)
    {
        auto text = TRANS ("Delete");
        const auto kind = GetDataTypeDisplayName (DT_STREAM_PROCESSOR, processorIndex);
        if (kind.isNotEmpty())
            text << " " << kind;
        juce::PopupMenu::Item item (text);
        item.itemID = deleteItem;
        if (auto icon = GetSchemeImage ("delete_icon.svg"); icon.isValid())
        {
            auto drawable = std::make_unique<juce::DrawableImage>();
            drawable->setImage (icon);
            item.image = std::move (drawable);
        }
        menu.addItem (std::move (item));
    }
    AddContextMenuItems (menu);
    if (GetOptions().lesson_editor_mode.load())
        menu.addItem (chainLessonStepItem, TRANS ("Add Lesson Step For Entire Audio Effects Chain"));
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (menu, this, nullptr, PopupWindow::placeAtMouse);
}

void StreamProcessorControl::modalStateFinished (int result)
{
    BaseGuiControl::modalStateFinished (result);
    if (result == deleteItem)
    {
        auto* dialog = new ConfirmDeleteDialog (DT_STREAM_PROCESSOR, processorIndex);
        // The listener and the safe pointer are set before the dialog is shown, since
        // DialogFinished ignores an answer from a dialog that is not in deleteDialog.
        dialog->SetDialogListener (this);
        deleteDialog = dialog;
        ShowDialog (dialog);
    }
    else if (result == chainLessonStepItem)
        CallServer (DT_LESSON_STEP, DF_ADD, ServerValue::FromInt (DT_STREAM_PROCESSOR), ServerValue::FromInt (DF_LIST_SIZE));
}

// The cast holds because deleteDialog is given a dialog in modalStateFinished alone, and that is a
// ConfirmDeleteDialog. A result of 0 or less leaves the processor in place.
void StreamProcessorControl::DialogFinished (CommonDialog* dialog, int result)
{
    if (dialog != deleteDialog.getComponent())
        return;
    deleteDialog = nullptr;
    // The chain may have changed under the open question: only the processor it named goes.
    if (result > 0 && static_cast<ConfirmDeleteDialog*> (dialog)->StillHoldsObject())
        CallServer (DT_STREAM_PROCESSOR, DF_REMOVE, ServerValue::FromInt (processorIndex));
}

// The empty kind is turned away first, as an empty text would equal the empty name of a type that
// has no kind.
bool StreamProcessorControl::isInterestedInDragSource (const SourceDetails& details)
{
    const auto kind = GetDragDescriptionKind (details.description);
    if (kind.isEmpty())
        return false;
    return kind == GetProcessorKindName (CallServerDirect (DT_STREAM_PROCESSOR, DF_TYPE, ServerValue::FromInt (processorIndex)).GetInt());
}

// DF_SELECT without a value reads the selection, which is the dragged processor's position.
// Dropping 4 on row 2 moves list index 4 to 2 and then selects 2, so the selection follows the
// processor.
void StreamProcessorControl::itemDropped (const SourceDetails& details)
{
    if (details.sourceComponent == nullptr)
        return;
    const int selected = CallServer (DT_STREAM_PROCESSOR, DF_SELECT).GetInt();
    if (selected == processorIndex)
        return;
    CallServer (DT_STREAM_PROCESSOR, DF_LIST_INDEX, ServerValue::FromInt (selected), ServerValue::FromInt (processorIndex));
    CallServer (DT_STREAM_PROCESSOR, DF_SELECT, ServerValue::FromInt (processorIndex));
    if (GetSignalChain (-1) != nullptr)
        NotifyGui (DT_STREAM_PROCESSOR, DF_SELECT, ServerValue::FromInt (processorIndex));
}
