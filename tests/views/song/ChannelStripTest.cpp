// The channel strip on the real server: its states by track kind, the fader's text, the peak
// readout's ballistics, and the calls its gestures make, with goldens and pixel probes.

#include "tests/views/song/InspectorFixture.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "ui/PopupWindow.h"

namespace
{
using Mods = juce::ModifierKeys;
ServerValue Int (int v) { return ServerValue::FromInt (v); }
ServerValue Bool (bool v) { return ServerValue::FromBool (v); }
ServerValue Real (double v) { return ServerValue::FromDouble (v); }

/** Each channel within the tolerance. */
::testing::AssertionResult Near (juce::Colour actual, juce::uint32 expected, int tolerance = 2)
{
    const juce::Colour e (expected);
    const bool near = std::abs (actual.getRed() - e.getRed()) <= tolerance && std::abs (actual.getGreen() - e.getGreen()) <= tolerance
                      && std::abs (actual.getBlue() - e.getBlue()) <= tolerance && std::abs (actual.getAlpha() - e.getAlpha()) <= tolerance;
    if (near)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << e.toDisplayString (true);
}

class Strip : public InspectorTest
{
protected:
    ChannelStrip& S() const { return inspector->GetChannelStrip(); }
    BigGainFader& Fader() const { return S().GetGainFader(); }

    /** One pass of the meter master after a block's level for the track. */
    void Level (int track, double left, double right)
    {
        meterMaster->SetLevels (DT_TRACK, DF_AUDIO_OUTPUT_VU, track, left, right);
        ui.Run ([this] { meterMaster->RunPass(); });
    }
    juce::String Readout()
    {
        juce::String text;
        ui.Run ([&] { text = Fader().GetReadout().getText(); });
        return text;
    }
    bool Clipping()
    {
        bool clipping = false;
        ui.Run ([&] { clipping = Fader().IsClipping(); });
        return clipping;
    }
};
} // namespace

TEST_F (Strip, StatesByTrackKindAndView)
{
    const auto& m = GetDrawingMetrics();
    struct Case
    {
        const char* name;
        int track;
        bool clipView, mixerShown;
        bool buttons, armEnabled, toggles, pan;
        juce::uint32 stripColour;
        const char* golden;
    };
    const Case cases[] = {
        { "audio track", audio1, false, false, true, true, false, true, 0xff222831, "strip_normal" },
        { "instrument track in the clip view", instrument, true, false, true, false, false, true, 0xff222831, nullptr },
        { "send track", sendTrack, false, false, true, false, false, true, 0xff287a3c, "strip_send" },
        { "master track", master, false, false, false, false, true, false, 0xff1c2e3a, "strip_master" },
        { "selected track while the mixer shows", audio1, false, true, true, true, false, true, 0xff21607f, nullptr },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            c.clipView ? song->ShowClipView() : song->ShowTimelineView();
            song->SetShowMixerView (c.mixerShown);
        });
        ShowTrack (c.track);
        ui.Run ([&] {
            auto& s = S();
            EXPECT_EQ (s.getHeight(), 329) << c.name;
            EXPECT_EQ (s.GetExpandedHeight(), 329);
            EXPECT_EQ (s.GetNameLabel().getText(), song->GetTrack (c.track)->GetName()) << c.name;
            for (auto* b : std::initializer_list<juce::Component*> { &s.GetSoloButton(), &s.GetMuteButton(), &s.GetArmButton() })
                EXPECT_EQ (b->isVisible(), c.buttons) << c.name;
            EXPECT_EQ (s.GetArmButton().isEnabled(), c.armEnabled) << c.name;
            for (auto* t : { &s.GetStripToggle(), &s.GetChainToggle(), &s.GetSendsToggle() })
                EXPECT_EQ (t->isVisible(), c.toggles) << c.name;
            EXPECT_EQ (s.GetPan().isVisible(), c.pan) << c.name;
            EXPECT_TRUE (s.GetMenuButton().isVisible());
            // Solo is always enabled, on the master track only while racks can be soloed.
            EXPECT_EQ (s.GetSoloButton().isEnabled(),
                       c.track != master || CallServerDirect (DT_SONG, DF_CAN_TOGGLE_SOLO_RACKS).GetBool()) << c.name;
        });
        // The strip's body left of the fader, under the header.
        EXPECT_TRUE (Near (PixelAt (S(), { m.borderUnit + 1, m.controlHeight + 60 }), c.stripColour)) << c.name;
        ui.Flush(); // the strip's relayout after the track change is posted
        if (c.golden != nullptr)
            ui.Run ([&] {
                Fader().timerCallback();   // the fader's text, as its poll writes it
                static_cast<juce::Timer&> (Fader().GetFader()).timerCallback(); // and its position
                EXPECT_TRUE (MatchesGolden (S(), c.golden));
            });
    }
}

TEST_F (Strip, FaderTextFollowsTheServerInDecibels)
{
    ShowTrack (audio1);
    struct Case { double position; const char* text; };
    for (const auto& c : { Case { 0.0, "off" }, Case { 0.4, "-25.0 db" }, Case { 0.8, "0.0 db" }, Case { 1.0, "+10.0 db" },
                           Case { 0.9, "+5.0 db" }, Case { 0.7, "-6.3 db" } })
    {
        ui.Run ([&] {
            CallServer (DT_TRACK, DF_POST_GAIN, Int (audio1), Real (c.position));
            Fader().timerCallback();
            EXPECT_EQ (Fader().GetFader().GetThumbText(), juce::String (c.text)) << c.position;
        });
    }
}

TEST_F (Strip, ReadoutRisesAtOnceHoldsTwoSecondsAndClipsRedForTwoSecondsAfterTheLastOver)
{
    ShowTrack (audio1);
    Level (audio1, 0.5, 0.25);
    EXPECT_EQ (Readout(), "-6.0 db") << "the larger channel, at once";
    Level (audio1, 0.1, 0.1);
    EXPECT_EQ (Readout(), "-6.0 db") << "a falling level holds";
    ui.Advance (1990);
    Level (audio1, 0.1, 0.1);
    EXPECT_EQ (Readout(), "-6.0 db");
    ui.Advance (20);
    Level (audio1, 0.1, 0.1);
    EXPECT_EQ (Readout(), "-20.0 db") << "after 2 s it falls";
    Level (audio1, 0.2, 0.0);
    EXPECT_EQ (Readout(), "-14.0 db") << "a rising level shows at once";

    // Levels at -60 dB and below, and silence, show no text.
    ui.Advance (2100);
    Level (audio1, 0.001, 0.0);
    EXPECT_EQ (Readout(), "");
    ui.Advance (2100);
    Level (audio1, 0.0, 0.0);
    EXPECT_EQ (Readout(), "");

    // One over turns the readout red until 2 s after the last over.
    const auto& m = GetDrawingMetrics();
    juce::Point<int> panel;
    ui.Run ([&] {
        const auto r = Fader().GetReadoutPanel();
        panel = Fader().getPosition() + juce::Point<int> (r.getX() + 2, r.getBottom() - m.borderUnit - 1);
    });
    EXPECT_TRUE (Near (PixelAt (S(), panel), 0xff000000));
    Level (audio1, 1.01, 0.0);
    EXPECT_TRUE (Clipping());
    EXPECT_EQ (Readout(), "0.1 db");
    EXPECT_GT (PixelAt (S(), panel).getRed(), 0x60) << "dark red";
    ui.Advance (1500);
    Level (audio1, 1.2, 0.0);
    ui.Advance (1900);
    Level (audio1, 0.5, 0.0);
    EXPECT_TRUE (Clipping()) << "2 s count from the last over";
    ui.Advance (200);
    Level (audio1, 0.5, 0.0);
    EXPECT_FALSE (Clipping());
    EXPECT_TRUE (Near (PixelAt (S(), panel), 0xff000000));

    // Another track's levels do not reach this readout.
    ui.Advance (2100);
    Level (audio2, 0.9, 0.9);
    EXPECT_EQ (Readout(), "") << "its own track is silent; the other track's level is not shown";
}

TEST_F (Strip, GesturesReachTheServerInOrder)
{
    ShowTrack (audio2);
    TakeCalls();
    const auto& m = GetDrawingMetrics();

    // A press on the fader selects the track; dragging it writes the position.
    auto& fader = Fader().GetFader();
    juce::Point<int> thumb;
    double before = 0.0;
    ui.Run ([&] {
        thumb = fader.GetThumbBounds().getCentre();
        before = CallServerDirect (DT_TRACK, DF_POST_GAIN, Int (audio2)).GetDouble();   // a new rack sits at -6 dB
    });
    ui.Press (fader, thumb, Mods::leftButtonModifier);
    ui.Drag (fader, thumb + juce::Point<int> (0, 20), Mods::leftButtonModifier);
    ui.Release (fader, thumb + juce::Point<int> (0, 20), Mods::leftButtonModifier);
    Deliver();
    const auto calls = TakeCalls();
    ASSERT_EQ (calls.size(), 2) << calls.joinIntoString (" | ");
    EXPECT_EQ (calls[0], "DT_TRACK DF_SELECT int:1 bool:true -");
    EXPECT_TRUE (calls[1].startsWith ("DT_TRACK DF_POST_GAIN int:1 real:")) << calls[1];
    // Half speed: the whole travel of the thumb moves half the range.
    double position = 0.0;
    int range = 0;
    ui.Run ([&] {
        position = CallServerDirect (DT_TRACK, DF_POST_GAIN, Int (audio2)).GetDouble();
        range = fader.GetDragRange();
        EXPECT_EQ (range, 2 * (fader.GetDrawingBox().getHeight() - fader.GetThumbSize()));
    });
    EXPECT_NEAR (position, before - 20.0 / range, 1e-5);

    // Solo and mute send their toggles after selecting the track; the collapse button asks
    // the server to close the strip, and the strip follows the track's flag.
    ui.Click (S().GetSoloButton(), { 10, 10 });
    ui.Click (S().GetMuteButton(), { 10, 10 });
    Deliver();
    EXPECT_EQ (TakeCalls(), juce::StringArray ({ "DT_TRACK DF_SELECT int:1 bool:true -", "DT_TRACK DF_SOLO int:1 bool:true -",
                                                 "DT_TRACK DF_SELECT int:1 bool:true -", "DT_TRACK DF_MUTE int:1 bool:true -" }));
    ui.Click (S().GetCollapseButton(), { 10, 10 });
    Deliver();
    EXPECT_EQ (TakeCalls(), juce::StringArray ({ "DT_TRACK DF_SELECT int:1 bool:true -",
                                                 "DT_TRACK DF_SHOW_CHANNEL_STRIP int:1 bool:false -" }));
    ui.Run ([&] {
        EXPECT_EQ (S().getHeight(), m.controlHeight);
        EXPECT_FALSE (S().GetCollapseButton().getToggleState());
    });
    // Collapsed, the header has four rounded corners: its bottom-left corner pixel is the
    // background, not the header.
    const auto header = PixelAt (S(), { m.borderUnit + 6, m.controlHeight / 2 });
    const auto corner = PixelAt (S(), { m.borderUnit, m.controlHeight - 2 * m.borderUnit - 1 });
    EXPECT_NE (corner.getARGB(), header.getARGB());
    ui.Run ([&] { EXPECT_TRUE (MatchesGolden (S(), "strip_collapsed")); });

    // The track menu button selects the track and opens the track menu beside itself.
    ui.Click (S().GetCollapseButton(), { 10, 10 });
    Deliver();
    TakeCalls();
    ui.Click (S().GetMenuButton(), { 10, 10 });
    Deliver();
    EXPECT_EQ (TakeCalls(), juce::StringArray ({ "DT_TRACK DF_SELECT int:1 bool:true -" }));
    ui.Run ([&] {
        auto* popup = PopupWindow::GetShared();
        EXPECT_TRUE (popup->isShowing());
        EXPECT_GE (popup->GetNumRows(), 1);
        popup->Hide();
    });
}

TEST_F (Strip, MasterTogglesSendTheirValueThenSelect)
{
    ShowTrack (master);
    ui.Run ([&] { S().GetChainToggle().timerCallback(); });   // the toggle's poll shows the song's state
    TakeCalls();
    ui.Click (S().GetChainToggle(), { 10, 10 });
    Deliver();
    EXPECT_EQ (TakeCalls(), juce::StringArray ({ "DT_SONG DF_SHOW_SIGNAL_CHAIN int:6 bool:false -",
                                                 "DT_TRACK DF_SELECT int:6 bool:true -" }));
    ui.Run ([&] {
        EXPECT_FALSE (song->AnySignalChainShown()) << "the server closed every track's chain";
        for (int t = 0; t < master; ++t)
            EXPECT_FALSE (song->GetTrack (t)->GetShowSignalChain()) << t;
    });
}

TEST_F (Strip, TheButtonGroupLessonStepHighlightsTheFourRightHandRows)
{
    ShowTrack (audio2);
    const int H = GetDrawingMetrics().controlHeight;
    ui.TakeHighlights();
    juce::Rectangle<int> solo;
    ui.Run ([&] {
        solo = S().GetSoloButton().getScreenBounds();
        LessonStepAddress other { DT_TRACK, DF_CHANNEL_STRIP_BUTTON_GROUP, audio1, {}, {} };
        EXPECT_FALSE (S().HighlightLessonStep (other)) << "another track's strip";
        LessonStepAddress step { DT_TRACK, DF_CHANNEL_STRIP_BUTTON_GROUP, audio2, {}, {} };
        EXPECT_TRUE (S().HighlightLessonStep (step));
    });
    const auto expected = juce::String (solo.getX()) + " " + juce::String (solo.getY()) + " " + juce::String (solo.getWidth()) + " "
                          + juce::String (4 * H) + " -> " + juce::String (solo.getX() + solo.getWidth() / 2) + " "
                          + juce::String (solo.getY() + 2 * H);
    EXPECT_EQ (ui.TakeHighlights(), Lines ({ expected }));
}
