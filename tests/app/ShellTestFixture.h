/*
 * Puts the process-wide settings around a main window into a known state before each test and lets
 * the test drive the window from outside. A test calls OpenWindow first, since Content and Notify
 * reach through the window pointer, which is empty until then. Notify passes a server notification
 * to the content, and Calls returns what went to the server since it was last asked. TearDown
 * closes the window and then takes out the hooks, which point into the fixture.
 */
#pragma once

#include "app/AppState.h"
#include "online/client/ClientServer.h"
#include "app/MainWindow.h"
#include "app/MainWindowContentComponent.h"
#include "app/OptionsData.h"
#include "app/ShellQuit.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/UiHarness.h"

#include <atomic>

/** A main window with its content on the toolkit's harness, its server calls written down by
    test handlers, and the quits counted instead of ending the test's message loop. */
class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The screen as the program reads it at start.
        ui.Run ([] {
            // Without a primary display the figures keep their default values, and those are what
            // is set.
            DisplayFigures figures;
            if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            {
                figures.totalArea = display->totalArea;
                figures.userArea = display->userArea;
            }
            SetDisplayFigures (figures);
        });
        // The options object is shared by the tests in the process, so these fields are written
        // before each one and a change made by one test does not reach the next.
        auto& options = GetOptions();
        options.SetWindowBounds ({ 100, 80, 1000, 700 });
        options.full_screen = false;
        options.full_window = false;
        options.kiosk_mode = false;
        options.use_open_gl = false;
        options.dual_screen = false;
        SetApplicationQuitHandler ([this] { ++quits; });
        SetQuitRequestHandler ([this] { ++quitRequests; });
        SetClientServerOnlineForTest (false);
        // Answers each kind of tablet query with the same number; a test changes tabletMetric to
        // alter it, even while the window is open.
        MainWindow::SetTabletMetricProvider ([this] (MainWindow::TabletQuery) { return tabletMetric.load(); });
        ui.AddTestHandlers ({ DF_MIDI_INPUT_MESSAGE, DF_PLAY, DF_PAUSE, DF_STOP, DF_SHOW_PLUGIN_EDITOR, DF_HIDE_PLUGIN_EDITOR,
                              DF_SHOW_PATTERN_EDITOR, DF_SHOW_MIXER_VIEW, DF_SHOW_TRACKS, DF_GET_FOCUS_TARGET, DF_UNDO,
                              DF_REDO, DF_SAVE, DF_HAS_BEEN_SAVED, DF_NEW_USER_MODE, DF_READ_ONLY, DF_FOCUS, DF_SELECT,
                              DF_ONSCREEN_QWERTY_MODE, DF_POSITION_XY, DF_LEARN_UI, DF_ACTIVE, DF_CLOSE,
                              DF_SHOW_ONSCREEN_MIDI_INPUT, DF_SHOW_SONG, DF_COPY, DF_CUT, DF_PASTE,
                              DF_CAN_PASTE, DF_ZOOM_IN, DF_ZOOM_OUT, DF_NEXT_ITEM, DF_PREVIOUS_ITEM });
    }

    void TearDown() override
    {
        // The window goes first, while the handlers it might still call are in place. They are
        // emptied afterwards because they capture this fixture, which is about to be destroyed.
        window.reset();
        SetApplicationQuitHandler ({});
        SetQuitRequestHandler ({});
        SetClientServerOnlineForTest (false);
        MainWindow::SetTabletMetricProvider ({});
    }

    void OpenWindow() { window = ui.Make<MainWindow> (false); ui.Flush(); }

    MainWindowContentComponent& Content() const { return window->GetContent(); }

    /** The calls since last asked, without the questions every layout asks and the reads the song
        view's controls make on their own timers. */
    juce::StringArray Calls()
    {
        // TakeCalls empties the log, so the lines dropped here are gone for good and a test cannot
        // assert on them. A read such as "DT_SONG DF_SELECT - - -" goes, while a select with an
        // argument stays, unless that argument is int:-1 with nothing after it.
        juce::StringArray calls;
        for (const auto& c : ui.TakeCalls())
            if (c != "DT_GLOBAL DF_ONSCREEN_QWERTY_MODE - - -" && c != "DT_CONTROLLER_ACTION DF_LEARN_UI - - -"
                && ! c.startsWith ("DT_GLOBAL DF_POSITION_XY") && ! c.startsWith ("hook ") && ! c.startsWith ("DT_DIALOG ")
                && ! c.endsWith (" int:-1 - -") && c != "DT_SONG DF_SELECT - - -" && c != "DT_NOTE DF_SELECT - - -")
                calls.add (c);
        return calls;
    }

    void Notify (int target, int function, const ServerValue& a1 = {}, const ServerValue& a2 = {}, const ServerValue& a3 = {})
    {
        // The lambda holds the arguments by reference, so it has to finish before ui.Run returns.
        ui.Run ([&] { Content().UpdateGui (ServerNotification (target, function, a1, a2, a3)); });
        ui.Flush();
    }

    // Declared before the window, so it is destroyed after it.
    UiHarness ui;
    std::shared_ptr<MainWindow> window;
    std::atomic<int> quits { 0 }, quitRequests { 0 }, tabletMetric { 1 };
};
