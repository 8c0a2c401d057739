/*
 * Shows one position of an effect chain and lets the user open, add or delete the effect there.
 * Painting and clicking compare the slot's index with the chain's current length: below it the
 * slot is an effect, equal to it the add slot, beyond it blank. A release selects the slot on the
 * server and posts a message that opens the editor or the browser. Deleting passes from the menu
 * through a confirmation dialog, and DialogFinished sends the removal.
 */
#include "views/editors/DrumSoundStreamProcessorControl.h"

#include "app/CustomMessage.h"
#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/ServerTextHelpers.h"
#include "model/StreamProcessorData.h"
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
const float bypassedAlpha = 0.3f;
} // namespace

DrumSoundStreamProcessorControl::DrumSoundStreamProcessorControl()
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("DrumSoundStreamProcessorControl");
    SetOwnerComponent (this);
    SetTarget (DT_DRUM_SOUND_STREAM_PROCESSOR, DF_SHOW_PLUGIN_EDITOR, -1);
    // Both meters start at -1 like the slot itself; SetSlotIndex gives all of them their real
    // index.
    inputMeter.SetTarget (DT_DRUM_SOUND_STREAM_PROCESSOR, DF_AUDIO_INPUT_VU, -1);
    outputMeter.SetTarget (DT_DRUM_SOUND_STREAM_PROCESSOR, DF_AUDIO_OUTPUT_VU, -1);
    for (auto* meter : { &inputMeter, &outputMeter })
    {
        // The meters ignore the mouse, so hovering and clicking over them still reach the slot.
        meter->setInterceptsMouseClicks (false, false);
        meter->StartMetering();
        // Added hidden; the timer shows each meter once the effect proves to have channels on that
        // side.
        addChildComponent (*meter);
    }
    startTimer (meterPollMs);
}

// The dialog may outlive the slot, so it must be told to stop reporting here. The safe pointer is
// null if the dialog has already gone.
DrumSoundStreamProcessorControl::~DrumSoundStreamProcessorControl()
{
    TB_ASSERT_MESSAGE_THREAD;
    if (auto* dialog = deleteDialog.getComponent())
        dialog->SetDialogListener (nullptr);
}

// The slot and both meters must carry the same index, or the levels would belong to another effect
// than the name.
void DrumSoundStreamProcessorControl::SetSlotIndex (int index)
{
    TB_ASSERT_MESSAGE_THREAD;
    slotIndex = index;
    SetIndex (index);
    inputMeter.SetIndex (index);
    outputMeter.SetIndex (index);
}

// Asked afresh at each use and never cached, because the chain can change between two events.
int DrumSoundStreamProcessorControl::ChainLength() const
{
    return CallServerDirect (DT_DRUM_SOUND_SIGNAL_CHAIN, DF_LIST_SIZE).GetInt();
}

// With a width of 120, a border of 2 and meters 6 wide, e is 4: the meters cover 4 to 10 and 110
// to 116, and the text gets the 100 pixels between them. The text area is the same whether or not
// the meters are visible.
void DrumSoundStreamProcessorControl::resized()
{
    const auto& m = GetDrawingMetrics();
    const int e = m.border + m.border, meterWidth = m.minimumMeterWidth;
    const int h = getHeight() - 2 * e;
    inputMeter.setBounds (e, e, meterWidth, h);
    outputMeter.setBounds (getWidth() - e - meterWidth, e, meterWidth, h);
    textArea = { meterWidth + e, 0, getWidth() - 2 * e - 2 * meterWidth, getHeight() };
}

void DrumSoundStreamProcessorControl::paint (juce::Graphics& g)
{
    if (slotIndex < 0)
        return;
    const auto& m = GetDrawingMetrics();
    const auto& roles = GetDrawingPalette().GetRoles();
    const int n = ChainLength();
    const bool hover = isMouseOver (true);
    if (slotIndex < n)
    {
        const auto index = ServerValue::FromInt (slotIndex);
        const bool bypassed = CallServerDirect (DT_DRUM_SOUND_STREAM_PROCESSOR, DF_BYPASS, index).GetBool();
        const auto fill = hover ? roles.button.contrasting (SchemeMetrics::hoverAmount) : roles.button;
        // An active effect's outline has the fill's colour and so does not stand out; a bypassed
        // one gets a faint black edge and faded text.
        const auto outline = bypassed ? juce::Colours::black.withAlpha (bypassedAlpha) : fill;
        const int b = m.border;
        auto style = MakePanelStyle (b, b, getWidth() - 2 * b, getHeight() - 2 * b, fill, outline);
        style.gradient = true;
        DrawPanel (g, style);
        g.setColour (bypassed ? roles.text.withAlpha (bypassedAlpha) : roles.text);
        g.setFont (GetSchemeFont (2));
        g.drawText (CallServerDirect (DT_DRUM_SOUND_STREAM_PROCESSOR, DF_NAME, index).GetString(), textArea,
                    juce::Justification::centred, false);
    }
    else if (slotIndex == n)
        DrawAddButton (g, TRANS ("Effect"), getWidth(), getHeight(), hover);
}

// Polls the channel counts, as an effect may change them or be replaced. It does nothing while the
// slot is off screen.
void DrumSoundStreamProcessorControl::timerCallback()
{
    TB_ASSERT_MESSAGE_THREAD;
    if (! isShowing())
        return;
    int inputs = 0, outputs = 0;
    bool present = false;
    {
        // The length check and the lookup happen under one lock, and the processor and plugin
        // pointers are used only inside it. Just the counts and the flag leave the scope, so the
        // meters are shown or hidden after the lock is released.
        const ScopedServerLock sl;
        if (slotIndex >= 0 && slotIndex < ChainLength())
            if (auto* processor = GetDrumSoundStreamProcessor (slotIndex))
            {
                present = true;
                if (auto* plugin = processor->GetPlugin())
                {
                    inputs = plugin->getTotalNumInputChannels();
                    outputs = plugin->getTotalNumOutputChannels();
                }
            }
    }
    inputMeter.setVisible (present && inputs > 0);
    outputMeter.setVisible (present && outputs > 0);
}

// Each press starts with the hold flag cleared; ClickAndHold sets it and mouseUp reads it. A right
// click on the add slot or a blank one opens no menu.
void DrumSoundStreamProcessorControl::mouseDown (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    held = false;
    if (IsRightClick (e) && slotIndex >= 0 && slotIndex < ChainLength())
        ShowContextMenu();
}

void DrumSoundStreamProcessorControl::mouseUp (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (slotIndex < 0)
        return;
    // Selects before the click is judged, so a right click, a drag or a held press also selects
    // the slot. The order matters for the editor too: its later request names no slot.
    CallServer (DT_DRUM_SOUND_STREAM_PROCESSOR, DF_SELECT, ServerValue::FromInt (slotIndex));
    // Only a short, still, single left click goes on. On a double click the second release counts
    // two clicks and stops here, so the editor or browser is requested once.
    if (held || ! IsLeftClick (e) || e.getDistanceFromDragStart() >= GetDrawingMetrics().dragThreshold || e.getNumberOfClicks() != 1)
        return;
    const int n = ChainLength();
    // Posted, not called, so the window opens after this mouse event has been dealt with.
    if (slotIndex < n)
        postMessage (new CustomMessage (openEditorMessage, 0, {}));
    else if (slotIndex == n)
        postMessage (new CustomMessage (openBrowserMessage, 0, {}));
}

void DrumSoundStreamProcessorControl::handleMessage (const juce::Message& message)
{
    TB_ASSERT_MESSAGE_THREAD;
    auto* custom = dynamic_cast<const CustomMessage*> (&message);
    if (custom == nullptr)
        return;
    if (custom->id == openEditorMessage)
        CallServer (DT_DRUM_SOUND_STREAM_PROCESSOR, DF_SHOW_PLUGIN_EDITOR, {}, ServerValue::FromBool (true));
    else if (custom->id == openBrowserMessage)
        CallServer (DT_DRUM_SOUND_STREAM_PROCESSOR, DF_SHOW_PLUGIN_BROWSER, ServerValue::FromInt (2), ServerValue::FromBool (true));
}

// Nothing from the notification is stored; a repaint is enough because paint reads the name and
// bypass state again.
void DrumSoundStreamProcessorControl::ServerValueChanged (const ServerNotification& n)
{
    if (n.target != DT_STREAM_PROCESSOR && n.target != DT_DRUM_SAMPLER && n.target != DT_DRUM_SOUND_SIGNAL_CHAIN)
        return;
    if (n.function == DF_ADD || n.function == DF_REMOVE || n.function == DF_NAME || n.function == DF_SELECT || n.function == DF_BYPASS)
        repaint();
}

void DrumSoundStreamProcessorControl::ClickAndHold()
{
    TB_ASSERT_MESSAGE_THREAD;
    // Set even when no menu opens, so a long press on the add slot does not bring up the browser
    // on release.
    held = true;
    if (slotIndex >= 0 && slotIndex < ChainLength())
        ShowContextMenu();
}

void DrumSoundStreamProcessorControl::ShowContextMenu()
{
    TB_ASSERT_MESSAGE_THREAD;
    juce::PopupMenu menu;
    auto text = TRANS ("Delete");
    // When the slot's type has no display name the item reads just "Delete".
    const auto kind = GetDataTypeDisplayName (DT_DRUM_SOUND_STREAM_PROCESSOR, slotIndex);
    if (kind.isNotEmpty())
        text << " " << TRANS (kind);
    menu.addItem (juce::PopupMenu::Item (text).setID (deleteItem).setImage (
        std::make_unique<juce::DrawableImage> (GetSchemeImage ("delete_icon.svg"))));
    if (GetOptions().lesson_editor_mode.load())
    {
        menu.addItem (lessonStepItem, TRANS ("Add Lesson Step"));
        menu.addItem (chainLessonStepItem, TRANS ("Add Lesson Step For Entire Audio Effects Chain"));
    }
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (menu, this, this, PopupWindow::placeBelow);
}

// The delete item only opens a question; the effect stays until DialogFinished gets a positive
// answer.
void DrumSoundStreamProcessorControl::modalStateFinished (int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (result == deleteItem)
    {
        auto* dialog = new ConfirmDeleteDialog (DT_DRUM_SOUND_STREAM_PROCESSOR, slotIndex);
        // The listener and the pointer are set before the dialog is shown, because DialogFinished
        // accepts an answer only from the dialog held in deleteDialog.
        dialog->SetDialogListener (this);
        deleteDialog = dialog;
        ShowDialog (dialog);
    }
    else if (result == lessonStepItem)
        BaseGuiControl::modalStateFinished (result);   // a step for this slot's own address
    else if (result == chainLessonStepItem)
        CallServer (DT_LESSON_STEP, DF_ADD, ServerValue::FromInt (DT_STREAM_PROCESSOR), ServerValue::FromInt (DF_LIST_SIZE));
}

void DrumSoundStreamProcessorControl::DialogFinished (CommonDialog* dialog, int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    // An answer from any dialog but the latest delete question is ignored. This also makes the
    // cast below valid, as deleteDialog is only ever given a ConfirmDeleteDialog.
    if (dialog != deleteDialog.getComponent())
        return;
    deleteDialog = nullptr;
    // The chain may have changed while the question was open: only the effect it named goes.
    if (result > 0 && static_cast<ConfirmDeleteDialog*> (dialog)->StillHoldsObject())
        CallServer (DT_DRUM_SOUND_STREAM_PROCESSOR, DF_REMOVE, ServerValue::FromInt (slotIndex));
}
