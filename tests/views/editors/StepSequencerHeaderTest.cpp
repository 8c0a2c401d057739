// The drum rows' headers and the play strip above the steps, on the real server and the stepped
// offline device: a held header lets go of exactly the track and pitch it played, whatever
// happens while it is held; the strip lights the step the play position reached.

#include "tests/views/editors/EditorFixture.h"

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"
#include "views/editors/StepSequencerHeaderButton.h"
#include "views/editors/StepSequencerPlayMarker.h"

using namespace EditorTesting;

namespace
{
const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;

// One header for pitch 38 in row 2, shown on the stepped device. The recorder starts after the
// flush, so the calls a test takes are those of its own clicks and not of the set-up.
class DrumHeader : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
        header = ui.Make<StepSequencerHeaderButton>();
        ui.Run ([this] {
            header->SetNote (38);
            header->SetRowIndex (2);
            header->SetLabel ("Snare");
        });
        ui.Show (*header, { 10, 10, 65, 40 });
        ui.Flush();
        recorder = std::make_unique<ChangeRecorder>();
    }
    // The recorder and the header go before the base fixture ends. A case may already have reset
    // the header; a second reset of an empty pointer does nothing.
    void TearDown() override
    {
        recorder.reset();
        header.reset();
        EditorFixture::TearDown();
    }

    std::shared_ptr<StepSequencerHeaderButton> header;
    std::unique_ptr<ChangeRecorder> recorder;
};
} // namespace

TEST_F (DrumHeader, AHeldPadIsReleasedOnTheTrackAndPitchItPlayed)
{
    // One thing that can happen between press and release. An empty whileHeld means nothing
    // happens; with releaseByMouse false no mouse release is sent, so the note's end has to come
    // from the event itself.
    struct Case
    {
        const char* name;
        std::function<void()> whileHeld;
        bool releaseByMouse;
    };
    // The case that resets the header has to stay last, because the loop ends once there is no
    // header left to press.
    const Case cases[] = {
        { "a plain press and release", nullptr, true },
        { "the selected track changes while held", [this] { Call (DT_TRACK, DF_SELECT, ServerValue::FromInt (1)); }, true },
        { "the header is given another row", [this] { ui.Run ([this] { header->SetNote (41); header->SetRowIndex (5); }); }, true },
        { "the header is hidden", [this] { ui.Run ([this] { header->setVisible (false); }); }, false },
        { "the header goes away", [this] { header.reset(); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Track 0 is selected again and both logs are emptied, since an earlier case leaves track
        // 1 selected and the logs are compared whole.
        song->SetSelectedChild (0);
        heard[0].clear();
        heard[1].clear();
        ui.Press (*header, { 30, 20 }, left);
        Hear();
        EXPECT_EQ (heard[0], juce::StringArray ({ "on 38 127" }));
        // A std::function made from nullptr is empty, and calling it would throw.
        if (c.whileHeld)
            c.whileHeld();
        if (c.releaseByMouse && header != nullptr && header->isVisible())
            ui.Release (*header, { 30, 20 }, left);
        Hear();
        // The off has to name 38 even when the header has been given pitch 41 by now, and it has
        // to reach track 0 even when track 1 is selected; the empty second log shows that nothing
        // went astray.
        EXPECT_EQ (heard[0], juce::StringArray ({ "on 38 127", "off 38" }));
        EXPECT_TRUE (heard[1].isEmpty()) << heard[1].joinIntoString (" | ");
        ExpectNothingSounding();
        EXPECT_FLOAT_EQ (logs[0]->lastLevel, 0.0f) << "the output is silent again";
        if (header == nullptr)
            break;
        // Undoes what the case changed, so that the next press plays pitch 38 from row 2 on a
        // visible header again.
        ui.Run ([this] {
            header->setVisible (true);
            header->SetNote (38);
            header->SetRowIndex (2);
        });
    }
}

TEST_F (DrumHeader, APressSelectsItsDrumSoundFirstAndTheLabelShowsTheSoundsName)
{
    ui.Press (*header, { 30, 20 }, left);
    ui.Release (*header, { 30, 20 }, left);
    ui.Flush();
    auto calls = recorder->Take();
    // The track plays no drum sampler, so no sound is selected and the row's is chosen.
    ASSERT_GE (calls.size(), 3);
    // Selecting sound -1 and closing the curve editor come first, then sound 2, which is the row
    // index given in SetUp. All three precede the MIDI messages, so the sound is selected before
    // it is heard.
    EXPECT_EQ (calls[0], "DT_DRUM_SOUND_AUTOMATION_CURVE DF_SELECT int:-1 - -");
    EXPECT_EQ (calls[1], "DT_DRUM_SOUND_AUTOMATION_CURVE DF_SHOW_CURVE_EDITOR - bool:false -");
    EXPECT_EQ (calls[2], "DT_DRUM_SOUND DF_SELECT int:2 - -");
    EXPECT_TRUE (calls[3].startsWith ("DT_TRACK DF_MIDI_INPUT_MESSAGE")) << calls[3];
    // The release is a note-on status, 144, with velocity 0, which MIDI treats as a note-off.
    EXPECT_EQ (calls[4], "DT_TRACK DF_MIDI_INPUT_MESSAGE midi:144 38 0 int:0 -");
    EXPECT_EQ (header->getButtonText(), "Snare");
}

namespace
{
class PlayStrip : public EditorFixture
{
protected:
    static constexpr int width = 320, height = 20;

    void SetUp() override
    {
        EditorFixture::SetUp();
        ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
        marker = ui.Make<StepSequencerPlayMarker>();
        ui.Show (*marker, { 10, 10, width, height });
        // The page starts at step 16 and has 16 steps of a quarter beat, so it covers beats 4 to
        // 8. The timer is stopped so that the strip advances when the test calls timerCallback
        // itself.
        ui.Run ([this] { marker->SetPage (16, 16, 0.25); marker->stopTimer(); });
    }
    void TearDown() override
    {
        Call (DT_SONG, DF_STOP);
        marker.reset();
        EditorFixture::TearDown();
    }
    std::shared_ptr<StepSequencerPlayMarker> marker;
};
} // namespace

TEST_F (PlayStrip, LightsTheStepThePlayPositionReachedOnThePage)
{
    ui.Run ([this] {
        // Beat 4.0 is step 16 of the pattern and so column 0; beat 5.5 is step 22, column 6.
        EXPECT_EQ (marker->GetColumn (4.0), 0);
        EXPECT_EQ (marker->GetColumn (5.5), 6);
        marker->SetPage (0, 0, 0.0);
        EXPECT_EQ (marker->GetColumn (1.0), -1) << "no step length";
        marker->SetPage (16, 16, 0.25);
    });
    // Play from beat 4 until the position passes beat 5.3.
    Call (DT_SONG, DF_PLAY_START_MARKER, {}, ServerValue::FromDouble (4.0));
    Call (DT_SONG, DF_PLAY, {}, ServerValue::FromBool (true));
    double position = 0.0;
    // One block at a time, so the position cannot jump far past 5.3. The limit of 200 ends the
    // loop if playback never moves, and the check after it then fails.
    for (int i = 0; i < 200 && position < 5.3; ++i)
    {
        ui.GetServer().RunBlocks (1);
        ui.Run ([&] {
            marker->timerCallback();
            position = CallServerDirect (GetCurrentPatternKind(), DF_PLAY_MARKER).GetDouble();
        });
    }
    ASSERT_GE (position, 5.3);
    // The step that starts at beat 5.25 ends at 5.5; beyond that the next one would be lit and the
    // checks below would look at the wrong cell.
    ASSERT_LT (position, 5.5);
    ui.Run ([this] { EXPECT_DOUBLE_EQ (marker->GetReachedStep(), 5.25); });
    juce::Image shot;
    ui.Run ([&] { marker->repaint(); shot = UiHarness::Snapshot (*marker); });
    const auto accent = GetDrawingPalette().GetRoles().accent;
    const double cell = width / 16.0;
    // A cell is 320 / 16 = 20 pixels wide, so the centre of step 5 is at x = 110 and that of step
    // 4, which must be unlit, at x = 90.
    EXPECT_EQ (shot.getPixelAt ((int) (5 * cell + cell / 2), height / 2).getARGB(), accent.getARGB()) << "step 5 of the page is lit";
    EXPECT_NE (shot.getPixelAt ((int) (4 * cell + cell / 2), height / 2).getARGB(), accent.getARGB());
    EXPECT_TRUE (Golden (*marker, "step_play_marker"));
}

TEST_F (PlayStrip, AStripTooNarrowForItsStepsDrawsNothingAndDoesNotFail)
{
    ui.Run ([this] {
        // Ten pixels for 16 steps leave 0.625 of a pixel each. There is nothing to compare here:
        // the test passes when the drawing returns.
        marker->setSize (10, height);
        marker->SetPage (0, 16, 0.25);   // under a pixel per step
        marker->repaint();
        UiHarness::Snapshot (*marker);
    });
}
