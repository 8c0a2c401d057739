// The drum sound inspector in a real window on the real server, with a real drum sampler playing
// a three-pad kit of generated WAVs: the cut knobs stop at each other, the sample view's handles
// and its cached waveform, the drum sound menu's items and actions (the kit saved from it reads
// back with the same sounds), and the pad's effect chain slots.

#include "tests/views/editors/EditorFixture.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "engine/OfflineAudioIODevice.h"
#include "engine/OfflineDeviceSettings.h"
#include "instruments/DrumPadChain.h"
#include "instruments/DrumSamplerRenderThread.h"
#include "instruments/DrumSampler.h"
#include "plugins/InternalPluginFactory.h"
#include "plugins/InternalPluginType.h"
#include "tests/common/TestSupport.h"
#include "ui/DialogStack.h"
#include "ui/NameDialogs.h"
#include "ui/PopupWindow.h"
#include "ui/SaveDialogs.h"
#include "views/editors/DrumSoundInspector.h"
#include "views/editors/NoteBroadcaster.h"
#include "views/editors/StepSequencerHeaderButton.h"

#include <cmath>

using namespace EditorTesting;

namespace
{
const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
const juce::ModifierKeys right = juce::ModifierKeys::rightButtonModifier;
ServerValue Int (int v) { return ServerValue::FromInt (v); }
ServerValue Real (double v) { return ServerValue::FromDouble (v); }

/** The menu's rows as "text" or "(text)" for a disabled one, separators left out. */
juce::StringArray MenuRows (const juce::PopupMenu& menu)
{
    // The iterator is built without asking for recursion, so it walks the top level alone and a
    // submenu's own rows would not appear in the list.
    juce::StringArray rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            continue;
        rows.add (item.isEnabled ? item.text : "(" + item.text + ")");
    }
    return rows;
}

// The fixture shared by the tests below. SetUp puts a drum sampler with a three-sound kit on the
// drum track, selects sound 0, and shows an inspector fed by the server's notifications. Tests
// then change things either through Call or through simulated mouse input, flush, and compare
// three views of the result: the value read back from the server, what the inspector shows, and
// the calls the recorder collected. Sound i plays on note 36 + i.
class DrumInspector : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        auto device = ServerHarness::CapturingDevice (20.0);
        ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (device));
        WriteKit();
        {
            // The lock lives in its own block so that it is released before the next step; the
            // pattern is cleared under a lock of its own.
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            ReplaceInstrumentWithDrumSampler();
        }
        {
            // The drum track's pattern starts empty.
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            Pattern()->ClearAllNotes();
        }
        // Fetched after the instrument has been replaced, because the pointer has to name the new
        // sampler. The fixture does not own it.
        sampler = ui.GetServer().GetServer().GetCurrentDrumSampler();
        ASSERT_NE (sampler, nullptr);
        ui.Run ([this] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            // A failed ASSERT inside a lambda returns from the lambda and not from SetUp. The
            // sound count checked after the block is what stops SetUp when the kit did not load.
            ASSERT_TRUE (sampler->LoadKitFile (kitFile.getFullPathName())) << sampler->GetLoadReport();
            sampler->SetSelectedSoundIndex (0);
        });
        ASSERT_EQ (sampler->GetNumSounds(), 3);

        inspector = ui.Make<DrumSoundInspector>();
        // The hook captures this and dereferences inspector on each notification, so it must be
        // cleared before the inspector goes; TearDown does that first.
        ui.Run ([this] { forward = [this] (const ServerNotification& n) { inspector->UpdateGui (n); }; });
        ui.Show (*inspector, { 0, 0, Width(), height });
        // The kit was loaded before the hook existed, so the inspector has not been told about it
        // and has to be refreshed by hand once.
        ui.Run ([this] { inspector->Refresh(); });
        ui.Flush();
        // Made last, so that the calls of the setup itself do not show up in what a test takes
        // from it.
        recorder = std::make_unique<ChangeRecorder>();
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse. The recorder goes first, then the notification hook, popup and
        // dialogs, then a flush for whatever is still queued, and the inspector before the base
        // fixture takes down what it was shown in.
        recorder.reset();
        ui.Run ([this] {
            forward = nullptr;
            if (auto* popup = PopupWindow::GetShared())
                popup->setVisible (false);
            ui.GetDialogs().CloseAllDialogs();
        });
        ui.Flush();
        inspector.reset();
        EditorFixture::TearDown();
    }

    /** The song view's inspector width at scale 1. */
    static int Width()
    {
        // One and a half control widths, two squares whose side is the smaller of two limits, and
        // fifteen borders in all. With a control width of 100, a control height of 30 and a border
        // of 1, the side is min (40, 62) = 40 and the width 150 + 14 + 80 + 1 = 245.
        const auto& m = GetDrawingMetrics();
        return juce::roundToInt (1.5 * m.controlWidth) + 14 * m.border
               + 2 * juce::jmin (2 * m.controlHeight - 20, juce::roundToInt (0.62 * m.controlWidth)) + m.border;
    }

    /** The kit fixture with its three samples: a decaying tone, and two constant levels. */
    void WriteKit()
    {
        // The kit goes into its own folder in the test library, and the samples are written
        // relative to the kit file, one of them in a subfolder, so a load also has to resolve a
        // nested path.
        const auto kits = ui.GetServer().GetLibrary().getChildFile ("Drum Kits");
        kitFile = kits.getChildFile ("Three/three.drumkit");
        kitFile.getParentDirectory().createDirectory();
        ASSERT_TRUE (GetSourceDirectory().getChildFile ("tests/fixtures/instruments/three.drumkit").copyFileTo (kitFile));
        const double rate = 48000.0;
        // 0.05 radians per frame puts a zero crossing about every 63 frames, and the level falls
        // to 1/e every 1500 frames. That gives the tune test a countable tone, while the two
        // constant samples let the gain test compare levels at a single frame.
        WriteAudioFile (kitFile.getSiblingFile ("one.wav"),
                        MakeBuffer (1, 8000, [] (int, int i) { return 0.9f * std::exp (-i / 1500.0f) * std::sin (0.05f * i); }), rate);
        WriteAudioFile (kitFile.getSiblingFile ("Sub/two.wav"), MakeBuffer (1, 8000, [] (int, int) { return 0.2f; }), rate);
        WriteAudioFile (kitFile.getSiblingFile ("three.wav"), MakeBuffer (1, 8000, [] (int, int) { return 0.4f; }), rate);
    }

    void SettlePad (int index) { SettleDrumPad (*sampler, index); }


    // Reads both channels of a rendered hit at one frame. A channel shorter than that reads as 0
    // instead of being indexed past its end.
    static std::array<double, 2> LevelAt (const std::array<std::vector<float>, 2>& hit, size_t frame)
    {
        std::array<double, 2> level {};
        for (size_t c = 0; c < 2; ++c)
            if (frame < hit[c].size())
                level[c] = hit[c][frame];
        return level;
    }

    // Asks the server for the selected sound's current value, by calling the function without
    // giving it a value to set. Tests use it to check what was stored, apart from what the
    // inspector shows.
    double Read (int function)
    {
        double v = 0.0;
        ui.Run ([&] { v = CallServerDirect (DT_DRUM_SOUND, function).GetDouble(); });
        return v;
    }

    /** An effect of the built-in type added to the selected pad's chain. */
    void AddPadEffect (int builtInType)
    {
        // Works on the chain object directly instead of going through a server call, which is why
        // the GUI notification has to be sent by hand at the end. The slot enters the chain under
        // the lock, and the lock is released before the plugin is created in it.
        ui.Run ([&] {
            StreamProcessorData::Ptr slot = new StreamProcessorData (3);
            {
                const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
                auto* pad = sampler->GetSound (-1)->GetSignalChain();
                ASSERT_NE (pad, nullptr);
                auto* chain = dynamic_cast<SignalChainData*> (&pad->GetPadChainObject());
                ASSERT_NE (chain, nullptr);
                chain->AddProcessor (slot.get(), -1);
            }
            juce::PluginDescription description;
            // This plugin exists just to fill in the description and is destroyed at the end of
            // the statement; the slot creates its own instance from the description.
            CreateInternalPlugin (builtInType, nullptr, false)->fillInPluginDescription (description);
            EXPECT_TRUE (slot->CreatePlugin (description, DT_DRUM_SOUND_STREAM_PROCESSOR, 3, false, false));
            NotifyGui (DT_DRUM_SOUND_SIGNAL_CHAIN, DF_ADD);
        });
        ui.Flush();
    }

    juce::Point<int> CentreOf (juce::Component& c)
    {
        juce::Point<int> at;
        ui.Run ([&] { at = c.getLocalBounds().getCentre(); });
        return at;
    }

    // Drags the knob vertically from its centre in four steps and lets go. Positive dy is
    // downwards and turns the knob down. With dy = 300 the mouse passes 75, 150, 225 and 300;
    // multiplying before dividing makes the last step land exactly on dy, where the release
    // happens.
    void DragKnob (KnobControl& knob, int dy)
    {
        const auto at = CentreOf (knob);
        ui.Press (knob, at, left);
        for (int step = 1; step <= 4; ++step)
            ui.Drag (knob, at + juce::Point<int> (0, dy * step / 4));
        ui.Release (knob, at + juce::Point<int> (0, dy), left);
        ui.Flush();
        Pass();
    }

    static constexpr int height = 480;
    juce::File kitFile;
    DrumSampler* sampler = nullptr;
    std::shared_ptr<DrumSoundInspector> inspector;
    std::unique_ptr<ChangeRecorder> recorder;
};
} // namespace

TEST_F (DrumInspector, ShowsTheSelectedSoundWithItsSampleTintedBetweenThePointsAndItsChain)
{
    // The empty index addresses the selected sound, here sound 0 from SetUp.
    Call (DT_DRUM_SOUND, DF_START_REGION, {}, Real (0.1));
    Call (DT_DRUM_SOUND, DF_END_REGION, {}, Real (0.7));
    AddPadEffect (InternalPluginType::typeDrive);
    ui.Flush();
    ui.Run ([this] {
        EXPECT_EQ (inspector->GetMenuButton().GetShownName(), "one");
        EXPECT_DOUBLE_EQ (inspector->GetSampleView().GetStart(), 0.1);
        EXPECT_DOUBLE_EQ (inspector->GetSampleView().GetEnd(), 0.7);
        const auto& m = GetDrawingMetrics();
        EXPECT_EQ (inspector->GetChain().getHeight(), 2 * m.rowHeight + 2 * m.border) << "one effect and the add slot";
    });

    // The tint covers the playing part of the sample only: probe the image's empty band above
    // the waveform inside and outside the points.
    juce::Image shot;
    juce::Rectangle<int> view;
    // The snapshot and the bounds are taken in the same run so that they describe the same layout.
    // The bounds are in the inspector's coordinates, as are the image's pixels.
    ui.Run ([&] { shot = UiHarness::Snapshot (*inspector); view = inspector->GetSampleView().getBounds(); });
    const auto& m = GetDrawingMetrics();
    // The image starts two borders inside the view. The probes sit at 0.4 and 0.85 of its width,
    // one between the points 0.1 and 0.7 and one past the end point; at a width of 200 that is
    // pixels 80 and 170.
    const int e = 2 * m.border, w = view.getWidth() - 2 * e;
    const auto inside = shot.getPixelAt (view.getX() + e + juce::roundToInt (w * 0.4), view.getY() + e + 1);
    const auto outside = shot.getPixelAt (view.getX() + e + juce::roundToInt (w * 0.85), view.getY() + e + 1);
    // The expected tint is the highlight at 20 % over the button colour. The colour outside must
    // match exactly, while the blended one may be off by 1 per channel through rounding.
    const auto tint = GetDrawingPalette().GetRoles().button.overlaidWith (GetDrawingPalette().GetRoles().highlight.withAlpha (0.2f));
    EXPECT_EQ (outside.getARGB(), GetDrawingPalette().GetRoles().button.getARGB());
    EXPECT_NEAR (inside.getRed(), tint.getRed(), 1);
    EXPECT_NEAR (inside.getGreen(), tint.getGreen(), 1);
    EXPECT_NEAR (inside.getBlue(), tint.getBlue(), 1);
    // The slots update their meters on a timer. Ticking them by hand puts them in a known state
    // before the picture is compared.
    ui.Run ([&] {
        for (int i = 0; i < inspector->GetChain().GetNumSlots(); ++i)
            inspector->GetChain().GetSlot (i).timerCallback();
    });
    EXPECT_TRUE (Golden (*inspector, "drum_inspector"));
}

TEST_F (DrumInspector, TheCutKnobsStopAtEachOthersValue)
{
    struct Case
    {
        const char* name;
        int setFunction;
        double setValue;
        bool dragHigh;
        int dy;
        double expectedLow, expectedHigh;
    };
    // Each drag is long enough to cross the other cut. In the first case High starts at 1.0 and
    // comes down onto the low cut at 0.6; in the second Low starts at 0.0 and goes up onto the
    // high cut at 0.3. Both cuts then read the same value, which also shows that the knob does not
    // push the other one along.
    const Case cases[] = {
        { "with the low cut at 0.6 the High knob stops at 0.6", DF_FILTER_LOW_CUT, 0.6, true, 300, 0.6, 0.6 },
        { "with the high cut at 0.3 the Low knob stops at 0.3", DF_FILTER_HIGH_CUT, 0.3, false, -300, 0.3, 0.3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Opens the range fully before each case, otherwise the values left by the case before
        // would limit the new ones.
        Call (DT_DRUM_SOUND, DF_FILTER_LOW_CUT, {}, Real (0.0));
        Call (DT_DRUM_SOUND, DF_FILTER_HIGH_CUT, {}, Real (1.0));
        Call (DT_DRUM_SOUND, c.setFunction, {}, Real (c.setValue));
        ui.Flush();
        // The cast gives both branches of the conditional the common type KnobControl&.
        DragKnob (c.dragHigh ? static_cast<KnobControl&> (inspector->GetHigh()) : inspector->GetLow(), c.dy);
        EXPECT_NEAR (Read (DF_FILTER_LOW_CUT), c.expectedLow, 1e-9);
        EXPECT_NEAR (Read (DF_FILTER_HIGH_CUT), c.expectedHigh, 1e-9);
    }

    // While the High knob turns, the Low knob's maximum follows it before any notification.
    Call (DT_DRUM_SOUND, DF_FILTER_LOW_CUT, {}, Real (0.0));
    Call (DT_DRUM_SOUND, DF_FILTER_HIGH_CUT, {}, Real (1.0));
    ui.Flush();
    auto& high = inspector->GetHigh();
    const auto at = CentreOf (high);
    ui.Press (high, at, left);
    ui.Drag (high, at + juce::Point<int> (0, 50));
    double highValue = 0.0, lowMaximum = 0.0;
    // Read while the button is still down and before any flush, so the Low knob's maximum can only
    // have come from the High knob's own movement.
    ui.Run ([&] {
        highValue = CallServerDirect (DT_DRUM_SOUND, DF_FILTER_HIGH_CUT).GetDouble();
        lowMaximum = inspector->GetLow().GetKnobMaximum();
    });
    ui.Release (high, at + juce::Point<int> (0, 50), left);
    EXPECT_LT (highValue, 1.0);
    EXPECT_DOUBLE_EQ (lowMaximum, highValue);
}

TEST_F (DrumInspector, TheSampleHandlesMoveThroughTheServerAndOnlyTheirOwnPoint)
{
    auto& view = inspector->GetSampleView();
    Call (DT_DRUM_SOUND, DF_START_REGION, {}, Real (0.2));
    Call (DT_DRUM_SOUND, DF_END_REGION, {}, Real (0.6));
    ui.Flush();
    const int b = GetDrawingMetrics().border;
    int w = 0, y = 0;
    ui.Run ([&] { w = view.getWidth() - 2 * b; y = view.getHeight() / 2; });
    // Handle positions in the view's own coordinates: the point's share of the inner width plus
    // the border. With w = 200 and a border of 1 the handles are at 41 and 121, and halfway is 81.
    // An odd sum would leave no pixel at equal distance, and the first case could not test the
    // tie.
    const int startHandle = juce::roundToInt (w * 0.2) + b, endHandle = juce::roundToInt (w * 0.6) + b;
    ASSERT_EQ ((startHandle + endHandle) % 2, 0) << "the fixture needs a pixel exactly halfway";
    const int halfway = (startHandle + endHandle) / 2;

    struct Case
    {
        const char* name;
        int pressX, dx;
        SampleView::DragTarget target;
        double start, end;
    };
    // Twenty pixels as a share of the sample's width; with w = 200 this is 0.1.
    const double step = 20.0 / w;
    // The cases run in order and build on each other. The first moves the end by 20 pixels, which
    // shifts the middle by 10, so a press at halfway - 1 is then nearer the start. After the
    // second, both handles stand 20 pixels right of where they began, which is where the last two
    // press. Those drag half the width in a single event across a gap of 0.4, and the expected
    // values show that such a move is refused whole and not clamped to the other point.
    const Case cases[] = {
        { "a press exactly halfway takes the end point", halfway, 20, SampleView::DragTarget::endPoint, 0.2, 0.6 + step },
        { "a press nearer the start takes the start point", halfway - 1, 20, SampleView::DragTarget::startPoint, 0.2 + step, 0.6 + step },
        { "the start cannot pass the end", startHandle + 21, w / 2, SampleView::DragTarget::startPoint, 0.2 + step, 0.6 + step },
        { "nor the end the start", endHandle + 20, -w / 2, SampleView::DragTarget::endPoint, 0.2 + step, 0.6 + step },
    };
    // The baseline is taken after the region points were set, so the counts below cover the drags
    // and later changes alone.
    int builds = 0;
    ui.Run ([&] { builds = view.GetWaveformBuildCount(); });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ui.Press (view, { c.pressX, y }, left);
        // The choice of point is made at the press, so it is checked before the mouse moves.
        ui.Run ([&] { EXPECT_EQ (view.GetDragTarget(), c.target); });
        ui.Drag (view, { c.pressX + c.dx, y });
        ui.Release (view, { c.pressX + c.dx, y }, left);
        ui.Flush();
        Pass();
        // The sound keeps its points on whole frames of its 8000.
        const double frame = 1.0 / 8000.0;
        EXPECT_NEAR (Read (DF_START_REGION), c.start, frame);
        EXPECT_NEAR (Read (DF_END_REGION), c.end, frame);
        ui.Run ([&] { EXPECT_NEAR (view.GetStart(), c.start, frame); EXPECT_NEAR (view.GetEnd(), c.end, frame); });
    }
    ui.Run ([&] { EXPECT_EQ (view.GetWaveformBuildCount(), builds) << "moving the points only repaints the tint"; });

    // A turn of the Gain knob redraws the waveform once, whether its notification or its
    // release comes first; another pad's sample redraws it too.
    auto& gain = inspector->GetGain();
    const auto at = CentreOf (gain);
    ui.Press (gain, at, left);
    ui.Drag (gain, at + juce::Point<int> (0, -30));
    ui.Release (gain, at + juce::Point<int> (0, -30), left);
    ui.Flush();
    Pass();
    // The drag went upwards from the pad's unity position of 0.8, so a higher value proves that
    // the knob really turned and the redraw counted next had a cause.
    EXPECT_GT (Read (DF_POST_GAIN), 0.8);
    ui.Run ([&] { EXPECT_EQ (view.GetWaveformBuildCount(), builds + 1); });
    Call (DT_DRUM_SOUND, DF_SELECT, Int (1));
    ui.Flush();
    ui.Run ([&] {
        EXPECT_EQ (view.GetWaveformBuildCount(), builds + 2);
        EXPECT_EQ (inspector->GetMenuButton().GetShownName(), "two");
    });
}

TEST_F (DrumInspector, TheMenuOffersWhatTheSelectedSoundAllows)
{
    struct Case
    {
        const char* name;
        int track, selected;
        std::initializer_list<const char*> rows;
    };
    // What the rows depend on: the first and last sound keep their impossible move as a disabled
    // row, with no sound selected Rename and the two moves are left out altogether, and on a track
    // without a drum sampler just the two rows that concern notes remain.
    const Case cases[] = {
        { "the first sound", 0, 0,
          { "Change Sound", "Rename", "Duplicate", "(Move Up)", "Move Down", "Clear Row of Notes", "Save Drum kit", "Delete Sound" } },
        { "a middle sound", 0, 1,
          { "Change Sound", "Rename", "Duplicate", "Move Up", "Move Down", "Clear Row of Notes", "Save Drum kit", "Delete Sound" } },
        { "the last sound", 0, 2,
          { "Change Sound", "Rename", "Duplicate", "Move Up", "(Move Down)", "Clear Row of Notes", "Save Drum kit", "Delete Sound" } },
        { "no sound selected", 0, -1, { "Change Sound", "Duplicate", "Clear Row of Notes", "Save Drum kit", "Delete Sound" } },
        { "a track without a drum sampler", 1, 0, { "Duplicate", "Clear Row of Notes" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The menu is built from the server's state at that moment, so track and sound are set
        // before BuildDrumSoundMenu is called. Selecting in the sampler has no bearing on the last
        // case, whose track does not play it.
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            song->SetSelectedChild (c.track);
            sampler->SetSelectedSoundIndex (c.selected);
        });
        juce::StringArray expected;
        for (auto* row : c.rows)
            expected.add (row);
        ui.Run ([&] { EXPECT_EQ (MenuRows (BuildDrumSoundMenu()), expected); });
    }

    // A press on the button opens it in the shared popup window below the button.
    ui.Run ([&] { song->SetSelectedChild (0); });
    ui.Click (inspector->GetMenuButton(), { 20, 10 });
    ui.Flush();
    ui.Run ([&] {
        auto* popup = PopupWindow::GetShared();
        ASSERT_NE (popup, nullptr);
        EXPECT_TRUE (popup->isVisible());
    });
}

TEST_F (DrumInspector, MenuResultsCallTheServerForTheSelectedSound)
{
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        // Note 37 is the row of "two" and note 38 the row of "three". Their different start times
        // let the checks below tell which note moved where.
        Pattern()->AddNote (37, 0.0, 0.25);
        Pattern()->AddNote (38, 1.0, 1.25);
        Pattern()->DeselectAllNotes();
    }
    Call (DT_DRUM_SOUND, DF_SELECT, Int (1));
    ui.Flush();
    // Taking empties the record, so the first comparison below does not include the selection
    // call.
    recorder->Take();
    // Feeds an item id straight to the button's result callback, as if the menu had closed with
    // that choice, and returns the calls it caused since the last take. No popup has to be opened.
    auto choose = [this] (int id) {
        ui.Run ([&] { inspector->GetMenuButton().modalStateFinished (id); });
        ui.Flush();
        Pass();
        return recorder->Take();
    };
    auto names = [this] {
        juce::StringArray out;
        ui.Run ([&] {
            for (int i = 0; i < sampler->GetNumSounds(); ++i)
                out.add (sampler->GetSoundName (i));
        });
        return out.joinIntoString (" ");
    };

    // The selection travels with the moved sound: after moving from index 1 to 2, the move up that
    // follows starts at 2 and brings it back.
    EXPECT_EQ (choose (DrumSoundMenuButton::moveDownItem), Lines ({ "DT_DRUM_SOUND DF_LIST_INDEX int:1 int:2 -" }));
    EXPECT_EQ (names(), "one three two");
    EXPECT_EQ (choose (DrumSoundMenuButton::moveUpItem), Lines ({ "DT_DRUM_SOUND DF_LIST_INDEX int:2 int:1 -" }));
    EXPECT_EQ (names(), "one two three");

    // The copy of "two" comes after it with a copy of its row, and the rows above move up.
    EXPECT_EQ (choose (DrumSoundMenuButton::duplicateItem), Lines ({ "DT_DRUM_SOUND DF_DUPLICATE int:1 - -" }));
    EXPECT_EQ (names(), "one two two three");
    // The note on 37 stays, its copy appears on 38 at the same time, and the note that was on 38
    // is now on 39, still belonging to "three".
    EXPECT_EQ (Notes(), Lines ({ "37 0.0000 0.2500 127", "38 0.0000 0.2500 127", "39 1.0000 1.2500 127" }));
    Call (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));
    ui.Flush();
    Pass();
    recorder->Take();
    EXPECT_EQ (names(), "one two three") << "undo takes the copy away";
    EXPECT_EQ (Notes(), Lines ({ "37 0.0000 0.2500 127", "38 1.0000 1.2500 127" }));

    // Selected again explicitly, so that the following steps do not depend on which sound undo
    // leaves selected.
    Call (DT_DRUM_SOUND, DF_SELECT, Int (1));
    recorder->Take();
    // The selected sound is index 1, so its row is pitch 37 and the note on 38 must survive.
    EXPECT_EQ (choose (DrumSoundMenuButton::clearRowItem), Lines ({ "DT_NOTE DF_REMOVE_RANGE int:37 - -" }));
    EXPECT_EQ (Notes(), Lines ({ "38 1.0000 1.2500 127" }));
    EXPECT_EQ (choose (DrumSoundMenuButton::changeSoundItem), Lines ({ "DT_SONG DF_SHOW_DRUM_SOUND_BROWSER - bool:true bool:false" }));
    EXPECT_EQ (choose (DrumSoundMenuButton::deleteItem), Lines ({ "DT_DRUM_SOUND DF_REMOVE - - -" }));
    EXPECT_EQ (sampler->GetNumSounds(), 2);

    // Rename asks for the name in a dialog that writes it to the selected sound.
    choose (DrumSoundMenuButton::renameItem);
    // The cast gives null both when no dialog is open and when it is a different one, so one check
    // covers the two.
    auto* rename = dynamic_cast<RenameDialog*> (ui.GetTopDialog());
    ASSERT_NE (rename, nullptr);
    ui.Run ([&] {
        EXPECT_EQ (rename->GetTitle(), "Rename Drum Sound");
        rename->GetNameEditor().SetText ("Clap", true);
        rename->GetOkButton().triggerClick();
    });
    ui.Flush();
    // Index -1 stands for the selected sound.
    EXPECT_EQ (recorder->Take(), Lines ({ "DT_DRUM_SOUND DF_NAME int:-1 str:Clap -" }));
    ui.Run ([&] { EXPECT_EQ (inspector->GetMenuButton().GetShownName(), "Clap"); });

    // Without a drum sampler no pad is selected: the clear does nothing, while a row header's
    // own pitch is cleared.
    ui.Run ([&] { song->SetSelectedChild (1); });
    ui.Run ([&] { ASSERT_LT (CallServerDirect (DT_DRUM_SOUND, DF_SELECT).GetInt(), 0); });
    EXPECT_TRUE (choose (DrumSoundMenuButton::clearRowItem).isEmpty());
    // A row pitch set on the button takes the place of the selected sound's pitch, so the same
    // item now reaches the server even with nothing selected.
    ui.Run ([&] { inspector->GetMenuButton().SetRowPitch (38); });
    EXPECT_EQ (choose (DrumSoundMenuButton::clearRowItem), Lines ({ "DT_NOTE DF_REMOVE_RANGE int:38 - -" }));
}

TEST_F (DrumInspector, TheKitSavedFromTheMenuReadsBackWithTheSameSounds)
{
    // Changes a value after loading, so the comparison shows that the save writes the sampler's
    // current state and does not just repeat the loaded kit.
    Call (DT_DRUM_SOUND, DF_END_REGION, {}, Real (0.5));
    ui.Run ([&] { inspector->GetMenuButton().modalStateFinished (DrumSoundMenuButton::saveKitItem); });
    ui.Flush();
    auto* save = dynamic_cast<SaveDialog*> (ui.GetTopDialog());
    ASSERT_NE (save, nullptr);
    ui.Run ([&] {
        EXPECT_EQ (save->GetTitle(), "Save Drum Kit");
        save->GetNameField().SetText ("Saved Kit", true);
        save->GetOkButton().triggerClick();
    });
    ui.Flush();
    // The saving has to be finished before the file is looked for, so the server's jobs are waited
    // for first.
    ui.GetServer().WaitForJobs();
    const auto saved = ui.GetServer().GetLibrary().getChildFile ("Drum Kits/Saved Kit.drumkit");
    ASSERT_TRUE (saved.existsAsFile());

    // Sums up a sampler as one row per sound with name, note, sample file name and end point to
    // three decimals. A sound without a sample shows "-" there. Being plain strings, the rows stay
    // valid after the sampler they came from is gone.
    auto describe = [] (DrumSampler& drums) {
        juce::StringArray rows;
        for (int i = 0; i < drums.GetNumSounds(); ++i)
        {
            auto sound = drums.GetSound (i);
            auto sample = sound->GetFirstSample();
            rows.add (sound->GetName() + " " + juce::String (drums.GetSoundNote (i)) + " "
                      + (sample != nullptr ? sample->GetFile().getFileName() : juce::String ("-")) + " "
                      + juce::String (sound->GetEndPosition(), 3));
        }
        return rows;
    };
    juce::StringArray before, after;
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        before = describe (*sampler);
        // A second sampler outside the song reads the saved file. It is destroyed when the lambda
        // ends. Should one of the ASSERTs here fail, after stays empty and the comparison below
        // fails too.
        auto fresh = CreateInternalPlugin (InternalPluginType::typeDrums, nullptr, false);
        auto* drums = dynamic_cast<DrumSampler*> (fresh.get());
        ASSERT_NE (drums, nullptr);
        ASSERT_TRUE (drums->LoadKitFile (saved.getFullPathName())) << drums->GetLoadReport();
        after = describe (*drums);
    });
    // Makes sure the comparison is about three real rows, since two empty lists would be equal as
    // well.
    EXPECT_EQ (before.size(), 3);
    EXPECT_EQ (after, before);

    // While recording the menu's save only says why it cannot.
    ui.Run ([&] { song->SetRecordingFlag (true); inspector->GetMenuButton().modalStateFinished (DrumSoundMenuButton::saveKitItem); });
    ui.Flush();
    auto* refusal = dynamic_cast<OkDialog*> (ui.GetTopDialog());
    ASSERT_NE (refusal, nullptr);
    ui.Run ([&] { EXPECT_EQ (refusal->GetMessageLabel().getText(), "Cannot save while recording"); song->SetRecordingFlag (false); });
}

TEST_F (DrumInspector, TheChainShowsOneSlotPerEffectAndTheAddSlotWhileThereIsRoom)
{
    auto& chain = inspector->GetChain();
    // The slot components stay while the chain changes: slot 0 is the add slot as long as the
    // chain is empty and shows the effect once there is one, so this reference serves both parts
    // of the test.
    auto& first = chain.GetSlot (0);
    const auto& m = GetDrawingMetrics();
    ui.Run ([&] { EXPECT_EQ (chain.getHeight(), m.rowHeight + 2 * m.border) << "an empty chain shows the add slot alone"; });

    // A right click on the add slot opens nothing; a click opens the effect browser.
    ui.Click (first, CentreOf (first), right);
    ui.Flush();
    ui.Run ([&] { EXPECT_FALSE (PopupWindow::GetShared()->isVisible()); });
    // The right click still selects the slot; it just has no menu to open there.
    EXPECT_EQ (recorder->Take(), Lines ({ "DT_DRUM_SOUND_STREAM_PROCESSOR DF_SELECT int:0 - -" }));
    ui.Click (first, CentreOf (first));
    ui.Flush();
    EXPECT_EQ (recorder->Take(), Lines ({ "DT_DRUM_SOUND_STREAM_PROCESSOR DF_SELECT int:0 - -",
                                          "DT_DRUM_SOUND_STREAM_PROCESSOR DF_SHOW_PLUGIN_BROWSER int:2 bool:true -" }));

    // An effect: a click selects it and opens its editor; the second click of a double click
    // only selects it.
    AddPadEffect (InternalPluginType::typeDrive);
    Pass();
    ui.Click (first, CentreOf (first));
    ui.Flush();
    EXPECT_EQ (recorder->Take(), Lines ({ "DT_DRUM_SOUND_STREAM_PROCESSOR DF_SELECT int:0 - -",
                                          "DT_DRUM_SOUND_STREAM_PROCESSOR DF_SHOW_PLUGIN_EDITOR - bool:true -" }));
    ui.Press (first, CentreOf (first), left, UiHarness::Source::mouse, 0, 50);
    ui.Release (first, CentreOf (first), left);
    ui.Flush();
    EXPECT_EQ (recorder->Take(), Lines ({ "DT_DRUM_SOUND_STREAM_PROCESSOR DF_SELECT int:0 - -" }));
    // The meters are switched on by the slot's timer, so one tick is made by hand before they are
    // looked at.
    ui.Run ([&] {
        first.timerCallback();
        EXPECT_TRUE (first.GetInputMeter().isVisible());
        EXPECT_TRUE (first.GetOutputMeter().isVisible());
    });

    // A full chain has no add slot.
    for (int i = 1; i < chain.GetNumSlots(); ++i)
        AddPadEffect (InternalPluginType::typeDrive);
    ui.Run ([&] {
        EXPECT_EQ (chain.getHeight(), chain.GetNumSlots() * m.rowHeight + 2 * m.border);
        EXPECT_EQ (CallServerDirect (DT_DRUM_SOUND_SIGNAL_CHAIN, DF_LIST_SIZE).GetInt(), chain.GetNumSlots());
    });

    // A bypassed effect's name is drawn at 30 %.
    Call (DT_DRUM_SOUND_STREAM_PROCESSOR, DF_BYPASS, Int (1), ServerValue::FromBool (true));
    ui.Flush();
    // The strongest red in a slot's picture, taken as the brightness of its name, since the text
    // is the lightest thing drawn there. For a text value of 200, a name at 30 % gives about 60
    // plus what the background adds, inside the limits of 50 and 80 checked below.
    auto brightest = [&] (int slot) {
        int best = 0;
        ui.Run ([&] {
            const auto shot = UiHarness::Snapshot (chain.GetSlot (slot));
            for (int y = 0; y < shot.getHeight(); ++y)
                for (int x = 0; x < shot.getWidth(); ++x)
                    best = juce::jmax (best, (int) shot.getPixelAt (x, y).getRed());
        });
        return best;
    };
    const int text = GetDrawingPalette().GetRoles().text.getRed();
    EXPECT_NEAR (brightest (0), text, 2);
    EXPECT_GT (brightest (1), juce::roundToInt (text * 0.25f));
    EXPECT_LT (brightest (1), juce::roundToInt (text * 0.4f));
    ui.Move (inspector->GetMenuButton(), { 5, 5 });   // no slot under the mouse
    ui.Run ([&] {
        for (int i = 0; i < chain.GetNumSlots(); ++i)
            chain.GetSlot (i).timerCallback();   // every slot's meters follow its effect
    });
    EXPECT_TRUE (Golden (chain, "drum_chain_full"));

    // Removing the first effect through its menu: the question, then the removal; the meters
    // of the slot left without an effect hide on the next tick.
    ui.Click (chain.GetSlot (3), CentreOf (chain.GetSlot (3)), right);
    ui.Flush();
    // Showing the popup is all that is checked here. It is hidden again, and the choice is passed
    // to the slot directly in the next step.
    ui.Run ([&] { EXPECT_TRUE (PopupWindow::GetShared()->isVisible()); PopupWindow::GetShared()->setVisible (false); });
    ui.Run ([&] { chain.GetSlot (3).modalStateFinished (DrumSoundStreamProcessorControl::deleteItem); });
    ui.Flush();
    auto* question = dynamic_cast<ConfirmDeleteDialog*> (ui.GetTopDialog());
    ASSERT_NE (question, nullptr);
    // Drops the calls made up to the question, so the next take shows what the OK button alone
    // causes.
    recorder->Take();
    ui.Run ([&] { question->GetOkButton().triggerClick(); });
    ui.Flush();
    EXPECT_EQ (recorder->Take(), Lines ({ "DT_DRUM_SOUND_STREAM_PROCESSOR DF_REMOVE int:3 - -" }));
    ui.Run ([&] {
        auto& last = chain.GetSlot (3);
        last.timerCallback();
        EXPECT_FALSE (last.GetInputMeter().isVisible());
        EXPECT_FALSE (last.GetOutputMeter().isVisible());
        // The height stays that of a full chain because the add slot takes over the row that was
        // freed.
        EXPECT_EQ (chain.getHeight(), chain.GetNumSlots() * m.rowHeight + 2 * m.border) << "three effects and the add slot";
    });
}

TEST_F (DrumInspector, TheSwitchesSendTheirToggleForTheSelectedSoundAndShowItsAnswer)
{
    Call (DT_DRUM_SOUND, DF_SELECT, Int (2));
    ui.Flush();
    recorder->Take();
    // button is a pointer to the inspector's getter, so one loop can serve four different
    // switches. offText and onText are the texts before and after the click, whichever state the
    // switch starts in, and padFlag is written so that it returns true once the click has reached
    // the sound.
    struct Case
    {
        const char* name;
        ButtonControl& (DrumSoundInspector::*button)();
        int function;
        bool before;
        const char* offText;
        const char* onText;
        std::function<bool()> padFlag;
    };
    const Case cases[] = {
        { "mute", &DrumSoundInspector::GetMute, DF_MUTE, false, "", "", [this] { return sampler->IsSoundMuted (2); } },
        { "solo", &DrumSoundInspector::GetSolo, DF_SOLO, false, "", "", [this] { return sampler->IsSoundSoloed (2); } },
        { "choke", &DrumSoundInspector::GetChoke, DF_LINKED, false, "off", "on", [this] { return sampler->GetSound (2)->GetLinked(); } },
        // The kit's third sound stretches ("timestretch" yes): the switch turns it off.
        { "stretch", &DrumSoundInspector::GetStretch, DF_TIMESTRETCH, true, "Smart", "Vinyl",
          [this] { return ! sampler->GetSound (2)->GetTimeStretch(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // shared_ptr has no ->* operator, so the inspector is dereferenced first and the getter
        // called through .* on the object.
        auto& button = ((*inspector).*(c.button))();
        // A tick by hand brings the button up to date with the sound selected above before its
        // state is read.
        ui.Run ([&] { button.timerCallback(); });
        ui.Run ([&] { EXPECT_EQ (button.getToggleState(), c.before); EXPECT_EQ (button.getButtonText(), juce::String (c.offText)); });
        ui.Click (button, CentreOf (button));
        ui.Flush();
        Pass();
        const auto name = GetDataFunctionName (c.function);
        // The value sent is the opposite of the state before the click, and index -1 addresses the
        // selected sound. The temporary string behind toRawUTF8 lives until the end of the full
        // expression, long enough for Lines to read it.
        EXPECT_EQ (recorder->Take(), Lines ({ ("DT_DRUM_SOUND " + name + " int:-1 bool:" + (c.before ? "false" : "true") + " -").toRawUTF8() }));
        ui.Run ([&] {
            EXPECT_TRUE (c.padFlag());
            EXPECT_NE (button.getToggleState(), c.before);
            EXPECT_EQ (button.getButtonText(), juce::String (c.onText));
        });
    }
}

TEST_F (DrumInspector, ARowHeaderOpensTheSameMenuAndClearsItsOwnRow)
{
    auto header = ui.Make<StepSequencerHeaderButton>();
    // Pitch and row index are set separately: the index decides which sound the header selects,
    // the pitch which row it clears.
    ui.Run ([&] { header->SetNote (38); header->SetRowIndex (2); header->SetLabel ("three"); });
    ui.Show (*header, { 300, 10, 65, 40 });
    ui.Flush();
    ui.Click (*header, { 30, 20 }, right);
    ui.Flush();
    ui.Run ([&] {
        auto* popup = PopupWindow::GetShared();
        ASSERT_NE (popup, nullptr);
        EXPECT_TRUE (popup->isVisible());
        popup->setVisible (false);
        EXPECT_EQ (CallServerDirect (DT_DRUM_SOUND, DF_SELECT).GetInt(), 2) << "the header selected its sound first";
    });
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        Pattern()->AddNote (38, 0.0, 0.25);
        Pattern()->AddNote (36, 0.0, 0.25);
    }
    // On a track without a drum sampler, too, the header's own pitch is the row it clears.
    ui.Run ([&] { song->SetSelectedChild (1); });
    recorder->Take();
    ui.Run ([&] { header->GetMenuSource().modalStateFinished (DrumSoundMenuButton::clearRowItem); });
    ui.Flush();
    EXPECT_EQ (recorder->Take(), Lines ({ "DT_NOTE DF_REMOVE_RANGE int:38 - -" }));
    header.reset();
}

namespace
{
/** The fader law, written out apart from the program's: unity at 0.8, +10 dB at the top, -50 dB
    (silence) at the bottom. */
double FaderGain (double position)
{
    // Each side of 0.8 is linear in decibels. Position 0.9 gives +5 dB or about 1.78, 0.8 gives 0
    // dB or exactly 1, and 0.4 gives -25 dB or about 0.056. Positions outside 0 to 1 count as the
    // nearest end.
    const double p = juce::jlimit (0.0, 1.0, position);
    const double db = p > 0.8 ? (p - 0.8) / 0.2 * 10.0 : (0.8 - p) / 0.8 * -50.0;
    // The bottom is cut to a true 0; the formula alone would still leave about 0.003 at -50 dB.
    return db <= -50.0 ? 0.0 : std::pow (10.0, db / 20.0);
}
} // namespace

TEST_F (DrumInspector, TheGainKnobSetsThePadsGainByTheFaderLaw)
{
    Call (DT_DRUM_SOUND, DF_SELECT, Int (1));
    ui.Flush();
    ui.Run ([&] { EXPECT_DOUBLE_EQ (inspector->GetGain().GetValue(), 0.8) << "the pad starts at unity"; });
    auto& gain = inspector->GetGain();
    const auto at = CentreOf (gain);
    ui.Press (gain, at, left);
    ui.Drag (gain, at + juce::Point<int> (0, 25));
    ui.Release (gain, at + juce::Point<int> (0, 25), left);
    ui.Flush();
    const double position = Read (DF_POST_GAIN);
    // Without a clear move away from 0.8 the comparison with the law would hold for a knob that
    // does nothing, since both sides would be 1.
    ASSERT_LT (position, 0.75) << "the drag turned the knob down";
    ui.Run ([&] {
        EXPECT_NEAR (sampler->GetSound (1)->GetGain(), FaderGain (position), 1e-9);
        EXPECT_DOUBLE_EQ (sampler->GetSound (0)->GetGain(), 1.0) << "only the selected pad";
        EXPECT_NEAR (inspector->GetGain().GetValue(), position, 1e-9);
    });
}

TEST_F (DrumInspector, AKitLoadedThroughTheServerShowsItsFirstSound)
{
    // The same kit under other names, beside the first.
    const auto other = kitFile.getSiblingFile ("other.drumkit");
    // The sound's name is the one difference between the two kits, so seeing "Kick" can only come
    // from the second file.
    ASSERT_TRUE (other.replaceWithText (kitFile.loadFileAsString().replace ("name=\"one\"", "name=\"Kick\"")));
    // Gives the shown name a third value, so that the final check needs a real refresh of the
    // inspector.
    Call (DT_DRUM_SOUND, DF_NAME, {}, ServerValue::FromString ("Renamed"));
    ui.Flush();
    ui.Run ([&] { EXPECT_EQ (inspector->GetMenuButton().GetShownName(), "Renamed"); });
    Call (DT_DRUM_KIT, DF_LOAD, ServerValue::FromString (other.getFullPathName()));
    // The load finishes as a server job, and its notification reaches the inspector with the
    // flush, so the wait has to come before the flush.
    ui.GetServer().WaitForJobs();
    ui.Flush();
    ui.Run ([&] {
        EXPECT_EQ (sampler->GetSoundName (0), "Kick");
        EXPECT_EQ (inspector->GetMenuButton().GetShownName(), "Kick");
    });
}

TEST_F (DrumInspector, TheGainKnobIsHeardOnThePad)
{
    Call (DT_DRUM_SOUND, DF_SELECT, Int (1));   // "two", a constant 0.2
    ui.Flush();
    SettlePad (1);
    // Note 37 plays sound 1. Its sample is constant over 8000 frames, so the level at frame 2000
    // depends on the gain and not on the waveform.
    const auto before = LevelAt (HitPad (37), 2000);
    ASSERT_GT (std::abs (before[0]) + std::abs (before[1]), 0.01);
    auto& gain = inspector->GetGain();
    const auto at = CentreOf (gain);
    ui.Press (gain, at, left);
    ui.Drag (gain, at + juce::Point<int> (0, 25));
    ui.Release (gain, at + juce::Point<int> (0, 25), left);
    ui.Flush();
    const double position = Read (DF_POST_GAIN);
    ASSERT_LT (position, 0.75);
    // The pad is settled again after the knob has moved, before the second hit is measured.
    SettlePad (1);
    const auto after = LevelAt (HitPad (37), 2000);
    int compared = 0;
    for (int c = 0; c < 2; ++c)
        if (std::abs (before[(size_t) c]) > 1e-3)
        {
            ++compared;
            EXPECT_NEAR (after[(size_t) c] / before[(size_t) c], FaderGain (position), 1e-4) << "channel " << c;
        }
    EXPECT_GT (compared, 0) << "a channel carried the hit";
}

// The pad's pitch factor: linear from 1 at the centre to 2 at the top.
TEST_F (DrumInspector, TheTuneKnobIsHeardOnThePad)
{
    ui.Flush();   // pad 0, "one": a decaying tone
    SettlePad (0);
    // Counts sign changes as a measure of pitch, with 0 counted as positive. The window ends at
    // frame 2500, before the decaying tone gets too weak; played frame for frame, about 39
    // crossings fit into it.
    const auto crossings = [] (const std::vector<float>& x) {
        int n = 0;
        for (size_t i = 1; i < juce::jmin<size_t> (x.size(), 2500); ++i)
            n += (x[i - 1] < 0.0f) != (x[i] < 0.0f) ? 1 : 0;
        return n;
    };
    const int before = crossings (HitPad (36)[0]);
    // Besides proving sound, this keeps the ratio below meaningful: with few crossings a single
    // one more or less would exceed the tolerance.
    ASSERT_GT (before, 20) << "the tone sounded";

    auto& tune = inspector->GetTune();
    const auto at = CentreOf (tune);
    ui.Press (tune, at, left);
    ui.Drag (tune, at + juce::Point<int> (0, -30));
    ui.Release (tune, at + juce::Point<int> (0, -30), left);
    ui.Flush();
    const double position = Read (DF_PITCH_WHEEL);
    ASSERT_GT (position, 0.6) << "the drag turned the knob up";
    ui.Run ([&] {
        EXPECT_DOUBLE_EQ (sampler->GetSound (0)->GetPitch(), position);
        EXPECT_DOUBLE_EQ (sampler->GetSound (1)->GetPitch(), 0.5) << "only the selected pad";
    });
    SettlePad (0);
    const int after = crossings (HitPad (36)[0]);
    // At position 0.7 the factor is 1.4, so 39 crossings should become about 55. One crossing
    // shifts the ratio by roughly 0.026, so the tolerance allows for about two lost or gained at
    // the ends of the window.
    EXPECT_NEAR ((double) after / before, 2.0 * position, 0.06) << before << " then " << after << " crossings";
}
