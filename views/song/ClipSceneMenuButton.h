#pragma once

#include "ui/ButtonControl.h"

/** A scene header's menu button: a left press asks the server to show the scene's menu, and
    the menu opens on the server's notification, so whatever sends DF_SHOW_MENU for the scene
    (a lesson, a controller) opens it too. Message thread. */
class ClipSceneMenuButton : public ButtonControl
{
public:
    enum MenuItems
    {
        deleteItem = 1777, duplicateItem = 1778, cutItem = 1779, copyItem = 1780, pasteItem = 1781,
        renameItem = 1774, addPartItem = 1794, colourItem = 1822, followItem = 1862,
        firstLoopCountItem = 70200, lastLoopCountItem = 70299
    };

    explicit ClipSceneMenuButton (int scene);

    void SetScene (int newScene);
    int GetScene() const noexcept { return scene; }
    void ShowMenu();

    void mouseDown (const juce::MouseEvent& event) override;
    void ServerValueChanged (const ServerNotification& notification) override;
    void modalStateFinished (int result) override;

private:
    int scene = -1;
};
