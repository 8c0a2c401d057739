#pragma once

#include "app/MainMenuButton.h"
#include "server/GuiCallback.h"
#include "ui/CommonDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stand-ins for the full-window views (the song view is views/song's, the home screen home/screen's) and the dialogs that the main window's content hosts,
// until their own subsystems replace them. Each offers only what the content calls. Message thread.

/** A stand-in dialog that only names the dialog it stands for (rename, open song, browsers,
    transfer, reward claim, hardware learning). */
class NamedDialogStandIn : public OkCancelDialog
{
public:
    NamedDialogStandIn (const juce::String& className, const juce::String& title);
};

/** The window scheme's colour by number; black while no scheme exists. */
juce::Colour GetShellColour (int index);
