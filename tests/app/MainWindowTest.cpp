// The main window on the harness: its stored rectangle, kiosk mode and F8, the watcher's query,
// the scaler's rebuild, tablet mode through a replaced metric, OpenGL's failure and the
// server's hiding of the windows.

#include "tests/app/ShellTestFixture.h"

#include "app/AppState.h"
#include "app/ApplicationHelpers.h"
#include "app/CustomMessage.h"
#include "app/OptionsDialog.h"
#include "app/InterfaceScaler.h"
#include "app/SchemeMetrics.h"
#include "app/WindowScheme.h"
#include "server/DataTypes.h"
#include "ui/CommonDialog.h"
#include "ui/DialogStack.h"

namespace
{
using Window = ShellTest;

// The scheme's minimum is capped by the width of the whole display area, so the expectation also
// holds on a narrow screen: a minimum of 1000 on an area 800 wide gives 800.
int MinimumWidth()
{
    return juce::jmin (WindowScheme::GetInstance()->GetMetrics().minimumWindowWidth, GetDisplayFigures().totalArea.getWidth());
}
}

TEST_F (Window, AStoredWidthOfZeroBecomesTheMinimumAndAPlaceOffTheScreenMovesInside)
{
    const auto user = GetDisplayFigures().userArea;
    // Both faults are stored before the window opens. With a user area ending at x = 1920, the
    // left edge would be at 2420, and the width of 0 is below the minimum.
    GetOptions().SetWindowBounds ({ user.getRight() + 500, 50, 0, 600 });
    OpenWindow();
    ui.Run ([&] {
        EXPECT_EQ (window->getWidth(), MinimumWidth());
        // The corrected width has to reach the options too, or the stored 0 would outlive the
        // window's own correction.
        EXPECT_EQ (GetOptions().width.load(), MinimumWidth());
        EXPECT_LE (window->getRight(), user.getRight()) << "moved inside the user area";
        EXPECT_EQ (window->getTitleBarHeight(), GetSystemTitleBarHeight());
        EXPECT_FALSE (window->isUsingNativeTitleBar());
    });
}

TEST_F (Window, FullScreenStartsInKioskModeAndF8ReturnsToTheStoredRectangle)
{
    GetOptions().full_screen = true;
    OpenWindow();
    ui.Run ([&] {
        EXPECT_TRUE (window->IsInKioskMode());
        EXPECT_EQ (window->getBorderThickness(), juce::BorderSize<int> (0));
    });
    const auto state = QueryMainWindowState();
    EXPECT_TRUE (state.exists);
    EXPECT_TRUE (state.desktopHasKioskComponent);

    // F8 through the content's key handler posts the window's message 48.
    ui.Run ([&] { Content().ShowSongView(); EXPECT_TRUE (Content().HandleKey (juce::KeyPress (juce::KeyPress::F8Key), true)); });
    // The key only posts a message, so the queue has to be emptied before the new state can be
    // checked.
    ui.Flush();
    ui.Run ([&] {
        EXPECT_FALSE (window->IsInKioskMode());
        EXPECT_FALSE (GetOptions().full_screen.load());
        // This test stores no rectangle of its own, so 100, 80, 1000, 700 must survive from the
        // setup. A kiosk mode that wrote its full-screen bounds into the options would fail here.
        EXPECT_EQ (window->getBounds().toString(), juce::Rectangle<int> (100, 80, 1000, 700).toString()) << GetOptions().GetWindowBounds().toString();
        EXPECT_GT (window->getBorderThickness().getLeft(), 0);
    });
}

TEST_F (Window, TheWatchersQueryGivesTheRealBoundsAndTheMovesLandInTheOptions)
{
    EXPECT_FALSE (QueryMainWindowState().exists);
    OpenWindow();
    ui.Run ([&] { window->setBounds (120, 90, 1010, 720); });
    const auto state = QueryMainWindowState();
    EXPECT_TRUE (state.exists);
    EXPECT_FALSE (state.isFullScreen);
    EXPECT_FALSE (state.desktopHasKioskComponent);
    EXPECT_EQ (state.bounds, juce::Rectangle<int> (120, 90, 1010, 720));
    EXPECT_EQ (GetOptions().GetWindowBounds(), state.bounds);
    window.reset();
    EXPECT_FALSE (QueryMainWindowState().exists);
}

TEST_F (Window, AScaleChangeRebuildsTheContentOnceKeepsKioskModeAndReopensTheOptions)
{
    // Declared outside the lambdas so that the scaler exists before the window opens and is
    // released only after the window is gone.
    std::unique_ptr<InterfaceScaler> scaler;
    ui.Run ([&] { scaler = std::make_unique<InterfaceScaler>(); });
    GetOptions().full_screen = true;
    OpenWindow();
    ui.Run ([&] {
        // The property marks this content object. A rebuilt content is a new component and lacks
        // it, which tells a rebuild from a mere relayout.
        Content().getProperties().set ("before", true);
        // Both requests come before the flush, so they must merge into one rebuild. A second
        // rebuild could show up as another options dialog on the stack.
        scaler->SetScaleFactor (1.0, true);
        scaler->SetScaleFactor (1.0, true);
        scaler->FlushUpdate();
    });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_FALSE (Content().getProperties().contains ("before")) << "a new content";
        EXPECT_TRUE (window->IsInKioskMode());
        auto& stack = Content().GetDialogs();
        // A failed ASSERT leaves only this lambda: it keeps GetTop from being used on an
        // unexpected stack, while the teardown below still runs.
        ASSERT_EQ (stack.GetSize(), 1) << "one rebuild for two changes";
        auto* options = dynamic_cast<OptionsDialog*> (&stack.GetTop()->GetDialog());
        ASSERT_NE (options, nullptr);
        EXPECT_EQ (options->GetCurrentPageName(), "Interface");
    });
    window.reset();
    ui.Run ([&] { scaler.reset(); });
}

TEST_F (Window, TabletModeEntersKioskModeOnceAndLeavingItRestoresTheWindow)
{
    OpenWindow();
    ui.Run ([&] { Content().ShowSongView(); });
    Calls();
    // A metric of 0 means tablet use and 1 means desktop use. The setting's name only announces a
    // change; the value comes from the metric.
    tabletMetric = 0;
    ui.Run ([&] { EXPECT_TRUE (window->HandleSystemSettingChange ("ConvertibleSlateMode")); });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_TRUE (MainWindow::IsTabletModeActive());
        EXPECT_TRUE (GetOptions().onscreen_qwerty.load());
        EXPECT_TRUE (window->IsInKioskMode());
        // The result tells whether the setting's name was recognised, not whether the mode
        // changed: another name gives false, while a repeat with the same metric gives true.
        EXPECT_FALSE (window->HandleSystemSettingChange ("SomethingElse"));
        // An unchanged metric changes nothing.
        EXPECT_TRUE (window->HandleSystemSettingChange ("ConvertibleSlateMode"));
    });
    EXPECT_TRUE (Calls().contains ("DT_SONG DF_SHOW_ONSCREEN_MIDI_INPUT - bool:true -"));

    tabletMetric = 1;
    ui.Run ([&] { window->HandleSystemSettingChange ("ConvertibleSlateMode"); });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_FALSE (MainWindow::IsTabletModeActive());
        EXPECT_FALSE (window->IsInKioskMode());
        EXPECT_FALSE (GetOptions().onscreen_qwerty.load());
    });

    // A running lesson keeps the mode as it is.
    ui.SetState (DT_LESSON, DF_ACTIVE, ServerValue::FromBool (true));
    // Tablet mode is off at this point, so a metric of 0 would normally switch it on. The call
    // still returns true, but the mode must stay off.
    tabletMetric = 0;
    ui.Run ([&] { EXPECT_TRUE (window->HandleSystemSettingChange ("ConvertibleSlateMode")); });
    ui.Run ([&] { EXPECT_FALSE (MainWindow::IsTabletModeActive()); });
}

TEST_F (Window, AFailedOpenGLCheckDetachesTheContextAndTheWindowStillPaints)
{
    GetOptions().use_open_gl = true;
    OpenWindow();
    ui.Run ([&] {
        EXPECT_TRUE (window->IsOpenGLAttached());
        // Passing false reports the failure directly, so the test needs no graphics driver that
        // really fails.
        window->HandleOpenGLResult (false);
        EXPECT_FALSE (window->IsOpenGLAttached());
        EXPECT_FALSE (Content().IsOpenGLInUse());
        const auto image = UiHarness::Snapshot (Content());
        // The sample lies at mid-width, five pixels above the bottom edge: (500, 695) in an image
        // of 1000 by 700. Finding the scheme's colour there shows that painting works without the
        // context.
        EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, image.getHeight() - 5), WindowScheme::GetInstance()->GetColour (34));
    });
}

TEST_F (Window, TheServersCloseHidesTheWindows)
{
    OpenWindow();
    ui.Run ([&] {
        ui.GetServer().GetServer().SetTopLevelWindowCallback (window.get());
        ui.GetServer().GetServer().GetTopLevelWindowCallback()->HideTopLevelWindows();
        EXPECT_FALSE (window->isVisible());
        // The server was given a raw pointer to the window, so it is cleared before the window can
        // be destroyed.
        ui.GetServer().GetServer().SetTopLevelWindowCallback (nullptr);
    });
}

TEST_F (Window, ASecondScreenWindowOpensOffsetAndHoldsTheSecondaryContent)
{
    OpenWindow();
    std::unique_ptr<MainWindow> second;
    ui.Run ([&] {
        second = CreateSecondMainWindow (false);
        EXPECT_EQ (MainWindow::GetPrimary(), window.get());
        EXPECT_EQ (MainWindow::GetSecondary(), second.get());
        EXPECT_TRUE (second->GetContent().IsSecondaryContent());
        EXPECT_FALSE (Content().IsSecondaryContent());
        // The offset is relative to the first window: one at (100, 80) puts the second at (200,
        // 180).
        EXPECT_EQ (second->getPosition(), window->getPosition() + juce::Point<int> (100, 100));
        EXPECT_EQ (GetMainWindowContent(), &Content()) << "the toolkit keeps the primary content";
        // Destroying the second window must also clear the static pointer to it, or GetSecondary
        // would return a dangling one.
        second.reset();
        EXPECT_EQ (MainWindow::GetSecondary(), nullptr);
    });
}
