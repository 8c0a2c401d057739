// Gestures on the assembled inspector heard on the offline device: the fader, the pan, a send
// feeding the send track and the low cut, each against the mix laws computed here, and undo
// restoring the render before it; the blocks after each gesture allocate nothing. Effects
// picked in the real plug-in browser, and the chain's order, moves and bypass, are held against
// the effects' test renderer run over the captured input.

#include "tests/views/song/InspectorFixture.h"
#include "tests/views/song/SoundTestSupport.h"

#include "engine/OfflineAudioIODevice.h"
#include "engine/OfflineDeviceSettings.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "plugins/InternalPluginType.h"
#include "model/StreamProcessorData.h"
#include "server/DataTypes.h"
#include "ui/PopupWindow.h"
#include "server/UndoClock.h"
#include "tests/common/AllocationCounter.h"
#include "tests/effects/fxrender/FxRender.h"
#include "plugins/SoundManager.h"
#include "views/editors/PluginBrowserDialog.h"
#include "views/editors/PluginListView.h"
#include "ui/DialogStack.h"
#include "views/editors/PluginRowComponent.h"

#include <cmath>
#include <complex>
#include <thread>

namespace
{
using Mods = juce::ModifierKeys;
ServerValue Int (int v) { return ServerValue::FromInt (v); }

// The laws, written out apart from the program's own helpers.
using SoundTest::Gain;
double Gain01 (double position);
double PanOf (double x)   // the track's pan position -1..1, as the pan control sends it, to the rack's pan
{
    const double a = juce::jlimit (0.0, 1.0, Gain01 (1.0 - std::abs (x)));
    return (x > 0.0 ? 1.0 : -1.0) * (1.0 - a);
}
double Gain01 (double position) { return position <= 0.0 ? 0.0 : std::pow (10.0, (1.0 - position) * -40.0 / 20.0); }

/** A fourth-order Butterworth high-pass at the cut, bilinear with prewarping, at the frequency. */
std::complex<double> LowCutResponse (double position, double hz, double rate)
{
    const double cut = juce::jlimit (50.0, rate / 2.0, std::pow (2.0, 9.0 * position + 5.0));
    const std::complex<double> s (0.0, std::tan (juce::MathConstants<double>::pi * hz / rate)
                                           / std::tan (juce::MathConstants<double>::pi * cut / rate));
    std::complex<double> h (1.0, 0.0);
    for (int k = 0; k < 4; ++k)
    {
        const auto pole = std::polar (1.0, juce::MathConstants<double>::pi * (2 * k + 5) / 8.0);
        h *= -pole / (1.0 / s - pole);   // the low-pass prototype at 1 / s
    }
    return h;
}

std::atomic<juce::uint32> undoNow { 1000000 };
juce::uint32 UndoNow() noexcept { return undoNow.load(); }

class Sound : public InspectorTest
{
protected:
    void TearDown() override
    {
        SetUndoClockForTesting (nullptr);
        InspectorTest::TearDown();
    }
    void SetUp() override
    {
        InspectorTest::SetUp();
        // Undo steps merge within 1.5 s on this clock, which the test moves between gestures.
        SetUndoClockForTesting (&UndoNow);
        ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (SoundTest::SineInputDevice (60.0)));
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            song->GetTrack (audio1)->SetMonitor (true);
        });
    }

    /** Blocks on this thread, counting the heap use. */
    int Blocks (int n)
    {
        int total = 0;
        std::thread ([&] {
            const ScopedAllocationCounter counting;
            EXPECT_EQ (ui.GetServer().RunBlocks (n), n);
            total = counting.GetTotal();
        }).join();
        return total;
    }
    int Frames() { return ui.GetServer().GetOfflineDevice()->GetNumCapturedFrames(); }
    /** The names in the audio effect list's shown slots, top to bottom. */
    juce::StringArray EffectNames()
    {
        juce::StringArray n;
        ui.Run ([&] {
            auto& list = inspector->GetSignalChain().GetAudioEffectList();
            for (int k = 0; k < list.GetNumRows(); ++k)
                if (list.GetSlot (k).isVisible())
                    n.add (list.GetSlot (k).GetName());
        });
        return n;
    }
    /** The captured input through the effects' test renderer, the built-in types in the order
        given, each at its defaults, in the device's blocks. */
    juce::AudioBuffer<float> Rendered (std::initializer_list<int> order)
    {
        const int n = Frames();
        juce::AudioBuffer<float> signal (2, n);
        for (int c = 0; c < 2; ++c)
            for (int f = 0; f < n; ++f)
                signal.setSample (c, f, In (c, f));
        for (int type : order)
        {
            FxRender::Options options;
            options.effect = juce::String (type);
            options.sampleRate = 44100.0;
            options.blockPattern = { 512 };
            auto result = FxRender::Render (options, signal);
            EXPECT_TRUE (result.created) << result.error;
            signal = result.output;
        }
        return signal;
    }
    float Out (int channel, int frame) { return ui.GetServer().GetOfflineDevice()->GetCapturedOutput (channel)[frame]; }
    float In (int channel, int frame) { return ui.GetServer().GetOfflineDevice()->GetCapturedInput (channel)[frame]; }
};
} // namespace


namespace
{
struct Mix
{
    double track = 0, panPosition = 0, lowCut = 0, sendPosition = -1, send = 0, master = 0;
};

/** Reads the mix of the monitored track back from the server. */
Mix ReadMix (int track, int sendTrackIndex, int masterIndex)
{
    Mix mix;
    mix.track = CallServerDirect (DT_TRACK, DF_POST_GAIN, Int (track)).GetDouble();
    mix.panPosition = CallServerDirect (DT_TRACK, DF_PAN_LOGARITHMIC, Int (track)).GetDouble();
    mix.lowCut = CallServerDirect (DT_TRACK, DF_FILTER_LOW_CUT, Int (track)).GetDouble();
    if (CallServerDirect (DT_TRACK, DF_SEND_COUNT, Int (track)).GetInt() > 0)
        mix.sendPosition = CallServerDirect (DT_TRACK, DF_SEND_AMOUNT, Int (track), Int (0)).GetDouble();
    mix.send = CallServerDirect (DT_TRACK, DF_POST_GAIN, Int (sendTrackIndex)).GetDouble();
    mix.master = CallServerDirect (DT_TRACK, DF_POST_GAIN, Int (masterIndex)).GetDouble();
    return mix;
}
} // namespace

TEST_F (Sound, MixingGesturesAreHeardAsTheLawsSayAndUndoRestoresEachRow)
{
    constexpr int blockSize = 512, settle = 60, compared = 20;
    const double rate = 44100.0, w = 2.0 * juce::MathConstants<double>::pi * 440.0 / rate;
    // A send feeds a send track only while its chain has a slot: one that passes the sound
    // untouched, bypassed.
    auto* passing = AddEffect (sendTrack, InternalPluginType::typeDrive);
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        passing->SetBypass (true);
    });
    ShowTrack (audio1);
    ui.Run ([&] { CallServer (DT_TRACK, DF_POST_GAIN, Int (audio1), ServerValue::FromDouble (0.8)); });
    Blocks (settle);   // the first blocks size what they keep

    auto& strip = inspector->GetChannelStrip();
    auto& fader = strip.GetGainFader().GetFader();
    // A drag in two moves, one undo step: the moves fall within the merge window.
    auto drag = [&] (juce::Component& c, juce::Point<int> from, juce::Point<int> by) {
        ui.Advance (1000);
        undoNow += 2000;
        ui.Press (c, from, Mods::leftButtonModifier);
        ui.Drag (c, from + by / 2, Mods::leftButtonModifier);
        undoNow += 100;
        ui.Drag (c, from + by, Mods::leftButtonModifier);
        ui.Release (c, from + by, Mods::leftButtonModifier);
        Deliver();
    };
    auto thumb = [&] {
        juce::Point<int> p;
        ui.Run ([&] { p = fader.GetThumbBounds().getCentre(); });
        return p;
    };
    int range = 0;
    ui.Run ([&] { range = fader.GetDragRange(); });

    /** The last blocks against the mix as the laws make it from the server's values. */
    auto check = [&] (const char* name, const Mix& mix) {
        EXPECT_EQ (Blocks (settle), 0) << name << ": the blocks allocate nothing";
        const int end = Frames(), start = end - compared * blockSize;
        // The input's phase, from the input itself.
        double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
        for (int f = start; f < end; ++f)
        {
            const double sn = std::sin (w * f), cs = std::cos (w * f), y = In (0, f);
            ss += sn * sn; sc += sn * cs; cc += cs * cs; ys += y * sn; yc += y * cs;
        }
        const double det = ss * cc - sc * sc, a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
        const double pan = PanOf (mix.panPosition);
        const double balance[2] = { pan > 0.0 ? 1.0 - pan : 1.0, pan < 0.0 ? 1.0 + pan : 1.0 };
        const auto cut = mix.lowCut > 0.0 ? LowCutResponse (mix.lowCut, 440.0, rate) : std::complex<double> (1.0, 0.0);
        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            // The track's output after its fader and pan; a post-fader send adds it, scaled, to
            // the send track, which plays through its own fader; the master's fader last.
            const double direct = Gain (mix.track) * balance[ch];
            const double sent = mix.sendPosition >= 0.0 ? direct * Gain (mix.sendPosition) * Gain (mix.send) : 0.0;
            const auto h = (direct + sent) * Gain (mix.master) * cut;
            for (int f = start; f < end; ++f)
            {
                const double expected = std::abs (h) * (a * std::sin (w * f + std::arg (h)) + b * std::cos (w * f + std::arg (h)));
                worst = std::max (worst, std::abs (Out (ch, f) - expected));
            }
        }
        EXPECT_LT (worst, 1e-6) << name;

    };

    struct Row
    {
        const char* name;
        std::function<void()> gesture;
        std::function<void (const Mix&)> expect;
    };
    const Row rows[] = {
        { "the fader to -25 dB", [&] { drag (fader, thumb(), { 0, juce::roundToInt (0.4 * range) }); },
          [&] (const Mix& m) { EXPECT_NEAR (m.track, 0.4, 1.0 / range) << "about -25 dB"; } },
        { "the fader to the bottom is silence", [&] { drag (fader, thumb(), { 0, range }); },
          [&] (const Mix& m) { EXPECT_EQ (m.track, 0.0); } },
        { "the fader back to unity", [&] { drag (fader, thumb(), { 0, -juce::roundToInt (0.8 * range) }); },
          [&] (const Mix& m) { EXPECT_NEAR (m.track, 0.8, 1.0 / range); } },
        { "pan to the right", [&] { drag (strip.GetPan(), { strip.GetPan().getWidth() / 2, 30 }, { strip.GetPan().getWidth() / 4, 0 }); },
          [&] (const Mix& m) { EXPECT_NEAR (m.panPosition, 0.25, 0.01); } },
        { "a low cut", [&] {
              auto& filter = strip.GetFilter();
              const int x = 2 * GetDrawingMetrics().innerMargin + 2;
              drag (filter, { x, 40 }, { filter.GetSpectrum().getWidth() * 4 / 10, 0 });
          },
          [&] (const Mix& m) { EXPECT_NEAR (m.lowCut, 0.4, 0.02); } },
        { "routed to the send track through \"+ Send\" and its menu", [&] {
              undoNow += 2000;
              ui.Click (inspector->GetSends().GetAddButton(), { 20, 10 });
              Deliver();
              ui.Click (*PopupWindow::GetShared()->GetRow (0), { 10, 5 });
              Deliver();
          },
          [&] (const Mix& m) { EXPECT_GE (m.sendPosition, 0.0) << "a send"; } },
        { "the send at 0.5", [&] {
              auto& send = inspector->GetSends().GetSend (0);
              int sendRange = 0;
              double at = 0.0;
              ui.Run ([&] {
                  sendRange = send.GetDragRange();
                  at = CallServerDirect (DT_TRACK, DF_SEND_AMOUNT, Int (audio1), Int (0)).GetDouble();
              });
              drag (send, { send.getWidth() / 2, 10 }, { juce::roundToInt ((0.5 - at) * sendRange), 0 });
          },
          [&] (const Mix& m) { EXPECT_NEAR (m.sendPosition, 0.5, 0.01); } },
    };
    for (const auto& row : rows)
    {
        Mix before;
        ui.Run ([&] { before = ReadMix (audio1, sendTrack, master); });
        row.gesture();
        Mix after;
        ui.Run ([&] { after = ReadMix (audio1, sendTrack, master); });
        row.expect (after);
        check (row.name, after);
        ui.Run ([&] { CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true)); });
        Deliver();
        Mix undone;
        ui.Run ([&] { undone = ReadMix (audio1, sendTrack, master); });
        EXPECT_DOUBLE_EQ (undone.track, before.track) << row.name;
        EXPECT_DOUBLE_EQ (undone.lowCut, before.lowCut) << row.name;
        check ((juce::String (row.name) + ", undone").toRawUTF8(), undone);
        ui.Run ([&] { CallServer (DT_GLOBAL, DF_REDO, {}, ServerValue::FromBool (true)); });
        Deliver();
    }
}


TEST_F (Sound, ChainOrderAndBypassAreHeard)
{
    constexpr int blockSize = 512, settle = 80, compared = 20;
    // Two monitored tracks, one on each side: the left channel is the inspector's track with
    // Drive then Filter, the right one a track built with Filter then Drive.
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        song->GetTrack (audio2)->SetMonitor (true);
    });
    ui.Run ([&] {
        for (auto [track, pan] : { std::pair<int, double> { audio1, -1.0 }, { audio2, 1.0 } })
        {
            CallServer (DT_TRACK, DF_POST_GAIN, Int (track), ServerValue::FromDouble (0.8));
            CallServer (DT_TRACK, DF_PAN_LOGARITHMIC, Int (track), ServerValue::FromDouble (pan));
        }
    });
    AddEffect (audio1, InternalPluginType::typeDrive);
    AddEffect (audio1, InternalPluginType::typeFilter);
    AddEffect (audio2, InternalPluginType::typeFilter);
    AddEffect (audio2, InternalPluginType::typeDrive);
    ShowTrack (audio1);
    Blocks (settle);

    auto difference = [&] {
        const int end = Frames();
        double worst = 0.0;
        for (int f = end - compared * blockSize; f < end; ++f)
            worst = std::max (worst, (double) std::abs (Out (0, f) - Out (1, f)));
        return worst;
    };
    ASSERT_EQ (EffectNames(), juce::StringArray ({ "Drive", "Filter" }));
    EXPECT_EQ (Blocks (compared), 0);
    EXPECT_GT (difference(), 1e-3) << "the order is heard";

    // Each side against the effects' test renderer: the captured input through the effects in
    // the chain's order, each at its defaults, then hard to its side at unity. (The effects'
    // start a few blocks into the capture has died away in the filter by the compared blocks.)
    auto worstAgainst = [&] (const juce::AudioBuffer<float>& reference, int channel) {
        const int end = juce::jmin (Frames(), reference.getNumSamples());
        double worst = 0.0;
        for (int f = end - compared * blockSize; f < end; ++f)
            worst = std::max (worst, (double) std::abs (Out (channel, f) - reference.getSample (channel, f)));
        return worst;
    };
    const int driveType = (int) InternalPluginType::typeDrive, filterType = (int) InternalPluginType::typeFilter;
    EXPECT_LT (worstAgainst (Rendered ({ driveType, filterType }), 0), 1e-6) << "the inspector's track: drive, then filter";
    EXPECT_LT (worstAgainst (Rendered ({ filterType, driveType }), 1), 1e-6) << "the other track: filter, then drive";

    // The filter's slot dragged above the drive's: now both sides sound the same.
    auto& list = inspector->GetSignalChain().GetAudioEffectList();
    auto& filter = list.GetSlot (1);
    const auto& m = GetDrawingMetrics();
    juce::Point<int> onDrive;
    ui.Run ([&] { onDrive = list.GetSlot (0).getBounds().getCentre() - filter.getPosition(); });
    undoNow += 2000;
    ui.Press (filter, { 30, 20 }, Mods::leftButtonModifier);
    ui.Drag (filter, { 30, 20 - m.dragThreshold - 2 }, Mods::leftButtonModifier);
    ui.Drag (filter, onDrive, Mods::leftButtonModifier);
    ui.Drag (filter, onDrive + juce::Point<int> (1, 0), Mods::leftButtonModifier);
    ui.Release (filter, onDrive + juce::Point<int> (1, 0), Mods::leftButtonModifier);
    Deliver();
    EXPECT_EQ (EffectNames(), juce::StringArray ({ "Filter", "Drive" }));
    EXPECT_EQ (Blocks (settle), 0) << "the blocks after the move allocate nothing";
    EXPECT_LT (difference(), 1e-6) << "the other order, as the track built that way plays it";
    EXPECT_LT (worstAgainst (Rendered ({ filterType, driveType }), 0), 1e-6) << "filter, then drive, as rendered";

    // Undo puts the drive first again, and the sides differ again.
    ui.Run ([&] { CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true)); });
    Deliver();
    EXPECT_EQ (EffectNames(), juce::StringArray ({ "Drive", "Filter" }));
    Blocks (settle);
    EXPECT_GT (difference(), 1e-3);
    EXPECT_LT (worstAgainst (Rendered ({ driveType, filterType }), 0), 1e-6) << "drive, then filter again";

    // Both effects bypassed through the server: the left side is the input itself, unity
    // fader, hard left; the slots draw their faint outline.
    undoNow += 2000;
    ui.Run ([&] {
        for (int k : { 0, 1 })
            CallServer (DT_STREAM_PROCESSOR, DF_BYPASS, Int (k), ServerValue::FromBool (true));
    });
    Deliver();
    EXPECT_EQ (Blocks (settle), 0);
    const int end = Frames();
    double worst = 0.0;
    for (int f = end - compared * blockSize; f < end; ++f)
        worst = std::max (worst, (double) std::abs (Out (0, f) - In (0, f)));
    EXPECT_LT (worst, 1e-6) << "the bypassed effects drop out";

    auto outline = [&] (int k) {
        juce::Colour c;
        ui.Run ([&] {
            auto& slot = list.GetSlot (k);
            auto& chain = inspector->GetSignalChain();
            const auto at = chain.getLocalPoint (&slot, juce::Point<int> (m.borderUnit, slot.getHeight() / 2));
            c = UiHarness::Snapshot (chain).getPixelAt (at.x, at.y);
        });
        return c;
    };
    // Black at 0.3 over the list's colour, where a slot in use has its opaque black edge.
    const auto faint = outline (0);
    EXPECT_GT (faint.getBlue(), 0x20) << faint.toDisplayString (true) << ": the list's colour shows through";
    ui.Run ([&] { EXPECT_TRUE (MatchesGolden (inspector->GetSignalChain(), "slots_bypassed")); });
    ui.Run ([&] { CallServer (DT_STREAM_PROCESSOR, DF_BYPASS, Int (0), ServerValue::FromBool (false)); });
    Deliver();
    const auto solid = outline (0);
    EXPECT_LT (solid.getBlue(), 0x10) << solid.toDisplayString (true) << ": the opaque edge";
}


TEST_F (Sound, EffectsPickedInTheBrowserAreHeardInTheOrderTheyWerePicked)
{
    constexpr int blockSize = 512, settle = 80, compared = 20;
    // The server's notice opens the browser on the window's dialog stack, as the main window does.
    ui.Run ([&] {
        ui.GetServer().GetView().onUpdate = [this] (const ServerNotification& n) {
            inspector->ServerValueChanged (n);
            if (n.function == DF_SHOW_PLUGIN_BROWSER && n.a1.GetBool())
                ui.GetDialogs().PostShowDialog (new PluginBrowserDialog (n.a2.GetInt(), n.target, n.a3.GetBool()));
        };
    });

    /** "+ Audio Effect", then the named row's "+Add" in the browser it opens, through the peer. */
    auto pick = [&] (const juce::String& name) {
        undoNow += 2000;   // each pick its own undo step
        ui.Click (inspector->GetSignalChain().GetAudioEffectList().GetAddButton(), { 20, 10 });
        Deliver();
        Deliver();
        auto* browser = dynamic_cast<PluginBrowserDialog*> (ui.GetTopDialog());
        if (browser == nullptr)
            return false;
        // The library builds the browser's rows on a thread of its own.
        ui.GetServer().GetServer().GetSoundManager()->waitForThreadToExit (-1);
        Deliver();
        auto& rows = browser->GetTabs().GetListView().GetListBox();
        int count = 0;
        ui.Run ([&] { count = rows.getNumRows(); });
        for (int r = 0; r < count; ++r)
        {
            ui.Run ([&] { rows.scrollToEnsureRowIsOnscreen (r); });
            ui.Flush();
            PluginRowComponent* row = nullptr;
            ui.Run ([&] { row = dynamic_cast<PluginRowComponent*> (rows.getComponentForRowNumber (r)); });
            if (row == nullptr || row->GetNameLine() != name)
                continue;
            ui.Click (row->GetAddButton(), { 5, 5 });
            // The load's job makes the sound; the closed browser leaves the stack.
            ui.GetServer().WaitForJobs();
            Deliver();
            Deliver();
            return ui.GetTopDialog() == nullptr;
        }
        ADD_FAILURE() << "no row " << name << " among " << count;
        return false;
    };
    // The captured input through the effects' test renderer in the order given, each at its
    // defaults; the track plays at unity, centred, so both sides are compared.
    auto worstAgainst = [&] (std::initializer_list<int> order) {
        const auto signal = Rendered (order);
        const int n = juce::jmin (Frames(), signal.getNumSamples());
        double worst = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int f = n - compared * blockSize; f < n; ++f)
                worst = std::max (worst, (double) std::abs (Out (c, f) - signal.getSample (c, f)));
        return worst;
    };

    const int drive = (int) InternalPluginType::typeDrive, filter = (int) InternalPluginType::typeFilter;
    struct Case { int track; const char* first; const char* second; std::initializer_list<int> order, other; };
    const Case cases[] = {
        { audio1, "Drive", "Filter", { drive, filter }, { filter, drive } },
        { audio2, "Filter", "Drive", { filter, drive }, { drive, filter } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.first);
        // Only the case's track is heard.
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            for (int t : { audio1, audio2 })
                song->GetTrack (t)->SetMonitor (t == c.track);
        });
        ui.Run ([&] { CallServer (DT_TRACK, DF_POST_GAIN, Int (c.track), ServerValue::FromDouble (0.8)); });
        ShowTrack (c.track);
        ASSERT_TRUE (pick (c.first));
        ASSERT_TRUE (pick (c.second));
        EXPECT_EQ (EffectNames(), juce::StringArray ({ c.first, c.second }));
        EXPECT_EQ (Blocks (settle), 0) << "the blocks after the picks allocate nothing";
        EXPECT_LT (worstAgainst (c.order), 1e-6) << "heard in the order picked";
        EXPECT_GT (worstAgainst (c.other), 1e-3) << "and not in the other";

        // Undo takes the second pick away, and the first effect alone is heard.
        ui.Run ([&] { CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true)); });
        Deliver();
        EXPECT_EQ (EffectNames(), juce::StringArray ({ c.first }));
        EXPECT_EQ (Blocks (settle), 0);
        EXPECT_LT (worstAgainst ({ *c.order.begin() }), 1e-6) << "the first pick alone";
    }
    ui.Run ([&] { ui.GetServer().GetView().onUpdate = [this] (const ServerNotification& n) { inspector->ServerValueChanged (n); }; });
}
