// The grid, snap and viewport helpers over the real server (ServerHarness), with test handlers
// for the viewport, grid and time-signature functions that record what the helpers send.

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/ServerGridHelpers.h"
#include "server/DataTypes.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// One kind's settings as the test handlers answer them.
struct KindState
{
    // Over 160 pixels the default viewport gives 16 / 160 = 0.1 beats a pixel and the step view 4
    // / 160 = 0.025, the round numbers the tests below count with.
    double start = 0.0, end = 16.0, lower = 0.0, upper = 64.0, stepStart = 0.0, stepEnd = 4.0, grid = 1.0;
    bool triplets = false, snap = true, adaptive = false;
    int numerator = 4, denominator = 4;
};

// Runs the helpers against handlers that answer reads from kinds and log writes in sent. A test
// sets a kind up, calls a helper, then compares TakeSent() with lines made by Sent(). The lock
// covers kinds and sent, so a handler and the test body may use them from different threads.
class GridHelpers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Picks the reader for one function number. The default case returns an empty
        // std::function, which marks the two move functions as having nothing to read; the handler
        // below then logs each call to them.
        auto value = [this] (int function) -> std::function<ServerValue (KindState&)>
        {
            switch (function)
            {
                case DF_VIEWPORT_START: return [] (KindState& k) { return ServerValue::FromDouble (k.start); };
                case DF_VIEWPORT_END: return [] (KindState& k) { return ServerValue::FromDouble (k.end); };
                case DF_VIEWPORT_LOWER_BOUND: return [] (KindState& k) { return ServerValue::FromDouble (k.lower); };
                case DF_VIEWPORT_UPPER_BOUND: return [] (KindState& k) { return ServerValue::FromDouble (k.upper); };
                case DF_STEP_SEQUENCER_VIEWPORT_START: return [] (KindState& k) { return ServerValue::FromDouble (k.stepStart); };
                case DF_STEP_SEQUENCER_VIEWPORT_END: return [] (KindState& k) { return ServerValue::FromDouble (k.stepEnd); };
                case DF_GRID_SIZE: return [] (KindState& k) { return ServerValue::FromDouble (k.grid); };
                case DF_USE_TRIPLETS: return [] (KindState& k) { return ServerValue::FromBool (k.triplets); };
                case DF_SNAP_TO_GRID: return [] (KindState& k) { return ServerValue::FromBool (k.snap); };
                case DF_ADAPTIVE_GRID: return [] (KindState& k) { return ServerValue::FromBool (k.adaptive); };
                case DF_TIME_SIGNATURE_NUMERATOR: return [] (KindState& k) { return ServerValue::FromInt (k.numerator); };
                case DF_TIME_SIGNATURE_DENOMINATOR: return [] (KindState& k) { return ServerValue::FromInt (k.denominator); };
                default: return {};
            }
        };
        harness.RunOnMessageThread ([&]
        {
            for (int function : { DF_VIEWPORT_START, DF_VIEWPORT_END, DF_VIEWPORT_LOWER_BOUND, DF_VIEWPORT_UPPER_BOUND,
                                  DF_STEP_SEQUENCER_VIEWPORT_START, DF_STEP_SEQUENCER_VIEWPORT_END, DF_GRID_SIZE, DF_USE_TRIPLETS,
                                  DF_SNAP_TO_GRID, DF_ADAPTIVE_GRID, DF_TIME_SIGNATURE_NUMERATOR, DF_TIME_SIGNATURE_DENOMINATOR,
                                  DF_VIEWPORT_MOVE, DF_VIEWPORT_NOTE_MOVE })
            {
                auto read = value (function);
                // The handler outlives this loop pass, so it holds its own copy of read.
                harness.GetServer().RegisterHandler (function, [this, read] (int target, int id, const ServerValue& a1,
                                                                             const ServerValue& a2, const ServerValue&)
                {
                    const juce::ScopedLock sl (lock);
                    // A second argument marks a write, and a function without a reader is logged
                    // whatever its arguments. A write is only noted and never stored in kinds, so
                    // the viewport stays where the test put it and several drags in a row start
                    // from the same state.
                    if (! a2.IsEmpty() || ! read)
                    {
                        sent.add (juce::String (id) + " " + FormatValue (a1) + " " + FormatValue (a2));
                        return ServerValue();
                    }
                    // Indexing the map creates a kind with the default settings on first use, so a
                    // test need only set up what differs from them.
                    return read (kinds[target]);
                });
            }
        });
    }

    // The lock covers the lookup alone, and the caller writes through the reference after it is
    // released; set the values before calling the helper that reads them. The reference stays
    // valid when other kinds are added, as std::map does not move its elements.
    KindState& Kind (int kind)
    {
        const juce::ScopedLock sl (lock);
        return kinds[kind];
    }

    // Copies and empties the log under one lock, so each check sees only the writes since the
    // previous one and none is lost in between.
    juce::StringArray TakeSent()
    {
        const juce::ScopedLock sl (lock);
        auto result = sent;
        sent.clear();
        return result;
    }

    // Builds the line a handler logs for a write with an empty first argument, which is shown as a
    // dash. The comparison is of text, so both sides have to pass through FormatValue.
    static juce::String Sent (int function, double value)
    {
        return juce::String (function) + " - " + FormatValue (ServerValue::FromDouble (value));
    }

    ServerHarness harness;
    juce::CriticalSection lock;
    std::map<int, KindState> kinds;
    juce::StringArray sent;
    // Answers of the handlers that TheTrackHeightOfEachView registers; the other tests leave them
    // alone.
    bool wide = false;
    int trackHeight = 0;
};
} // namespace

TEST_F (GridHelpers, ADenominatorOrAWidthOfZeroGivesZero)
{
    // Back to the default 4/4. The bar length counts in quarter notes, numerator x 4 /
    // denominator: 4 x 4 / 4 = 4, then 6 x 4 / 8 = 3.
    Kind (DT_SONG) = {};
    EXPECT_DOUBLE_EQ (GetBarLengthInBeats (DT_SONG), 4.0);
    Kind (DT_SONG).numerator = 6;
    Kind (DT_SONG).denominator = 8;
    EXPECT_DOUBLE_EQ (GetBarLengthInBeats (DT_SONG), 3.0);
    // The numerator is still 6, so the zero can come only from the denominator.
    Kind (DT_SONG).denominator = 0;
    EXPECT_DOUBLE_EQ (GetBarLengthInBeats (DT_SONG), 0.0);

    // A view can be asked before it has a size, so zero pixels has to give 0 instead of a division
    // by zero. With 160 pixels the default 16 beats give 0.1.
    EXPECT_DOUBLE_EQ (GetBeatsPerPixel (DT_SONG, 0), 0.0);
    EXPECT_DOUBLE_EQ (GetBeatsPerPixel (DT_SONG, 160), 0.1);
    EXPECT_DOUBLE_EQ (GetViewGridSize (DT_SONG, 0), 0.0);
    EXPECT_DOUBLE_EQ (GetGridSizeForZoom (DT_PATTERN, 0, 0.0, 2), 0.0);
}

// A plain TEST, as the function takes all its input as arguments and needs no server. The rows lie
// on both sides of the 15 pixel limit: a grid of 1 at 14.3 pixels widens to 2, while 2 at 20
// pixels stays. One widening step multiplies by 3 with triplets and by 2 in the binary rows.
TEST (GridForZoom, PowersOfTheBaseWithTripletsAndTheFifteenPixelRule)
{
    // The scheme's timeline grid minimum P at scale 1 is the option's default (10 pixels):
    // the minimum span is m = base x P x bpp.
    ASSERT_EQ (GetDrawingMetrics().timelineGridMinimum, 10);
    struct Case
    {
        double bpp, preferred;
        int base;
        bool triplets;
        double grid;
    };
    const Case cases[] = {
        // m = 2 x 10 x 0.05 = 1: log2 1 = 0, so 2^-1 = 0.5 below one beat: 2^(trunc(log2 1) - 1).
        // 0.5 / 0.05 = 10 pixels, under 15: doubled to 1.
        { 0.05, 0.0, 2, false, 1.0 },
        // m = 2: h = 2; 2 / 0.1 = 20 pixels.
        { 0.1, 0.0, 2, false, 2.0 },
        // m = 0.2: h = 2^-3 = 0.125; below 1: binary 0.125; 12.5 pixels: doubled.
        { 0.01, 0.0, 2, false, 0.25 },
        // Triplets: 3^(trunc (log3 0.2) - 1) = 1/9 at 11 pixels: times 3.
        { 0.01, 0.0, 2, true, 1.0 / 3.0 },
        // Triplets too fine: m = 0.02: 3^-4 = 1/81 at 1.2 pixels: times 3.
        { 0.001, 0.0, 2, true, 3.0 / 81.0 },
        // An odd base stays: m = 3 x 10 x 0.4 = 12: 3^2 = 9 at 22.5 pixels.
        { 0.4, 0.0, 3, false, 9.0 },
        // An even base becomes 2; the preferred grid wins when larger than h.
        { 0.1, 4.0, 4, false, 4.0 },
        // m = 3 x 10 x 0.1 = 3: 3^1 = 3 at 30 pixels.
        { 0.1, 0.0, 3, false, 3.0 },
        // m = 2 x 10 x 0.07 = 1.4: h = 1 at 14.3 pixels, too narrow: the base, 2.
        { 0.07, 0.0, 2, false, 2.0 },
    };
    // Values such as 1/3 and 3/81 have no exact double, hence the tolerance. The message names the
    // inputs, since the rows share this one check.
    for (auto& c : cases)
        EXPECT_NEAR (ComputeGridSizeForZoom (c.bpp, c.preferred, c.base, c.triplets), c.grid, 1e-12)
            << "bpp " << c.bpp << " base " << c.base << (c.triplets ? " triplets" : "");
}

TEST_F (GridHelpers, DragBeatValueWithAndWithoutSnap)
{
    // Pattern viewport 2 .. 18 over 160 pixels: 0.1 beats a pixel; grid 1.
    auto& k = Kind (DT_PATTERN);
    k.start = 2.0;
    k.end = 18.0;
    // Starts at 0, so the first row also proves that the grid is reported when snapping is off.
    double grid = 0.0;
    struct Case
    {
        // A relative pixel is a distance, not a position: 19 pixels are 1.9 beats, and the
        // viewport start of 2 is left out before snapping down to 1.
        int pixel;
        bool relative, snap, nearest, stepView;
        double beat, grid;
    };
    const Case cases[] = {
        { 19, false, false, false, false, 3.9, 1.0 },   // 1.9 + 2
        { 19, false, true, false, false, 3.0, 1.0 },    // always down without nearest
        { 19, false, true, true, false, 4.0, 1.0 },     // nearest rounds 3.9 up
        { 14, false, true, true, false, 3.0, 1.0 },     // 3.4 rounds down
        { 19, true, true, false, false, 1.0, 1.0 },     // relative: no start added
        { 10, false, true, false, true, 0.25, 0.25 },   // step view: 0 .. 4 over 160, grid 0.25
    };
    for (auto& c : cases)
    {
        const double beat = DragBeatValue (DT_PATTERN, 0, c.pixel, 160, c.relative, &grid, c.snap, c.nearest, c.stepView);
        // The beats come from sums such as 1.9 + 2, which are not exact in binary, so they are
        // compared with a tolerance.
        EXPECT_NEAR (beat, c.beat, 1e-9) << "pixel " << c.pixel;
        EXPECT_DOUBLE_EQ (grid, c.grid);
    }
    // Snapping needs both the argument and the kind's own setting: the call passes true and still
    // gets the unsnapped 3.9. The null pointer shows that a caller may do without the grid.
    k.snap = false;
    EXPECT_NEAR (DragBeatValue (DT_PATTERN, 0, 19, 160, false, nullptr, true, false, false), 3.9, 1e-9)
        << "the kind's own snap is off";
}

TEST_F (GridHelpers, DragViewportMovesForTheFirstPointerOnlyWithinTheBounds)
{
    auto& k = Kind (DT_SONG);
    k.start = 8.0;
    k.end = 24.0;   // 16 beats over 160 pixels
    // The second argument is the pointer's index; only index 0 may move the view.
    DragViewportBy (DT_SONG, 1, 50, 160, 8.0);
    EXPECT_TRUE (TakeSent().isEmpty()) << "a second finger does nothing";
    // Dragging right uncovers earlier beats: 30 pixels x 0.1 = 3, and 8 - 3 = 5. The handler does
    // not move the viewport, so the later drags start from 8 as well.
    DragViewportBy (DT_SONG, 0, 30, 160, 8.0);
    EXPECT_EQ (TakeSent().joinIntoString ("|"), Sent (DF_VIEWPORT_MOVE, 5.0));
    DragViewportBy (DT_SONG, 0, 200, 160, 8.0);
    EXPECT_EQ (TakeSent().joinIntoString ("|"), Sent (DF_VIEWPORT_MOVE, 0.0)) << "clamped to the lower bound";
    // The raw result is 8 + 100 = 108. The clamp holds the start itself at the upper bound of 64,
    // without taking off the 16 beats the view spans.
    DragViewportBy (DT_SONG, 0, -1000, 160, 8.0);
    EXPECT_EQ (TakeSent().joinIntoString ("|"), Sent (DF_VIEWPORT_MOVE, 64.0)) << "and to the upper one";
}

// The anchor is 4 + 25 / 100 x 8 = 6. A factor of 0.5 makes the span 4, laid a quarter before and
// three quarters after the anchor: 6 - 1 = 5 and 6 + 3 = 9. The start is sent before the end, and
// the joined text checks that order too.
TEST_F (GridHelpers, ZoomViewportAtKeepsTheBeatUnderThePixelAndASpanOfAtLeastAnEighth)
{
    // 4 .. 12 over 100 pixels, zoom at pixel 25 (beat 6).
    ZoomViewportAt (DT_SONG, 25, 0.5, 100, 4.0, 12.0);
    EXPECT_EQ (TakeSent().joinIntoString ("|"), Sent (DF_VIEWPORT_START, 5.0) + "|" + Sent (DF_VIEWPORT_END, 9.0));
    // 8 x 0.001 = 0.008 beats is raised to the least span of 0.125, still split a quarter to three
    // quarters around beat 6.
    ZoomViewportAt (DT_SONG, 25, 0.001, 100, 4.0, 12.0);
    EXPECT_EQ (TakeSent().joinIntoString ("|"), Sent (DF_VIEWPORT_START, 6.0 - 0.125 * 0.25) + "|" + Sent (DF_VIEWPORT_END, 6.0 + 0.125 * 0.75));
    // At pixel 0 the anchor is the start, so the start stays at 4, and the end, 4 + 800, is cut to
    // the default upper bound of 64.
    ZoomViewportAt (DT_SONG, 0, 100.0, 100, 4.0, 12.0);
    EXPECT_EQ (TakeSent().joinIntoString ("|"), Sent (DF_VIEWPORT_START, 4.0) + "|" + Sent (DF_VIEWPORT_END, 64.0)) << "clamped";
}

// Repeated calls climb the tree, for example note, pattern, track, song, set. A rack and the
// global kind are their own parents, so a loop that climbs has to stop when the kind no longer
// changes.
TEST (ParentKind, TheTable)
{
    const std::pair<int, int> cases[] = {
        { DT_SONG, DT_SET },
        { DT_TRACK, DT_SONG },
        { DT_PATTERN, DT_TRACK },
        { DT_NOTE, DT_PATTERN },
        { DT_PATTERN_AUTOMATION_CURVE, DT_PATTERN },
        { DT_SIGNAL_CHAIN, DT_RACK },
        { DT_STREAM_PROCESSOR, DT_SIGNAL_CHAIN },
        { DT_PLUGIN, DT_STREAM_PROCESSOR },
        { DT_PLUGIN_PROGRAM, DT_STREAM_PROCESSOR },
        { DT_LIVE_CONTROL, DT_LIVE_CONTROL_SURFACE },
        { DT_RACK, DT_RACK },
        { DT_GLOBAL, DT_GLOBAL },
    };
    for (auto [kind, parent] : cases)
        EXPECT_EQ (GetParentKind (kind), parent) << kind;
}

TEST_F (GridHelpers, TheTrackHeightOfEachView)
{
    // The clip and timeline views are the song's (the server serves them); the header width and
    // the track's height come from test handlers.
    harness.RunOnMessageThread ([&]
    {
        // One handler body serves both functions and tells them apart by the id it receives.
        for (int function : { DF_SHOW_TRACK_HEADER_WIDE, DF_HEIGHT })
            harness.GetServer().RegisterHandler (function, [this] (int, int id, const ServerValue&, const ServerValue&, const ServerValue&)
            {
                const juce::ScopedLock sl (lock);
                if (id == DF_SHOW_TRACK_HEADER_WIDE)
                    return ServerValue::FromBool (wide);
                return ServerValue::FromInt (trackHeight);
            });
    });
    // The song has to exist before the loop, because it is what answers the clip and timeline view
    // calls.
    ASSERT_NE (harness.AddSong ("Rows"), nullptr);
    const auto& m = GetDrawingMetrics();
    struct Case
    {
        bool wide, clipView;
        int trackHeight, expected;
    };
    // A narrow header decides the height alone. With a wide one the view chooses the row, and in
    // the clip view a track taller than baseTrackHeight gets an extra row: for a controlHeight of
    // 40, round (40 / 0.62) = 65.
    const Case cases[] = {
        { false, true, m.defaultTrackHeight, m.narrowTrackRowHeight },
        { true, false, m.defaultTrackHeight, m.timelineTrackRowHeight },
        { true, true, m.baseTrackHeight, m.clipTrackRowHeight },
        { true, true, m.defaultTrackHeight, m.clipTrackRowHeight + juce::roundToInt (m.controlHeight / 0.62) },
    };
    for (auto& c : cases)
    {
        {
            // The inner block releases the lock before the calls below, whose handlers take it
            // themselves and may run on another thread.
            const juce::ScopedLock sl (lock);
            wide = c.wide;
            trackHeight = c.trackHeight;
        }
        CallServerDirect (DT_SONG, c.clipView ? DF_SHOW_CLIP_VIEW : DF_SHOW_TIMELINE_VIEW, {}, ServerValue::FromBool (true));
        // Only the view wanted is switched on. For a timeline row this also checks that doing so
        // turned the clip view off, without which the expected height would mean nothing.
        ASSERT_EQ (CallServerDirect (DT_SONG, DF_SHOW_CLIP_VIEW).GetBool(), c.clipView);
        EXPECT_EQ (ComputeTrackHeight(), c.expected) << c.wide << c.clipView << " " << c.trackHeight;
    }
}
