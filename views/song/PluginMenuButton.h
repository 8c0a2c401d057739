#pragma once

#include "ui/CommonDialog.h"

#include "ui/ButtonControl.h"
#include "ui/ModalDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>


/** The plug-in panel's menu of the selected slot: editor or parameters, the hosted plug-in's CC
    blocking and delay compensation, delete, the built-in plug-in's presets and SFZ import. An
    empty or read-only slot has no menu, nor the drum sampler in the instrument slot. Message
    thread. */
class PluginMenuButton : public ButtonControl,
                         public ModalDialogListener
{
public:
    enum Items
    {
        toggleEditorItem = 1,
        blockCcsItem,
        delayCompensationItem,
        deleteItem,
        addPresetItem,
        removePresetItem,
        renamePresetItem,
        importSfzItem
    };

    PluginMenuButton();

    /** The menu for the selected slot, or an empty one when the slot has none. */
    juce::PopupMenu BuildMenu() const;

    void mouseDown (const juce::MouseEvent& event) override;
    void modalStateFinished (int result) override;
    void DialogFinished (CommonDialog* dialog, int result) override;

    CommonDialog* GetOpenDialog() const noexcept { return openDialog.getComponent(); }

private:
    int GetProgramType() const;
    void ToggleFlag (int flagFunction);

    juce::Component::SafePointer<CommonDialog> openDialog;
};
