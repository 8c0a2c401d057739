// The watcher's window in-process, over the test's own record: messages handled on the message
// thread, and the main program's link driving it from another thread.

#include "companions/watcher/ProgressWindow.h"

#include "companions/common/CustomLookAndFeel.h"
#include "companions/watcher/WatcherLanguage.h"

#include "app/AppState.h"
#include "app/OptionsData.h"
#include "app/ProgressWatcherConnection.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Companions;

namespace
{
// Feeds the watcher's window with records and checks what it then shows. Handle fills a record and
// calls handleMessage directly, so its effect is there on return; the thread test instead sends
// through ProgressWatcherConnection and needs the message loop to run. Link and window meet
// through the shared blockName. The display figures, scale and main window query are global, so
// each instance sets them anew.
struct InProcessWatcher
{
    InProcessWatcher()
    {
        DisplayFigures figures;
        figures.totalArea = { 0, 0, 1920, 1080 };
        figures.userArea = { 0, 0, 1920, 1040 };
        SetDisplayFigures (figures);
        SetMainWindowStateQuery ({});
        SetWatcherScale (1.0);
    }
    // The window goes while quits, which its callback writes to, still exists; left to the
    // members' own order, quits would be destroyed first. Clearing the query keeps a later test
    // from calling this one's lambda.
    ~InProcessWatcher()
    {
        window.reset();
        link.reset();
        SetMainWindowStateQuery ({});
    }

    std::unique_ptr<ProgressWindow> Open()
    {
        ProgressWindow::Options options;
        options.blockName = blockName;
        options.addToDesktop = false;
        options.onQuit = [this] { ++quits; };
        return std::make_unique<ProgressWindow> (options);
    }

    void Handle (int command, const char* text, juce::Rectangle<int> bounds, bool mainWindow, double scale = 1.0, int step = 0)
    {
        ProgressWatcherRecord r {};
        r.Clear();
        r.command = command;
        // Stops one byte short of the field, so a long text cannot overwrite the last byte, which
        // has to end it.
        std::strncpy (r.text, text, sizeof (r.text) - 1);
        r.stepNumber = step;
        r.interfaceScale = scale;
        r.x = bounds.getX();
        r.y = bounds.getY();
        r.width = bounds.getWidth();
        r.height = bounds.getHeight();
        r.boundsAreMainWindow = mainWindow ? 1 : 0;
        window->handleMessage (ProgressWindow::WatcherMessage (0, r));
    }

    // The Uuid keeps parallel runs from sharing a block. The order of these members matters: link
    // and window both use the name in their initialisers, and the link is created before the
    // window opens.
    juce::String blockName = "tb watcher window test " + juce::Uuid().toString();
    std::unique_ptr<ProgressWatcherConnection> link = std::make_unique<ProgressWatcherConnection> (blockName, juce::File());
    std::unique_ptr<ProgressWindow> window = Open();
    std::atomic<int> quits { 0 };
};

const juce::Rectangle<int> mainWindow { 100, 50, 1280, 720 };
} // namespace

TEST (WatcherWindow, ShowPutsTheWindowOverTheTargetWithBlockerAndCentredPanel)
{
    InProcessWatcher w;
    ASSERT_TRUE (w.window->IsOpen());
    EXPECT_FALSE (w.window->isVisible()) << "hidden before any message";

    w.Handle (1, "Scanning", mainWindow, true);
    EXPECT_TRUE (w.window->isVisible());
    EXPECT_EQ (w.window->getBounds(), mainWindow);
    EXPECT_TRUE (w.window->GetInputBlocker().isVisible());
    // Given in the window's own coordinates, so it starts at 0, 0 wherever the window is. The
    // panel's centre is likewise half of 1280 × 720.
    EXPECT_EQ (w.window->GetInputBlocker().getBounds(), juce::Rectangle<int> (0, 0, 1280, 720));
    EXPECT_EQ (w.window->GetStatusPanel().getBounds().getCentre(), juce::Point<int> (640, 360));
    EXPECT_EQ (w.window->GetStatusPanel().GetLine1(), "Scanning ");

    // The blocker dims with black at alpha 0.5.
    const auto snapshot = w.window->GetInputBlocker().createComponentSnapshot ({ 0, 0, 8, 8 }, true, 1.0f);
    const auto pixel = snapshot.getPixelAt (4, 4);
    // Half of 255 is 127.5, so 127 to 129 is accepted.
    EXPECT_NEAR (pixel.getAlpha(), 128, 1);
    EXPECT_EQ (pixel.getRed() + pixel.getGreen() + pixel.getBlue(), 0);

    // Without the main window's bounds (flag 0) the panel shows without the dimming blocker.
    w.Handle (1, "Scanning", { 0, 0, 1920, 1040 }, false);
    EXPECT_FALSE (w.window->GetInputBlocker().isVisible());
    // Half of the 1920 × 1040 passed as bounds.
    EXPECT_EQ (w.window->GetStatusPanel().getBounds().getCentre(), juce::Point<int> (960, 520));
}

TEST (WatcherWindow, ScaleHideAndStepFollowTheCommands)
{
    InProcessWatcher w;
    auto& panel = w.window->GetStatusPanel();

    w.Handle (1, "Loading", mainWindow, true, 1.5);
    // 390 × 1.5 = 585 and 200 × 1.5 = 300.
    EXPECT_EQ (panel.getWidth(), 585);
    EXPECT_EQ (panel.getHeight(), 300);
    w.Handle (3, "song.song", mainWindow, true, 3.5);
    EXPECT_EQ (panel.getWidth(), 585) << "a scale outside 0.75 to 3 is ignored";
    // The heading "Loading" is still the one from the show; command 3 supplied only the message
    // after it.
    EXPECT_EQ (panel.GetLine1(), "Loading song.song") << "the other fields still apply";

    w.Handle (4, "", mainWindow, true);
    EXPECT_FALSE (w.window->isVisible());
    EXPECT_FALSE (panel.isVisible());
    // The hide empties heading and message, and only the blank between them is left.
    EXPECT_EQ (panel.GetLine1(), " ");

    // A step after the hide shows the window, but neither panel nor blocker.
    w.Handle (2, "Plugin A", mainWindow, true, 1.5, 1);
    EXPECT_TRUE (w.window->isVisible());
    EXPECT_FALSE (panel.isVisible());
    EXPECT_FALSE (w.window->GetInputBlocker().isVisible());
    // The counter shows the record's step number, the last argument, and does not count the
    // messages.
    EXPECT_EQ (panel.GetCounterText(), "Plugin Count 1");
    w.Handle (2, "Plugin B", mainWindow, true, 1.5, 2);
    EXPECT_EQ (panel.GetCounterText(), "Plugin Count 2");
    EXPECT_EQ (panel.GetStepText(), "Plugin B");

    w.Handle (6, "/a/b.so", mainWindow, true, 1.5);
    EXPECT_EQ (panel.GetDetail(), "/a/b.so");
    EXPECT_TRUE (panel.GetStepText().isEmpty()) << "every message empties message, step text and detail first";

    // A command outside the table still moves the window and empties the lines.
    w.Handle (42, "x", { 10, 20, 800, 600 }, true, 1.5);
    EXPECT_EQ (w.window->getBounds(), juce::Rectangle<int> (10, 20, 800, 600));
    EXPECT_TRUE (panel.GetDetail().isEmpty());

    w.Handle (1, "Again", mainWindow, true, 1.5);
    EXPECT_TRUE (panel.isVisible()) << "only a show brings the panel back";
    EXPECT_TRUE (w.window->GetInputBlocker().isVisible());

    EXPECT_EQ (w.quits, 0);
    w.Handle (8, "", mainWindow, true);
    // The callback runs within handleMessage, so no pumping is needed before this check.
    EXPECT_EQ (w.quits, 1);
}

// One malformed byte empties the whole detail, even though the start of each text is readable. In
// the third text the literal is split after \x80, as the "b" would otherwise be read as part of
// the escape.
TEST (WatcherWindow, ATextThatIsNotWellFormedUtf8ShowsNothing)
{
    InProcessWatcher w;
    auto& panel = w.window->GetStatusPanel();
    // Cut inside a character at the field's end, an overlong slash, a lone continuation byte.
    for (const char* text : { "/a/b\xe2\x82", "/a\xc0\xafb.so", "/a/\x80" "b.so" })
    {
        w.Handle (6, text, mainWindow, true);
        EXPECT_TRUE (panel.GetDetail().isEmpty()) << text;
    }
    w.Handle (6, "/a/\xe2\x82\xac.so", mainWindow, true);
    EXPECT_EQ (panel.GetDetail(), juce::String (juce::CharPointer_UTF8 ("/a/\xe2\x82\xac.so")));
}

TEST (WatcherWindow, AThousandMessagesFromAnotherThreadReachTheMessageThread)
{
    InProcessWatcher w;
    // SendProgress takes no bounds, so the window's final place comes from this query.
    SetMainWindowStateQuery ([] { return MainWindowState { true, false, false, mainWindow }; });

    // Atomic because the sender writes it while this thread polls it.
    std::atomic<bool> sent { false };
    std::thread sender ([&] {
        w.link->SendProgress (1, 0, "Scanning");
        for (int i = 0; i < 1000; ++i)
            w.link->SendProgress (2, 2, juce::String (i));
        w.link->SendProgress (8, 0, {}); // the quit is not dropped for a busy record
        sent = true;
    });

    // The window handles its messages on this thread, so the loop has to run while the sender
    // works. Waiting for both flags makes sure that the sender is done and that its last message,
    // the quit, has arrived.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return sent && w.quits > 0; }, 30000));
    // The sender uses w.link, so it has to end before w is destroyed, also when the wait above
    // timed out.
    sender.join();
    EXPECT_EQ (w.window->getBounds(), mainWindow);
    EXPECT_TRUE (w.window->isVisible());
    EXPECT_NE (w.link->IsActive(), false);
}

TEST (WatcherWindow, TheHeadingAndStepAreTranslatedAndCommandNineReloadsTheLanguage)
{
    TempFolder temp;
    const auto user = temp / "User";
    user.createDirectory();
    user.getChildFile ("jp.locale").replaceWithText ("\"Scanning\" = \"SUKYAN\"\n\"Plugin Count\" = \"KAZU\"\n");
    CustomLookAndFeel laf;
    // Loaded before the window exists, so its first texts already find the translations.
    LoadLanguage (user, laf);

    InProcessWatcher w;
    int reloads = 0;
    ProgressWindow::Options options;
    // The same block name as the link's, so this window attaches to the block that is already
    // there.
    options.blockName = w.blockName;
    options.addToDesktop = false;
    options.onQuit = [] {};
    // The window only passes the request on; this callback does the actual loading.
    options.onReloadLanguage = [&] { ++reloads; LoadLanguage (user, laf); };
    // The new window is complete before the assignment destroys the old one, so for a moment both
    // have the block open.
    w.window = std::make_unique<ProgressWindow> (options);

    w.Handle (1, "Scanning", mainWindow, true);
    EXPECT_EQ (w.window->GetStatusPanel().GetLine1(), "SUKYAN ");
    w.Handle (3, "Scanning", mainWindow, true);
    EXPECT_EQ (w.window->GetStatusPanel().GetLine1(), "SUKYAN Scanning") << "a message is shown untranslated";
    w.Handle (2, "Scanning", mainWindow, true, 1.0, 3);
    // Unlike a message, a step text is looked up: the same word "Scanning" comes out as "SUKYAN"
    // here. In the counter only the label is translated and the number is added after it.
    EXPECT_EQ (w.window->GetStatusPanel().GetStepText(), "SUKYAN");
    EXPECT_EQ (w.window->GetStatusPanel().GetCounterText(), "KAZU 3");

    // Swaps the language on disk. Nothing reads the new file until command 9 arrives.
    user.getChildFile ("jp.locale").deleteFile();
    user.getChildFile ("kr.locale").replaceWithText ("\"Scanning\" = \"KR\"\n");
    w.Handle (9, "", mainWindow, true);
    EXPECT_EQ (reloads, 1);
    EXPECT_EQ (w.window->GetStatusPanel().GetLine1(), "SUKYAN ") << "texts already shown stay until set again";
    w.Handle (1, "Scanning", mainWindow, true);
    EXPECT_EQ (w.window->GetStatusPanel().GetLine1(), "KR ");

    // The mappings are global to the process, so without this reset later tests would see
    // translated texts.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}
