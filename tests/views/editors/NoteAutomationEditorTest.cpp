// The note lane under the step grid on the real server: a click sets the note under it at the
// height's value, a drag paints a ramp that the server gets only on release and undoes as one,
// and the bars stand where the step grid shows the notes.

#include "tests/views/editors/EditorFixture.h"

#include "app/DrawingHelpers.h"
#include "app/NumericHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "views/editors/NoteAutomationEditor.h"

#include <cmath>

using namespace EditorTesting;

namespace
{
// Drives a note lane with simulated clicks and drags and checks what comes out in up to three
// places: the calls recorded on their way to the server, the notes the server then holds, and the
// pixels of a snapshot. The fixture sets up an empty one-bar drum pattern and selects one drum
// sound, whose pitch is the row the lane edits. Tests seed notes straight into the pattern under
// the server lock, so the recorder holds only what the gestures send. Pass comes before a gesture
// to make it an undo step of its own.
const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;

// Four beats span 640 pixels, so a beat is 160 pixels and a note at beat 1.0 starts at x = 160,
// which the tests write as 4 * step.
class NoteLane : public EditorFixture
{
protected:
    // Sixteen steps of 40 pixels over one bar.
    static constexpr int laneWidth = 640, laneHeight = 100, step = 40;

    void SetUp() override
    {
        EditorFixture::SetUp();
        ASSERT_NE (AddDrumSampler (4), nullptr);
        {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            auto* p = Pattern();
            p->ClearAllNotes();
            p->SetShowStepSequencer (true);
            p->SetStepSequencerViewportStart (0.0);
            p->SetStepSequencerViewportEnd (4.0);
        }
        // The sound is chosen before the lane exists and before recording starts, so this call
        // never shows up in a test's list.
        Call (DT_DRUM_SOUND, DF_SELECT, ServerValue::FromInt (2));   // pitch 38
        lane = ui.Make<NoteAutomationEditor>();
        ui.Run ([this] { forward = [this] (const ServerNotification& n) { lane->UpdateGui (n); }; });
        ui.Show (*lane, { 0, 0, laneWidth, laneHeight });
        ui.Flush();
        recorder = std::make_unique<ChangeRecorder>();
    }
    // Takes things down in reverse: forward must be cleared before the lane is reset, because its
    // lambda reaches through the lane pointer and a later notification would dereference null.
    void TearDown() override
    {
        recorder.reset();
        ui.Run ([this] { forward = nullptr; });
        lane.reset();
        EditorFixture::TearDown();
    }

    void AddNote (int pitch, double start, double end, int velocity, double pan = 0.0)
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        auto note = Pattern()->AddNote (pitch, start, end);
        note->SetVelocity (velocity);
        note->SetPan (pan);
        // Leaves nothing selected, so a selection seen later comes from the test or its gesture.
        Pattern()->DeselectAllNotes();
    }
    // Flushes first so that queued work is counted, then empties the recorder; each list therefore
    // holds only the calls since the last take.
    juce::StringArray Calls()
    {
        ui.Flush();
        return recorder->Take();
    }
    double PanOf (int pitch, int i)
    {
        double pan = 0.0;
        ui.Run ([&] { pan = Pattern()->GetNoteAtPitch (pitch, i)->GetPan(); });
        return pan;
    }
    juce::Colour PixelAt (int x, int y)
    {
        juce::Colour c;
        ui.Run ([&] { c = UiHarness::Snapshot (*lane).getPixelAt (x, y); });
        return c;
    }

    std::shared_ptr<NoteAutomationEditor> lane;
    std::unique_ptr<ChangeRecorder> recorder;
};
} // namespace

TEST_F (NoteLane, AClickSetsTheNoteUnderItToTheValueOfItsHeight)
{
    AddNote (36, 0.0, 0.25, 100);   // another row: never touched
    AddNote (38, 1.0, 1.25, 64, 0.3);
    // x = 170 is beat 1.0625, inside the note at 1.0 to 1.25.
    const int x = 4 * step + 10;
    struct Case
    {
        const char* name;
        int function, y;
        const char* value;
        int velocity;
        double pan;
    };
    // The cases run in order on the same note, so each inherits the last one's result: the pan
    // cases expect velocity 1 because the second case left it there. Velocity is 1 - y / 100, so y
    // = 99 gives 0.01, stored as 1 of 127. Pan is sent as 2 * y / 100 - 1, so y = 99 gives 0.98,
    // and the note stores PositionToPan of that.
    const Case cases[] = {
        { "velocity lane, top", DF_VELOCITY, 0, "real:1.00000", 127, 0.3 },
        { "velocity lane, bottom: the lowest velocity", DF_VELOCITY, laneHeight - 1, "real:0.01000", 1, 0.3 },
        { "pan lane, top: full left", DF_PAN_LOGARITHMIC, 0, "real:-1.00000", 1, -1.0 },
        { "pan lane, middle: centre", DF_PAN_LOGARITHMIC, laneHeight / 2, "real:0.00000", 1, 0.0 },
        { "pan lane, bottom: right", DF_PAN_LOGARITHMIC, laneHeight - 1, "real:0.98000", 1, PositionToPan (0.98) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ui.Run ([&] { lane->SetFunction (c.function); });
        Pass();
        ui.Click (*lane, { x, c.y });
        // The value call names no note and acts on the selection, so the deselect and select have
        // to come before it.
        EXPECT_EQ (Calls(), Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_SELECT int:38 int:0 -",
                                     ("DT_NOTE " + GetDataFunctionName (c.function) + " - " + c.value + " -").toRawUTF8() }));
        EXPECT_EQ (Notes(), Lines ({ "36 0.0000 0.2500 100", ("38 1.0000 1.2500 " + juce::String (c.velocity)).toRawUTF8() }));
        EXPECT_NEAR (PanOf (38, 0), c.pan, 1e-9);
    }

    // Between notes nothing is chosen or sent.
    Pass();
    // x = 90 is beat 0.5625, where pitch 38 has no note.
    ui.Click (*lane, { 2 * step + 10, 10 });
    EXPECT_EQ (Calls(), juce::StringArray());
}

TEST_F (NoteLane, AFastDragPaintsARampThatReachesTheServerOnReleaseAsOneUndoStep)
{
    for (int s : { 0, 4, 8, 12 })
        AddNote (38, s * 0.25, s * 0.25 + 0.25 - 1e-6, 127);
    AddNote (40, 0.0, 0.25, 90);
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        Pattern()->SelectNote (40, 0, true);   // the user's selection, which the stroke gives back
    }
    Pass();
    const auto before = SetXml();

    // A press low on the first note, then one fast move high onto the third.
    const juce::Point<int> from { 5, 90 }, to { 8 * step + 5, 10 };
    ui.Press (*lane, from, left);
    ui.Flush();
    const auto afterPress = Notes();
    EXPECT_EQ (afterPress[0], "38 0.0000 0.2500 13") << "the press sets the note under it at once";
    // Drops the press's own calls, so the later lists show the drag and the release separately.
    recorder->Take();
    ui.Drag (*lane, to, left);
    ui.Flush();
    EXPECT_EQ (Calls(), juce::StringArray()) << "the stroke stays in the lane until release";
    EXPECT_EQ (Notes(), afterPress);
    ui.Run ([this] { EXPECT_TRUE (lane->HasPaintedValues()); });

    // The bars show the ramp while the notes keep their values.
    const auto& accent = GetDrawingPalette().GetRoles().accent;
    const int B = GetDrawingMetrics().borderUnit, G = 2 * B, h = laneHeight;
    // A bar's top moves over the lane's height less G, cut to a whole pixel. The probes below sit
    // one pixel inside and two above it, which leaves room for rounding.
    auto barTop = [&] (double v) { return (int) std::trunc ((1.0 - v) * (h - G)); };
    const double va = 0.1, vb = 0.9;
    // Notes take the line's value at their start, not under the mouse. The first starts 5 pixels
    // left of the press, so the line is extended back to 0.0875; the second gets 0.1 + 0.8 * 155 /
    // 320 = 0.4875. The third, under the release point, takes the end value 0.9 itself.
    const double ramp[] = { va + (vb - va) * (0 - from.x) / double (to.x - from.x),
                            va + (vb - va) * (4 * step - from.x) / double (to.x - from.x), vb };
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const int x = i * 4 * step + step / 2, top = barTop (ramp[i]);
        EXPECT_EQ (PixelAt (x, top + 1), accent);
        EXPECT_NE (PixelAt (x, top - 2), accent);
    }

    ui.Release (*lane, to, left);
    const juce::String v[] = { juce::String (ramp[0], 5), juce::String (ramp[1], 5), juce::String (ramp[2], 5) };
    // Each painted note costs a deselect, a select and a value. The closing pair moves the
    // selection from the last painted note back to the one the press chose.
    EXPECT_EQ (Calls(), Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_SELECT int:38 int:0 -",
                                 ("DT_NOTE DF_VELOCITY - real:" + v[0] + " -").toRawUTF8(), "DT_NOTE DF_DESELECT_ALL - - -",
                                 "DT_NOTE DF_SELECT int:38 int:1 -", ("DT_NOTE DF_VELOCITY - real:" + v[1] + " -").toRawUTF8(),
                                 "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_SELECT int:38 int:2 -",
                                 ("DT_NOTE DF_VELOCITY - real:" + v[2] + " -").toRawUTF8(), "DT_NOTE DF_DESELECT_ALL - - -",
                                 "DT_NOTE DF_SELECT int:38 int:0 -" }));
    auto velocity = [] (double x) { return juce::String ((int) std::lround (x * 127.0)); };
    // The ramp becomes velocities 11, 62 and 114, so the release also replaces the 13 that the
    // press had set. The note at beat 3 lies beyond the stroke and keeps 127.
    EXPECT_EQ (Notes(), Lines ({ ("38 0.0000 0.2500 " + velocity (ramp[0])).toRawUTF8(), ("38 1.0000 1.2500 " + velocity (ramp[1])).toRawUTF8(),
                                 ("38 2.0000 2.2500 " + velocity (ramp[2])).toRawUTF8(), "38 3.0000 3.2500 127", "40 0.0000 0.2500 90" }));
    ui.Run ([this] {
        EXPECT_FALSE (lane->HasPaintedValues());
        EXPECT_TRUE (Pattern()->GetNoteAtPitch (38, 0)->IsSelected()) << "the note the press chose stays selected";
        EXPECT_FALSE (Pattern()->GetNoteAtPitch (38, 2)->IsSelected());
    });

    // No Pass came between press and release, so a single undo has to take back both.
    Call (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));
    EXPECT_EQ (SetXml(), before) << "press and stroke undo together";
}

TEST_F (NoteLane, BarsStandInTheStepTheGridShowsAndSwingAboutTheMiddleForPan)
{
    AddNote (38, 0.0, 0.25, 127);
    AddNote (38, 1.0, 2.0, 64, -0.5);   // a long note: one step wide on the step grid
    AddNote (38, 2.1, 2.3, 32, 0.8);    // late: drawn in its step
    AddNote (37, 3.0, 3.25, 127);       // another row
    ui.Run ([this] { lane->repaint(); });
    const auto background = GetDrawingPalette().GetRoles().background;
    const auto accent = GetDrawingPalette().GetRoles().accent;
    // Ten pixels above the bottom is low enough to fall inside even the shortest bar here,
    // velocity 32, about a quarter of the height.
    EXPECT_EQ (PixelAt (4 * step + step / 2, laneHeight - 10), accent);
    EXPECT_EQ (PixelAt (5 * step + step / 2, laneHeight - 10), background) << "the long note ends at its step";
    EXPECT_EQ (PixelAt (8 * step + step / 2, laneHeight - 10), accent) << "2.1 is drawn from beat 2";
    EXPECT_EQ (PixelAt (12 * step + step / 2, laneHeight - 10), background) << "pitch 37 is not this row";
    EXPECT_TRUE (Golden (*lane, "note_lane_velocity"));

    ui.Run ([this] { lane->SetFunction (DF_PAN_LOGARITHMIC); });
    // Left swings up from the middle, right down.
    const int middle = laneHeight / 2;
    // The note at beat 1 has pan -0.5 and the one at beat 2 has 0.8, so probes five pixels either
    // side of the middle tell the directions apart.
    EXPECT_EQ (PixelAt (4 * step + step / 2, middle - 5), accent);
    EXPECT_NE (PixelAt (4 * step + step / 2, middle + 5), accent);
    EXPECT_EQ (PixelAt (8 * step + step / 2, middle + 5), accent);
    EXPECT_NE (PixelAt (8 * step + step / 2, middle - 5), accent);
    EXPECT_EQ (PixelAt (step / 2, middle), accent) << "a centred note is a line at the middle";
    EXPECT_NE (PixelAt (step / 2, middle + 3), accent);
    EXPECT_TRUE (Golden (*lane, "note_lane_pan"));
}
