/*
 * Opens the real updater window against a local TLS server and drives it through the message loop,
 * checking its texts, layout, pictures and the two callbacks it can end with. Open scripts the
 * server and then creates the window, which starts the work by itself. Each test pumps messages
 * until a visible state or a callback count is reached and only then checks the rest. A finished
 * install calls one callback, while Quit and Cancel lead to the other.
 */
#include "tests/online/OnlineFixture.h"
#include "tests/online/ZipMaker.h"
#include "tests/ui/UiHarness.h"

#include "online/updater/ContentUpdaterWindow.h"
#include "online/updater/UpdateDownloadProgress.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class ContentUpdaterWindowTest : public OnlineTest
{
protected:
    // The script has to be in place before the window exists, because nothing else starts the
    // download. An empty archiveReply serves the good archive; a test passes its own to stall the
    // transfer or send another file. The callbacks point at the fixture, so the window must not
    // outlive the test.
    std::unique_ptr<ContentUpdaterWindow> Open (const juce::String& reply, juce::String archiveReply = {})
    {
        PrepareXlibAsInTheProgram();
        if (archiveReply.isEmpty())
            archiveReply = "{\"file\": " + juce::JSON::toString (archive.getFullPathName()) + "}";
        // JSON::toString adds the quotes and escapes the text, which is why the reply is inserted
        // without quotes of its own.
        SetScript ("{\"GetQuorvaleLibraryInfo\": [{\"body\": " + juce::JSON::toString (reply) + "}],"
                   " \"content/TB_QVL.zip\": [" + archiveReply + "]}");
        ContentUpdaterControl::Callbacks callbacks;
        callbacks.installed = [this] { ++installed; };
        callbacks.quit = [this] { ++quits; };
        return std::make_unique<ContentUpdaterWindow> (library.Get(), TlsStandIn::Get().Base(), callbacks);
    }

    // Announces the exact size of the good archive. A test that serves another file has to replace
    // the number, or the size check would fail before unpacking.
    juce::String ArchiveReply() const
    {
        return "<R><ContentSize>" + juce::String (archive.getSize()) + "</ContentSize><ContentURL>"
               + TlsStandIn::Get().Base() + "content/TB_QVL.zip</ContentURL></R>";
    }

    static ::testing::AssertionResult LooksLike (juce::Component& c, const char* golden)
    {
        return UiHarness::ImageMatchesGolden (UiHarness::Snapshot (c), GetSourceDirectory().getChildFile ("tests/online/golden"),
                                              golden);
    }

    // Must stay above the two archives: members are initialised in the order they are declared,
    // and both files are created in this folder.
    TempFolder work;
    juce::File archive = MakeZip (work / "content.zip", { { "Skins/a.txt", "a" } });
    juce::File hostile = MakeZip (work / "hostile.zip", { { "Skins/ok.txt", "ok" }, { "../escape.txt", "x" } });
    // Counts, not flags, so that waiting for exactly 1 also notices a second call.
    int installed = 0, quits = 0;
};
}

// A border of 3 leaves an inner area of 200 x 40 in a bar of 206 x 46, so a value of 50 fills 100
// x 40 starting at (3, 3).
TEST (UpdateProgressBar, HalfWayFillsHalfTheInnerWidth)
{
    UpdateDownloadProgress bar;
    bar.setSize (206, 46);
    bar.SetValue (50);
    EXPECT_EQ (bar.GetFilledArea(), juce::Rectangle<int> (3, 3, 100, 40));
    juce::Image image (juce::Image::ARGB, 206, 46, true);
    {
        juce::Graphics g (image);
        bar.paintEntireComponent (g, false);
    }
    const auto fill = image.getPixelAt (3, 3);
    // The last filled pixel: 3 + 100 - 1 = 102 across and 3 + 40 - 1 = 42 down. The checks below
    // step just outside the fill to the right, into the corner and under it.
    EXPECT_EQ (image.getPixelAt (102, 42), fill);
    EXPECT_NE (image.getPixelAt (103, 42), fill);
    EXPECT_NE (image.getPixelAt (2, 2), fill);
    EXPECT_NE (image.getPixelAt (50, 44), fill);
    bar.SetValue (250);
    // Values above 100 are held at a full bar, 200 wide and not 500.
    EXPECT_EQ (bar.GetFilledArea().getWidth(), 200);
}

TEST_F (ContentUpdaterWindowTest, TheWindowIsCentredInTheUserAreaAndAnInstallContinuesTheStartUp)
{
    auto window = Open ("<R><ContentSize>" + juce::String (archive.getSize()) + "</ContentSize><ContentURL>"
                        + TlsStandIn::Get().Base() + "content/TB_QVL.zip</ContentURL></R>");
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto bounds = window->getBounds();
    // Each half is rounded down on its own, so the check must do the same. For an area 1920 wide
    // and a window of 461 this gives 960 - 230 = 730, while halving the difference would give 729.
    EXPECT_EQ (bounds.getX(), area.getX() + area.getWidth() / 2 - bounds.getWidth() / 2);
    EXPECT_EQ (bounds.getY(), area.getY() + area.getHeight() / 2 - bounds.getHeight() / 2);
    EXPECT_EQ (window->getName(), "Tinderbolt");
    auto& control = window->GetControl();
    EXPECT_EQ (control.getWidth(), 460);
    // Read before any messages are pumped, so this is the text the window opens with.
    EXPECT_EQ (control.GetStatusLabel().getText(), "Downloading Tinderbolt content...");

    ASSERT_TRUE (PumpMessagesUntil ([&] { return installed == 1; }, 20000));
    EXPECT_EQ (quits, 0);
    EXPECT_EQ (control.GetStatusLabel().getText(), "Installing content...");
    EXPECT_FALSE (control.GetButton().isVisible());
    EXPECT_FALSE (control.GetWarningLabel().isVisible());
    EXPECT_EQ (control.GetProgress().GetValue(), 100.0);
    EXPECT_EQ (library.Get().getChildFile ("Skins/a.txt").loadFileAsString(), "a");
}

TEST_F (ContentUpdaterWindowTest, AFailureShowsItsTextAndQuitEndsTheProgram)
{
    // The first case fails on the information reply and never asks for the archive. The second
    // downloads it with a matching size and fails on its contents.
    struct Case { juce::String reply, archiveReply, text; const char* golden; bool downloads; };
    const Case cases[] = {
        { "<R><ContentSize>0</ContentSize><ContentURL>x</ContentURL></R>", {},
          "There was a problem downloading the update. Please check your Internet connection and start Tinderbolt again.",
          "content_updater_download_error", false },
        // An archive with an entry that leaves the library: refused before anything is written.
        { ArchiveReply().replace (juce::String (archive.getSize()), juce::String (hostile.getSize())),
          "{\"file\": " + juce::JSON::toString (hostile.getFullPathName()) + "}",
          "There was a problem unpacking the files. Please try again.", "content_updater_unpack_error", true },
    };
    for (const auto& c : cases)
    {
        // Adds the picture's name to any failure inside the loop, to tell the cases apart.
        SCOPED_TRACE (c.golden);
        // The counter belongs to the fixture and still holds 1 from the case before, which would
        // satisfy the wait for Quit too early.
        quits = 0;
        auto window = Open (c.reply, c.archiveReply);
        auto& control = window->GetControl();
        ASSERT_TRUE (PumpMessagesUntil ([&] { return control.GetErrorLabel().isVisible(); }, 20000));
        EXPECT_EQ (control.GetErrorLabel().getText(), c.text);
        EXPECT_EQ (control.GetButton().getButtonText(), "Quit");
        EXPECT_TRUE (control.GetButton().isEnabled());
        EXPECT_FALSE (control.GetProgress().isVisible());
        EXPECT_TRUE (LooksLike (*window, c.golden));
        // The loop does not clear the log itself, so the case that expects no download comes
        // first.
        EXPECT_EQ (TlsStandIn::Get().RequestsTo ("TB_QVL.zip").empty(), ! c.downloads);
        EXPECT_FALSE (library.Get().getParentDirectory().getChildFile ("escape.txt").exists());
        // triggerClick only posts the click, so it takes effect once messages are pumped.
        control.GetButton().triggerClick();
        ASSERT_TRUE (PumpMessagesUntil ([&] { return quits == 1; }, 10000));
        // The work must already have ended by the time the quit callback runs.
        EXPECT_FALSE (control.IsWorking());
        EXPECT_EQ (installed, 0);
    }
}

TEST_F (ContentUpdaterWindowTest, CancelDuringAStalledDownloadEndsAtOnceAndDeletesTheArchive)
{
    auto window = Open ("<R><ContentSize>1000</ContentSize><ContentURL>" + TlsStandIn::Get().Base() + "content/TB_QVL.zip</ContentURL></R>",
                        "{\"fault\": \"stall\"}");
    // Waits until the server has seen the request, so that the click interrupts a running download
    // and not one that has yet to begin.
    ASSERT_TRUE (WaitUntil ([] { return ! TlsStandIn::Get().RequestsTo ("TB_QVL.zip").empty(); }, 10000));
    auto& control = window->GetControl();
    control.GetButton().triggerClick();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return quits == 1; }, 10000));
    EXPECT_FALSE (control.IsWorking());
    EXPECT_FALSE (library.Get().getChildFile ("TB_QVL.zip").exists());
    EXPECT_EQ (installed, 0);
}

TEST_F (ContentUpdaterWindowTest, HalfTheArchiveShowsHalfTheBarAndItsTexts)
{
    // The stand-in sends half the archive, then holds the connection.
    auto window = Open (ArchiveReply(), "{\"file\": " + juce::JSON::toString (archive.getFullPathName()) + ", \"stall\": 0.5}");
    auto& control = window->GetControl();
    // The half is cut to whole bytes before the percentage is taken: an archive of 301 bytes gives
    // 150, or about 49.8, so waiting for 50 could last until the timeout.
    const auto half = 100.0 * (double) (archive.getSize() / 2) / (double) archive.getSize();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return control.GetProgress().GetValue() >= half; }, 10000));
    // The upper side matters too: with the connection held, the bar must not run past what has
    // arrived.
    EXPECT_NEAR (control.GetProgress().GetValue(), 50.0, 0.5);
    EXPECT_EQ (control.GetStatusLabel().getText(), "Downloading Tinderbolt content...");
    EXPECT_TRUE (control.GetButton().isVisible());
    EXPECT_TRUE (LooksLike (*window, "content_updater_downloading"));

    // The transfer never finishes by itself, so the test ends it with Cancel and checks that
    // nothing counts as installed.
    control.GetButton().triggerClick();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return quits == 1; }, 10000));
    EXPECT_EQ (installed, 0);
}

TEST_F (ContentUpdaterWindowTest, TheWarningEndsWhereTheButtonBeginsAndShowsItsWholeSentenceInItsRow)
{
    auto window = Open (ArchiveReply(), "{\"fault\": \"stall\"}");   // it stays downloading
    auto& control = window->GetControl();
    using Rect = juce::Rectangle<int>;
    // At scale 1: margin 15, gap 6, row 40, status font 20, button 98 wide, panel 460 x 151.
    EXPECT_EQ (control.GetProgress().getBounds(), Rect (15, 41, 430, 40));
    // The top is the bar's bottom plus the margin, 41 + 40 + 15 = 96. The width is what the
    // margins and the button leave, 460 - 30 - 98 = 332, so the right edge is 347, where the
    // button starts.
    EXPECT_EQ (control.GetWarningLabel().getBounds(), Rect (15, 96, 332, 40));
    EXPECT_EQ (control.GetButton().getBounds(), Rect (347, 96, 98, 40));
    // The row's bottom plus the margin: 96 + 40 + 15.
    EXPECT_EQ (control.getHeight(), 151);

    // The ink below the bar and left of the button is the warning's, all inside its row: one
    // line, not cut, centred on the row's middle (y 116).
    const auto picture = UiHarness::Snapshot (*window);
    // The picture covers the whole window, while the numbers here are relative to the control, so
    // every pixel read is shifted by this.
    const auto origin = window->getLocalPoint (&control, juce::Point<int>());
    // A spot in the left margin, below the row's end at 136, where no text or button is drawn.
    const auto background = picture.getPixelAt (origin.x + 5, origin.y + 140);
    Rect ink;
    // Starts just under the bar, which ends at 81, and stops at the button's left edge. The
    // rectangle grows to enclose each pixel that differs from the background.
    for (int y = 82; y < control.getHeight(); ++y)
        for (int x = 0; x < 347; ++x)
            if (picture.getPixelAt (origin.x + x, origin.y + y) != background)
                ink = ink.isEmpty() ? Rect (x, y, 1, 1) : ink.getUnion (Rect (x, y, 1, 1));
    EXPECT_TRUE (Rect (15, 96, 332, 40).contains (ink)) << ink.toString();
    // A wide and low area of ink means the sentence is neither cut short nor wrapped onto a second
    // line.
    EXPECT_GT (ink.getWidth(), 250) << ink.toString();
    EXPECT_LT (ink.getHeight(), 20) << ink.toString();
    EXPECT_LE (std::abs (ink.getCentreY() - 116), 2) << ink.toString();
    // Leaves a small gap, so the last letter does not touch the button.
    EXPECT_LT (ink.getRight(), 347 - 2) << ink.toString();
}
