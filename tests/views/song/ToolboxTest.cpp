// The toolbox windows on a real window and the real server, opened through their menu buttons
// as a user opens them: the split tool and a click on the timeline with the model and the
// render after it, the tools that a second click turns back to select, the commands and when
// they act, every way of closing with the flag it sends, the clip-view window's width, the menu
// button's image, the hosts (the transport bar and the piano roll's header), goldens and pixel
// probes of the three windows.

#include "tests/views/song/SongViewTestSupport.h"
#include "tests/views/song/MixdownSupport.h"

#include "app/OptionsData.h"
#include "model/PatternData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerNames.h"
#include "tests/model/GeneratedSong.h"
#include "ui/PopupWindow.h"
#include "views/editors/MidiEditorPatternInspector.h"
#include "views/song/ClipViewToolboxWindow.h"
#include "views/song/MidiToolboxWindow.h"
#include "views/song/TimelineControl.h"
#include "views/song/TimelineToolboxWindow.h"
#include "views/song/ToolboxMenuButton.h"

namespace
{
// 16 beats over 800 pixels, rows of 69 pixels, below the buttons.
constexpr int width = 800, rowHeight = 69, pixelsPerBeat = 50, timelineTop = 60;
// These are indices into the track list, in the order in which SetUp passes the names. They double
// as timeline rows for At, because the first visible row is 0.
constexpr int keys = 0, pad = 1, bass = 2;

// Each line is one recorded call: target, function, then its three arguments, with a dash for one
// that was not given. The show flag travels as the second argument, while the tool modes send
// theirs as the first.
const juce::String songShown = "DT_SONG DF_SHOW_TOOLBOX_WINDOW - bool:true -",
                   songHidden = "DT_SONG DF_SHOW_TOOLBOX_WINDOW - bool:false -",
                   patternShown = "DT_PATTERN DF_SHOW_TOOLBOX_WINDOW - bool:true -",
                   patternHidden = "DT_PATTERN DF_SHOW_TOOLBOX_WINDOW - bool:false -";

// Builds a small song, puts the timeline and two menu buttons on screen and routes server
// notifications to them. Tests click through the peer, settle, then compare three things: the
// window's state, the server's state and the calls recorded since the last Take.
class Toolbox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The model is filled inside this callback. Keys gets a pattern at beats 4 to 6 and bass
        // one at 8 to 16, while pad stays empty on the timeline and carries just a clip.
        song = AddSongWithTracks (ui, { "Keys", "Pad", "Bass" }, [this] (SongData& s) {
            auto& h = ui.GetServer();
            s.SetTimeSignature (4, 4);
            patternA = h.AddPattern (s.GetTrack (keys), 4.0, 6.0);
            patternM = h.AddPattern (s.GetTrack (bass), 8.0, 16.0);
            // Without looping the two notes sound once each inside the eight beats, so the gap
            // around beat 10 is a place to split without cutting a note.
            patternM->SetLoop (false);
            patternM->SetLoopPlayStart (0.0);
            // Notes at beats 8-9 and 11-12: none across 10.
            for (double start : { 0.0, 3.0 })
                if (auto note = patternM->AddNote (60, start, start + 1.0))
                    note->SetVelocity (127);
            // The bass needs an instrument for its notes to be heard; the split test expects a
            // clear signal just after beat 8.
            GeneratedSong::AddNoteLevelInstrument (*s.GetTrack (bass));
            // A clip in the selected track's second slot, not selected.
            s.GetTrack (pad)->AddClipPattern (1, 4.0, PatternData::midiPattern);
            // Index -1 means no slot is selected, so the clip commands have nothing to act on
            // until a test selects a slot.
            s.GetTrack (pad)->SetSelectedClipIndex (-1, false);
            for (int t : { keys, bass })
                s.GetTrack (t)->DeselectAll();
            // With pad selected and nothing selected on the other two tracks, the pattern commands
            // start out disabled, which the command test checks first.
            s.SetSelectedChild (pad);
        });
        // Beats 0 to 16 over 800 pixels make the 50 pixels per beat that At relies on.
        ui.SetViewport (DT_SONG, { 0.0, 600.0, 0.0, 16.0 });
        // The clipboard's handlers are another family's: the tests answer whether it can paste.
        ui.AddTestHandlers ({ DF_CAN_PASTE });

        // The windows are made before the buttons, because each button is handed a raw pointer to
        // its window.
        timeline = ui.Make<TimelineControl>();
        timelineWindow = ui.Make<TimelineToolboxWindow>();
        clipWindow = ui.Make<ClipViewToolboxWindow>();
        midiWindow = ui.Make<MidiToolboxWindow>();
        songButton = ui.Make<ToolboxMenuButton> (DT_SONG, timelineWindow.get());
        noteButton = ui.Make<ToolboxMenuButton> (DT_PATTERN, midiWindow.get());
        ui.Run ([this] {
            // The view has a single update handler, so this one passes each notification on to the
            // three components. The null checks skip one that has been reset. The toolbox windows
            // get nothing from it directly.
            ui.GetServer().GetView().onUpdate = [this] (const ServerNotification& n) {
                if (timeline != nullptr)
                    timeline->ServerValueChanged (n);
                if (songButton != nullptr)
                    songButton->UpdateGui (n);
                if (noteButton != nullptr)
                    noteButton->UpdateGui (n);
            };
            timeline->SetRowHeight (rowHeight);
            timeline->SetFirstVisibleRow (0);
        });
        // Three rows of 69 pixels fill y 60 to 267, below the buttons, which end at y 50.
        ui.Show (*timeline, { 0, timelineTop, width, 3 * rowHeight });
        ui.Show (*songButton, { 720, 10, 65, 40 });
        ui.Show (*noteButton, { 440, 10, 65, 40 });
        // Delivers what building the song and showing the components raised, so that a test starts
        // with nothing pending.
        Settle();
    }

    void TearDown() override
    {
        // The handler captures this fixture and reaches into its components, so it goes before
        // they do. The buttons follow ahead of the windows they point to.
        ui.Run ([this] { ui.GetServer().GetView().onUpdate = nullptr; });
        songButton.reset();
        noteButton.reset();
        timelineWindow.reset();
        clipWindow.reset();
        midiWindow.reset();
        timeline.reset();
    }

    void Settle()
    {
        // The second round delivers what handling the first batch raised, such as a component
        // calling the server in reply to a notification.
        for (int round = 0; round < 2; ++round)
        {
            ui.GetServer().TakeNotifications();
            ui.Flush();
        }
    }

    /** A click through the peer after the toolkit's clock moved on, so that no two clicks
        make a double click and a window hidden just before may open again. */
    void ClickOn (juce::Component& c, juce::Point<int> at)
    {
        // Also waits for the effects: on return the notifications have been delivered and the
        // components can be inspected.
        ui.Advance (1000);
        ui.Click (c, at);
        Settle();
    }
    void ClickOn (juce::Component& c) { ClickOn (c, c.getLocalBounds().getCentre()); }

    void ClickTool (ToolboxWindow& window, const juce::String& label)
    {
        // The lookup runs on the message thread, but the click is made from the test's thread. A
        // disabled button is clicked all the same, which is how tests show that it sends nothing.
        ToolboxButton* button = nullptr;
        ui.Run ([&] { button = window.FindButton (label); });
        // A fatal assertion in a helper leaves just the helper. The test goes on, with the failure
        // recorded under this label.
        ASSERT_NE (button, nullptr) << label;
        ClickOn (*button);
    }

    /** Opens the window through its menu button; the window must be showing afterwards. */
    void Open (ToolboxMenuButton& button, FloatingWindow& window)
    {
        // The menu button closes a window that is already open, so the window is hidden first to
        // make the click an opening one.
        ui.Run ([&] { window.Hide(); });
        ClickOn (button);
        ui.Run ([&] { ASSERT_TRUE (window.isShowing()); });
        // Throws away the calls made by opening, so that a test's next Take starts with its own
        // clicks and holds no show call.
        calls.Take();
    }

    bool Showing (juce::Component& c)
    {
        bool showing = false;
        ui.Run ([&] { showing = c.isShowing(); });
        return showing;
    }

    bool Flag (int target, int function)
    {
        // Asks the server itself, so that a test can compare its flag with what is really on
        // screen.
        bool on = false;
        ui.Run ([&] { on = CallServerDirect (target, function).GetBool(); });
        return on;
    }

    int Tool (int target)
    {
        // The server answers with the function number of the mode, so the result compares directly
        // with constants such as DF_SPLIT_MODE.
        int mode = 0;
        ui.Run ([&] { mode = CallServerDirect (target, DF_INPUT_TOOL).GetInt(); });
        return mode;
    }

    void SetTool (int target, int mode)
    {
        // A mode is switched on by calling the function of that name with true. This goes past the
        // toolbox windows, so it tests what follows a tool change from elsewhere.
        ui.Run ([&] { CallServer (target, mode, ServerValue::FromBool (true)); });
        Settle();
    }

    /** Selects the track, then the pattern alone, as the timeline does. */
    void SelectPattern (PatternData* pattern, int track)
    {
        // The pattern call carries an index but no track, so the track has to be selected first.
        ui.Run ([&] {
            CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (track), ServerValue::FromBool (true));
            int index = -1;
            {
                // The lock covers just the index lookup in the model and is released before the
                // next server call.
                const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
                index = song->GetTrack (track)->IndexOfChild (pattern);
            }
            CallServer (DT_PATTERN, DF_SELECT, ServerValue::FromInt (index), ServerValue::FromBool (true),
                        ServerValue::FromBool (true));
        });
        Settle();
    }

    /** The track's patterns as "start-end" in beats, in order. */
    juce::String Ranges (int track)
    {
        // Children that are not patterns are skipped. Whole beats print without decimals, as in
        // "8-10 10-16", and an empty track gives an empty string, which the command test's count
        // splits into 0 entries.
        juce::StringArray ranges;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            auto* t = song->GetTrack (track);
            for (int i = 0; i < t->GetCount(); ++i)
                if (auto* p = dynamic_cast<PatternData*> (t->GetChild (i)))
                    ranges.add (juce::String (p->GetStartBeat()) + "-" + juce::String (p->GetEndBeat()));
        });
        return ranges.joinIntoString (" ");
    }

    /** The song's first 16 beats through the mixdown, read back. */
    juce::AudioBuffer<float> Render (const juce::String& name) { return RenderSongMixdown (ui, song, name, 16.0); }

    static juce::Point<int> At (double beat, int row)
    {
        // Gives the middle of the row in the timeline's own coordinates. At (10.2, bass) is x =
        // 10.2 * 50 = 510 and y = 2 * 69 + 34 = 172.
        return { juce::roundToInt (beat * pixelsPerBeat), row * rowHeight + rowHeight / 2 };
    }

    // Declared first and so destroyed last, after the call recorder and the component pointers
    // below it.
    UiHarness ui;
    UndoableCalls calls;
    // The song and its patterns belong to the server's model; these pointers are borrowed, and
    // commands that remove a pattern can end its life.
    SongData* song = nullptr;
    PatternData* patternA = nullptr;
    PatternData* patternM = nullptr;
    std::shared_ptr<TimelineControl> timeline;
    std::shared_ptr<TimelineToolboxWindow> timelineWindow;
    std::shared_ptr<ClipViewToolboxWindow> clipWindow;
    std::shared_ptr<MidiToolboxWindow> midiWindow;
    std::shared_ptr<ToolboxMenuButton> songButton, noteButton;
};

/** How many pixels of the area are clearly coloured (one channel well apart from another). */
int ColouredPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    // Blue and red alone are compared. A grey pixel has equal channels and scores nothing; blue
    // 200 beside red 120 differs by 80 and counts, while a difference of exactly 40 does not.
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (std::abs ((int) c.getBlue() - (int) c.getRed()) > 40)
                ++count;
        }
    return count;
}

/** The brightest pixel of the area, as 0..255. */
int Brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    // Stays 0 for an empty area. Brightness comes as 0 to 1 and is scaled, so 0.5 becomes 128.
    int brightest = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            brightest = juce::jmax (brightest, (int) juce::roundToInt (255.0f * image.getPixelAt (x, y).getPerceivedBrightness()));
    return brightest;
}
} // namespace

// Renders the song, splits the bass pattern by real clicks and renders again. As no note crosses
// the split, the two renders have to agree sample by sample.
TEST_F (Toolbox, TheSplitToolThenAClickInAPatternSplitsItAtTheGridLineAndTheSoundStays)
{
    const ScopedWorkerPools pools;
    ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
    const auto before = Render ("before");
    Open (*songButton, *timelineWindow);
    ClickTool (*timelineWindow, "Split");
    EXPECT_EQ (Tool (DT_SONG), DF_SPLIT_MODE);
    // The menu button shows the tool now in use.
    ui.Run ([&] { EXPECT_EQ (songButton->GetImage().getPixelData(), GetToolImage ("Split").getPixelData()); });

    // Beat 10.2 is x 510, a little past the grid line. The expected call below carries 10.0, which
    // shows that the click is snapped to the grid.
    const auto at = At (10.2, bass);
    ui.Run ([&] {
        // The toolbox window stays open after a tool is chosen. If it covered this point, the
        // click would land on the window instead of the timeline, so the point is converted to the
        // window's coordinates and checked.
        const auto inWindow = timelineWindow->getLocalPoint (timeline.get(), at);
        ASSERT_FALSE (timelineWindow->isShowing() && timelineWindow->getLocalBounds().contains (inWindow));
    });
    ClickOn (*timeline, at);

    // The order matters: the tool click sets the mode, the timeline click splits, and the tool
    // then falls back to select without a further click.
    EXPECT_EQ (Only (calls.Take(), { "DF_SPLIT_MODE", "DF_SPLIT", "DF_SELECT_MODE" }),
               Lines ({ "DT_SONG DF_SPLIT_MODE bool:true - -", "DT_PATTERN DF_SPLIT - real:10.00000 -",
                        "DT_SONG DF_SELECT_MODE bool:true - -" }));
    EXPECT_EQ (Ranges (bass), "8-10 10-16");
    EXPECT_EQ (Tool (DT_SONG), DF_SELECT_MODE);
    // Image objects share their pixel data by reference, so equal pointers mean the very same
    // image. No pixels are compared.
    ui.Run ([&] { EXPECT_EQ (songButton->GetImage().getPixelData(), GetToolImage ("Select").getPixelData()); });

    const auto after = Render ("after");
    // The lengths and channel counts must match before the loops below, which index both buffers
    // with the limits of the first.
    ASSERT_EQ (after.getNumSamples(), before.getNumSamples());
    ASSERT_EQ (after.getNumChannels(), before.getNumChannels());
    // The first note is heard from beat 8 (4 s in at 120 bpm), and every sample stays as it was.
    EXPECT_EQ (before.getSample (0, 44100 * 2), 0.0f);
    // Proves that there is sound to compare; two silent renders would match as well.
    EXPECT_GT (before.getSample (0, 44100 * 4 + 100), 0.25f);
    // Samples are compared exactly, with no tolerance. The assertion is fatal so that the first
    // difference ends the test instead of reporting hundreds of thousands.
    for (int c = 0; c < before.getNumChannels(); ++c)
        for (int i = 0; i < before.getNumSamples(); ++i)
            ASSERT_EQ (after.getSample (c, i), before.getSample (c, i)) << "channel " << c << " sample " << i;
}

TEST_F (Toolbox, ASecondClickOnAnActiveSplitPasteOrMultiToolReturnsToSelect)
{
    struct Case
    {
        const char* label;
        bool clipView;
        int mode;
    };
    // Paste appears twice because both song windows have that tool. Both set the mode on DT_SONG,
    // so a single server tool serves the two views.
    const Case cases[] = {
        { "Split", false, DF_SPLIT_MODE },
        { "Paste", false, DF_PASTE_MODE },
        { "Multi", false, DF_MULTI_SELECT_MODE },
        { "Paste", true, DF_PASTE_MODE },
    };
    // Paste needs a clipboard that can paste. The timeline window asks for patterns and the clip
    // window for clips, so both answers are set.
    ui.SetState (DT_PATTERN, DF_CAN_PASTE, ServerValue::FromBool (true));
    ui.SetState (DT_CLIP_PATTERN, DF_CAN_PASTE, ServerValue::FromBool (true));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.label) + (c.clipView ? " in the clip view" : " on the timeline"));
        // The two window classes differ, so both branches are cast to their common base to give
        // the conditional one type.
        ToolboxWindow& window = c.clipView ? (ToolboxWindow&) *clipWindow : (ToolboxWindow&) *timelineWindow;
        // One menu button serves both song windows here and is pointed at the one under test. The
        // fixture's window is put back after the loop.
        ui.Run ([&] { songButton->SetWindow (&window); });
        Open (*songButton, window);
        const auto modeName = juce::String (GetDataFunctionName (c.mode));
        ClickTool (window, c.label);
        EXPECT_EQ (Tool (DT_SONG), c.mode);
        ToolboxButton* button = nullptr;
        ui.Run ([&] { button = window.FindButton (c.label); });
        // The highlight must move as well as the server's tool: the chosen button lights up and
        // Select goes dark, then the reverse after the second click.
        ui.Run ([&] { EXPECT_TRUE (button->IsHighlighted()); EXPECT_FALSE (window.FindButton ("Select")->IsHighlighted()); });
        ClickTool (window, c.label);
        EXPECT_EQ (Tool (DT_SONG), DF_SELECT_MODE);
        ui.Run ([&] { EXPECT_FALSE (button->IsHighlighted()); EXPECT_TRUE (window.FindButton ("Select")->IsHighlighted()); });
        // Exactly one mode call per click, in this order. A button that first went back to select
        // before setting its mode would add a line and fail.
        EXPECT_EQ (Only (calls.Take(), { "DF_SELECT_MODE", "DF_SPLIT_MODE", "DF_PASTE_MODE", "DF_MULTI_SELECT_MODE" }),
                   Lines ({ "DT_SONG " + modeName + " bool:true - -", "DT_SONG DF_SELECT_MODE bool:true - -" }));
        // The song windows stay open for the next tool.
        EXPECT_TRUE (Showing (window));
    }
    ui.Run ([&] { songButton->SetWindow (timelineWindow.get()); });

    // The note editors' tools are set, never toggled, and each click closes the window.
    for (const char* label : { "Split", "Multi" })
    {
        SCOPED_TRACE (label);
        const int mode = juce::String (label) == "Split" ? DF_SPLIT_MODE : DF_MULTI_SELECT_MODE;
        const auto line = "DT_PATTERN " + juce::String (GetDataFunctionName (mode)) + " bool:true - -";
        for (int click = 0; click < 2; ++click)
        {
            // The tool click closes the note window, so it is reopened for each round. In the
            // second round the mode is already on, and the same call must be sent again instead of
            // a return to select.
            Open (*noteButton, *midiWindow);
            ClickTool (*midiWindow, label);
            EXPECT_EQ (Tool (DT_PATTERN), mode);
            EXPECT_FALSE (Showing (*midiWindow));
            // Opening was dropped by Open, so the list holds the mode call and then the hide sent
            // by the closing window.
            EXPECT_EQ (Only (calls.Take(), { "DF_SELECT_MODE", "DF_SPLIT_MODE", "DF_MULTI_SELECT_MODE", "DF_SHOW_TOOLBOX_WINDOW" }),
                       Lines ({ line, patternHidden }));
        }
    }
}

TEST_F (Toolbox, CommandsActOnTheSelectedPatternsOnlyAndAreDisabledWithoutOne)
{
    struct Case
    {
        const char* label;
        juce::String call;
    };
    // Breakup shares DF_SPLIT with the split tool but sends no position, which is what tells the
    // two apart in the recorded calls.
    const Case cases[] = {
        { "Cut", "DT_PATTERN DF_CUT - - -" },
        { "Copy", "DT_PATTERN DF_COPY - - -" },
        { "Duplicate", "DT_PATTERN DF_DUPLICATE - - -" },
        { "Breakup", "DT_PATTERN DF_SPLIT - - -" },
        { "Delete", "DT_PATTERN DF_REMOVE - - -" },
    };
    Open (*songButton, *timelineWindow);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ui.Run ([&] { EXPECT_FALSE (timelineWindow->FindButton (c.label)->isEnabled()); });
        // The click is made on a disabled button on purpose: nothing may reach the server, and the
        // pattern on keys stays at 4-6.
        ClickTool (*timelineWindow, c.label);
        EXPECT_EQ (Only (calls.Take(), { "DF_CUT", "DF_COPY", "DF_DUPLICATE", "DF_SPLIT", "DF_REMOVE" }), juce::StringArray());
    }
    EXPECT_EQ (Ranges (keys), "4-6");

    // A selected pattern enables them as the selection's notification comes in, and each acts on
    // it through the real handlers: a copy keeps the track, a duplicate adds one, a cut and a
    // delete take the selected one away.
    const auto count = [&] { return juce::StringArray::fromTokens (Ranges (keys), " ", {}).size(); };
    // The number is the change in the track's pattern count. Each command works on what the last
    // one left: 1 pattern, still 1 after Copy, 2 after Duplicate. Breakup's 0 is not compared; for
    // it just the call is checked.
    const std::pair<const char*, int> effects[] = { { "Copy", 0 }, { "Duplicate", 1 }, { "Breakup", 0 }, { "Cut", -1 }, { "Delete", -1 } };
    for (const auto& [label, change] : effects)
    {
        SCOPED_TRACE (label);
        PatternData* first = nullptr;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            // The first child is looked up afresh each time, because earlier commands may have
            // replaced or removed the pattern that patternA points to.
            first = dynamic_cast<PatternData*> (song->GetTrack (keys)->GetChild (0));
        });
        ASSERT_NE (first, nullptr);
        SelectPattern (first, keys);
        const int before = count();
        ui.Run ([&] { EXPECT_TRUE (timelineWindow->FindButton (label)->isEnabled()); });
        ClickTool (*timelineWindow, label);
        // Each label in effects also occurs in cases, so the search finds an entry and the result
        // can be dereferenced.
        const auto& c = *std::find_if (std::begin (cases), std::end (cases), [&] (const Case& k) { return juce::String (k.label) == label; });
        EXPECT_EQ (Only (calls.Take(), { "DF_CUT", "DF_COPY", "DF_DUPLICATE", "DF_SPLIT", "DF_REMOVE" }), Lines ({ c.call }));
        // Work that a command left to a job must be finished before the patterns are counted.
        ui.GetServer().WaitForJobs();
        if (juce::String (label) != "Breakup")
            EXPECT_EQ (count(), before + change);
    }
    // The last, a real delete, took the selected pattern away and with it the selection.
    ui.Run ([&] {
        EXPECT_FALSE (timelineWindow->FindButton ("Cut")->isEnabled());
        // The tools need no selection, so they stay enabled when the commands go grey.
        EXPECT_TRUE (timelineWindow->FindButton ("Select")->isEnabled());
        EXPECT_TRUE (timelineWindow->FindButton ("Split")->isEnabled());
    });
}

TEST_F (Toolbox, EveryWayOfClosingSwitchesTheServerFlagOff)
{
    struct Case
    {
        const char* how;
        bool notes;
        std::function<void()> close;
    };
    const auto escape = [this] (FloatingWindow& window) {
        // The key goes straight to the window's handler, so the result does not depend on which
        // component has the keyboard focus.
        ui.Run ([&] { window.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), &window); });
        Settle();
    };
    // The first column of buttons starts at x 30, so a press at x 5 hits the window but none of
    // its buttons.
    const auto inMargin = [this] (FloatingWindow& window) { ClickOn (window, { 5, 40 }); };
    // Each entry closes the window by one route. The timeline click goes to pad's row at beat 1,
    // where there is no pattern. The last entry needs no closing step of its own, since choosing a
    // note tool closes the window.
    const Case cases[] = {
        { "the menu button again", false, [&] { ClickOn (*songButton); } },
        { "escape", false, [&] { escape (*timelineWindow); } },
        { "a press in the margin", false, [&] { inMargin (*timelineWindow); } },
        { "a click on the timeline", false, [&] { ClickOn (*timeline, At (1.0, pad)); } },
        { "the note button again", true, [&] { ClickOn (*noteButton); } },
        { "escape in the note window", true, [&] { escape (*midiWindow); } },
        { "a note tool", true, [&] { ClickTool (*midiWindow, "Paint"); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        auto& button = c.notes ? *noteButton : *songButton;
        FloatingWindow& window = c.notes ? (FloatingWindow&) *midiWindow : (FloatingWindow&) *timelineWindow;
        // Starts from a closed window with an empty call list. Open is not used here, because it
        // would drop the show call that is checked below.
        ui.Run ([&] { window.Hide(); });
        Settle();
        calls.Take();
        ClickOn (button);
        EXPECT_TRUE (Showing (window));
        EXPECT_TRUE (Flag (c.notes ? DT_PATTERN : DT_SONG, DF_SHOW_TOOLBOX_WINDOW));
        c.close();
        EXPECT_FALSE (Showing (window));
        EXPECT_FALSE (Flag (c.notes ? DT_PATTERN : DT_SONG, DF_SHOW_TOOLBOX_WINDOW));
        const auto sent = Only (calls.Take(), { "DF_SHOW_TOOLBOX_WINDOW" });
        // The first call must be the show. With nothing recorded the comparison gets an empty
        // string and fails.
        EXPECT_EQ (sent.size() > 0 ? sent[0] : juce::String(), c.notes ? patternShown : songShown);
        // The hide is looked for anywhere in the list, so a closing route that sends it more than
        // once still passes.
        EXPECT_TRUE (sent.contains (c.notes ? patternHidden : songHidden)) << sent.joinIntoString (" | ");
    }
}

TEST_F (Toolbox, TheClipViewWindowWidensForPasteAndKeepsItsRightEdge)
{
    ui.Run ([&] { songButton->SetWindow (clipWindow.get()); });
    Open (*songButton, *clipWindow);
    juce::Rectangle<int> narrow, wide;
    ui.Run ([&] {
        // Kept as the reference for the widened window and for the return to the old bounds at the
        // end.
        narrow = clipWindow->getBounds();
        EXPECT_FALSE (clipWindow->FindButton ("Paste")->isVisible());
        // The multi-select button is built but never shown.
        EXPECT_EQ (clipWindow->FindButton ("Multi")->getParentComponent(), nullptr);
        EXPECT_FALSE (clipWindow->FindButton ("Multi")->isEnabled());
    });
    // 2 x 65 + 2 x 30 by 2 x 80 + 2 x 30.
    EXPECT_EQ (narrow.getWidth(), 190);
    EXPECT_EQ (narrow.getHeight(), 220);

    // A copied clip makes the clipboard pastable; the next notification refreshes the window.
    ui.SetState (DT_CLIP_PATTERN, DF_CAN_PASTE, ServerValue::FromBool (true));
    // Setting the clipboard's answer notifies nobody, so a slot is selected to raise a
    // notification. Slot 0 of the selected pad track is empty, which the disabled commands below
    // depend on.
    ui.Run ([&] { CallServer (DT_CLIP_PATTERN, DF_SELECT, ServerValue::FromInt (0), ServerValue::FromBool (true)); });
    Settle();
    ui.Run ([&] {
        wide = clipWindow->getBounds();
        EXPECT_TRUE (clipWindow->FindButton ("Paste")->isVisible());
        // Paste takes the third column of the second row, at x = 30 + 130 = 160 and y = 30 + 80 =
        // 110.
        EXPECT_EQ (clipWindow->FindButton ("Paste")->getBounds(), juce::Rectangle<int> (30 + 2 * 65, 30 + 80, 65, 80));
    });
    // One more column: 3 * 65 + 2 * 30 = 255. As the right edge stays put, the extra 65 pixels
    // appear on the left.
    EXPECT_EQ (wide.getWidth(), 255);
    EXPECT_EQ (wide.getRight(), narrow.getRight());
    EXPECT_EQ (wide.getY(), narrow.getY());

    // An empty slot selected: the clip commands stay disabled.
    ui.Run ([&] {
        for (const char* label : { "Cut", "Copy", "Delete" })
            EXPECT_FALSE (clipWindow->FindButton (label)->isEnabled()) << label;
    });
    // The clip in the next slot enables them; they send for it, and a real delete empties the slot.
    ui.Run ([&] { CallServer (DT_CLIP_PATTERN, DF_SELECT, ServerValue::FromInt (1), ServerValue::FromBool (true)); });
    Settle();
    ui.Run ([&] {
        for (const char* label : { "Cut", "Copy", "Delete" })
            EXPECT_TRUE (clipWindow->FindButton (label)->isEnabled()) << label;
    });
    // The window stays open after a command, so Delete follows without opening it again.
    ClickTool (*clipWindow, "Copy");
    ClickTool (*clipWindow, "Delete");
    EXPECT_EQ (Only (calls.Take(), { "DF_COPY", "DF_REMOVE" }),
               Lines ({ "DT_CLIP_PATTERN DF_COPY - - -", "DT_CLIP_PATTERN DF_REMOVE - - -" }));
    ui.Run ([&] {
        EXPECT_FALSE (CallServerDirect (DT_CLIP_PATTERN, DF_IS_SLOT_USED, ServerValue::FromInt (1)).GetBool());
        // Slot 1 is still the selected one, but its clip is gone, and that alone disables the
        // command.
        EXPECT_FALSE (clipWindow->FindButton ("Cut")->isEnabled());
    });

    ui.SetState (DT_CLIP_PATTERN, DF_CAN_PASTE, ServerValue::FromBool (false));
    // Index -1 clears the slot selection and again supplies the notification that makes the window
    // read the clipboard's answer.
    ui.Run ([&] { CallServer (DT_CLIP_PATTERN, DF_SELECT, ServerValue::FromInt (-1), ServerValue::FromBool (true)); });
    Settle();
    // The bounds must match exactly, position included: narrowing has to undo the shift of the
    // left edge.
    ui.Run ([&] { EXPECT_EQ (clipWindow->getBounds(), narrow); });
    ui.Run ([&] { songButton->SetWindow (timelineWindow.get()); });
}

TEST_F (Toolbox, TheMenuButtonFollowsTheToolOfItsOwnDataType)
{
    struct Case
    {
        int target, mode;
        const char* songImage;
        const char* noteImage;
    };
    // The rows build on each other, as the tools are not reset between them. Both images are
    // checked after each change: the third row sets the note tool to Paint, and the song button
    // must still show Scroll from the row before.
    const Case cases[] = {
        { DT_SONG, DF_SPLIT_MODE, "Split", "Select" },
        { DT_SONG, DF_SCROLL_MODE, "Scroll", "Select" },
        { DT_PATTERN, DF_PAINT_MODE, "Scroll", "Paint" },
        // The glue tool has no image of its own: the image stays.
        { DT_SONG, DF_GLUE_MODE, "Scroll", "Paint" },
        { DT_PATTERN, DF_PASTE_MODE, "Scroll", "Paste" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (GetDataTypeName (c.target)) + " " + GetDataFunctionName (c.mode));
        SetTool (c.target, c.mode);
        ui.Run ([&] {
            EXPECT_EQ (songButton->GetImage().getPixelData(), GetToolImage (c.songImage).getPixelData());
            EXPECT_EQ (noteButton->GetImage().getPixelData(), GetToolImage (c.noteImage).getPixelData());
        });
    }
    // Opening or closing the pattern editor reads each button's own tool again.
    SetTool (DT_SONG, DF_MULTI_SELECT_MODE);
    // Plants a wrong image while the server's tool stays on multi-select, so that Multi can come
    // back only if the button asks the server again.
    ui.Run ([&] { songButton->SetImage (GetToolImage ("Select"), 0, 0); });
    // No tool changes here; the notification alone has to trigger the reading.
    ui.Run ([&] { NotifyGui (DT_PATTERN, DF_SHOW_PATTERN_EDITOR); });
    Settle();
    ui.Run ([&] {
        EXPECT_EQ (songButton->GetImage().getPixelData(), GetToolImage ("Multi").getPixelData());
        // Paste is left over from the last row of the table: the note button reads the tool of
        // DT_PATTERN, not the song's.
        EXPECT_EQ (noteButton->GetImage().getPixelData(), GetToolImage ("Paste").getPixelData());
    });
}

TEST_F (Toolbox, ARightClickOnTheMenuButtonOpensItsLearnMenuAndNotTheWindow)
{
    // In the lesson editor the menu offers a lesson step for the button's address.
    GetOptions().lesson_editor_mode.store (true);
    ui.Advance (1000);
    // A right click at the place where a left click would open the window.
    ui.Click (*songButton, { 30, 20 }, juce::ModifierKeys::rightButtonModifier);
    Settle();
    EXPECT_FALSE (Showing (*timelineWindow));
    EXPECT_EQ (Only (calls.Take(), { "DF_SHOW_TOOLBOX_WINDOW" }), juce::StringArray());
    ui.Run ([&] {
        auto* popup = PopupWindow::GetShared();
        ASSERT_NE (popup, nullptr);
        EXPECT_TRUE (popup->isVisible());
        juce::StringArray ids;
        // Separators and missing rows are passed over, so the comparison covers the entries that
        // can be chosen.
        for (int i = 0; i < popup->GetNumRows(); ++i)
            if (auto* row = popup->GetRow (i); row != nullptr && ! row->IsSeparator())
                ids.add (juce::String (row->GetItemId()));
        EXPECT_EQ (ids, juce::StringArray ("1898"));
        // The popup is shared by the whole program and would otherwise stay open for later tests.
        popup->Hide();
    });
    // The option is global. A fatal assertion inside the lambda above leaves just that lambda, so
    // this line still runs and restores the option.
    GetOptions().lesson_editor_mode.store (false);
}

TEST_F (Toolbox, TheNoteWindowSendsItsCommandsForSelectedNotesAndPastesToTheCurrentKind)
{
    ui.SetState (DT_NOTE, DF_CAN_PASTE, ServerValue::FromBool (true));
    SelectPattern (patternM, bass);
    // Makes the selection exactly the given notes: both notes at pitch 60 are deselected, then
    // those listed are selected. An empty list leaves none.
    const auto selectNotes = [&] (std::initializer_list<int> indices) {
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            for (int i = 0; i < 2; ++i)
                patternM->SelectNote (60, i, false);
            for (int i : indices)
                patternM->SelectNote (60, i, true);
        });
        // The notes were changed directly in the model, without a server call, so the window
        // learns of it from this notification. It is sent after the lock has been released.
        ui.Run ([&] { NotifyGui (DT_NOTE, DF_SELECT); });
        Settle();
    };
    selectNotes ({});
    Open (*noteButton, *midiWindow);
    ui.Run ([&] {
        for (const char* label : { "Cut", "Copy", "Delete" })
            EXPECT_FALSE (midiWindow->FindButton (label)->isEnabled()) << label;
        // Paste depends on the clipboard's answer and not on the selection, so it is enabled with
        // no note selected.
        EXPECT_TRUE (midiWindow->FindButton ("Paste")->isEnabled());
    });
    ClickTool (*midiWindow, "Paste");
    EXPECT_EQ (Only (calls.Take(), { "DF_PASTE_MODE", "DF_SELECT_MODE", "DF_SHOW_TOOLBOX_WINDOW" }),
               Lines ({ "DT_PATTERN DF_PASTE_MODE bool:true - -", patternHidden }));
    // Paste toggles: the second click returns to select.
    Open (*noteButton, *midiWindow);
    ClickTool (*midiWindow, "Paste");
    // Unlike Split and Multi in this window, Paste goes back to select on the second click. The
    // hide call is left out of the filter here.
    EXPECT_EQ (Only (calls.Take(), { "DF_PASTE_MODE", "DF_SELECT_MODE" }), Lines ({ "DT_PATTERN DF_SELECT_MODE bool:true - -" }));

    selectNotes ({ 0 });
    Open (*noteButton, *midiWindow);
    ui.Run ([&] { EXPECT_TRUE (midiWindow->FindButton ("Delete")->isEnabled()); });
    ClickTool (*midiWindow, "Delete");
    EXPECT_EQ (Only (calls.Take(), { "DF_REMOVE" }), Lines ({ "DT_NOTE DF_REMOVE - - -" }));
    ui.Run ([&] {
        // The pattern began with two notes at this pitch, so the delete must have removed the
        // selected one and nothing else.
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        EXPECT_EQ (patternM->GetNoteCountAtPitch (60), 1);
    });
}

TEST_F (Toolbox, TheHostsOpenTheirWindows)
{
    // The piano roll's header: its tool button opens the note window.
    auto inspector = ui.Make<MidiEditorPatternInspector>();
    // Placed below the timeline, which ends at y 267, so that it does not cover the fixture's
    // components.
    ui.Show (*inspector, { 0, 300, 400, 50 });
    ToolboxMenuButton* button = nullptr;
    ui.Run ([&] {
        // The button is found by its type among the direct children, because the test has no other
        // handle on it.
        for (auto* child : inspector->getChildren())
            if (auto* b = dynamic_cast<ToolboxMenuButton*> (child))
                button = b;
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->GetTarget(), DT_PATTERN);
        ASSERT_NE (dynamic_cast<MidiToolboxWindow*> (button->GetWindow()), nullptr);
        // Replaces the fixture's handler, so the timeline and its two buttons get no notifications
        // from here on. It captures the local inspector by reference.
        ui.GetServer().GetView().onUpdate = [&] (const ServerNotification& n) { inspector->UpdateGui (n); };
    });
    ClickOn (*button);
    EXPECT_TRUE (Showing (*button->GetWindow()));
    EXPECT_EQ (Only (calls.Take(), { "DF_SHOW_TOOLBOX_WINDOW" }), Lines ({ patternShown }));
    // The window is hidden and the calls settled while the inspector still receives notifications.
    ui.Run ([&] { button->GetWindow()->Hide(); });
    Settle();
    // Must come before the end of the test, where the inspector that the handler refers to is
    // destroyed.
    ui.Run ([&] { ui.GetServer().GetView().onUpdate = nullptr; });
}

TEST_F (Toolbox, GoldensAndProbesOfTheThreeWindows)
{
    // The timeline window in split mode with a pattern selected and nothing to paste; the clip
    // window with a clip to paste; the note window as it opens.
    SelectPattern (patternA, keys);
    // Split is made the current tool so that a button other than the default Select is drawn in
    // colour.
    SetTool (DT_SONG, DF_SPLIT_MODE);
    Open (*songButton, *timelineWindow);
    ui.Run ([&] {
        // Three columns and four rows of 65 by 80 cells inside a 30 pixel margin: 3 * 65 + 60 =
        // 255 and 4 * 80 + 60 = 380.
        EXPECT_EQ (timelineWindow->getBounds().getWidth(), 255);
        EXPECT_EQ (timelineWindow->getBounds().getHeight(), 380);
        EXPECT_TRUE (UiHarness::MatchesGolden (*timelineWindow, SongViewGolden ("toolbox_timeline")));

        const auto image = UiHarness::Snapshot (*timelineWindow);
        const auto imageArea = [&] (const char* label) {
            auto* b = timelineWindow->FindButton (label);
            // Drops the lowest 20 pixels of the cell, so a 65 by 80 button is probed over 65 by
            // 60, mostly its picture.
            return b->getBounds().withHeight (b->getHeight() - 20);
        };
        // The current tool in colour, the others grey; a disabled one is faded to a quarter.
        EXPECT_GT (ColouredPixels (image, imageArea ("Split")), 20);
        EXPECT_EQ (ColouredPixels (image, imageArea ("Select")), 0);
        EXPECT_EQ (ColouredPixels (image, imageArea ("Cut")), 0);
        // Cut is enabled by the selected pattern and Paste is disabled because nothing can be
        // pasted, so the pair shows both states in one image.
        const int normal = Brightest (image, imageArea ("Cut")), disabled = Brightest (image, imageArea ("Paste"));
        EXPECT_GT (normal, 70);
        // Half is a loose bound for a fade to a quarter, which leaves room for the two pictures
        // not being equally bright.
        EXPECT_LT (disabled, normal / 2) << normal;
        // Labels sit 6 pixels above each cell's bottom: the cell below starts 80 pixels on.
        auto* multi = timelineWindow->FindButton ("Multi");
        EXPECT_EQ (multi->getBounds(), juce::Rectangle<int> (30 + 65, 30, 65, 80));
        EXPECT_EQ (multi->GetLabel().getBounds(), juce::Rectangle<int> (0, 54, 65, 20));
    });
    // Hidden and settled before the button is given another window, so that the hide is handled
    // while this one is still attached.
    ui.Run ([&] { timelineWindow->Hide(); });
    Settle();

    ui.SetState (DT_CLIP_PATTERN, DF_CAN_PASTE, ServerValue::FromBool (true));
    ui.Run ([&] { songButton->SetWindow (clipWindow.get()); });
    // The song's tool is shared by both views, so split mode would otherwise show up in the clip
    // window's picture.
    SetTool (DT_SONG, DF_SELECT_MODE);
    Open (*songButton, *clipWindow);
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (*clipWindow, SongViewGolden ("toolbox_clip_view"))); });
    ui.Run ([&] { clipWindow->Hide(); });
    Settle();
    ui.Run ([&] { songButton->SetWindow (timelineWindow.get()); });

    ui.SetState (DT_NOTE, DF_CAN_PASTE, ServerValue::FromBool (true));
    Open (*noteButton, *midiWindow);
    ui.Run ([&] {
        EXPECT_EQ (midiWindow->getBounds().getWidth(), 255);
        // One row fewer than the timeline's window: 3 * 80 + 60 = 300.
        EXPECT_EQ (midiWindow->getBounds().getHeight(), 300);
        EXPECT_TRUE (UiHarness::MatchesGolden (*midiWindow, SongViewGolden ("toolbox_midi")));
    });
}
