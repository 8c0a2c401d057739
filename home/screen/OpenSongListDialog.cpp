/*
 * Fills a song list from a library folder once, at construction, and turns the chosen item into a
 * load request to the server before it closes. The dialog is the list's callback, so its song
 * buttons report their path here instead of loading the song themselves.
 */
#include "home/screen/OpenSongListDialog.h"

#include "app/WindowScheme.h"
#include "home/screen/SongButton.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ButtonControl.h"
#include "ui/MainWindowContent.h"

OpenSongListDialog::OpenSongListDialog (const juce::String& title, bool templates) : CommonDialog (title)
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("OpenSongListDialog");
    GetOkButton().setVisible (false);
    list.SetAutoHideScrollBar (true);
    list.FillFromFolder (templates);
    // The buttons already exist at this point; SetCallback passes the dialog on to each of them.
    list.SetCallback (this);
    addAndMakeVisible (list);

    // 90 % of the main window.
    juce::Rectangle<int> area;
    if (auto* content = GetMainWindowContent())
        if (auto* parent = content->GetFloatingWindowParent())
            area = parent->getLocalBounds();
    // Without a main window, or with one that has no size yet, the primary display's user area is
    // the base.
    if (area.isEmpty())
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            area = display->userArea;
    setSize (juce::roundToInt (area.getWidth() * 0.9), juce::roundToInt (area.getHeight() * 0.9));
}

void OpenSongListDialog::SongChosen (const juce::String& path)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (path.isEmpty())
        CallServer (DT_SONG, DF_LOAD, ServerValue::MakeEmptyText());
    else
        CallServer (DT_SONG, DF_LOAD, ServerValue::FromString (SongButton::ResolveSongPath (path)));
    CloseDialog (1);
}

void OpenSongListDialog::LayoutContent()
{
    const auto m = WindowScheme::GetCurrentMetrics();
    const int margin = m.dialogMargin, buttonHeight = m.buttonHeight;
    auto& cancel = GetCancelButton();
    cancel.setBounds (getWidth() - margin - m.baseUnit, getHeight() - margin - buttonHeight, m.baseUnit, buttonHeight);
    const int top = margin + buttonHeight;
    // The list takes what is left above the Cancel button; jmax keeps both sizes from going
    // negative in a very small dialog.
    list.setBounds (margin, top, juce::jmax (0, getWidth() - 2 * margin), juce::jmax (0, cancel.getY() - m.marginSize - top));
}
