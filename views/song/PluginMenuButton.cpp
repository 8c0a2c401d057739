/*
 * Builds a menu from the selected slot's state on the server, shows it on a mouse press and
 * carries out the chosen item. BuildMenu asks the server afresh each time, so nothing about the
 * slot is cached here. The choice comes back to modalStateFinished, which calls the server
 * directly or opens a dialog; DialogFinished then completes the SFZ import. The inherited dataType
 * decides whether the calls go to a normal slot or a drum sound's slot.
 */
#include "views/song/PluginMenuButton.h"

#include "app/OptionsData.h"
#include "app/ServerTextHelpers.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/CommonDialog.h"
#include "ui/FileBrowserBig.h"
#include "ui/FileDialogs.h"
#include "ui/NameDialogs.h"
#include "ui/PopupWindow.h"

namespace
{
// Types 11 to 14 and 25 pass: 12 does, 15 does not, nor does the -1 that BuildMenu treats as a
// hosted plug-in.
bool IsSfzSampler (int type) noexcept
{
    return (type >= 11 && type <= 14) || type == 25;
}

// Falls back to the home folder where the desktop folder does not exist.
juce::File SfzStartFolder()
{
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    return desktop.isDirectory() ? desktop : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}
}

PluginMenuButton::PluginMenuButton()
{
    SetOwnerComponent (this);
}

int PluginMenuButton::GetProgramType() const
{
    return dataType == DT_DRUM_SOUND_STREAM_PROCESSOR ? DT_DRUM_SOUND_PLUGIN_PROGRAM : DT_PLUGIN_PROGRAM;
}

juce::PopupMenu PluginMenuButton::BuildMenu() const
{
    const int t = dataType;
    const auto slot = CallServerDirect (t, DF_SELECT);
    const auto ask = [t, &slot] (int f) { return CallServerDirect (t, f, slot); };
    juce::PopupMenu menu;
    // An empty menu is the signal for "no menu": mouseDown checks the item count and opens
    // nothing.
    if (! ask (DF_IS_SLOT_USED).GetBool() || ! ask (DF_CAN_EDIT).GetBool())
        return menu;
    const auto generator = CallServerDirect (t, DF_GENERATOR_INDEX);
    // The drum sampler in the instrument slot has its own editor's menu.
    if (slot.GetInt() == generator.GetInt() && CallServerDirect (t, DF_INTERNAL_PLUGIN_TYPE, generator).GetInt() == 0)
        return menu;

    const bool showsList = CallServerDirect (t, DF_SHOW_EDITOR_PREFERENCE).GetInt() != 0;
    // The text names the view the item switches to, not the one showing now.
    menu.addItem (toggleEditorItem, showsList ? "Show Plugin" : "Show Parameters");
    menu.addSeparator();
    const int internalType = CallServerDirect (t, DF_INTERNAL_PLUGIN_TYPE).GetInt();
    // Type -1 gets the CC item here and every other type the preset items below, so no menu holds
    // both.
    if (internalType == -1)
        menu.addItem (blockCcsItem, "Block All Raw MIDI CCs", true, CallServerDirect (t, DF_BLOCK_CCS).GetBool());
    // The item appears only for a plug-in that reports latency. The program-wide option enables it
    // and the slot's own flag ticks it, so a ticked item can still be greyed out.
    if (CallServerDirect (t, DF_LATENCY).GetInt() > 0)
        menu.addItem (delayCompensationItem, "Use Plugin Delay Compensation", GetOptions().use_delay_compensation.load(),
                      CallServerDirect (t, DF_DELAY_COMPENSATION).GetBool());
    menu.addSeparator();
    const auto kind = GetDataTypeDisplayName (t, slot.GetInt());
    menu.addItem (deleteItem, kind.isEmpty() ? TRANS ("Delete") : TRANS ("Delete") + " " + TRANS (kind));
    menu.addSeparator();
    if (internalType != -1)
    {
        menu.addItem (addPresetItem, "Add Preset");
        menu.addItem (removePresetItem, "Remove Preset");
        menu.addItem (renamePresetItem, "Rename Preset");
    }
    if (IsSfzSampler (internalType))
    {
        menu.addSeparator();
        menu.addItem (importSfzItem, "Import SFZ");
    }
    if (GetOptions().lesson_editor_mode.load())
    {
        menu.addSeparator();
        menu.addItem (addLessonStepItem, TRANS ("Add Lesson Step"));
    }
    return menu;
}

void PluginMenuButton::mouseDown (const juce::MouseEvent&)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto menu = BuildMenu();
    if (menu.getNumItems() > 0)
        PopupWindow::GetShared()->ShowMenu (menu, this, this, 16);
}

// Reads the flag and sends its opposite, so a flag that is off goes out as true.
void PluginMenuButton::ToggleFlag (int flagFunction)
{
    const bool on = CallServerDirect (dataType, flagFunction).GetBool();
    CallServer (dataType, flagFunction, {}, ServerValue::FromBool (! on));
}

void PluginMenuButton::modalStateFinished (int result)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (result == addLessonStepItem)
    {
        CallServer (DT_LESSON_STEP, DF_ADD, ServerValue::FromInt (dataType), ServerValue::FromInt (DF_SHOW_PLUGIN_EDITOR),
                    CallServerDirect (dataType, DF_SELECT));
        return;
    }
    BaseGuiControl::modalStateFinished (result);
    const int slot = CallServerDirect (dataType, DF_SELECT).GetInt();
    const int programs = GetProgramType();
    CommonDialog* dialog = nullptr;
    switch (result)
    {
        // PluginView::UpdateGui answers this function by swapping the editor and the parameter
        // list.
        case toggleEditorItem: NotifyGui (DT_STREAM_PROCESSOR, DF_SHOW_PLUGIN_PARAMETERS); break;
        case blockCcsItem: ToggleFlag (DF_BLOCK_CCS); break;
        case delayCompensationItem: ToggleFlag (DF_DELAY_COMPENSATION); break;
        case deleteItem: dialog = new ConfirmDeleteDialog (dataType, slot); break;
        case addPresetItem: dialog = new RenameDialog ("Preset", "Add A Preset", programs, DF_ADD, -1); break;
        case removePresetItem: CallServer (programs, DF_REMOVE); break;
        case renamePresetItem:
            dialog = new RenameDialog (CallServerDirect (programs, DF_NAME).GetString(), "Rename Preset", programs, DF_NAME, -1);
            break;
        case importSfzItem:
            dialog = new BigFileBrowserDialog ("Select a file", FileBrowserBigComponent::openMode, SfzStartFolder(), "*.sfz",
                                               "SFZ Files", {}, false);
            break;
        default: break;
    }
    if (dialog != nullptr)
    {
        // The listener is set before the dialog shows, so that its result reaches DialogFinished.
        // openDialog is a SafePointer: it owns nothing and turns null when the dialog is deleted.
        dialog->SetDialogListener (this);
        openDialog = dialog;
        ShowDialog (dialog);
    }
}

// The delete and preset dialogs report here too and fail the cast, so nothing more happens for
// them. An import needs result 1 and a file name that is not empty.
void PluginMenuButton::DialogFinished (CommonDialog* dialog, int result)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* browser = dynamic_cast<BigFileBrowserDialog*> (dialog); browser != nullptr && result == 1 && browser->GetFileName().isNotEmpty())
        CallServer (DT_PLUGIN, DF_IMPORT_SFZ, ServerValue::FromString (browser->GetFileName()));
}
