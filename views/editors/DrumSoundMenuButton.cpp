/*
 * Builds the drum sound menu from the server's current state, shows it in the shared popup and
 * turns the chosen item into a server call or a dialog. The menu's result goes to the receiver's
 * modalStateFinished, which asks for the selection again and does not rely on the one the menu was
 * built with. Because building and showing are free functions, another component can open the same
 * menu with its own receiver and anchor. The button itself paints a cached name, which RefreshName
 * brings up to date.
 */
#include "views/editors/DrumSoundMenuButton.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/TextHelpers.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/NameDialogs.h"
#include "ui/PopupWindow.h"
#include "ui/SaveDialogs.h"
#include "ui/UiScheme.h"

namespace
{
// The text is a translation key, so callers pass it untranslated. A null image name gives an item
// without an icon.
void AddMenuItem (juce::PopupMenu& menu, int id, const juce::String& text, const char* imageName, bool enabled)
{
    auto item = juce::PopupMenu::Item (TRANS (text)).setID (id).setEnabled (enabled);
    if (imageName != nullptr)
        item.setImage (std::make_unique<juce::DrawableImage> (GetSchemeImage (imageName)));
    menu.addItem (std::move (item));
}
} // namespace

// Without a drum sampler only Duplicate and Clear Row of Notes remain. Renaming and moving also
// need a sound that can be edited.
juce::PopupMenu BuildDrumSoundMenu()
{
    TB_ASSERT_MESSAGE_THREAD;
    const int sel = CallServerDirect (DT_DRUM_SOUND, DF_SELECT).GetInt();
    const bool sampler = CallServerDirect (DT_DRUM_SAMPLER, DF_IS_USED).GetBool();
    const int count = CallServerDirect (DT_DRUM_SAMPLER, DF_LIST_SIZE).GetInt();
    const bool editable = CallServerDirect (DT_DRUM_SOUND, DF_CAN_EDIT).GetBool();

    juce::PopupMenu menu;
    if (sampler)
    {
        AddMenuItem (menu, DrumSoundMenuButton::changeSoundItem, "Change Sound", "replace_icon.svg", true);
        if (editable)
            AddMenuItem (menu, DrumSoundMenuButton::renameItem, "Rename", "rename_icon.svg", true);
        menu.addSeparator();
    }
    AddMenuItem (menu, DrumSoundMenuButton::duplicateItem, "Duplicate", "duplicate_icon.svg", true);
    menu.addSeparator();
    if (sampler && editable)
    {
        // The ends of the list disable one direction each: of three sounds, the first (sel 0) can
        // only move down, and the last (sel 2) only up, since 2 < 3 - 1 is false.
        AddMenuItem (menu, DrumSoundMenuButton::moveUpItem, "Move Up", "move_up_icon.svg", sel > 0);
        AddMenuItem (menu, DrumSoundMenuButton::moveDownItem, "Move Down", "move_down_icon.svg", sel < count - 1);
        menu.addSeparator();
    }
    AddMenuItem (menu, DrumSoundMenuButton::clearRowItem, "Clear Row of Notes", nullptr, true);
    menu.addSeparator();
    if (sampler)
    {
        AddMenuItem (menu, DrumSoundMenuButton::saveKitItem, "Save Drum kit", nullptr, true);
        menu.addSeparator();
        AddMenuItem (menu, DrumSoundMenuButton::deleteItem, "Delete Sound", "delete_icon.svg", true);
    }
    return menu;
}

// The receiver and the anchor are separate so that a hidden button can take the result while the
// menu opens beside a visible component. With no shared popup nothing is shown.
void ShowDrumSoundMenu (DrumSoundMenuButton& receiver, juce::Component* anchor, int placement)
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto menu = BuildDrumSoundMenu();
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (menu, &receiver, anchor, placement);
}

//==================================================================================================
DrumSoundMenuButton::DrumSoundMenuButton()
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("DrumSoundMenuButton");
    SetOwnerComponent (this);
    SetTarget (DT_DRUM_SOUND, DF_MENU, -1);
}

// Compares the translated text, which is what paint draws, so a repeated refresh with the same
// name costs no repaint.
void DrumSoundMenuButton::SetName (const juce::String& name)
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto shown = TranslateKeepingNumber (name);
    if (shown == shownName)
        return;
    shownName = shown;
    repaint();
}

void DrumSoundMenuButton::RefreshName()
{
    TB_ASSERT_MESSAGE_THREAD;
    // The selected index is passed on explicitly, so the name belongs to the same sound the
    // selection call returned.
    const auto sel = CallServerDirect (DT_DRUM_SOUND, DF_SELECT);
    SetName (CallServerDirect (DT_DRUM_SOUND, DF_NAME, sel).GetString());
}

void DrumSoundMenuButton::paint (juce::Graphics& g)
{
    const auto& metrics = GetDrawingMetrics();
    const auto& roles = GetDrawingPalette().GetRoles();
    const int m = metrics.border;
    DrawPanelInRect (g, getLocalBounds().reduced (m), roles.button, juce::Colours::transparentBlack);
    const auto icon = GetSchemeImage ("options_icon.svg");
    // Stays 0 when the scheme has no such icon, and the text then moves left into the free space.
    int iconWidth = 0;
    if (icon.isValid())
    {
        iconWidth = icon.getWidth();
        g.drawImageAt (icon, 3 * m, getHeight() / 2 - icon.getHeight() / 2);
    }
    g.setColour (roles.text);
    g.setFont (GetSchemeFont (2));
    // With a 16 pixel icon, m = 2 and a width of 200, the icon covers 6 to 22 and this area 24 to
    // 198; the reduction by m below leaves 26 to 196 for the name.
    const juce::Rectangle<int> area (iconWidth + 4 * m, 0, getWidth() - iconWidth - 5 * m, getHeight());
    g.drawText (shownName, area.reduced (m), juce::Justification::centredLeft, false);
}

// Any press other than a right click opens the drum sound menu at once, without waiting for the
// release.
void DrumSoundMenuButton::mouseDown (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (IsRightClick (e))
    {
        ShowContextMenu();
        return;
    }
    ShowDrumSoundMenu (*this, this, PopupWindow::placeBelow);
}

void DrumSoundMenuButton::mouseUp (const juce::MouseEvent&)
{
    // The press opened the menu; the release must not click the button as well.
}

// The base class sees each result first, then the drum sound items are handled. Rename and save
// only open a dialog here; the other items go straight to the server.
void DrumSoundMenuButton::modalStateFinished (int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    BaseGuiControl::modalStateFinished (result);
    const auto sel = CallServerDirect (DT_DRUM_SOUND, DF_SELECT);
    const int selected = sel.GetInt();
    const auto yes = ServerValue::FromBool (true);
    switch (result)
    {
        case changeSoundItem:
            CallServer (DT_SONG, DF_SHOW_DRUM_SOUND_BROWSER, {}, yes, ServerValue::FromBool (false));
            break;
        case renameItem:
            ShowDialog (new RenameDialog (CallServerDirect (DT_DRUM_SOUND, DF_NAME).GetString(), TRANS ("Rename Drum Sound"),
                                          DT_DRUM_SOUND, DF_NAME, -1));
            break;
        case duplicateItem:
            CallServer (DT_DRUM_SOUND, DF_DUPLICATE, sel);
            break;
        case moveUpItem:
            // The menu enables this item only above index 0, so a sound at 2 goes to 1 and the
            // first is not sent to -1. Move Down mirrors it with the last index.
            CallServer (DT_DRUM_SOUND, DF_LIST_INDEX, sel, ServerValue::FromInt (selected - 1));
            break;
        case moveDownItem:
            CallServer (DT_DRUM_SOUND, DF_LIST_INDEX, sel, ServerValue::FromInt (selected + 1));
            break;
        case clearRowItem:
        {
            // Without a drum sampler no pad is selected: a row header knows its pitch, this
            // button then has none to clear.
            const int pitch = rowPitch >= 0 ? rowPitch : selected >= 0 ? 36 + selected : -1;
            // With rowPitch at -1 and sound 5 selected the pitch is 36 + 5 = 41; a rowPitch of 50
            // wins whatever is selected. When both are negative the result is -1 and nothing is
            // sent.
            if (pitch >= 0)
                CallServer (DT_NOTE, DF_REMOVE_RANGE, ServerValue::FromInt (pitch));
            break;
        }
        case saveKitItem:
            ShowSaveDialog (".drumkit", TRANS ("Save Drum Kit"), TRANS ("Drum Kits"),
                            juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::DrumKits)), DT_DRUM_KIT, {}, 0, false);
            break;
        case deleteItem:
            CallServer (DT_DRUM_SOUND, DF_REMOVE);
            break;
        // A menu dismissed without a choice returns 0 and ends here.
        default:
            break;
    }
}
