#pragma once

#include "server/GuiCallback.h"
#include "ui/CommonDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stand-ins for the full-window views (the song view is views/song's) and the dialogs that the main window's content hosts,
// until their own subsystems replace them. Each offers only what the content calls. Message thread.

/** The home screen: a plain page in the scheme's background with its main menu button. */
class HomeScreen : public juce::Component
{
public:
    HomeScreen();

    /** Chooses the page (the new-user mode's), becomes visible and takes focus. */
    void Show();
    void SetPage (int page) { currentPage = page; repaint(); }
    int GetPage() const noexcept { return currentPage; }
    /** Back one page; at the top page the exit question (the content's). */
    void Back (const std::function<void()>& showExitDialog);
    void SetBackgroundAnimation (bool running) noexcept { animating = running; }
    bool IsBackgroundAnimating() const noexcept { return animating; }
    void UpdateGui (const ServerNotification&) {}

    juce::Button& GetMainMenuButton() noexcept { return menuButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int topPage = 0, lessonsPage = 3;

private:
    juce::TextButton menuButton { "Menu" };
    int currentPage = topPage;
    bool animating = true;
};

/** The lesson overlay: it keeps its own bounds and points at the highlight it is given. */
class LessonView : public juce::Component
{
public:
    LessonView() { setName ("LessonView"); setInterceptsMouseClicks (false, false); }
    void ShowHighlight (juce::Rectangle<int> area, juce::Point<int> centre);
    void HideHighlight();
    juce::Rectangle<int> GetHighlight() const noexcept { return highlight; }
    juce::Point<int> GetHighlightCentre() const noexcept { return centre; }

private:
    juce::Rectangle<int> highlight;
    juce::Point<int> centre;
};

/** The store view: an empty page that closes when asked. */
class TinderBoltStore : public juce::Component
{
public:
    TinderBoltStore() { setName ("TinderBoltStore"); }
    void ShowTab (const juce::String& tab, const juce::String& product);
    void Close() { setVisible (false); }
    void HideDialogs() {}
    const juce::String& GetTab() const noexcept { return currentTab; }
    void paint (juce::Graphics& g) override;

private:
    juce::String currentTab;
};

/** The web-service client's online flag: offline until the online services exist. */
bool IsClientServerOnline();
void SetClientServerOnlineForTest (bool online);

/** The quit question of the exit item, the close button and Escape. */
class ExitDialog : public OkCancelDialog
{
public:
    ExitDialog() : OkCancelDialog ("Are you sure you want to quit?", "Exit") { setName ("ExitDialog"); }
};

/** The options dialog, opened on a page (1-based); only its title and page for now. */
class OptionsDialog : public OkCancelDialog
{
public:
    explicit OptionsDialog (int page);
    int GetPage() const noexcept { return page; }

private:
    int page;
};

/** A stand-in dialog that only names the dialog it stands for (rename, open song, browsers,
    transfer, reward claim, hardware learning). */
class NamedDialogStandIn : public OkCancelDialog
{
public:
    NamedDialogStandIn (const juce::String& className, const juce::String& title);
};

/** The window scheme's colour by number; black while no scheme exists. */
juce::Colour GetShellColour (int index);
