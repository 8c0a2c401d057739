/*
 * Builds the home screen's eight panels once, stacks them over the animated background and shows
 * one at a time. A click on a round button calls ShowPanel, which hides the other panels and
 * refills a list panel from the content catalogue or the user's folder; GoBack walks the same tree
 * upwards, using the back panel each list panel was given. The numeric order of the Panel values
 * matters, because panels from styleLessonsPanel up are cast to SongFileList without a check.
 * Starting a song goes out as a server command and does not change the panel here.
 */
#include "home/screen/HomeScreen.h"

#include "app/WindowScheme.h"
#include "home/screen/GenrePickerViewCallback.h"
#include "home/screen/HomeContent.h"
#include "home/screen/HomeScreenColours.h"
#include "home/screen/SongButton.h"
#include "home/screen/SongList.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/BaseGuiControl.h"
#include "ui/ButtonFamily.h"
#include "ui/UiScheme.h"

// Has to be set before a HomeScreen is constructed: each of the eight panels asks for its menu
// button in its constructor and keeps the one it got.
std::function<std::unique_ptr<juce::Component>()> HomeScreen::menuButtonMaker;

namespace
{
std::unique_ptr<juce::Component> MakeMenuButton()
{
    if (HomeScreen::menuButtonMaker)
        if (auto button = HomeScreen::menuButtonMaker())
            return button;
    auto button = std::make_unique<juce::TextButton> ("Menu");
    button->setName ("MainMenuButton");
    return button;
}

SchemeMetrics Metrics()
{
    if (auto* scheme = WindowScheme::GetInstance())
        return scheme->GetMetrics();
    return WindowScheme::GetCurrentMetrics();
}

/** The logo area for the panel size, from the scheme once it has one. */
void UpdateLogoArea (int width, int height)
{
    if (auto* scheme = WindowScheme::GetInstance())
        scheme->UpdateLayoutSize (width, height);
}

juce::Image SchemeLogo()
{
    auto* scheme = WindowScheme::GetInstance();
    return scheme != nullptr ? scheme->GetHomeScreenLogo() : juce::Image();
}

// Only a button on screen is told, so a notification that arrives while its panel is hidden is
// dropped for it, not queued. The cast skips the plain text button of MakeMenuButton, which is not
// a BaseGuiControl.
void PassNotification (juce::Component* button, const ServerNotification& notification)
{
    if (button != nullptr && button->isShowing())
        if (auto* control = dynamic_cast<BaseGuiControl*> (button))
            control->ServerValueChanged (notification);
}

} // namespace

namespace homescreen
{
/** The logo's picture follows the one the scheme renders on its thread after a size change. */
class HomeLogo : public juce::ImageComponent,
                 private juce::Timer
{
public:
    HomeLogo() { setName ("HomeScreenLogo"); setInterceptsMouseClicks (false, false); }
    void Watch() { startTimer (200); }

private:
    // Polls every 200 ms until the scheme hands out a picture other than the one shown, takes it
    // and stops; the next resize starts it again through Watch. Images are compared by whether
    // they share the same pixel data, so a freshly rendered logo counts as new even if it looks
    // alike.
    void timerCallback() override
    {
        const auto logo = SchemeLogo();
        if (logo != getImage())
        {
            setImage (logo);
            stopTimer();
        }
    }
};

} // namespace homescreen

namespace
{
using homescreen::HomeLogo;

// Centres the logo: with a panel 1000 wide and a logo 400 wide the left edge is 500 - 200 = 300.
// The size comes from the metrics, so UpdateLogoArea has to run first.
void PlaceLogo (HomeLogo& logo, int width)
{
    const auto m = Metrics();
    logo.setBounds (width / 2 - m.homeLogoWidth / 2, m.marginSize, m.homeLogoWidth, m.homeLogoHeight);
}
} // namespace

//==================================================================================================
class HomeScreen::BaseHomeScreen : public juce::Component
{
public:
    // A sub-panel shows the back button and a top-level panel the menu button; both get the same
    // bounds in the corner, so only one of them may be visible. The hidden menu button is still
    // created, and GetMenuButton returns it.
    BaseHomeScreen (HomeScreenCallback& owner, bool subPanel, int backPanel)
        : callback (owner), back (backPanel), menuButton (MakeMenuButton())
    {
        addAndMakeVisible (logo);
        addChildComponent (*menuButton);
        menuButton->setVisible (! subPanel);
        backButton.setName ("HomeBackButton");
        backButton.SetImage (GetSchemeImage ("back_arrow_icon.svg"), 0, 0);
        MakeButtonTransparent (backButton);
        backButton.onClick = [this] { callback.ShowPanel (back); };
        addChildComponent (backButton);
        backButton.setVisible (subPanel);
    }

    void resized() override
    {
        const int w = getWidth(), h = getHeight();
        UpdateLogoArea (w, h);
        const auto m = Metrics();
        PlaceLogo (logo, w);
        menuButton->setBounds (0, 0, m.baseUnit, m.controlHeight);
        backButton.setBounds (0, 0, m.baseUnit, m.controlHeight);
        if (auto* scheme = WindowScheme::GetInstance())
            scheme->ReloadSchemeImages (w, h);
        logo.Watch();
        // Comes last so that a derived panel can place its parts against the back button's final
        // bounds, as SongFileList does.
        LayOut (w, h, m);
    }

    juce::Component* GetMenuButton() const { return menuButton.get(); }
    juce::Button& GetBackButton() noexcept { return backButton; }
    int GetBackPanel() const noexcept { return back; }

protected:
    virtual void LayOut (int, int, const SchemeMetrics&) {}

    static void SetUpOption (CircularButtonControl& button, const juce::String& name, int colour)
    {
        button.setName (name);
        // The content is built again after a language change, so the text is translated here.
        button.setButtonText (TRANS (name));
        button.SetButtonColour (HomeScreenColours::OptionButton (colour));
    }

    HomeScreenCallback& callback;
    HomeLogo logo;
    const int back;
    std::unique_ptr<juce::Component> menuButton;
    ButtonControl backButton;
};

class HomeScreen::TopLevelOptions : public HomeScreen::BaseHomeScreen
{
public:
    explicit TopLevelOptions (HomeScreenCallback& owner) : BaseHomeScreen (owner, false, -1)
    {
        setName ("TopLevelOptions");
        SetUpOption (newSong, "New Song", 0);
        SetUpOption (openSong, "Open Song", 1);
        SetUpOption (lessons, "Lessons", 2);
        // An empty text in place of a song path makes this the new-song case of the same load
        // command that SongChosen sends with a path.
        newSong.onClick = [] { CallServer (DT_SONG, DF_LOAD, ServerValue::MakeEmptyText()); };
        openSong.onClick = [this] { callback.ShowPanel (openSongPanel); };
        lessons.onClick = [this] { callback.ShowPanel (lessonsPanel); };
        for (auto* b : { &newSong, &openSong, &lessons })
            addAndMakeVisible (b);
    }

private:
    void LayOut (int w, int h, const SchemeMetrics& m) override
    {
        const int c = m.homeOptionTileWidth, height = m.homeOptionTileHeight;
        // Three tiles side by side, centred: with w = 1200 and c = 200, x is 600 - 300 = 300, the
        // tiles start at 300, 500 and 700 and the row ends at 900. Their tops lie on the panel's
        // middle line.
        const int x = w / 2 - juce::roundToInt (1.5 * c);
        newSong.setBounds (x, h / 2, c, height);
        openSong.setBounds (x + c, h / 2, c, height);
        lessons.setBounds (x + 2 * c, h / 2, c, height);
    }

    CircularButtonControl newSong, openSong, lessons;
};

/** "My Songs" and "Templates", or "How-to Lessons" and "Style Lessons". */
class HomeScreen::TwoOptions : public HomeScreen::BaseHomeScreen
{
public:
    TwoOptions (HomeScreenCallback& owner, const juce::String& panelName, const juce::String& firstName, int firstPanel,
                const juce::String& secondName, int secondPanel)
        : BaseHomeScreen (owner, true, topPanel)
    {
        setName (panelName);
        SetUpOption (first, firstName, 0);
        SetUpOption (second, secondName, 1);
        first.onClick = [this, firstPanel] { callback.ShowPanel (firstPanel); };
        second.onClick = [this, secondPanel] { callback.ShowPanel (secondPanel); };
        addAndMakeVisible (first);
        addAndMakeVisible (second);
    }

private:
    void LayOut (int w, int h, const SchemeMetrics& m) override
    {
        const int c = m.homeOptionTileWidth, height = m.homeOptionTileHeight;
        first.setBounds (w / 2 - c, h / 2, c, height);
        second.setBounds (w / 2, h / 2, c, height);
    }

    CircularButtonControl first, second;
};

// One class serves four panels; the kind picks the component name and the source that Populate
// reads. Kind has its own numbering, different from HomeScreen::Panel, so one must not be passed
// for the other: templates is 0 here, while templatesPanel is 6.
class HomeScreen::SongFileList : public HomeScreen::BaseHomeScreen
{
public:
    enum Kind { templates = 0, styleLessons = 1, howToLessons = 2, mySongs = 3 };

    SongFileList (HomeScreenCallback& owner, int listKind, int backPanel)
        : BaseHomeScreen (owner, true, backPanel), kind (listKind)
    {
        static const char* const names[] = { "TemplatesList", "StyleLessonsList", "HowToLessonsList", "MySongsList" };
        setName (names[kind]);
        logo.setVisible (false);
        addAndMakeVisible (list);
    }

    // Reads the source again on each call, and ShowPanel calls it whenever the panel is opened, so
    // the list does not depend on what an earlier visit found.
    void Populate()
    {
        if (kind == mySongs)
        {
            list.FillFromFolder (false);
            return;
        }
        // Without the server's catalogue these lists stay as they were.
        auto* content = GetHomeContent();
        if (content == nullptr)
            return;
        if (kind == templates)
        {
            content->LoadTemplates();
            list.Fill (content->GetTemplates(), false, false);
        }
        else if (kind == styleLessons)
        {
            content->LoadStyleLessons();
            list.Fill (content->GetStyleLessons(), true, false);
        }
        else
        {
            content->LoadHowToLessons();
            list.Fill (content->GetHowToLessons(), false, false);
        }
    }

    SongList& GetList() noexcept { return list; }

private:
    void LayOut (int w, int h, const SchemeMetrics& m) override
    {
        // The list starts right of the back button and leaves four border units free below. With a
        // base unit of 60, a border unit of 10 and a panel of 800 by 600 it gets x = 70, y = 0,
        // width 730 and height 560; jmax keeps a very small panel from giving negative sizes.
        const int x = m.borderUnit + backButton.getRight();
        const int y = backButton.getY();
        list.setBounds (x, y, juce::jmax (0, w - x), juce::jmax (0, h - 4 * m.borderUnit - y));
    }

    const int kind;
    SongList list;
};

class HomeScreen::NewUserHomeScreen : public juce::Component,
                                      public GenrePickerViewCallback
{
public:
    NewUserHomeScreen() : menuButton (MakeMenuButton())
    {
        setName ("NewUserHomeScreen");
        addAndMakeVisible (*menuButton);
        addAndMakeVisible (logo);
        label.setText (TRANS ("Select a style"), juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, HomeScreenColours::StyleLabel());
        label.setJustificationType (juce::Justification::centred);
        label.setFont (juce::Font (2.0f * Metrics().fontHeights[4]));
        addAndMakeVisible (label);
        list.SetCallback (this);
        addAndMakeVisible (list);
    }

    void Refresh()
    {
        HomeContent::List styles;
        if (auto* content = GetHomeContent())
        {
            content->LoadStyleLessons();
            styles = content->GetStyleLessons();
        }
        list.Fill (styles, true, true);
    }

    // A choice arrives as a path, so the two keywords of SongButton are tested first; otherwise
    // they would be sent to the server as song files.
    void SongChosen (const juce::String& path) override
    {
        TB_ASSERT_MESSAGE_THREAD;
        if (path == SongButton::skipKeyword)
        {
            // The mode is cleared first, because ShowStartPanel reads it to pick between this
            // panel and the top panel.
            CallServer (DT_GLOBAL, DF_NEW_USER_MODE, ServerValue::FromBool (false));
            CallServer (DT_GLOBAL, DF_SHOW_HOME_SCREEN, ServerValue::FromBool (true));
        }
        else if (path == SongButton::getMoreKeyword)
        {
            if (SongList::storeOpener)
                SongList::storeOpener ("Loops");
        }
        else
        {
            CallServer (DT_GLOBAL, DF_FIRST_RUN_MODE, ServerValue::FromBool (false));
            CallServer (DT_SONG, DF_LOAD, ServerValue::FromString (path));
        }
    }
    void SongListChanged() override {}

    void resized() override
    {
        const int w = getWidth(), h = getHeight();
        auto m = Metrics();
        menuButton->setBounds (0, 0, m.baseUnit, m.controlHeight);
        UpdateLogoArea (w, h);
        m = Metrics();
        PlaceLogo (logo, w);
        const int labelHeight = juce::roundToInt (label.getFont().getHeight());
        label.setBounds (logo.getX(), logo.getBottom(), m.homeLogoWidth, labelHeight);
        const int x = m.borderUnit + 2 * m.borderUnit + m.baseUnit;
        const int y = label.getBottom() + m.marginSize;
        list.setBounds (x, y, juce::jmax (0, w - x), juce::jmax (0, h - m.marginSize - y));
        if (auto* scheme = WindowScheme::GetInstance())
            scheme->ReloadSchemeImages (w, h);
        logo.Watch();
    }

    juce::Component* GetMenuButton() const { return menuButton.get(); }
    SongList& GetList() noexcept { return list; }

private:
    std::unique_ptr<juce::Component> menuButton;
    HomeLogo logo;
    juce::Label label;
    SongList list;
};

//==================================================================================================
HomeScreen::HomeScreen()
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("HomeScreen");
    // Added before the panels so that it lies behind them; child components paint in the order
    // they were added.
    addAndMakeVisible (background);
    panels[newUserPanel] = std::make_unique<NewUserHomeScreen>();
    panels[topPanel] = std::make_unique<TopLevelOptions> (*this);
    panels[openSongPanel] = std::make_unique<TwoOptions> (*this, "OpenSongOptions", "My Songs", mySongsPanel, "Templates", templatesPanel);
    panels[lessonsPanel] = std::make_unique<TwoOptions> (*this, "LessonOptions", "How-to Lessons", howToLessonsPanel,
                                                         "Style Lessons", styleLessonsPanel);
    panels[mySongsPanel] = std::make_unique<SongFileList> (*this, SongFileList::mySongs, openSongPanel);
    panels[templatesPanel] = std::make_unique<SongFileList> (*this, SongFileList::templates, openSongPanel);
    panels[styleLessonsPanel] = std::make_unique<SongFileList> (*this, SongFileList::styleLessons, lessonsPanel);
    panels[howToLessonsPanel] = std::make_unique<SongFileList> (*this, SongFileList::howToLessons, lessonsPanel);
    for (auto& panel : panels)
        addChildComponent (*panel);
    panels[topPanel]->setVisible (true);
    setWantsKeyboardFocus (true);
}

HomeScreen::~HomeScreen() = default;

// A number outside 0 to 7 is ignored and leaves the current panel in place. Otherwise all panels
// are hidden first, which keeps the rule that at most one is visible; GetVisiblePanel and GoBack
// depend on it.
void HomeScreen::ShowPanel (int panel)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (! juce::isPositiveAndBelow (panel, (int) panelCount))
        return;
    for (auto& p : panels)
        p->setVisible (false);
    if (panel == newUserPanel)
        static_cast<NewUserHomeScreen&> (*panels[newUserPanel]).Refresh();
    panels[(size_t) panel]->setVisible (true);
    // Holds for panels 4 to 7, the ones built as SongFileList; a panel of another class numbered
    // after them would make this cast wrong.
    if (panel >= styleLessonsPanel)
        static_cast<SongFileList&> (*panels[(size_t) panel]).Populate();
}

void HomeScreen::ShowStartPanel()
{
    TB_ASSERT_MESSAGE_THREAD;
    ShowPanel (CallServerDirect (DT_GLOBAL, DF_NEW_USER_MODE).GetBool() ? newUserPanel : topPanel);
    // Keyboard focus can only go to a component that is on screen, so the screen is made visible
    // before the focus is asked for.
    setVisible (true);
    toFront (true);
    grabKeyboardFocus();
}

// From My Songs the steps are panel 7 to 2 to 1, and the next call asks the exit question. The
// new-user panel and the case of no visible panel also end there; without a handler nothing
// happens.
void HomeScreen::GoBack()
{
    TB_ASSERT_MESSAGE_THREAD;
    const int visible = GetVisiblePanel();
    if (visible == openSongPanel || visible == lessonsPanel)
        ShowPanel (topPanel);
    else if (visible >= styleLessonsPanel)
        ShowPanel (static_cast<SongFileList&> (*panels[(size_t) visible]).GetBackPanel());
    else if (exitDialog)
        exitDialog();
}

void HomeScreen::RefreshNewUserPanel()
{
    static_cast<NewUserHomeScreen&> (*panels[newUserPanel]).Refresh();
}

void HomeScreen::HandleServerNotification (const ServerNotification& notification)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (! isShowing())
        return;
    // Only these two panels show a menu button, so the hidden ones of the sub-panels need no
    // notifications.
    PassNotification (static_cast<NewUserHomeScreen&> (*panels[newUserPanel]).GetMenuButton(), notification);
    PassNotification (static_cast<BaseHomeScreen&> (*panels[topPanel]).GetMenuButton(), notification);
}

// Tests each panel's own visible flag, so the answer is the same while the home screen itself is
// hidden.
int HomeScreen::GetVisiblePanel() const
{
    for (int i = 0; i < panelCount; ++i)
        if (panels[(size_t) i]->isVisible())
            return i;
    return -1;
}

SongList* HomeScreen::GetSongList (int panel) const
{
    if (panel == newUserPanel)
        return &static_cast<NewUserHomeScreen&> (*panels[newUserPanel]).GetList();
    if (panel >= styleLessonsPanel && panel < panelCount)
        return &static_cast<SongFileList&> (*panels[(size_t) panel]).GetList();
    return nullptr;
}

void HomeScreen::resized()
{
    background.setBounds (getLocalBounds());
    for (auto& panel : panels)
        panel->setBounds (getLocalBounds());
}
