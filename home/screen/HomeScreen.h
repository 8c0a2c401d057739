#pragma once

#include "home/screen/HomeScreenAnimatedBackground.h"
#include "home/screen/HomeScreenCallback.h"
#include "server/GuiCallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class SongList;

/** What the main window shows while no song is edited: the cross-fading background and eight
    panels of round buttons and song lists through which the user starts a new song, opens one of
    theirs or a template, or starts a lesson. Every song action goes through the command server.
    Message thread. */
class HomeScreen : public juce::Component,
                   public HomeScreenCallback
{
public:
    enum Panel
    {
        newUserPanel = 0, topPanel = 1, openSongPanel = 2, lessonsPanel = 3,
        styleLessonsPanel = 4, howToLessonsPanel = 5, templatesPanel = 6, mySongsPanel = 7, panelCount = 8
    };

    /** Makes the main menu buttons of the panels; the shell installs it (a plain button
        without). */
    static std::function<std::unique_ptr<juce::Component>()> menuButtonMaker;

    HomeScreen();
    ~HomeScreen() override;

    void ShowPanel (int panel) override;
    /** The new-user mode's panel; then visible with the keyboard focus. */
    void ShowStartPanel();
    /** Back one panel; at the top the exit question (the exit handler's). */
    void GoBack();
    void SetExitDialogHandler (std::function<void()> handler) { exitDialog = std::move (handler); }
    void SetBackgroundAnimating (bool animating) { background.SetAnimating (animating); }
    bool IsBackgroundAnimating() const { return background.IsAnimating(); }
    void RefreshNewUserPanel();
    void HandleServerNotification (const ServerNotification& notification);

    /** The visible panel, or -1. */
    int GetVisiblePanel() const;
    juce::Component& GetPanel (int panel) const { return *panels[(size_t) panel]; }
    /** The song list of panels 0 and 4 to 7, else null. */
    SongList* GetSongList (int panel) const;
    HomeScreenAnimatedBackground& GetBackground() noexcept { return background; }

    void resized() override;

    class BaseHomeScreen;
    class TopLevelOptions;
    class TwoOptions;
    class SongFileList;
    class NewUserHomeScreen;

private:
    HomeScreenAnimatedBackground background;
    std::array<std::unique_ptr<juce::Component>, panelCount> panels;
    std::function<void()> exitDialog;
};
