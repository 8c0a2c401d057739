/*
 * Opens a scene's menu and carries out the item picked from it. A left press only sends commands;
 * ServerValueChanged matches the returning notification to this scene and calls ShowMenu, which
 * builds the items from the server's present state. The chosen id then arrives in
 * modalStateFinished, which turns it into a server command or a dialog for the scene held at that
 * time. The item ids are the one link between building the menu and acting on it, so both sides
 * must change together.
 */
#include "views/song/ClipSceneMenuButton.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/ColorPickerDialog.h"
#include "ui/CommonDialog.h"
#include "ui/NameDialogs.h"
#include "ui/PopupWindow.h"
#include "ui/UiScheme.h"

namespace
{
void AddItem (juce::PopupMenu& menu, int id, const juce::String& text, const char* image, bool ticked = false)
{
    juce::PopupMenu::Item item (text);
    item.itemID = id;
    item.isTicked = ticked;
    item.image = std::make_unique<juce::DrawableImage> (GetSchemeImage (image));
    // The item owns its drawable through a unique pointer, so it is moved into the menu instead of
    // being copied.
    menu.addItem (std::move (item));
}
}

ClipSceneMenuButton::ClipSceneMenuButton (int newScene) : ButtonControl ("")
{
    MakeButtonTransparent (*this);
    SetImage (GetSchemeImage ("menu_icon.svg"), 0, 0);
    SetTarget (DT_CLIP_SCENE, DF_MENU, newScene);
    const auto& m = GetDrawingMetrics();
    setSize (m.controlWidth, m.controlHeight);
    // SetTarget gives the base class the index but does not fill the scene member, which the
    // commands and the notification test use.
    SetScene (newScene);
}

void ClipSceneMenuButton::SetScene (int newScene)
{
    scene = newScene;
    SetIndex (scene);
}

void ClipSceneMenuButton::mouseDown (const juce::MouseEvent& event)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto index = ServerValue::FromInt (scene);
    CallServer (DT_CLIP_SCENE, DF_SELECT, index);
    if (IsRightClick (event))
    {
        // A right press ends here with the context menu; without the return the scene's own menu
        // would be requested as well.
        BaseGuiControl::ShowContextMenu();
        return;
    }
    CallServer (DT_CLIP_SCENE, DF_SELECT, index);
    // The true value is what ServerValueChanged looks for in the second argument, so a
    // notification carrying false opens nothing.
    CallServer (DT_CLIP_SCENE, DF_SHOW_MENU, index, ServerValue::FromBool (true));
}

void ClipSceneMenuButton::ServerValueChanged (const ServerNotification& n)
{
    ButtonControl::ServerValueChanged (n);
    // The kind is tested before GetInt, so a notification whose first argument is not an integer
    // is never taken for a scene number. Each scene's button may see the same notification: with
    // index 3, only a button holding scene 3 goes on.
    if (n.target == DT_CLIP_SCENE && n.function == DF_SHOW_MENU && n.a1.GetKind() == ServerValue::kindInt
        && n.a1.GetInt() == scene && n.a2.GetBool())
        ShowMenu();
}

void ClipSceneMenuButton::ShowMenu()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* popup = PopupWindow::GetShared();
    if (popup == nullptr)
        return;
    const auto index = ServerValue::FromInt (scene);
    const bool follows = CallServerDirect (DT_CLIP_SCENE, DF_FOLLOW_PLAY_CURSOR, index).GetBool();
    juce::PopupMenu menu;
    // The popup is shared, so targets from an earlier menu are cleared before this menu adds its
    // own.
    popup->ClearItemTargets();
    AddItem (menu, addPartItem, "Add Part", "add_part_icon.svg");
    popup->AddItemTarget (addPartItem, DT_CLIP_SCENE, DF_ADD);
    menu.addSeparator();
    AddItem (menu, renameItem, "Rename", "rename_icon.svg");
    AddItem (menu, colourItem, "Color", "color_icon.svg");
    menu.addSeparator();
    AddItem (menu, followItem, "Part Follow", "follow_icon.svg", follows);
    if (follows)
    {
        // The loop count matters only to a scene that follows, so the submenu is left out
        // otherwise.
        const int count = CallServerDirect (DT_CLIP_SCENE, DF_LOOP_COUNT, index).GetInt();
        juce::PopupMenu counts;
        // The ids run from 70201 to 70208, and a count of 4 ticks 70204. A count above 8 still
        // shows in the submenu's title but ticks nothing.
        for (int n = 1; n <= 8; ++n)
            counts.addItem (firstLoopCountItem + n, juce::String (n), true, n == count);
        menu.addSubMenu ("Loop Count : " + juce::String (count), counts);
    }
    menu.addSeparator();
    AddItem (menu, duplicateItem, "Duplicate", "duplicate_icon.svg");
    popup->AddItemTarget (duplicateItem, DT_CLIP_SCENE, DF_DUPLICATE);
    AddItem (menu, cutItem, "Cut", "cut_icon.svg");
    AddItem (menu, copyItem, "Copy", "copy_icon.svg");
    // The paste question carries no scene index; the scene comes in only when the paste is sent.
    if (CallServerDirect (DT_CLIP_SCENE, DF_CAN_PASTE).GetBool())
        AddItem (menu, pasteItem, "Paste", "paste_icon.svg");
    menu.addSeparator();
    AddItem (menu, deleteItem, "Delete", "delete_icon.svg");
    popup->ShowMenu (menu, this, this, PopupWindow::placeBelow);
}

void ClipSceneMenuButton::modalStateFinished (int result)
{
    ButtonControl::modalStateFinished (result);
    const auto index = ServerValue::FromInt (scene);
    // The first id itself is excluded because the counts start at 1: result 70203 sends 3. The
    // range is wider than the eight items offered, so more counts can be added without changing
    // this test.
    if (result > firstLoopCountItem && result <= lastLoopCountItem)
    {
        CallServer (DT_CLIP_SCENE, DF_LOOP_COUNT, index, ServerValue::FromInt (result - firstLoopCountItem));
        return;
    }
    switch (result)
    {
        case renameItem:
            ShowDialog (new RenameDialog (CallServerDirect (DT_CLIP_SCENE, DF_NAME, index).GetString(), "Rename Part",
                                          DT_CLIP_SCENE, DF_NAME, scene));
            break;
        case colourItem:
            ShowDialog (new ColorPickerDialog (DT_CLIP_SCENE, scene));
            break;
        case followItem:
            // The flag is read again here instead of relying on the tick, so a change made while
            // the menu was open is flipped from its current value.
            CallServer (DT_CLIP_SCENE, DF_FOLLOW_PLAY_CURSOR, index,
                        ServerValue::FromBool (! CallServerDirect (DT_CLIP_SCENE, DF_FOLLOW_PLAY_CURSOR, index).GetBool()));
            break;
        case addPartItem:
            // The new part is added at the index after this one: from scene 2 the server is sent
            // 3.
            CallServer (DT_CLIP_SCENE, DF_ADD, ServerValue::FromInt (scene + 1));
            break;
        case duplicateItem: CallServer (DT_CLIP_SCENE, DF_DUPLICATE, index); break;
        case cutItem:       CallServer (DT_CLIP_SCENE, DF_CUT, index); break;
        case copyItem:      CallServer (DT_CLIP_SCENE, DF_COPY, index); break;
        case pasteItem:     CallServer (DT_CLIP_SCENE, DF_PASTE, index); break;
        case deleteItem:    CallServer (DT_CLIP_SCENE, DF_REMOVE, index); break;
        default: break;
    }
}
