// The sends section and the low and high cut filter on the real server: "+ Send" and the route
// menu the server's notification opens, the sliders' sends, and the filter's flanks, polls and
// curve colours.

#include "tests/views/song/InspectorFixture.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "model/RackData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "ui/PopupWindow.h"

namespace
{
using Mods = juce::ModifierKeys;
// Short forms for call arguments, matching the int:, bool: and real: parts of the recorded call
// lines.
ServerValue Int (int v) { return ServerValue::FromInt (v); }
ServerValue Bool (bool v) { return ServerValue::FromBool (v); }
ServerValue Real (double v) { return ServerValue::FromDouble (v); }

class Sends : public InspectorTest
{
protected:
    SendTrackListControl& L() const { return inspector->GetSends(); }
    // The popup is one shared window, so a menu left open by one step is still there in the next.
    PopupWindow& Popup() const { return *PopupWindow::GetShared(); }

    // Asks the server, not the section on screen. The two can differ: with nine sends this gives 9
    // while only eight sliders are shown.
    int SendCount (int track)
    {
        int n = 0;
        ui.Run ([&] { n = CallServerDirect (DT_TRACK, DF_SEND_COUNT, Int (track)).GetInt(); });
        return n;
    }
    /** Send tracks made in the model, before the master track. */
    void AddSendTracks (int count)
    {
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            // The names begin at "Bus 2" because the fixture's own send track comes first; the
            // track made for i = 0 lies right after it.
            for (int i = 0; i < count; ++i)
                song->AddNewTrack (4, {})->SetName ("Bus " + juce::String (i + 2), true);
        });
    }
};

class Filter : public InspectorTest
{
protected:
    SubtractiveFilterControl& F() const { return inspector->GetChannelStrip().GetFilter(); }
    double Read (int function)
    {
        double v = 0.0;
        ui.Run ([&] { v = CallServerDirect (DT_TRACK, function, Int (audio1)).GetDouble(); });
        return v;
    }
};
} // namespace

TEST_F (Sends, WithoutASendTrackPlusSendMakesOneRoutesToItAndOpensTheBrowser)
{
    // The fixture's send track goes before the track is shown, so the inspector reads a song that
    // has none.
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        song->RemoveChild (sendTrack, false);
    });
    ShowTrack (audio1);
    const auto& m = GetDrawingMetrics();
    ui.Run ([&] { EXPECT_EQ (L().getHeight(), 2 * m.controlHeight + 2 * m.borderUnit) << "header and \"+ Send\""; });
    TakeCalls();
    ui.Click (L().GetAddButton(), { 20, 10 });
    // The click itself only asks for the menu; making the track follows from the notice that comes
    // back and causes notices of its own. Hence two deliveries before the calls are compared.
    Deliver();
    Deliver();
    // Counted after the new track is in. The master stays last, so the new send track is the last
    // but one: with six tracks it has index 4.
    const int tracks = song->GetCount();
    // The order is part of the check: the track is selected and the send track added before the
    // route can name its index, and the browser opens last.
    EXPECT_EQ (TakeCalls(), Lines ({ "DT_SEND_TRACK DF_SHOW_MENU int:0 bool:true -", "DT_TRACK DF_SELECT int:0 bool:true -",
                                                 "DT_TRACK DF_ADD - int:4 -",
                                                 "DT_TRACK DF_ROUTE_TO_SEND int:0 int:" + juce::String (tracks - 2) + " -",
                                                 "DT_STREAM_PROCESSOR DF_SHOW_PLUGIN_BROWSER int:2 bool:true bool:true" }));
    ui.Run ([&] {
        auto* made = song->GetTrack (tracks - 2);
        ASSERT_NE (made, nullptr);
        EXPECT_TRUE (made->IsSendTrack());
        // Argument 0 is the first send of the track; the answer is the index of the track it
        // feeds.
        EXPECT_EQ (CallServerDirect (DT_TRACK, DF_SEND_TRACK_INDEX, Int (audio1), Int (0)).GetInt(), tracks - 2);
        EXPECT_EQ (L().GetNumSendsShown(), 1);
        EXPECT_EQ (L().GetSend (0).GetLabelText(), made->GetName());
        EXPECT_FALSE (Popup().isShowing()) << "no menu without a send track";
    });
}

TEST_F (Sends, TheRouteMenuOpensOnTheServersNoticeWithFedTargetsDisabledBeyondEightSends)
{
    AddSendTracks (9);   // ten send tracks in all, at 5 .. 14
    // The last send track is deliberately left without a route, so the menu has exactly one target
    // to offer.
    const int firstSend = sendTrack, lastSend = sendTrack + 9;
    ui.Run ([&] {
        for (int k = firstSend; k < lastSend; ++k)
            CallServer (DT_TRACK, DF_ROUTE_TO_SEND, Int (audio1), Int (k));
    });
    ui.Run ([&] { inspector->setSize (inspectorWidth, 2000); });   // room for every slider
    ShowTrack (audio1);
    ASSERT_EQ (SendCount (audio1), 9);
    const auto& m = GetDrawingMetrics();
    ui.Run ([&] {
        // Nine sends, eight sliders. The height expected below is therefore ten rows: the header,
        // the eight sliders and "+ Send".
        EXPECT_EQ (L().GetNumSendsShown(), 8) << "sliders stop at the slot count";
        EXPECT_FALSE (L().GetSend (7).getBounds().isEmpty());
        EXPECT_EQ (L().getHeight(), 10 * m.controlHeight + 2 * m.borderUnit);
    });

    // Another track's notice opens nothing; this track's does.
    ui.Run ([&] { NotifyGui (DT_SEND_TRACK, DF_SHOW_MENU, Int (audio2), Bool (true)); });
    Deliver();
    ui.Run ([&] { EXPECT_FALSE (Popup().isShowing()); });
    ui.Run ([&] { NotifyGui (DT_SEND_TRACK, DF_SHOW_MENU, Int (audio1), Bool (true)); });
    Deliver();
    ui.Run ([&] {
        ASSERT_TRUE (Popup().isShowing());
        // One item per send track, a separator and "+ Send Track"; an item is offered (and a
        // lesson target) only while no send of the track feeds it, the ninth send included.
        ASSERT_EQ (Popup().GetNumRows(), 12);
        for (int k = firstSend; k <= lastSend; ++k)
        {
            // Rows count from the first send track, but item ids are the track's index plus one:
            // track 5 is row 0 with id 6, and track 14 is row 9 with id 15. Row 10 is the
            // separator.
            EXPECT_EQ (Popup().GetRow (k - firstSend)->GetItemId(), k + 1);
            EXPECT_EQ (Popup().FindItemTarget (k + 1) >= 0, k == lastSend) << "track " << k;
        }
        EXPECT_EQ (Popup().GetRow (11)->GetItemId(), (int) SendTrackListControl::newSendTrackItem);
    });
    // The ninth send's target (beyond the sliders) is refused like the others.
    TakeCalls();
    // Row 8 is the target of the ninth send, which has no slider. The click must neither send a
    // call nor change the count.
    ui.Click (*Popup().GetRow (8), { 10, 5 });
    Deliver();
    EXPECT_EQ (TakeCalls(), juce::StringArray());
    EXPECT_EQ (SendCount (audio1), 9);
    // The free one routes the track.
    ui.Run ([&] {
        // The refused click may leave the menu open or shut, and the test does not depend on
        // which: the notice is sent again only if it is shut.
        if (! Popup().isShowing())
            NotifyGui (DT_SEND_TRACK, DF_SHOW_MENU, Int (audio1), Bool (true));
    });
    Deliver();
    ui.Click (*Popup().GetRow (9), { 10, 5 });
    Deliver();
    // The route goes out first, then the report that the menu has closed. No other call may appear
    // between or after them.
    EXPECT_EQ (TakeCalls(), Lines ({ "DT_TRACK DF_ROUTE_TO_SEND int:0 int:" + juce::String (lastSend) + " -",
                                     "DT_GLOBAL DF_SHOW_MENU - bool:false -" }));
    EXPECT_EQ (SendCount (audio1), 10);
}

TEST_F (Sends, ASliderSendsOnlyChangedAmountsAndOffersRemoveSend)
{
    AddSendTracks (1);
    ui.Run ([&] {
        CallServer (DT_TRACK, DF_ROUTE_TO_SEND, Int (audio1), Int (sendTrack));
        CallServer (DT_TRACK, DF_ROUTE_TO_SEND, Int (audio1), Int (sendTrack + 1));
        // The 1 here is the position of the send within the track, not a track index, so the
        // amount belongs to the send to "Bus 2".
        CallServer (DT_TRACK, DF_SEND_AMOUNT, Int (audio1), Int (1), Real (0.5));
    });
    ShowTrack (audio1);
    // A reference to the slider itself, good as long as the send exists. It is not used again once
    // the send has been removed.
    auto& second = L().GetSend (1);
    ui.Run ([&] {
        // Stops the slider's polling, so that no tick comes in between the steps of the drags
        // below.
        second.stopTimer();
        EXPECT_EQ (second.GetLabelText(), "Bus 2");
        EXPECT_NEAR (second.GetValue(), 0.5, 1e-9);
        EXPECT_EQ (L().GetSend (0).GetLabelText(), "Reverb Bus");
    });
    TakeCalls();
    // Up and down moves nothing: the stored value, nothing sent.
    ui.Press (second, { 50, 10 }, Mods::leftButtonModifier);
    // Straight down by 15 pixels: only sideways movement changes the amount, so the value ends as
    // it began and neither the drag nor the release sends it.
    ui.Drag (second, { 50, 25 }, Mods::leftButtonModifier);
    ui.Release (second, { 50, 25 }, Mods::leftButtonModifier);
    Deliver();
    EXPECT_EQ (TakeCalls(), juce::StringArray());
    // Right by a tenth of the range: one change.
    int range = 0;
    ui.Run ([&] { range = second.GetDragRange(); });
    ui.Press (second, { 50, 10 }, Mods::leftButtonModifier);
    ui.Drag (second, { 50 + range / 10, 10 }, Mods::leftButtonModifier);
    ui.Release (second, { 50 + range / 10, 10 }, Mods::leftButtonModifier);
    Deliver();
    const auto calls = TakeCalls();
    // The drag sends the new amount and the release must not send it a second time.
    ASSERT_EQ (calls.size(), 1) << calls.joinIntoString (" | ");
    ASSERT_TRUE (calls[0].startsWith ("DT_TRACK DF_SEND_AMOUNT int:0 int:1 real:")) << calls[0];
    // The tenth is cut to whole pixels, and the expected amount uses the same cut: a range of 125
    // gives 12 pixels and 0.5 + 12 / 125 = 0.596.
    const double expected = 0.5 + (double) (range / 10) / range;
    EXPECT_NEAR (calls[0].fromFirstOccurrenceOf ("real:", false, false).getDoubleValue(), expected, 1e-4);
    ui.Run ([&] { EXPECT_NEAR (CallServerDirect (DT_TRACK, DF_SEND_AMOUNT, Int (audio1), Int (1)).GetDouble(), expected, 1e-4); });

    ui.Run ([&] { EXPECT_TRUE (MatchesGolden (L(), "sends_open")); });

    // Its menu removes the send.
    ui.Run ([&] { second.ShowContextMenu(); });
    ui.Run ([&] {
        // "Remove Send" is looked up as the last row, so items added above it do not disturb the
        // test.
        ASSERT_TRUE (Popup().isShowing());
        EXPECT_EQ (Popup().GetRow (Popup().GetNumRows() - 1)->GetText(), "Remove Send");
    });
    ui.Click (*Popup().GetRow (Popup().GetNumRows() - 1), { 10, 5 });
    Deliver();
    // The call names the send by its position, 1, and the menu's closing is reported after it.
    EXPECT_EQ (TakeCalls(), juce::StringArray ({ "DT_TRACK DF_UNROUTE_TO_SEND int:0 int:1 -", "DT_GLOBAL DF_SHOW_MENU - bool:false -" }));
    EXPECT_EQ (SendCount (audio1), 1);
    ui.Run ([&] { EXPECT_EQ (L().GetNumSendsShown(), 1) << "the inspector reads the track again"; });

    // Folded, the section is a header row; send tracks and the master have no sends section.
    ui.Click (L().GetCollapseButton(), { 10, 10 });
    Deliver();
    ui.Run ([&] {
        EXPECT_EQ (L().getHeight(), GetDrawingMetrics().controlHeight);
        EXPECT_TRUE (MatchesGolden (L(), "sends_folded"));
    });
    for (int track : { sendTrack, master })
    {
        ShowTrack (track);
        ui.Run ([&] { EXPECT_FALSE (L().isVisible()) << track; });
    }
}

TEST_F (Filter, ThePressPicksTheNearerFlankAndDragsClampToTheRange)
{
    ShowTrack (audio1);
    const auto& m = GetDrawingMetrics();
    int width = 0, spectrum = 0;
    ui.Run ([&] {
        width = F().getWidth();
        spectrum = F().GetSpectrum().getWidth();
        // The spectrum is inset by a border and an inner margin on each side. A drag is measured
        // against this width, not the control's, which is why the distances below are parts of it.
        EXPECT_EQ (spectrum, width - 2 * (m.borderUnit + m.innerMargin));
    });
    // Flanks at 0 and 1: the picking positions are 2m and width - 2m.
    const int xLow = 2 * m.innerMargin, xHigh = width - 2 * m.innerMargin, mid = (xLow + xHigh) / 2;
    struct Case { const char* name; int pressX, dx; int function; double value; };
    // Distances add to the flank's start at 0 or 1: a quarter to the right gives 0.25, half to the
    // left from 1 gives 0.5. The press at the midpoint settles the tie in favour of the high
    // flank. The last two go twice the width and have to stop at the end of the range.
    const Case cases[] = {
        { "near the low flank", xLow + 5, spectrum / 4, DF_FILTER_LOW_CUT, 0.25 },
        { "near the high flank", xHigh - 5, -spectrum / 4, DF_FILTER_HIGH_CUT, 0.75 },
        { "halfway: the high flank", mid, -spectrum / 2, DF_FILTER_HIGH_CUT, 0.5 },
        { "low dragged past the right edge stops at 1", xLow, 2 * spectrum, DF_FILTER_LOW_CUT, 1.0 },
        { "high dragged past the left edge stops at 0", xHigh, -2 * spectrum, DF_FILTER_HIGH_CUT, 0.0 },
    };
    for (const auto& c : cases)
    {
        // Both flanks go back to the ends of the range before each case, since the picking
        // positions above hold only for 0 and 1.
        ui.Run ([&] {
            CallServer (DT_TRACK, DF_FILTER_LOW_CUT, Int (audio1), Real (0.0));
            CallServer (DT_TRACK, DF_FILTER_HIGH_CUT, Int (audio1), Real (1.0));
        });
        Deliver();
        TakeCalls();
        const juce::Point<int> press (c.pressX, m.labelHeight + 20);
        ui.Press (F(), press, Mods::leftButtonModifier);
        ui.Drag (F(), press + juce::Point<int> (c.dx, 0), Mods::leftButtonModifier);
        ui.Release (F(), press + juce::Point<int> (c.dx, 0), Mods::leftButtonModifier);
        Deliver();
        const auto calls = TakeCalls();
        // One call selects the track and one carries the cut. A drag that is clamped still sends
        // just one value.
        ASSERT_EQ (calls.size(), 2) << c.name << ": " << calls.joinIntoString (" | ");
        EXPECT_EQ (calls[0], "DT_TRACK DF_SELECT int:0 bool:true -") << c.name;
        const auto function = c.function == DF_FILTER_LOW_CUT ? "DF_FILTER_LOW_CUT" : "DF_FILTER_HIGH_CUT";
        EXPECT_TRUE (calls[1].startsWith ("DT_TRACK " + juce::String (function) + " int:0 real:")) << c.name << ": " << calls[1];
        // The tolerance is one pixel, as the quarter and the half are cut to whole pixels: a
        // spectrum of 202 gives 50 / 202 = 0.2475 for 0.25, within 1 / 202.
        EXPECT_NEAR (calls[1].fromFirstOccurrenceOf ("real:", false, false).getDoubleValue(), c.value, 1.0 / spectrum) << c.name;
    }
}

TEST_F (Filter, ChangesMadeElsewhereShowWithinOneTickAndTurnTheCurveGreen)
{
    ShowTrack (audio1);
    const auto& m = GetDrawingMetrics();
    // Takes the colour of one pixel of a fresh picture, midway between the flanks, where the curve
    // runs flat along its top. The place follows the flanks, so it also holds after they have
    // moved.
    auto curveTop = [&] {
        juce::Colour colour;
        ui.Run ([&] {
            const auto image = UiHarness::Snapshot (F());
            const int y = m.labelHeight + 2 * m.innerMargin;
            colour = image.getPixelAt ((F().GetLowX() + F().GetHighX()) / 2, y);
        });
        return colour;
    };
    // One tick by hand brings the control up to the server's values before the first picture is
    // taken.
    ui.Run ([&] { F().timerCallback(); });
    // The 1-pixel line lies across two rows, so each shows it at about half strength.
    const auto idle = curveTop();
    EXPECT_LE (std::abs (idle.getGreen() - idle.getBlue()), 0x10) << idle.toDisplayString (true) << ": the grey-blue outline colour";
    // Nearly equal green and blue would also fit a black pixel, so this asks for some brightness
    // as well.
    EXPECT_GT (idle.getBlue(), 0x10) << idle.toDisplayString (true) << ": a curve is drawn";
    ui.Run ([&] { EXPECT_TRUE (MatchesGolden (F(), "filter_idle")); });

    // Another view (or an undo, automation, MIDI learn) moves the cut: one tick shows it.
    ui.Run ([&] {
        // These calls go to the server without touching the control, so its own values stay as
        // they were until the tick reads the new ones.
        CallServer (DT_TRACK, DF_FILTER_LOW_CUT, Int (audio1), Real (0.2));
        CallServer (DT_TRACK, DF_FILTER_HIGH_CUT, Int (audio1), Real (0.7));
        EXPECT_EQ (F().GetCurrentLow(), 0.0) << "not before the tick";
        F().timerCallback();
        EXPECT_DOUBLE_EQ (F().GetCurrentLow(), 0.2);
        EXPECT_DOUBLE_EQ (F().GetCurrentHigh(), 0.7);
    });
    const auto green = curveTop();
    // Green has to lead blue by more than 48 and red by more than 24. The leads are kept modest
    // because the line shows at only about half strength.
    EXPECT_GT (green.getGreen(), green.getBlue() + 0x30) << green.toDisplayString (true);
    EXPECT_GT (green.getGreen(), green.getRed() + 0x18) << green.toDisplayString (true);
    ui.Run ([&] { EXPECT_TRUE (MatchesGolden (F(), "filter_filtering")); });

    // The low flank passing the high one collapses the top to one point between them.
    ui.Run ([&] {
        EXPECT_GE (F().GetHighX(), F().GetLowX());
    });
}
