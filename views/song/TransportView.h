#pragma once

#include "server/DataTypes.h"
#include "ui/ButtonControl.h"
#include "ui/ClickTests.h"
#include "views/song/SaveSongButton.h"
#include "views/song/SwitchViewButton.h"
#include "views/song/TransportControl.h"
#include "views/song/ClipViewToolboxWindow.h"
#include "views/song/TimelineToolboxWindow.h"
#include "views/song/ToolboxMenuButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The bar along the top of the song view: from the left the main menu, the logo, the
    transport control, save and share; at the right undo, redo, the view switch and the toolbox
    on one panel. It hides what does not fit (the logo first, then save and share, then the
    right group) and slides the transport when the extended transport opens. Message thread. */
class TransportView : public juce::Component,
                      private juce::ChangeListener
{
public:
    static constexpr int logoWidth = 139;

    TransportView();
    ~TransportView() override;

    /** The shell's song menu and share menu buttons live above the song view: the shell
        registers their maker at start. Without one (the song view's own tests) each is a
        named, empty placeholder. */
    enum MenuButtonKind { songMenuButton, shareMenuButton };
    static std::function<std::unique_ptr<juce::Component> (MenuButtonKind)> menuButtonMaker;

    void UpdateGui (const ServerNotification& notification);
    void UpdateUndoRedo();
    bool LogoFits() const;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

    const std::unique_ptr<juce::Component> mainMenuButtonHolder;
    juce::Component& mainMenuButton;
    juce::ImageComponent logo { "logo" };
    TransportControl transportControl;
    SaveSongButton saveButton;
    const std::unique_ptr<juce::Component> shareButtonHolder;
    juce::Component& shareButton;
    ButtonControl undoButton, redoButton;
    SwitchViewButton switchViewButton;
    TimelineToolboxWindow timelineToolboxWindow;
    ClipViewToolboxWindow clipViewToolboxWindow;
    ToolboxMenuButton toolboxButton { DT_SONG, &timelineToolboxWindow };
    juce::ComponentAnimator animator;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void AssignToolboxWindow();
    void AnimateExtendedTransport();
    int GetSaveWidth();

    LastClickRecord logoClicks;
    int saveWidth = 0;
};
