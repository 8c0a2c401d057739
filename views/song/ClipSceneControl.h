#pragma once

#include "ui/BaseGuiControl.h"
#include "views/song/ClipSceneMenuButton.h"
#include "views/song/PlayClipSceneButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TrackListView;

/** The header of one clip scene column: the scene's name on a panel in its colour, the menu
    button and the play button; it selects the scene on a press and hands drags to the track
    list view, which moves the scene. Message thread. */
class ClipSceneControl : public juce::Component,
                         public BaseGuiControl
{
public:
    enum MenuItems { columnLessonStepItem = 1899, allScenesLessonStepItem = 1900 };

    ClipSceneControl (TrackListView* owner, int scene);

    void SetScene (int newScene);
    int GetScene() const noexcept { return scene; }
    void UpdateName();
    juce::String GetNameText() const { return nameLabel.getText(); }
    ClipSceneMenuButton& GetMenuButton() noexcept { return menuButton; }
    PlayClipSceneButton& GetPlayButton() noexcept { return playButton; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    void ServerValueChanged (const ServerNotification& notification) override;
    void ShowContextMenu() override;
    void modalStateFinished (int result) override;
    bool HighlightLessonStep (const LessonStepAddress& step) override;

private:
    TrackListView* owner;
    int scene = -1;
    juce::Label nameLabel;
    ClipSceneMenuButton menuButton;
    PlayClipSceneButton playButton;
};
