// The transport bar's popups on the real server: the add-track popup's rows with their calls in
// order and the song's tracks after them, its size with and without a track to paste; the
// metronome window's toggles and volume knob against the song's metronome; the closing flags.

#include "tests/views/song/SongViewTestSupport.h"

#include "engine/Metronome.h"
#include "engine/OfflineAudioIODevice.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "tests/common/TestSupport.h"
#include "server/ServerFacade.h"
#include "ui/UiScheme.h"
#include "views/song/AddTrackWindow.h"
#include "views/song/MetronomeWindow.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
class TransportPopups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        song = AddSongWithTracks (ui, { "Keys", "Bass" }, [] (SongData&) {});
        anchor = ui.Make<juce::Component>();
        ui.Show (*anchor, { 40, 40, 60, 30 });
        ui.Flush();
    }

    template <typename Read>
    auto Locked (Read&& read)
    {
        decltype (read()) value {};
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            value = read();
        });
        return value;
    }

    juce::String TrackKinds()
    {
        return Locked ([this] {
            juce::String kinds;
            for (int i = 0; i < song->GetCount(); ++i)
            {
                const auto* t = song->GetTrack (i);
                kinds << (t->IsMasterTrack() ? "M" : t->IsSendTrack() ? "S" : t->IsAudioTrack() ? "A"
                          : t->IsDrumTrack() ? "D" : t->IsInstrumentTrack() ? "I" : "?");
            }
            return kinds;
        });
    }

    // Only what the view sends: the server's own answers to the calls are left out.
    juce::StringArray Sent()
    {
        juce::StringArray sent;
        for (const auto& line : ui.TakeServerCalls())
            sent.add (line);
        return sent;
    }

    UiHarness ui;
    SongData* song = nullptr;
    std::shared_ptr<juce::Component> anchor;
};

TEST_F (TransportPopups, AddTrackRowsSendTheirCallsInOrderAndAddTheirKind)
{
    struct Case
    {
        const char* what;
        int row;
        juce::ModifierKeys button;
        juce::StringArray calls;
        const char* kindAdded;
    };
    const juce::String select = "DT_CLIP_PATTERN DF_SELECT - - -", canPaste = "DT_TRACK DF_CAN_PASTE - - -";
    const juce::StringArray tail { "DT_PATTERN DF_SELECT int:0 bool:true bool:true",
                                   "DT_CLIP_PATTERN DF_SELECT int:2 bool:true -", "DT_TRACK DF_SHOW_LAST_ROW - - -",
                                   "DT_SONG DF_SHOW_ADD_TRACK_WINDOW - bool:false -" };
    const auto with = [&] (juce::StringArray head, bool addTail) {
        if (addTail)
            head.addArray (tail);
        else
            head.addArray ({ tail[2], tail[3] });
        return head;
    };
    const Case cases[] = {
        { "audio", AddTrackWindow::audioRow, juce::ModifierKeys::leftButtonModifier,
          with ({ select, "DT_TRACK DF_ADD - int:3 -" }, true), "A" },
        { "instrument: the browser opens for the new track's instrument slot", AddTrackWindow::instrumentRow,
          juce::ModifierKeys::leftButtonModifier,
          with ({ select, "DT_TRACK DF_ADD - int:1 -", "DT_STREAM_PROCESSOR DF_SHOW_PLUGIN_BROWSER int:1 bool:true bool:true" }, true),
          "I" },
        { "drum, chosen with the right button", AddTrackWindow::drumRow, juce::ModifierKeys::rightButtonModifier,
          with ({ select, "DT_TRACK DF_ADD - int:2 -" }, true), "D" },
        { "paste leaves the selections alone", AddTrackWindow::pasteRow, juce::ModifierKeys::leftButtonModifier,
          with ({ select, "DT_TRACK DF_PASTE - - -" }, false), "" },
    };

    // No track clipboard in the server yet: its answers are the test's.
    ui.AddTestHandlers ({ DF_CAN_PASTE, DF_PASTE });
    ui.SetState (DT_TRACK, DF_CAN_PASTE, ServerValue::FromBool (true));
    auto window = ui.Make<AddTrackWindow>();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ui.Run ([] { CallServer (DT_CLIP_PATTERN, DF_SELECT, ServerValue::FromInt (2), ServerValue::FromBool (true)); });
        const auto before = TrackKinds();
        ui.Advance (1000);
        ui.Run ([&] { window->ShowNextTo (anchor.get()); });
        ui.Flush();
        ui.RecordEveryCall();
        ui.TakeServerCalls();
        ui.Click (window->GetRow (c.row), { 20, 10 }, c.button);
        ui.Flush();
        auto calls = Sent();
        calls.removeString (canPaste);
        EXPECT_EQ (calls, c.calls);
        const auto after = TrackKinds();
        EXPECT_EQ (after.length(), before.length() + (*c.kindAdded != 0 ? 1 : 0));
        EXPECT_EQ (after.removeCharacters ("MS").length(), before.removeCharacters ("MS").length() + (*c.kindAdded != 0 ? 1 : 0));
        if (*c.kindAdded != 0)
            EXPECT_EQ (after.removeCharacters ("MS").getLastCharacters (1), c.kindAdded) << before << " -> " << after;
        ui.Run ([&] { EXPECT_FALSE (window->isVisible()); });
        // The new track is the selected one, with the clip selection of the track before.
        EXPECT_EQ (Locked ([this] { return song->GetTrack (-1)->GetSelectedClipIndex(); }), 2);
    }
}

TEST_F (TransportPopups, TheSavedSetHoldsTheTrackTheAudioRowAdded)
{
    // The "type" of every "track" element the server writes when it saves the set (a folder of
    // its own, with the songs' files).
    const TempFolder root;
    const auto savedTypes = [&] (const juce::String& name) {
        const auto folder = root / name;
        folder.createDirectory();
        ui.Run ([&] { CallServer (DT_SET, DF_SAVE, {}, ServerValue::FromString (folder.getChildFile ("Live.set").getFullPathName())); });
        ui.GetServer().WaitForJobs();
        ui.Flush();
        juce::Array<int> types;
        std::function<void (const juce::XmlElement&)> walk = [&] (const juce::XmlElement& e) {
            if (e.hasTagName ("track"))
                types.add (e.getIntAttribute ("type"));
            for (auto* child : e.getChildIterator())
                walk (*child);
        };
        int files = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.set;*.song"))
            if (const auto xml = juce::parseXML (entry.getFile()))
            {
                ++files;
                walk (*xml);
            }
        EXPECT_GT (files, 0) << folder.getFullPathName();
        return types;
    };
    const auto typesBefore = savedTypes ("before");
    auto window = ui.Make<AddTrackWindow>();
    ui.Run ([&] { window->ShowNextTo (anchor.get()); });
    ui.Flush();
    ui.Click (window->GetRow (AddTrackWindow::audioRow), { 20, 10 });
    const auto typesAfter = savedTypes ("after");
    ASSERT_EQ (typesAfter.size(), typesBefore.size() + 1);
    int audioBefore = 0, audioAfter = 0;
    for (int t : typesBefore)
        audioBefore += (t & TrackData::audioKind) != 0 ? 1 : 0;
    for (int t : typesAfter)
        audioAfter += (t & TrackData::audioKind) != 0 ? 1 : 0;
    EXPECT_EQ (audioAfter, audioBefore + 1);
}

TEST_F (TransportPopups, AddTrackSizeFollowsTheClipboardAndTheLongestTitle)
{
    ui.AddTestHandlers ({ DF_CAN_PASTE });
    auto window = ui.Make<AddTrackWindow>();
    int expectedWidth = 0;
    ui.Run ([&] {
        // 2 x 30 margins, the 65-pixel icon square and 1.2 x the longest title in the control font.
        const auto font = GetSchemeFont (2);
        expectedWidth = 2 * 30 + 65 + juce::roundToInt (1.2 * font.getStringWidthFloat ("Instrument Track"));
    });
    struct Case { bool canPaste; int height; juce::StringArray shown; };
    const Case cases[] = {
        { false, 255, { "Audio Track", "Instrument Track", "Drum Track" } },
        { true, 320, { "Audio Track", "Instrument Track", "Drum Track", "Paste Track" } },
    };
    for (const auto& c : cases)
    {
        ui.SetState (DT_TRACK, DF_CAN_PASTE, ServerValue::FromBool (c.canPaste));
        ui.Advance (1000);
        ui.Run ([&] { window->ShowNextTo (anchor.get()); });
        ui.Flush();
        ui.Run ([&] {
            EXPECT_EQ (window->getWidth(), expectedWidth);
            EXPECT_EQ (window->getHeight(), c.height);
            juce::StringArray shown;
            for (int r = 0; r < AddTrackWindow::rowCount; ++r)
                if (window->GetRow (r).isVisible())
                {
                    shown.add (window->GetRow (r).GetTitle());
                    // Rows stack from the margin without gaps, 65 pixels high.
                    EXPECT_EQ (window->GetRow (r).getBounds(), juce::Rectangle<int> (30, 30 + 65 * r, expectedWidth - 60, 65));
                }
            EXPECT_EQ (shown, c.shown);
            // Opened 11 pixels left of the anchor; its panel, inside the window's 12-pixel shadow
            // margin, starts 3 pixels below the anchor.
            EXPECT_EQ (window->getX(), anchor->getX() - 11);
            EXPECT_EQ (window->getY() + 12, anchor->getBottom() + 3);
        });
        if (c.canPaste)
            ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (*window, SongViewGolden ("AddTrackWindow"))); });
        ui.RecordEveryCall();
        ui.TakeServerCalls();
        ui.Key (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_EQ (Sent(), juce::StringArray ("DT_SONG DF_SHOW_ADD_TRACK_WINDOW - bool:false -"));
        ui.Run ([&] { EXPECT_FALSE (window->isVisible()); });
    }
}

TEST_F (TransportPopups, MetronomeWindowReadsAndSetsTheSongsMetronome)
{
    ui.Run ([] { CallServer (DT_METRONOME, DF_POST_GAIN, {}, ServerValue::FromDouble (0.5)); });
    auto window = ui.Make<MetronomeWindow>();
    ui.Run ([&] {
        EXPECT_EQ (window->getWidth(), 348);
        EXPECT_EQ (window->getHeight(), 264);
    });
    ui.Run ([&] { window->Show (anchor.get(), FloatingWindow::placeBelow); });
    ui.Flush();
    // The controls' first polls once showing.
    const auto poll = [&] {
        ui.Run ([&] {
            window->GetVolumeKnob().timerCallback();
            for (auto* toggle : { &window->GetOnPlayToggle(), &window->GetOnRecordToggle(), &window->GetPreRollToggle() })
                toggle->timerCallback();
        });
    };
    poll();
    // The server's volume, not the knob's first 0.8.
    ui.Run ([&] { EXPECT_NEAR (window->GetVolumeKnob().GetValue(), 0.5, 1e-6); });
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (*window, SongViewGolden ("MetronomeWindow"))); });

    struct Case { const char* what; ButtonControl& (MetronomeWindow::*toggle)(); const char* call; std::function<bool()> state; };
    auto* metronome = Locked ([this] { return song->GetMetronome(); });
    const Case cases[] = {
        { "on play", &MetronomeWindow::GetOnPlayToggle, "DT_METRONOME DF_PLAY int:-1 bool:", [=] { return metronome->IsActiveOnPlay(); } },
        { "on record", &MetronomeWindow::GetOnRecordToggle, "DT_METRONOME DF_RECORD int:-1 bool:", [=] { return metronome->IsActiveOnRecord(); } },
        { "pre-roll", &MetronomeWindow::GetPreRollToggle, "DT_GLOBAL DF_PRE_ROLL int:-1 bool:",
          [] { return CallServerDirect (DT_GLOBAL, DF_PRE_ROLL).GetBool(); } },
    };
    ui.RecordEveryCall();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& toggle = ((*window).*(c.toggle))();
        for (int click = 0; click < 2; ++click)
        {
            const bool before = Locked (c.state);
            ui.Run ([&] { EXPECT_EQ (toggle.getButtonText(), before ? "On" : "Off"); });
            ui.TakeServerCalls();
            ui.Click (toggle, { 10, 10 });
            ui.Flush();
            juce::StringArray sent;
            for (const auto& line : Sent())
                if (line.startsWith (c.call))   // not the polls of the controls' state
                    sent.add (line);
            EXPECT_EQ (sent, juce::StringArray (juce::String (c.call) + (before ? "false" : "true") + " -"));
            EXPECT_EQ (Locked (c.state), ! before);
            ui.Run ([&] { EXPECT_EQ (toggle.getButtonText(), ! before ? "On" : "Off"); });
        }
    }

    ui.TakeServerCalls();
    ui.Key (juce::KeyPress (juce::KeyPress::escapeKey));
    // The toggles' timers may poll their state meanwhile: only what the key sends counts.
    juce::StringArray closing;
    for (const auto& line : Sent())
        if (! ((line.startsWith ("DT_METRONOME") || line.startsWith ("DT_GLOBAL DF_PRE_ROLL")) && line.endsWith ("int:-1 - -")))
            closing.add (line);
    EXPECT_EQ (closing, juce::StringArray ("DT_SONG DF_SHOW_METRONOME_WINDOW - bool:false -"));
}
}

namespace
{
constexpr int clickLength = 2000;
constexpr double sampleRate = 44100.0, samplesPerBeat = sampleRate * 60.0 / 120.0;

// The metronome window against what the engine plays: a click file in the library, the stepped
// offline device capturing to memory, the song at 120 bpm from beat 0.
class MetronomeHeard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A decaying 1 kHz click, written where the metronome loads it before the song makes one.
        const auto file = Metronome::GetClickFile();
        file.getParentDirectory().createDirectory();
        juce::AudioBuffer<float> b (1, clickLength);
        for (int n = 0; n < clickLength; ++n)
            b.setSample (0, n, (float) (0.8 * std::exp (-n / 400.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * n / sampleRate)));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (file.createOutputStream().release(), sampleRate, 1, 32, {}, 0));
        ASSERT_NE (w, nullptr);
        w->writeFromAudioSampleBuffer (b, 0, clickLength);
        w.reset();

        const auto settings = ServerHarness::CapturingDevice (10.0);
        ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (settings));
        song = AddSongWithTracks (ui, { "Keys" }, [] (SongData& s) {
            s.SetBpm (120.0);
            s.ShowTimelineView();
        });
        anchor = ui.Make<juce::Component>();
        ui.Show (*anchor, { 40, 40, 60, 30 });
        window = ui.Make<MetronomeWindow>();
        ui.Run ([&] { window->Show (anchor.get(), FloatingWindow::placeBelow); });
        ui.Flush();
    }

    void TearDown() override
    {
        ui.Run ([] { CallServer (DT_SONG, DF_PLAY, {}, ServerValue::FromBool (false)); });
    }

    std::vector<float> Captured (int from, int count)
    {
        auto* device = ui.GetServer().GetOfflineDevice();
        EXPECT_GE (device->GetNumCapturedFrames(), from + count);
        const float* left = device->GetCapturedOutput (0);
        return std::vector<float> (left + from, left + from + count);
    }

    /** The on-play toggle clicked and the song played from beat 0; after two and a half beats
        the knob is turned from 0.8 down. Each beat's click starts on its frame, and beat 5's is
        beat 1's scaled by the ratio of the metronome's gains after and before. */
    void ExpectClicksScaledByTheKnob (const std::function<void()>& turnKnob);

    UiHarness ui;
    SongData* song = nullptr;
    std::shared_ptr<juce::Component> anchor;
    std::shared_ptr<MetronomeWindow> window;
};

TEST_F (MetronomeHeard, TheOnPlayToggleClicksOnEachBeatsFrameAndTheKnobScalesIt)
{
    ExpectClicksScaledByTheKnob ([&] { window->GetVolumeKnob().SendValue (0.4); });
}

TEST_F (MetronomeHeard, TheVolumeKnobDraggedDownByTheMouseScalesTheClicks)
{
    // 100 px a unit: 40 px down from 0.8 is 0.4, sent while dragging.
    auto& knob = window->GetVolumeKnob();
    ui.Run ([&] { knob.timerCallback(); });
    ExpectClicksScaledByTheKnob ([&] {
        const juce::Point<int> from { knob.getWidth() / 2, knob.getHeight() / 2 };
        ui.Press (knob, from, juce::ModifierKeys::leftButtonModifier);
        ui.Drag (knob, from.translated (0, 20), juce::ModifierKeys::leftButtonModifier);
        ui.Drag (knob, from.translated (0, 40), juce::ModifierKeys::leftButtonModifier);
        ui.Release (knob, from.translated (0, 40), juce::ModifierKeys::leftButtonModifier);
    });
    double position = 0.0;
    ui.Run ([&] { position = CallServerDirect (DT_METRONOME, DF_POST_GAIN, ServerValue::FromInt (-1)).GetDouble(); });
    EXPECT_NEAR (position, 0.4, 1e-6) << "the knob's position, which the metronome's gain law follows";
}

void MetronomeHeard::ExpectClicksScaledByTheKnob (const std::function<void()>& turnKnob)
{
    bool loaded = false;
    ui.Run ([&] { loaded = song->GetMetronome()->IsLoaded(); });
    ASSERT_TRUE (loaded);
    ui.Run ([&] { window->GetOnPlayToggle().timerCallback(); });
    ui.Run ([&] { ASSERT_FALSE (window->GetOnPlayToggle().getToggleState()); });
    ui.Click (window->GetOnPlayToggle(), { 10, 10 });

    auto& harness = ui.GetServer();
    const int start = harness.GetOfflineDevice()->GetNumCapturedFrames();
    ui.Run ([] { CallServer (DT_SONG, DF_PLAY, {}, ServerValue::FromBool (true)); });
    // Beats 0 .. 2 and a half, then the knob from 0.8 to 0.4, then on past beat 5.
    harness.RunBlocks ((int) std::ceil (2.5 * samplesPerBeat / 512.0));
    double before = 0.0, after = 0.0;
    ui.Run ([&] { before = song->GetMetronome()->GetVolume(); });
    turnKnob();
    ui.Run ([&] { after = song->GetMetronome()->GetVolume(); });
    ASSERT_GT (before, after);
    harness.RunBlocks ((int) std::ceil (3.0 * samplesPerBeat / 512.0) + 4);

    const auto out = Captured (start, (int) (5.5 * samplesPerBeat));
    // Silence up to each beat's frame, sound on it.
    for (int beat = 0; beat <= 5; ++beat)
    {
        SCOPED_TRACE (beat);
        const int at = (int) std::llround (beat * samplesPerBeat);
        for (int n = at - 200; n < at; ++n)
            if (n >= 0)
                ASSERT_EQ (out[(size_t) n], 0.0f) << n - at;
        bool sounding = false;
        for (int n = at; n < at + 3; ++n)
            sounding = sounding || out[(size_t) n] != 0.0f;
        EXPECT_TRUE (sounding);
    }
    // Beat 5 is beat 1 of its bar like beat 1 was: the same click, scaled by the ratio of the gains.
    const int one = (int) samplesPerBeat, five = (int) (5 * samplesPerBeat);
    const double ratio = after / before;
    double peak = 0.0;
    for (int n = 0; n < clickLength; ++n)
    {
        peak = std::max (peak, (double) std::abs (out[(size_t) (one + n)]));
        EXPECT_NEAR (out[(size_t) (five + n)], out[(size_t) (one + n)] * ratio, 1e-6) << n;
    }
    EXPECT_GT (peak, 0.1);
}
}
