// The tempo panel on the real server: drags of the tempo number with the one call on release and
// its clamps, the keypad's typed tempi, tap tempo on the song's injected tap clock, the time
// signature both ways, and the closing flag.

#include "tests/views/song/SongViewTestSupport.h"

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "views/song/BpmWindow.h"

#include <atomic>

namespace
{
// Drives the tempo panel against a running server and checks three things side by side: the text
// of the calls the panel sends, the tempo or signature the song then holds, and what the panel
// shows. The fixture makes a one-track song at 120 BPM and opens the window below an anchor. Tests
// turn on call recording, empty the list just before a gesture and filter what follows by prefix,
// so calls made while setting up do not count. The value here is the time in milliseconds that the
// injected tap clock reports; the test writes it before each tap.
std::atomic<juce::uint32> tapNow { 0 };
juce::uint32 TapClock() noexcept { return tapNow.load(); }

class TempoControls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        song = AddSongWithTracks (ui, { "Keys" }, [] (SongData& s) { s.SetBpm (120.0); });
        // The anchor has to be on screen before the window is shown, because the window is placed
        // relative to it.
        anchor = ui.Make<juce::Component>();
        ui.Show (*anchor, { 40, 20, 60, 30 });
        window = ui.Make<BpmWindow>();
        ui.Run ([&] { window->Show (anchor.get(), FloatingWindow::placeBelow); });
        ui.Flush();
    }

    // The tap clock is set on the SongData class, not on one song, so it would outlive the test
    // that set it. Clearing it after each test, including those that did not set it, keeps the
    // tests independent of their order.
    void TearDown() override { SongData::SetTapClockForTesting (nullptr); }

    // Reads the tempo from the model itself under the server lock, so the answer is what the song
    // holds and not what a control displays.
    double Tempo()
    {
        double t = 0.0;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            t = song->GetTempo();
        });
        return t;
    }

    // Sets the tempo through the same entry point a view uses, then flushes so that the panel has
    // taken the value in. With recording on, this call is recorded too, which is why callers empty
    // the list after it.
    void SetTempo (double bpm)
    {
        ui.Run ([bpm] { CallServer (DT_SONG, DF_BPM, {}, ServerValue::FromDouble (bpm)); });
        ui.Flush();
    }

    // Takes the whole recorded list and keeps the matching lines, so calls with another prefix are
    // gone afterwards: ask once per gesture. The callers' prefix "DT_SONG DF_BPM - real" also
    // demands an empty first argument and a real second one, which shuts out the tap calls.
    juce::StringArray Sent (const juce::String& prefix)
    {
        juce::StringArray sent;
        for (const auto& line : ui.TakeServerCalls())
            if (line.startsWith (prefix) && ! line.endsWith ("- - -"))   // not the controls' reads
                sent.add (line);
        return sent;
    }

    juce::String EnterText()
    {
        juce::String text;
        ui.Run ([&] { text = window->GetEnterButton().getButtonText(); });
        return text;
    }

    UiHarness ui;
    SongData* song = nullptr;
    std::shared_ptr<juce::Component> anchor;
    std::shared_ptr<BpmWindow> window;
};

TEST_F (TempoControls, ADragSendsItsTempoOnceOnReleaseInTenthsPerTenPixels)
{
    // The moves are distances above the press point, not steps from the previous event: { 6, 12 }
    // is two events of 6 pixels each, which add up to one step of ten with 2 left over.
    struct Case { const char* what; std::vector<int> moves; bool alt; double start, sent; };
    // A worked clamp: 3000 pixels up is 300 steps of a tenth, so 220 would become 250 and is held
    // at 240. Likewise 5000 down from 60 would give -440 tenths below zero's side of the range and
    // is held at 20.
    const Case cases[] = {
        { "9 pixels up: no step", { 9 }, false, 120.0, 120.0 },
        { "10 pixels up: one step", { 10 }, false, 120.0, 120.1 },
        { "25 pixels up in one event: two steps", { 25 }, false, 120.0, 120.2 },
        { "6 and 6 pixels: the first event's pixels carry", { 6, 12 }, false, 120.0, 120.1 },
        { "25 and then 5 more: the carried 5 make a third step", { 25, 30 }, false, 120.0, 120.3 },
        { "with alt: hundredths", { 20 }, true, 120.0, 120.02 },
        { "far down: 20 at the least", { -2500, -5000 }, false, 60.0, 20.0 },
        { "far up: 240 at the most", { 1500, 3000 }, false, 220.0, 240.0 },
        { "down 10: one step less", { -10 }, false, 120.0, 119.9 },
    };
    auto& editor = window->GetDragEditor();
    ui.RecordEveryCall();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SetTempo (c.start);
        ui.Run ([&] { EXPECT_DOUBLE_EQ (editor.GetTempo(), c.start); });
        const juce::Point<int> from { 30, 40 };
        const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | (c.alt ? juce::ModifierKeys::altModifier : 0));
        ui.TakeServerCalls();
        ui.Press (editor, from, mods);
        // Screen y grows downwards, so a distance up is subtracted.
        for (int up : c.moves)
            ui.Drag (editor, from.translated (0, -up), mods);
        // This check also empties the list, so the one after the release sees just what the
        // release sent.
        EXPECT_TRUE (Sent ("DT_SONG DF_BPM - real").isEmpty()) << "nothing is sent while dragging";
        ui.Release (editor, from.translated (0, -c.moves.back()), mods);
        ui.Flush();
        // One call is expected even when the tempo did not change, as in the 9-pixel case, which
        // sends 120.00000 again. The number is written with five decimals to match the recorded
        // line.
        EXPECT_EQ (Sent ("DT_SONG DF_BPM - real"), juce::StringArray ("DT_SONG DF_BPM - real:" + juce::String (c.sent, 5) + " -"));
        EXPECT_NEAR (Tempo(), c.sent, 1e-9);
    }
}

TEST_F (TempoControls, TheKeypadTypesATempoThatEnterSends)
{
    // The tempo sent by Enter, or none.
    struct Case { const char* what; juce::StringArray keys; juce::String shown; bool timesOut; juce::String sent; };
    // 100 differs from each tempo the cases send, so the comparison after Enter cannot pass on a
    // value left from the start.
    SetTempo (100.0);
    const Case cases[] = {
        { "1 2 0 then Enter sets 120", { "1", "2", "0" }, "Enter\n120.00", false, "120.00000" },
        { "2 5 0 leaves the range and keeps its last digit, 0", { "2", "5", "0" }, "Enter", false, {} },
        { "9 9 . 5 reads 99.50", { "9", "9", ".", "5" }, "Enter\n99.50", false, "99.50000" },
        { "a third decimal starts again from it: 8 0 . 1 2 3 is 3", { "8", "0", ".", "1", "2", "3" }, "Enter\n3.00", false, "3.00000" },
        { "three seconds after the last key the entry is gone", { "1", "3", "0" }, "Enter\n130.00", true, {} },
    };
    ui.RecordEveryCall();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The digit keys have their digit as index and the decimal point is key 10. All cases type
        // into the same window, so each must leave an empty entry for the next, by Enter or by the
        // timeout.
        for (const auto& k : c.keys)
            ui.Click (window->GetKey (k == "." ? 10 : k.getIntValue()), { 10, 10 });
        EXPECT_EQ (EnterText(), c.shown);
        if (c.timesOut)
        {
            // Calls the timer by hand in place of waiting out the three seconds.
            ui.Run ([&] { window->timerCallback(); });
            EXPECT_EQ (EnterText(), "Enter");
        }
        ui.TakeServerCalls();
        ui.Click (window->GetEnterButton(), { 10, 10 });
        EXPECT_EQ (Sent ("DT_SONG DF_BPM - real"),
                   c.sent.isEmpty() ? juce::StringArray() : juce::StringArray ("DT_SONG DF_BPM - real:" + c.sent + " -"));
        EXPECT_EQ (EnterText(), "Enter");
        // An entry below 20 is still sent by Enter, as the 3.00 case shows, but the tempo the song
        // ends up with is compared just for entries from 20 up.
        if (c.sent.getDoubleValue() >= 20.0)
            EXPECT_NEAR (Tempo(), c.sent.getDoubleValue(), 1e-9);
    }
    // A typed value from 20 up shows in the highlight colour on the Enter button.
    SetTempo (120.0);
    for (const char* k : { "9", "9", ".", "5" })
        ui.Click (window->GetKey (*k == '.' ? 10 : juce::String (k).getIntValue()), { 10, 10 });
    // The pointer off the keys, so that no key is drawn as hovered or pressed.
    ui.Move (*window, { 1, 1 });
    ui.Flush();
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (*window, SongViewGolden ("BpmWindow"))); });

    // The highlight frame: on the button's left edge from a typed 20 up, not below it.
    const auto framed = [&] {
        // Looks for the highlight in the first four pixels at mid-height, clear of the button's
        // corners. Each colour channel may differ by up to 23, so a blended edge still counts.
        bool found = false;
        ui.Run ([&] {
            auto& enter = window->GetEnterButton();
            const auto image = UiHarness::Snapshot (enter);
            const auto highlight = GetDrawingPalette().GetRoles().highlight;
            for (int x = 0; x < 4; ++x)
            {
                const auto p = image.getPixelAt (x, enter.getHeight() / 2);
                found = found || (std::abs (p.getRed() - highlight.getRed()) < 24 && std::abs (p.getGreen() - highlight.getGreen()) < 24
                                  && std::abs (p.getBlue() - highlight.getBlue()) < 24);
            }
        });
        return found;
    };
    EXPECT_TRUE (framed());
    // Drops the pending 99.50, so that 1 and 9 begin a new entry and read 19.00, one below the
    // limit.
    ui.Run ([&] { window->timerCallback(); });
    ui.Click (window->GetKey (1), { 10, 10 });
    ui.Click (window->GetKey (9), { 10, 10 });
    EXPECT_EQ (EnterText(), "Enter\n19.00");
    EXPECT_FALSE (framed());
}

TEST_F (TempoControls, TapsAverageTheLastFourIntervalsAndAPauseStartsAgain)
{
    SongData::SetTapClockForTesting (&TapClock);
    SetTempo (120.0);
    // Each row is a tap time and the tempo expected after it. The fourth interval gives (400 + 500
    // + 600 + 600) / 4 = 525 ms; the fifth drops the 400 and gives (500 + 600 + 600 + 700) / 4 =
    // 600 ms, which is 100 BPM.
    struct Tap { juce::uint32 at; double tempo; };
    // Intervals 400, 500, 600, 600, 700: from the fifth tap on only the last four count; a pause
    // of 1500 ms starts again and leaves the tempo alone.
    const Tap taps[] = {
        { 10000, 120.0 },
        { 10400, 60000.0 / 400.0 },
        { 10900, 60000.0 / 450.0 },
        { 11500, 60000.0 / 500.0 },
        { 12100, 60000.0 / 525.0 },
        { 12800, 60000.0 / 600.0 },
        { 14300, 60000.0 / 600.0 },
        { 14800, 60000.0 / 500.0 },
    };
    ui.RecordEveryCall();
    for (const auto& t : taps)
    {
        SCOPED_TRACE (t.at);
        // The clock must stand at the new time before the click, since the tap is timed when it is
        // handled.
        tapNow = t.at;
        ui.TakeServerCalls();
        ui.Click (window->GetTapButton(), { 10, 10 });
        EXPECT_EQ (Sent ("DT_SONG DF_BPM_TAP_TEMPO int"), juce::StringArray ("DT_SONG DF_BPM_TAP_TEMPO int:-1 bool:true -"));
        EXPECT_NEAR (Tempo(), t.tempo, 1e-9);
        // The tempo number follows the song (which the server reports in single precision).
        ui.Run ([&] { EXPECT_NEAR (window->GetDragEditor().GetTempo(), t.tempo, 1e-4); });
    }
}

TEST_F (TempoControls, BpmStepButtonsTheSignatureBoxesAndClosing)
{
    ui.Run ([&] {
        // 6 + 4 x 65 + 2 x 30 by 2 x 30 + 5 x 40 + 6 + 20; the keypad's "Enter" at its third column, fourth row.
        EXPECT_EQ (window->getWidth(), 326);
        EXPECT_EQ (window->getHeight(), 286);
        EXPECT_EQ (window->GetEnterButton().getBounds(), juce::Rectangle<int> (101 + 130, 30 + 20 + 40 + 6 + 120, 65, 40));
        EXPECT_EQ (window->GetTapButton().getBounds(), juce::Rectangle<int> (30, 96, 65, 80));
    });
    ui.RecordEveryCall();
    ui.Click (window->GetPlusButton(), { 10, 10 });
    EXPECT_NEAR (Tempo(), 121.0, 1e-9);
    ui.Click (window->GetMinusButton(), { 10, 10 });
    ui.Click (window->GetMinusButton(), { 10, 10 });
    EXPECT_NEAR (Tempo(), 119.0, 1e-9);

    const auto signature = [&] {
        juce::String s;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            s << song->GetTimeSignatureNumerator() << "/" << song->GetTimeSignatureDenominator();
        });
        return s;
    };
    ui.TakeServerCalls();
    ui.Run ([&] {
        // Index 5 holds "7", so the index is not the number itself. The second argument asks for
        // the change to be reported, and the calls expected below depend on it.
        window->GetNumeratorBox().SetSelectedIndex (5, true);   // "7"
        window->GetDenominatorBox().SetSelectedIndex (1, true); // "8"
    });
    ui.Flush();
    EXPECT_EQ (Sent ("DT_SONG DF_TIME_SIGNATURE_"),
               juce::StringArray ({ "DT_SONG DF_TIME_SIGNATURE_NUMERATOR - int:7 -", "DT_SONG DF_TIME_SIGNATURE_DENOMINATOR - int:8 -" }));
    EXPECT_EQ (signature(), "7/8");

    // The song's signature shows without sending anything back.
    ui.Run ([] {
        CallServer (DT_SONG, DF_TIME_SIGNATURE_NUMERATOR, {}, ServerValue::FromInt (3));
        CallServer (DT_SONG, DF_TIME_SIGNATURE_DENOMINATOR, {}, ServerValue::FromInt (16));
    });
    ui.Flush();
    // Drops the two signature calls the test made itself. The tempo change that follows gives the
    // boxes another occasion to answer, and the check below then proves that they stay silent.
    ui.TakeServerCalls();
    ui.Run ([] { CallServer (DT_SONG, DF_BPM, {}, ServerValue::FromDouble (90.0)); });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_EQ (window->GetNumeratorBox().GetSelectedText(), "3");
        EXPECT_EQ (window->GetDenominatorBox().GetSelectedText(), "16");
    });
    EXPECT_TRUE (Sent ("DT_SONG DF_TIME_SIGNATURE_").isEmpty());
    EXPECT_EQ (signature(), "3/16");

    ui.TakeServerCalls();
    // Escape closes the window, and the close has to reach the server as one call setting the
    // shown flag to false; otherwise the program would go on treating the window as open.
    ui.Key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (Sent ("DT_SONG DF_SHOW"), juce::StringArray ("DT_SONG DF_SHOW_BPM_WINDOW - bool:false -"));
}
}
