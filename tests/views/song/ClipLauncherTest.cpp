// The clip launcher on a real window: the grid with its cells, the scene headers and the grid
// window on the real server and model, launches heard on the offline device, and the calls each
// gesture makes, in order.

#include "tests/views/song/ClipLauncherFixture.h"

#include "ui/DialogStack.h"
#include "ui/PopupWindow.h"
#include "views/song/BpmWindow.h"
#include "views/song/ClipLauncherLook.h"
#include "ui/UiScheme.h"

using namespace ClipLauncherTesting;
using Mods = juce::ModifierKeys;

// The strings are compared as an ordered list, so the grid has to hand out its cells by track and
// then by scene. Clips sit at 0.0, 0.2, 1.0, 1.2 and 2.1. The cases share one grid, so each sets
// both the row height and the first row instead of relying on the case before it.
TEST_F (ClipLauncher, TheGridHasACellForEveryClipAtTheRowsAndColumnsItIsTold)
{
    struct Case { const char* name; int firstRow, rowHeight; juce::StringArray cells; };
    const int h = rowHeight, w = columnWidth;
    // Writes a cell as "track.scene x y w h", the form the loop below builds from the real cells.
    // The row is a separate argument from the track because scrolling parts the two: with first
    // row 1, track 1 sits in row 0, so at (1, 2, 0, h) gives "1.2 " followed by 2w, 0, w and h.
    auto at = [w] (int track, int scene, int row, int height) {
        return juce::String (track) + "." + juce::String (scene) + " " + juce::Rectangle<int> (scene * w, row * height, w, height).toString();
    };
    const Case cases[] = {
        { "from the first row", 0, h, { at (0, 0, 0, h), at (0, 2, 0, h), at (1, 0, 1, h), at (1, 2, 1, h), at (2, 1, 2, h) } },
        { "taller rows", 0, 2 * h,
          { at (0, 0, 0, 2 * h), at (0, 2, 0, 2 * h), at (1, 0, 1, 2 * h), at (1, 2, 1, 2 * h), at (2, 1, 2, 2 * h) } },
        { "scrolled down a row", 1, h, { at (1, 0, 0, h), at (1, 2, 0, h), at (2, 1, 1, h) } },
        { "a negative first row is row 0", -3, h,
          { at (0, 0, 0, h), at (0, 2, 0, h), at (1, 0, 1, h), at (1, 2, 1, h), at (2, 1, 2, h) } },
    };
    for (const auto& c : cases)
    {
        juce::StringArray cells;
        ui.Run ([&] {
            grid->SetRowHeight (c.rowHeight);
            grid->SetFirstRow (c.firstRow);
            for (auto& cell : grid->GetCells())
                cells.add (juce::String (cell->GetTrack()) + "." + juce::String (cell->GetScene()) + " "
                           + cell->getBounds().toString());
        });
        EXPECT_EQ (cells, c.cells) << c.name;
    }
    // The first row has to read back as 0, which shows that the value itself is clamped and not
    // just the layout drawn from it. The row height goes back to the usual one for the checks that
    // follow.
    ui.Run ([&] {
        EXPECT_EQ (grid->GetFirstRow(), 0) << "the last case asked for a negative row";
        grid->SetRowHeight (h);
    });

    // The cells show their clips' names; the audio clip without a player has no play button.
    ui.Run ([&] {
        auto* cell = grid->FindCell (0, 2);
        ASSERT_NE (cell, nullptr);
        EXPECT_TRUE (cell->GetPlayButton().isVisible());
        EXPECT_FALSE (grid->FindCell (audioTrack, 1)->GetPlayButton().isVisible()) << "no player, no play button";
    });
}

// Follows one clip through a whole launch: the click's calls, the queued ring, the steady ring,
// the stop, and then the captured samples. The sound is judged at the end from the complete
// capture, so a start or stop that is off by a single frame fails even when the ring looked right.
TEST_F (ClipLauncher, AClipLaunchedByItsPlayButtonSoundsFromTheNextBarAndTheSecondClickStopsIt)
{
    ASSERT_TRUE (OpenCapture());
    // The silent clip keeps the song running, which gives the launch a bar to wait for. It adds
    // nothing to the output, and the sample check relies on that when it expects plain zero before
    // the launch frame.
    StartSilentClip();
    RunToBeat (1.3);
    // Empties the record of calls made so far, so that the next Take holds just what the click
    // causes. The same step stands before the other exact comparisons in these tests.
    sent.Take();

    auto* cell = Cell (0, 0);
    ASSERT_NE (cell, nullptr);
    auto& play = cell->GetPlayButton();
    ui.Click (play, { play.getWidth() / 2, play.getHeight() / 2 });
    // The order matters as much as the calls. The play call names neither a track nor a clip, so
    // it acts on the selection, and the two selects have to reach the server before it.
    EXPECT_EQ (sent.Take(), juce::StringArray ({ "DT_TRACK DF_SELECT int:0 bool:true -",
                                                 "DT_CLIP_PATTERN DF_SELECT int:0 bool:true bool:true",
                                                 "DT_CLIP_PATTERN DF_PLAY - bool:true -" }));
    Deliver();

    // Queued: the ring shows and blinks (its opacity falls on every tick).
    ui.Run ([&] {
        auto& meter = play.GetProgressMeter();
        EXPECT_TRUE (meter.isVisible());
        meter.timerCallback();
        EXPECT_LT (meter.GetOpacity(), 1.0f) << "a queued clip blinks";
    });

    // With four beats to the bar the bars start at beats 0, 4, 8 and 12. A click at 1.3 therefore
    // waits for 4, and the stop clicked at beat 6 waits for 8.
    const double launchBeat = 4.0;   // the next bar of 4/4 after beat 1.3
    RunToBeat (launchBeat + 2.0);
    ui.Run ([&] {
        auto& meter = play.GetProgressMeter();
        EXPECT_TRUE (meter.isVisible());
        // Ticked by hand, so the check does not depend on when the real timer fires. One such tick
        // was enough to dim the queued ring above, whereas here the opacity has to stay at exactly
        // 1.
        meter.timerCallback();
        meter.timerCallback();
        EXPECT_EQ (meter.GetOpacity(), 1.0f) << "a playing clip holds a steady ring";
    });

    // A second click stops the clip at the next bar.
    ui.Click (play, { play.getWidth() / 2, play.getHeight() / 2 });
    Deliver();
    RunToBeat (12.5);

    auto* device = ui.GetServer().GetOfflineDevice();
    // The note starts with its clip, so it sounds from beat 4 up to beat 4 + noteEnd, with the end
    // frame excluded. Both ends are rounded to the nearest frame, matching the frame on which the
    // device is expected to switch.
    const int launchFrame = (int) std::lround (launchBeat * framesPerBeat);
    const int offFrame = (int) std::lround ((launchBeat + noteEnd) * framesPerBeat);
    const float level = Level (64);
    ASSERT_GE (device->GetNumCapturedFrames(), (int) (12 * framesPerBeat));
    for (int c = 0; c < 2; ++c)
    {
        const float* out = device->GetCapturedOutput (c);
        // The check runs on to beat 12, well past the stop at beat 8. A clip that missed its stop
        // would start its second pass inside that range and put sound where zero is expected.
        for (int i = 0; i < (int) (12 * framesPerBeat); ++i)
        {
            // Stopped at beat 6, the clip ends at the next bar, before its second pass.
            const bool sounding = i >= launchFrame && i < offFrame;
            ASSERT_NEAR (out[i], sounding ? level : 0.0f, 1e-6f) << "channel " << c << " frame " << i;
        }
    }
}

TEST_F (ClipLauncher, AClipLaunchedAfterATempoDragStartsOnTheNextBarAtTheNewTempo)
{
    // The button is passed as a function and looked up after the tempo drag, so a cell rebuilt in
    // between would still be found. The helper ends by itself on a failed ASSERT, which is fine
    // here because nothing follows the call.
    ExpectLaunchOnTheNextBarAfterATempoDrag ([&]() -> juce::Component& { return Cell (0, 0)->GetPlayButton(); }, Level (64));
}

TEST_F (ClipLauncher, ASceneLaunchedByItsHeaderAfterATempoDragStartsOnTheNextBarAtTheNewTempo)
{
    // Scene 2 has a clip on track 0 and one on track 1. Both sound at once, so the expected level
    // is taken from the sum of their two values, 100 and 32.
    ExpectLaunchOnTheNextBarAfterATempoDrag ([&]() -> juce::Component& { return headers[2]->GetPlayButton(); }, Level (100 + 32));
}

// Checks that a launch after a tempo change is timed from the new tempo while the beats already
// played still count at the old one. The offline device moves on when the test runs it, so the
// drag and the click happen between two blocks. That makes the change frame exact and lets the
// launch frame be worked out beforehand.
void ClipLauncher::ExpectLaunchOnTheNextBarAfterATempoDrag (const std::function<juce::Component&()>& button, float level)
{
    ASSERT_TRUE (OpenCapture());
    StartSilentClip();
    RunToBeat (1.3);
    auto* device = ui.GetServer().GetOfflineDevice();
    // The number of frames captured so far is also the index of the next frame to be rendered, so
    // it marks the border between the old tempo and the new. It has to be a multiple of the block
    // size, because the block stepping further down starts from it.
    const int changeFrame = device->GetNumCapturedFrames();   // the tempo holds from this block on
    ASSERT_EQ (changeFrame % blockSize, 0);

    // The tempo panel's number dragged up by 1000 pixels (a tenth per ten): 130 on release.
    auto window = ui.Make<BpmWindow>();
    ui.Run ([&] {
        // Show places the window itself, so the move to a fixed spot has to come after it or it
        // would be undone.
        window->Show (board.get(), FloatingWindow::placeBelow);
        window->setTopLeftPosition (20, 20);   // below the board's left edge it would leave the screen
    });
    ui.Flush();
    auto& editor = window->GetDragEditor();
    const juce::Point<int> from { 30, 40 };
    ui.Press (editor, from, Mods::leftButtonModifier);
    // Up means a smaller y, hence the minus sign. A thousand pixels are 100 steps of 0.1, which is
    // 10 bpm, so ending at 130 means the song started at 120.
    ui.Drag (editor, from.translated (0, -1000), Mods::leftButtonModifier);
    ui.Release (editor, from.translated (0, -1000), Mods::leftButtonModifier);
    Deliver();
    double tempo = 0.0;
    ui.Run ([&] {
        // The song is shared with the server, so the tempo is read under the server's lock and
        // copied out to be checked after the lock is released.
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        tempo = song->GetTempo();
    });
    ASSERT_NEAR (tempo, 130.0, 1e-9);
    ui.Run ([&] { window->Hide(); });
    ASSERT_EQ (device->GetNumCapturedFrames(), changeFrame) << "no block ran meanwhile";

    auto& play = button();
    ui.Click (play, { play.getWidth() / 2, play.getHeight() / 2 });
    Deliver();

    // The next bar after beat 1.3 is beat 4: blocks step by 512 frames at 130 bpm from the
    // change on, and the clip starts in the block that reaches beat 4, at the nearest frame.
    const double newFramesPerBeat = sampleRate * 60.0 / 130.0, blockBeats = blockSize / newFramesPerBeat;
    // Turns the change frame into a beat at the old tempo, since the frames up to here were played
    // at it. From this point the beat grows by blockBeats for each block.
    double beat = changeFrame / framesPerBeat;
    int blockStart = changeFrame;
    // Steps over the blocks that end at or before beat 4. Afterwards beat <= 4 < beat +
    // blockBeats, so the launch lies in the block starting at blockStart. A block that ends
    // exactly on beat 4 is stepped over too, which puts the launch on the first frame of the next
    // one.
    while (beat + blockBeats <= 4.0)
    {
        beat += blockBeats;
        blockStart += blockSize;
    }
    // The rest of the way to beat 4, rounded to the nearest frame within the block. For example,
    // at 44100 Hz a beat at 130 bpm is 20353.85 frames; if the block starts at beat 3.99, the
    // remaining 0.01 beat is 203.54 frames, and the launch falls 204 frames into the block.
    const int launchFrame = blockStart + (int) std::floor ((4.0 - beat) * newFramesPerBeat + 0.5);
    // Two beats of sound at the new tempo are enough to prove the launch. The note has to last at
    // least that long, because the check below expects the full level up to the last of these
    // frames.
    const int heard = launchFrame + (int) (2.0 * newFramesPerBeat);
    // Runs single blocks until the range is covered. The capture may end up to a block beyond it,
    // so the comparison stops at heard and not at the captured length.
    while (device->GetNumCapturedFrames() < heard)
        ASSERT_EQ (ui.GetServer().RunBlocks (1), 1);

    for (int c = 0; c < 2; ++c)
    {
        const float* out = device->GetCapturedOutput (c);
        for (int i = 0; i < heard; ++i)
            ASSERT_NEAR (out[i], i >= launchFrame ? level : 0.0f, 1e-6f) << "channel " << c << " frame " << i
                                                                          << " (launch at " << launchFrame << ")";
    }
    // Guards the test itself. The tempo went up, so beat 4 arrives earlier than it would have at
    // the old tempo; if both tempos gave the same frame, the sample check could not tell whether
    // the change had been used.
    EXPECT_NE (launchFrame, (int) std::lround (4.0 * framesPerBeat)) << "the old tempo's bar would be elsewhere";
}

// A scene launch has to start the clips of two tracks on the same frame. The summed level shows
// it: if one clip came a frame late, that frame would carry the level of the other alone and fail.
TEST_F (ClipLauncher, ASceneLaunchedByItsHeaderStartsItsClipsOnTheLaunchFrameAndASecondClickStopsIt)
{
    ASSERT_TRUE (OpenCapture());
    StartSilentClip();
    RunToBeat (0.6);
    sent.Take();

    auto& button = headers[2]->GetPlayButton();
    ui.Click (button, { button.getWidth() / 2, button.getHeight() / 2 });
    // Unlike a clip's play call, the scene's call carries its number, and no track is selected on
    // the way. The second click further down sends the same pair with DF_STOP, because the button
    // goes by the state of the scene.
    EXPECT_EQ (sent.Take(), juce::StringArray ({ "DT_CLIP_SCENE DF_SELECT int:2 - -", "DT_CLIP_SCENE DF_PLAY int:2 bool:true -" }));
    Deliver();

    RunToBeat (6.0);
    ui.Run ([&] {
        EXPECT_TRUE (button.GetProgressMeter().isVisible()) << "a playing scene shows its ring";
        EXPECT_FALSE (button.GetImage().isValid()) << "and no image";
    });
    ui.Click (button, { button.getWidth() / 2, button.getHeight() / 2 });
    EXPECT_EQ (sent.Take(), juce::StringArray ({ "DT_CLIP_SCENE DF_SELECT int:2 - -", "DT_CLIP_SCENE DF_STOP int:2 bool:true -" }));
    Deliver();
    RunToBeat (12.5);

    // Both clips of scene 2 start at the bar after beat 0.6 and end at the bar after the stop at
    // beat 6, before their second pass.
    auto* device = ui.GetServer().GetOfflineDevice();
    const double launchBeat = 4.0;
    // The same timing as for a single clip: on at beat 4, off when the note ends. The stop is
    // clicked at beat 6 and takes effect at beat 8, so the frames from there to beat 12 have to
    // stay at zero.
    const int on = (int) std::lround (launchBeat * framesPerBeat), off = (int) std::lround ((launchBeat + noteEnd) * framesPerBeat);
    const float level = Level (100 + 32);
    for (int c = 0; c < 2; ++c)
    {
        const float* out = device->GetCapturedOutput (c);
        for (int i = 0; i < (int) (12 * framesPerBeat); ++i)
        {
            const bool sounding = i >= on && i < off;
            ASSERT_NEAR (out[i], sounding ? level : 0.0f, 1e-6f) << "channel " << c << " frame " << i;
        }
    }
}

TEST_F (ClipLauncher, ThePlayButtonFollowsTheClipFromQueuedToPlayingToQueuedToStopAndRecording)
{
    ASSERT_TRUE (OpenCapture());
    StartSilentClip();
    RunToBeat (1.3);
    auto* cell = Cell (0, 2);
    ASSERT_NE (cell, nullptr);
    auto& play = cell->GetPlayButton();
    struct State { bool visible, ring; float opacityAfterTick; };
    // Reading the state also ticks the meter once, so that a blinking ring shows itself by an
    // opacity below 1. The call therefore changes what it measures, and each step below makes it
    // just once.
    auto state = [&] {
        State st {};
        ui.Run ([&] {
            st.visible = play.isVisible();
            st.ring = play.GetProgressMeter().isVisible();
            play.GetProgressMeter().timerCallback();
            st.opacityAfterTick = play.GetProgressMeter().GetOpacity();
        });
        return st;
    };
    // The steps form one story and cannot be reordered, as each starts from the state the last one
    // left. Play is clicked at beat 1.3 and starts at 4; it is clicked again at 5 and stops at 8,
    // which is why the last step runs to 8.5.
    struct Step { const char* name; std::function<void()> act; bool ring, blinking; };
    auto clickPlay = [&] { ui.Click (play, { play.getWidth() / 2, play.getHeight() / 2 }); Deliver(); };
    const Step steps[] = {
        { "stopped: the play icon, no ring", [] {}, false, false },
        { "queued to start at beat 4: a blinking ring", clickPlay, true, true },
        { "playing: a steady ring", [&] { RunToBeat (5.0); }, true, false },
        { "queued to stop at beat 8: blinking again", clickPlay, true, true },
        { "stopped at the bar: the ring goes", [&] { RunToBeat (8.5); }, false, false },
    };
    for (const auto& step : steps)
    {
        // The action runs outside ui.Run, since clicking and running blocks are driven from the
        // test's side. The state is read afterwards in a Run of its own.
        step.act();
        const auto st = state();
        EXPECT_TRUE (st.visible) << step.name;
        EXPECT_EQ (st.ring, step.ring) << step.name;
        // The opacity says something about blinking just while the ring is shown, so steps without
        // a ring skip this check.
        if (step.ring)
            EXPECT_EQ (st.opacityAfterTick < 1.0f, step.blinking) << step.name;
    }

    // Recording and playing: the record square with the whole-beat length, the ring left alone.
    ui.Run ([&] {
        {
            // The flags are set straight on the clip, without a real recording, to reach a state
            // that would otherwise need the transport. The lock covers the writes and is released
            // before the button reads the clip again.
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            auto* clip = song->GetTrack (0)->GetClipPattern (2);
            clip->SetRecordingFlag (true);
            clip->SetRecordActive (true);
            clip->SetPlayingFlag (true);
        }
        // Nothing has announced the new flags, so the button is told to read them. The length text
        // is set by hand as well, as no recording is there to supply it.
        play.UpdateState();
        play.SetLengthText (7);
        EXPECT_TRUE (play.IsLengthShown());
        EXPECT_EQ (play.GetLengthText(), "7");
        EXPECT_FALSE (play.GetProgressMeter().isVisible()) << "the ring stays as it was (stopped)";
        const auto& m = GetDrawingMetrics();
        const int side = juce::roundToInt (m.controlHeight * m.iconScale);
        const auto shot = UiHarness::Snapshot (play);
        // The record square is centred in the button, so its top edge lies at (height - side) / 2,
        // and one pixel further down is inside it. With a height of 24 and a side of 16, for
        // example, that is y = 5. Sampling near the edge keeps away from the middle of the button,
        // where the length would be drawn.
        const auto centre = shot.getPixelAt (play.getWidth() / 2, (play.getHeight() - side) / 2 + 1);
        EXPECT_EQ (centre.getRed(), GetDrawingPalette().GetRoles().record.getRed()) << "the square is in the record colour";
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        // Takes the made-up state away again, so that the clip does not pass for playing or
        // recording once the test is over.
        auto* clip = song->GetTrack (0)->GetClipPattern (2);
        clip->SetRecordingFlag (false);
        clip->SetRecordActive (false);
        clip->SetPlayingFlag (false);
    });
}

// The cases use buttons made on the spot for a track and scene, not those in the grid, so the
// clip's flags alone decide the outcome and no earlier case can leave its mark on the button.
TEST_F (ClipLauncher, TheRecordButtonShowsForTheSelectedClipAndPulsesWhileArmedAndPlaying)
{
    struct Case { const char* name; int track, scene; bool selected, armed, playing; bool visible, pulsing; const char* image; };
    const Case cases[] = {
        { "an empty slot offers recording", 1, 3, false, false, false, true, false, "record_clip_icon.svg" },
        { "an unselected clip hides it", 0, 0, false, false, false, false, false, "record_clip_icon.svg" },
        { "a selected stopped clip", 0, 0, true, false, false, true, false, "record_clip_icon.svg" },
        { "playing, not armed", 0, 0, true, false, true, true, false, "record_clip_icon.svg" },
        { "playing and armed pulses the active icon", 0, 0, true, true, true, true, true, "record_clip_active_icon.svg" },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] {
            RecordClipButton button (c.track, c.scene);
            {
                const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
                // The empty slot (1, 3) has no clip, so there is nothing to set. The button has to
                // cope with that null clip and still show itself, since recording into an empty
                // slot is allowed.
                if (auto* clip = song->GetTrack (c.track)->GetClipPattern (c.scene))
                {
                    clip->SetSelected (c.selected);
                    clip->SetRecordingFlag (c.armed);
                    clip->SetPlayingFlag (c.playing);
                }
            }
            button.UpdateState();
            EXPECT_EQ (button.isVisible(), c.visible) << c.name;
            EXPECT_EQ (button.IsPulsing(), c.pulsing) << c.name;
            // Compares which pixel data the two images share, not their colours. It holds when the
            // button shows the very image that GetSchemeImage hands out for that name, so a
            // look-alike copy would fail.
            EXPECT_EQ (button.GetImage().getPixelData(), GetSchemeImage (c.image).getPixelData()) << c.name;
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            if (auto* clip = song->GetTrack (c.track)->GetClipPattern (c.scene))
            {
                // Clears the two flags that would make the clip look busy. The selection may stay,
                // because each case that has a clip sets it again.
                clip->SetRecordingFlag (false);
                clip->SetPlayingFlag (false);
            }
        });
    }
}

TEST_F (ClipLauncher, ADoubleClickOnTheRecordButtonSendsOneRecordCall)
{
    auto& record = Cell (0, 2)->GetRecordButton();
    // The point near the corner hits the panel of the cell and not one of its buttons, so the
    // click selects the clip without playing or recording it.
    ui.Click (*Cell (0, 2), { 5, 5 });   // selects the clip, which shows its record button
    Deliver();
    ui.Run ([&] { EXPECT_TRUE (record.isVisible()); });
    sent.Take();
    const juce::Point<int> at { record.getWidth() / 2, record.getHeight() / 2 };
    ui.Press (record, at, Mods::leftButtonModifier);
    ui.Release (record, at, {});
    // The arming adds the take's clip pattern, whose notification rebuilds the grid: the
    // second press must still be known as the second of a double click.
    Deliver();
    ui.Press (record, at, Mods::leftButtonModifier, UiHarness::Source::mouse, 0, 100);
    ui.Release (record, at, {});
    int records = 0;
    // The presses also send selects, so the list is filtered for record calls and not compared as
    // a whole. Each match is still checked in full: a second call that switched recording off
    // again would fail both here and in the count.
    for (const auto& line : sent.Take())
        if (line.startsWith ("DT_CLIP_PATTERN DF_RECORD"))
        {
            ++records;
            EXPECT_EQ (line, "DT_CLIP_PATTERN DF_RECORD int:2 bool:true -");
        }
    EXPECT_EQ (records, 1) << "the second press completes a double click";
}

TEST_F (ClipLauncher, ClipsDraggedBetweenSlotsMoveOrCopyThroughTheServerAndUndoBringsThemBack)
{
    const int w = columnWidth;
    // Drags a clip from one slot to another. The points are relative to the source cell, so the
    // target is an offset: from scene 0 to scene 3 in the same row is 3w to the right, from (10,
    // 10) to (10 + 3w, 10). The modifiers are given at the release alone, which is where the
    // choice between move and copy has to be made.
    auto drag = [&] (int track, int scene, int toScene, int toRow, Mods releaseMods) {
        auto* cell = Cell (track, scene);
        ASSERT_NE (cell, nullptr);
        const juce::Point<int> from { 10, 10 };
        const juce::Point<int> to { from.x + (toScene - scene) * w, from.y + (toRow - track) * rowHeight };
        ui.Press (*cell, from, Mods::leftButtonModifier);
        ui.Drag (*cell, { from.x + 15, from.y }, Mods::leftButtonModifier);   // past the threshold: the drag begins
        ui.Drag (*cell, to, Mods::leftButtonModifier);
        ui.Release (*cell, to, releaseMods);
    };
    const juce::String pressCalls = "DT_TRACK DF_SELECT int:0 bool:true - | DT_CLIP_PATTERN DF_SELECT int:0 bool:true bool:true";

    sent.Take();
    drag (0, 0, 3, 0, {});
    // The press selects as any press does, and the drop adds a single call with the target's scene
    // first and its track second. The clip to move is not named, so the selection made by the
    // press is what says which one it is.
    EXPECT_EQ (sent.Take().joinIntoString (" | "), pressCalls + " | DT_CLIP_PATTERN DF_POSITION_XY int:3 int:0 -");
    Deliver();
    EXPECT_EQ (Cell (0, 0), nullptr) << "a move empties the source";
    EXPECT_NE (Cell (0, 3), nullptr);

    // The undo is itself a call to the server, so it is taken off the record before the next drag
    // is compared.
    ui.Run ([&] { CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true)); });
    sent.Take();
    Deliver();
    EXPECT_NE (Cell (0, 0), nullptr) << "undo puts the moved clip back";
    EXPECT_EQ (Cell (0, 3), nullptr);

    // Onto its own slot, or released before the threshold: nothing is sent and the cell stays.
    drag (0, 2, 2, 0, {});
    // Source and target are the same, so the pointer passes the threshold and comes back to where
    // it started. Only the two selects of the press may be on record; a move onto the same slot
    // would otherwise leave a useless step for undo.
    EXPECT_EQ (sent.Take().joinIntoString (" | "), "DT_TRACK DF_SELECT int:0 bool:true - | DT_CLIP_PATTERN DF_SELECT int:2 bool:true bool:true");
    ui.Run ([&] { EXPECT_TRUE (grid->FindCell (0, 2)->isVisible()); });

    // Shift and ctrl copy: four calls, through the real clipboard. The source keeps its clip,
    // the target slot gets one, and undo takes the copy away again.
    drag (0, 0, 1, 0, Mods (Mods::shiftModifier | Mods::ctrlModifier));
    // The order carries the copy. DF_COPY names no clip and takes the one the press selected, so
    // it has to come before the target slot is selected. DF_PASTE then names its target with the
    // track first and the scene second, the reverse of DF_POSITION_XY.
    EXPECT_EQ (sent.Take().joinIntoString (" | "),
               pressCalls + " | DT_CLIP_PATTERN DF_COPY - - - | DT_TRACK DF_SELECT int:0 - - | DT_CLIP_PATTERN DF_SELECT int:1 bool:true -"
                            " | DT_CLIP_PATTERN DF_PASTE int:0 int:1 -");
    Deliver();
    EXPECT_NE (Cell (0, 0), nullptr) << "a copy keeps the source";
    EXPECT_NE (Cell (0, 1), nullptr) << "and fills the slot it was dropped on";
    ui.Run ([&] { CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true)); });
    sent.Take();
    Deliver();
    EXPECT_NE (Cell (0, 0), nullptr);
    EXPECT_EQ (Cell (0, 1), nullptr) << "undo takes the copy away";
}

TEST_F (ClipLauncher, AClipHeldOverATrackThatCannotHoldItShowsTheRedFrameAndTheDropSendsNothing)
{
    auto* cell = Cell (0, 2);
    ASSERT_NE (cell, nullptr);
    const juce::Point<int> from { 10, 10 };
    // The offset is counted from the cell at scene 2, so one column to the right is scene 3. That
    // slot is empty, so it must be the kind of track that refuses the clip and not a clip already
    // there.
    const juce::Point<int> over { from.x + columnWidth, from.y + (audioTrack - 0) * rowHeight };   // slot (audio, 3)
    ui.Press (*cell, from, Mods::leftButtonModifier);
    ui.Drag (*cell, { from.x + 15, from.y }, Mods::leftButtonModifier);
    ui.Drag (*cell, over, Mods::leftButtonModifier);
    // Removes the selects of the press here, so that the empty list expected after the release
    // speaks for the drop alone.
    sent.Take();
    ui.Run ([&] {
        EXPECT_TRUE (grid->IsDraggingClip());
        EXPECT_FALSE (cell->isVisible()) << "the dragged cell hides while it is away";
        const auto shot = UiHarness::Snapshot (*grid);
        const int b = GetDrawingMetrics().border;
        const int x = 3 * columnWidth, y = audioTrack * rowHeight;
        // The frame's top edge, inset by twice the border, half-way along, is red.
        bool red = false;
        // Looks at three neighbouring pixel rows and is content with one red pixel, so the test
        // does not hang on how the line is rounded or smoothed at its edge.
        for (int dy = -1; dy <= 1; ++dy)
        {
            const auto p = shot.getPixelAt (x + columnWidth / 2, y + 2 * b + dy);
            red = red || (p.getRed() > 200 && p.getGreen() < 60 && p.getBlue() < 60);
        }
        EXPECT_TRUE (red);
        const auto inside = shot.getPixelAt (x + columnWidth / 2, y + rowHeight / 2);
        EXPECT_FALSE (inside.getRed() > 200 && inside.getGreen() < 60) << "the frame is an outline only";
        EXPECT_TRUE (UiHarness::MatchesGolden (*board, "../../views/song/golden/clip_grid_refused_drop"));
        // The golden comparison takes a component, so the bare drag image is wrapped in one of
        // exactly its own size.
        juce::ImageComponent image;
        image.setImage (grid->GetDragImage());
        image.setSize (grid->GetDragImage().getWidth(), grid->GetDragImage().getHeight());
        EXPECT_EQ (image.getWidth(), columnWidth);
        EXPECT_TRUE (UiHarness::MatchesGolden (image, "../../views/song/golden/clip_drag_image"));
    });
    ui.Release (*cell, over, {});
    EXPECT_EQ (sent.Take(), juce::StringArray()) << "a refusing track gets nothing";
    ui.Run ([&] {
        EXPECT_TRUE (cell->isVisible()) << "the hidden cell got its release and shows again";
        EXPECT_FALSE (grid->IsDraggingClip());
    });
}

TEST_F (ClipLauncher, BusyClipsDoNotDrag)
{
    ASSERT_TRUE (OpenCapture());
    StartSilentClip();
    RunToBeat (0.5);
    auto* cell = Cell (1, 0);   // the playing silent clip
    ASSERT_NE (cell, nullptr);
    ui.Press (*cell, { 10, 10 }, Mods::leftButtonModifier);
    ui.Drag (*cell, { 25, 10 }, Mods::leftButtonModifier);
    ui.Drag (*cell, { 10 + 2 * columnWidth, 10 }, Mods::leftButtonModifier);
    // A drag that has begun counts as dragging even over a slot that refuses it, as the test
    // before this one shows. A false here therefore means that the playing clip did not start a
    // drag in the first place.
    ui.Run ([&] { EXPECT_FALSE (grid->IsDraggingClip()); });
    sent.Take();
    ui.Release (*cell, { 10 + 2 * columnWidth, 10 }, {});
    EXPECT_EQ (sent.Take(), juce::StringArray());
}

TEST_F (ClipLauncher, ARightClickInPasteModeOpensTheMenuAndPastesNothing)
{
    // The clipboard's handlers have not landed: test handlers answer "can paste" and write the
    // paste down.
    ui.AddTestHandlers ({ DF_CAN_EDIT, DF_CAN_PASTE, DF_PASTE });
    // The answers are given as fixed states, so whether pasting is allowed does not depend on
    // anything having been copied before.
    ui.SetState (DT_CLIP_PATTERN, DF_CAN_PASTE, ServerValue::FromBool (true));
    ui.SetState (DT_CLIP_PATTERN, DF_CAN_EDIT, ServerValue::FromBool (true));
    ui.Run ([&] { CallServer (DT_SONG, DF_PASTE_MODE, ServerValue::FromBool (true)); });
    Deliver();
    sent.Take();
    const juce::StringArray press { "DT_TRACK DF_SELECT int:0 bool:true -", "DT_CLIP_PATTERN DF_SELECT int:2 bool:true bool:true" };

    ui.Click (*Cell (0, 2), { 5, 5 }, Mods::rightButtonModifier);
    auto calls = sent.Take();
    // The call that announces an open menu is not what this test is about. removeString does
    // nothing when the text is not found, so the comparison holds with or without it.
    calls.removeString ("DT_GLOBAL DF_SHOW_MENU - bool:true -");
    EXPECT_EQ (calls, press) << "the menu is the whole answer to a right click";
    ui.Run ([&] {
        auto* popup = PopupWindow::GetShared();
        EXPECT_TRUE (popup->isVisible()) << "the menu opens";
        EXPECT_GE (popup->GetNumRows(), 5) << "Cut, Copy, Paste, a separator and Delete";
        // Closes the menu before the left click below. The Take after it drops whatever closing
        // has sent.
        popup->Hide();
    });
    sent.Take();

    // A left click in paste mode does paste, and the song goes back to select mode.
    ui.Click (*Cell (0, 2), { 5, 5 });
    auto pasted = press;
    // The paste names the scene but no track, so it counts on the track selected by the press.
    // Going back to select mode comes last, which makes paste mode good for one paste.
    pasted.add ("DT_CLIP_PATTERN DF_PASTE - int:2 -");
    pasted.add ("DT_SONG DF_SELECT_MODE bool:true - -");
    EXPECT_EQ (sent.Take(), pasted);
}

TEST_F (ClipLauncher, AnAudioFileDroppedOnAnAudioSlotLoadsItAndBesideTheLastColumnLoadsNothing)
{
    const auto file = ui.GetServer().GetLibrary().getChildFile ("drop.wav");
    ASSERT_TRUE (GeneratedSong::WriteWav (file, 0.5, 1));
    const int y = audioTrack * rowHeight + rowHeight / 2;
    struct Case { const char* name; int x; juce::StringArray calls; };
    const Case cases[] = {
        { "on scene 3", 3 * columnWidth + 5,
          { "DT_TRACK DF_SELECT int:2 - -", "DT_CLIP_PATTERN DF_SELECT int:3 bool:true bool:true",
            "DT_AUDIO_FILE_SOUND DF_LOAD str:" + file.getFullPathName() + " - -" } },
        { "beside the last column", 8 * columnWidth + 5, {} },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] {
            int scenes = CallServerDirect (DT_CLIP_SCENE, DF_LIST_SIZE).GetInt();
            // Column 8 is the ninth, so it lies beyond the last scene as long as there are fewer
            // than nine. With more scenes the second case would drop onto a real slot and test
            // something else.
            ASSERT_LT (scenes, 9) << "the case beside the last column needs fewer scenes";
            EXPECT_TRUE (grid->isInterestedInFileDrag ({ file.getFullPathName() }));
            // Calls the drop handler directly with a point in the grid's own coordinates, as no
            // real file drag from the desktop can be made here. The slot has to be selected before
            // the load, since the load call carries nothing but the path.
            grid->filesDropped ({ file.getFullPathName() }, c.x, y);
        });
        auto calls = sent.Take();
        EXPECT_EQ (calls, c.calls) << c.name;
    }
    ui.Run ([&] {
        EXPECT_FALSE (grid->isInterestedInFileDrag ({ "/tmp/notes.txt" }));
        sent.Take();
        grid->filesDropped ({ file.getParentDirectory().getFullPathName() }, 5, y);
    });
    EXPECT_EQ (sent.Take(), juce::StringArray()) << "a directory is ignored";
}

TEST_F (ClipLauncher, TheSceneMenuOpensOnlyForItsOwnSceneAndAddPartAddsAfterIt)
{
    auto& menu = headers[2]->GetMenuButton();
    auto popupShown = [&] { bool shown = false; ui.Run ([&] { shown = PopupWindow::GetShared()->isVisible(); }); return shown; };
    struct Case { const char* name; ServerValue scene, open; bool opens; };
    const Case cases[] = {
        { "another scene", ServerValue::FromInt (1), ServerValue::FromBool (true), false },
        { "its scene with false", ServerValue::FromInt (2), ServerValue::FromBool (false), false },
        { "its scene", ServerValue::FromInt (2), ServerValue::FromBool (true), true },
    };
    for (const auto& c : cases)
    {
        // Hands the notification to the button as if the server had sent it, which allows the
        // scene and the flag to be varied freely. The popup is shared, so it is hidden after each
        // case; left open, it would spoil the answer for the next.
        ui.Run ([&] { menu.ServerValueChanged (ServerNotification (DT_CLIP_SCENE, DF_SHOW_MENU, c.scene, c.open, {})); });
        EXPECT_EQ (popupShown(), c.opens) << c.name;
        ui.Run ([] { PopupWindow::GetShared()->Hide(); });
    }

    // A left press asks the server for the menu; the server's answer opens it.
    sent.Take();
    ui.Click (menu, { menu.getWidth() / 2, menu.getHeight() / 2 });
    auto calls = sent.Take();
    calls.removeString ("DT_GLOBAL DF_SHOW_MENU - bool:true -");
    EXPECT_EQ (calls, juce::StringArray ({ "DT_CLIP_SCENE DF_SELECT int:2 - -", "DT_CLIP_SCENE DF_SELECT int:2 - -",
                                           "DT_CLIP_SCENE DF_SHOW_MENU int:2 bool:true -" }));

    int before = 0, after = 0;
    juce::String third;
    ui.Run ([&] {
        before = CallServerDirect (DT_CLIP_SCENE, DF_LIST_SIZE).GetInt();
        // Names scene 3 as a marker. A part added after scene 2 takes number 3 and pushes the
        // marked scene to 4, which is where the name is looked for below. Looking at the count
        // alone would not show where the part went.
        CallServer (DT_CLIP_SCENE, DF_NAME, ServerValue::FromInt (3), ServerValue::FromString ("Old third"));
        // Reports the chosen item the way a closing popup does, so the test does not depend on the
        // row at which Add Part is drawn.
        menu.modalStateFinished (ClipSceneMenuButton::addPartItem);
    });
    EXPECT_EQ (sent.Take().contains ("DT_CLIP_SCENE DF_ADD int:3 - -"), true);
    Deliver();
    ui.Run ([&] {
        after = CallServerDirect (DT_CLIP_SCENE, DF_LIST_SIZE).GetInt();
        third = CallServerDirect (DT_CLIP_SCENE, DF_NAME, ServerValue::FromInt (4)).GetString();
    });
    EXPECT_EQ (after, before + 1);
    EXPECT_EQ (third, "Old third") << "the new part goes after the scene whose menu was used";
}

TEST_F (ClipLauncher, TheGridWindowShowsTheServersSettingsAndSendsTheChosenOnes)
{
    auto window = ui.Make<GridWindow>();
    ui.Run ([&] {
        // Both values are set before the window opens and are ones its boxes do not list. The
        // boxes then have to fall back to an entry of their own instead of showing nothing.
        CallServer (DT_SONG, DF_QUANTIZE_ON_RECORD, ServerValue::FromDouble (0.75));
        CallServer (DT_PATTERN, DF_LAUNCH_BEAT, {}, ServerValue::FromInt (3));
        window->Show (headers[0].get(), FloatingWindow::placeBelow);
    });
    Deliver();
    ui.Run ([&] {
        EXPECT_EQ (window->getWidth(), 336);
        EXPECT_EQ (window->getHeight(), 291);
        EXPECT_EQ (window->GetQuantizeBox().GetShownText(), "Off") << "0.75 is not offered";
        EXPECT_EQ (window->GetLaunchBeatBox().GetShownText(), "1 Bar") << "3 is not offered";
    });
    sent.Take();
    struct Case { int index; const char* call; int bars; };
    // The index is not the number of bars: index 3 sends 4. The order is chosen so that each pick
    // differs from the entry shown before it, starting from "1 Bar" at index 1, then 0, 3 and 1. A
    // box that ignores an unchanged pick would still send each time.
    const Case cases[] = { { 0, "DT_PATTERN DF_LAUNCH_BEAT - int:0 -", 0 }, { 3, "DT_PATTERN DF_LAUNCH_BEAT - int:4 -", 4 },
                           { 1, "DT_PATTERN DF_LAUNCH_BEAT - int:1 -", 1 } };
    for (const auto& c : cases)
    {
        ui.Run ([&] { window->GetLaunchBeatBox().SetSelectedIndex (c.index, true); });
        ui.Flush();
        EXPECT_EQ (sent.Take(), juce::StringArray ({ c.call }));
        // Reads the song as well, so the test proves that the call has taken effect and not just
        // that it was sent.
        ui.Run ([&] { EXPECT_EQ (song->GetPatternLaunchBeat(), c.bars); });
    }
    ui.Run ([&] { window->GetQuantizeBox().SetSelectedIndex (3, true); });
    ui.Flush();
    EXPECT_EQ (sent.Take(), juce::StringArray ({ "DT_SONG DF_QUANTIZE_ON_RECORD real:0.25000 - -" }));
    // The toggles show the server's state from their first poll on: polled here, as a loaded
    // machine's timer may or may not have done before the picture.
    ui.Run ([&] {
        window->GetSnapToggle().timerCallback();
        window->GetOverdubToggle().timerCallback();
        EXPECT_EQ (window->GetSnapToggle().getButtonText(), CallServerDirect (DT_SONG, DF_SNAP_TO_GRID).GetBool() ? "On" : "Off");
        EXPECT_EQ (window->GetOverdubToggle().getButtonText(), CallServerDirect (DT_SONG, DF_OVERDUB).GetBool() ? "On" : "Off");
        EXPECT_TRUE (UiHarness::MatchesGolden (*window, "../../views/song/golden/grid_window"));
    });
    sent.Take();   // the polls
    ui.Run ([&] { window->Hide(); });
    EXPECT_EQ (sent.Take(), juce::StringArray ({ "DT_SONG DF_SHOW_GRID_WINDOW - bool:false -" }));
}

TEST_F (ClipLauncher, TheGridAndItsHeadersAsAMusicianSeesThem)
{
    ASSERT_TRUE (OpenCapture());
    ui.Click (*Cell (0, 2), { 5, 5 });   // selected: the outline and the record button
    Deliver();
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (*board, "../../views/song/golden/clip_grid")); });

    // Taller rows leave room for the clips' pictures.
    ui.Run ([&] {
        grid->SetRowHeight (2 * rowHeight);
        EXPECT_TRUE (UiHarness::MatchesGolden (*board, "../../views/song/golden/clip_grid_pictures"));
        // Back to the usual height before the clip is queued, so the third picture is taken with
        // the same layout as the first.
        grid->SetRowHeight (rowHeight);
    });

    // Queued: clip (1, 2) waits for the bar with its pulsing ring, drawn at full strength (its
    // phase is set back there, as a blink tick may come before the snapshot on a busy machine).
    StartSilentClip();
    RunToBeat (2.0);
    auto& play = Cell (1, 2)->GetPlayButton();
    ui.Click (play, { play.getWidth() / 2, play.getHeight() / 2 });
    Deliver();
    ui.Run ([&] {
        auto& meter = play.GetProgressMeter();
        ASSERT_TRUE (meter.isVisible());
        // The playing clip's ring shows where the song is from its next poll: polled here, as a
        // loaded machine's timer may or may not have done before the picture.
        Cell (1, 0)->GetPlayButton().GetProgressMeter().timerCallback();
        meter.StartPulsing();
        // The rings are animated: their edges' blending may differ a little between runs.
        EXPECT_TRUE (UiHarness::MatchesGolden (*board, "../../views/song/golden/clip_grid_queued", 1.0f, 16));
        // The blink: the ring's strongest pixel fades with the meter's opacity on each tick.
        auto strongest = [&] {
            // Takes the highest alpha in the picture of the meter. As a maximum it does not depend
            // on where the ring is drawn or how far round it has got.
            const auto shot = UiHarness::Snapshot (meter);
            int best = 0;
            for (int y = 0; y < shot.getHeight(); ++y)
                for (int x = 0; x < shot.getWidth(); ++x)
                    best = juce::jmax (best, (int) shot.getPixelAt (x, y).getAlpha());
            return best;
        };
        const int full = strongest();
        // Five ticks take the opacity from 1 to 0.5, a tenth per tick on average. With a strongest
        // alpha of 255 the ring should then reach 127.5, and the tolerance of 3 allows for
        // rounding while drawing.
        for (int t = 0; t < 5; ++t)
            meter.timerCallback();
        EXPECT_NEAR (meter.GetOpacity(), 0.5f, 1e-5f);
        EXPECT_NEAR (strongest(), full * 0.5, 3.0) << "five ticks halve the ring";
    });
}

TEST_F (ClipLauncher, TheSelectionCellMarksASelectedEmptySlotOfANormalTrackOnly)
{
    struct Case { const char* name; int track, scene; bool shown; };
    const Case cases[] = {
        { "an empty slot of an instrument track", 1, 3, true },
        { "a used slot", 0, 0, false },
        { "a send track", sendTrack, 1, false },
        { "the master track", sendTrack + 1, 1, false },
        { "an empty slot of the audio track", audioTrack, 3, true },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] {
            // The track is selected before the slot because the clip call carries a scene and no
            // track. The other way round, the scene would be selected on the track of the case
            // before.
            CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (c.track), ServerValue::FromBool (true));
            CallServer (DT_CLIP_PATTERN, DF_SELECT, ServerValue::FromInt (c.scene), ServerValue::FromBool (true), ServerValue::FromBool (true));
        });
        Deliver();
        ui.Run ([&] {
            auto& cell = grid->GetSelectionCell();
            EXPECT_EQ (cell.isVisible(), c.shown) << c.name;
            if (c.shown)
            {
                EXPECT_EQ (cell.getBounds(), juce::Rectangle<int> (c.scene * columnWidth, c.track * rowHeight, columnWidth, rowHeight)) << c.name;
                EXPECT_TRUE (cell.GetAddButton().isVisible()) << c.name;
                EXPECT_EQ (cell.GetTrack(), c.track) << c.name;
            }
        });
    }

    // The add button of an instrument track's empty slot makes a clip there, which gets a cell.
    ui.Run ([&] {
        CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (1), ServerValue::FromBool (true));
        CallServer (DT_CLIP_PATTERN, DF_SELECT, ServerValue::FromInt (3), ServerValue::FromBool (true), ServerValue::FromBool (true));
    });
    Deliver();
    sent.Take();
    auto& add = grid->GetSelectionCell().GetAddButton();
    ui.Click (add, { add.getWidth() / 2, add.getHeight() / 2 });
    Deliver();
    // The click also sends its own selects, so the add call is looked for in the list and not
    // compared with the whole of it.
    EXPECT_TRUE (sent.Take().contains ("DT_CLIP_PATTERN DF_ADD int:3 - -"));
    EXPECT_NE (Cell (1, 3), nullptr) << "the new clip has its cell";
    ui.Run ([&] { EXPECT_FALSE (grid->GetSelectionCell().isVisible()) << "the slot is used now"; });
}

TEST_F (ClipLauncher, RecordingIntoAnEmptySlotAddsADrumTracksClipFirst)
{
    ui.Run ([&] {
        {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            song->AddNewTrack (2, {});   // a drum track, after the send track
        }
        // The track was put straight into the model, past the server's calls, so the grid is told
        // by hand to build its cells again.
        grid->RebuildCells();
    });
    int drumTrack = -1;
    ui.Run ([&] {
        // Finds the new track by its kind and not by a fixed number, so the test does not depend
        // on where the song inserts it among the send and master tracks. The kind is a set of
        // bits, hence the mask.
        for (int t = 0; t < song->GetCount(); ++t)
            if ((song->GetTrack (t)->GetType() & TrackData::drumSamplerKind) != 0)
                drumTrack = t;
    });
    ASSERT_GE (drumTrack, 0);
    struct Case { const char* name; int track; juce::StringArray calls; };
    const Case cases[] = {
        { "an instrument track", 1, { "DT_CLIP_PATTERN DF_RECORD int:3 bool:true -" } },
        { "a drum track", drumTrack, { "DT_CLIP_PATTERN DF_ADD int:3 - -", "DT_CLIP_PATTERN DF_RECORD int:3 bool:true -" } },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] {
            // Brings the row of the track to the top. The drum track comes late in the list, and
            // its record button has to be on screen before it can be clicked.
            grid->SetFirstRow (c.track);
            CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (c.track), ServerValue::FromBool (true));
            CallServer (DT_CLIP_PATTERN, DF_SELECT, ServerValue::FromInt (3), ServerValue::FromBool (true), ServerValue::FromBool (true));
        });
        Deliver();
        auto& record = grid->GetSelectionCell().GetRecordButton();
        ui.Run ([&] { ASSERT_TRUE (record.isShowing()) << c.name; });
        sent.Take();
        ui.Click (record, { record.getWidth() / 2, record.getHeight() / 2 });
        auto calls = sent.Take();
        calls.removeRange (0, 2);   // the press's two selects
        EXPECT_EQ (calls, c.calls) << c.name;
        // Recording has started the song, so it is stopped before the next case, which would
        // otherwise begin with a running transport.
        ui.Run ([&] { CallServer (DT_SONG, DF_STOP, {}, ServerValue::FromBool (true)); });
        Deliver();
        ui.Advance (2000);   // the next case's press is no double click
    }
}

TEST_F (ClipLauncher, APictureIsDrawnAgainOnlyWhenTheNotesChangeAndTheDrawModeSwitchesToTheLevel)
{
    // At the smallest row height the button row takes the whole cell; a taller row has room.
    ui.Run ([&] { grid->SetRowHeight (2 * rowHeight); });
    auto* cell = Cell (0, 0);
    ASSERT_NE (cell, nullptr);
    int renders = 0;
    ui.Run ([&] {
        EXPECT_EQ (cell->GetDisplayMode(), ClipPatternControl::drawPatternAndWaveScroller);
        EXPECT_TRUE (cell->GetPicture().isVisible()) << "a stopped clip shows its picture";
        // The picture is checked by counting how often it was drawn, because a needless redraw
        // would look the same on screen. The counter is read first, as building the cell may
        // already have drawn it.
        renders = cell->GetPictureRenders();
        for (int i = 0; i < 3; ++i)
            cell->timerCallback();
        EXPECT_EQ (cell->GetPictureRenders(), renders) << "plain ticks draw nothing";
        {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            // Adds the note in the model without any notification, so the cell has to discover it
            // on its own tick by comparing the number of notes with the last one it drew.
            song->GetTrack (0)->GetClipPattern (0)->AddNote (64, 1.0, 1.5);
        }
        cell->timerCallback();
        EXPECT_EQ (cell->GetPictureRenders(), renders + 1) << "a new note count draws once";
        cell->timerCallback();
        EXPECT_EQ (cell->GetPictureRenders(), renders + 1);
    });

    // The note shows: the picture has a pixel of another colour than the scene's fill.
    ui.Run ([&] {
        // Takes the top left pixel as the background and stops both loops at the first pixel that
        // differs. An empty picture has a single colour and would leave drawn false.
        const auto image = cell->GetPicture().getImage();
        const auto fill = image.getPixelAt (0, 0);
        bool drawn = false;
        for (int x = 0; x < image.getWidth() && ! drawn; ++x)
            for (int y = 0; y < image.getHeight() && ! drawn; ++y)
                drawn = image.getPixelAt (x, y) != fill;
        EXPECT_TRUE (drawn);
    });

    // While the clip plays, mode 3 shows the track's level instead.
    ASSERT_TRUE (OpenCapture());
    StartSilentClip();
    RunToBeat (0.5);
    ui.Run ([&] {
        auto* playing = grid->FindCell (1, 0);
        ASSERT_NE (playing, nullptr);
        // The cell changes from picture to level on its tick, so one is given by hand and the test
        // need not wait for the timer.
        playing->timerCallback();
        EXPECT_FALSE (playing->GetPicture().isVisible());
        EXPECT_TRUE (playing->GetLevelScroller().isVisible());
        EXPECT_EQ (playing->GetLevelScroller().GetIndex(), 1) << "the scroller shows its own track's level";
    });

    // The draw mode through the server: 1 keeps the picture even while playing.
    ui.Run ([&] { CallServer (DT_CLIP_PATTERN, DF_DRAW_MODE, ServerValue::FromInt (1)); });
    Deliver();
    ui.Run ([&] {
        auto* playing = grid->FindCell (1, 0);
        EXPECT_EQ (playing->GetDisplayMode(), ClipPatternControl::drawPattern);
        EXPECT_TRUE (playing->GetPicture().isVisible());
        EXPECT_FALSE (playing->GetLevelScroller().isVisible());
        // Returns to mode 3, the one the test started in, so the setting does not stay changed on
        // the server.
        CallServer (DT_CLIP_PATTERN, DF_DRAW_MODE, ServerValue::FromInt (3));
    });
    Deliver();
}

TEST_F (ClipLauncher, AFrozenTracksClipsOfferToUnfreezeShowTheFrozenLookAndDoNotDrag)
{
    const auto file = ui.GetServer().GetLibrary().getChildFile ("frozen.wav");
    ASSERT_TRUE (GeneratedSong::WriteWav (file, 2.0, 3));
    juce::Colour before;
    ui.Run ([&] {
        grid->SetRowHeight (2 * rowHeight);
        // The colour is taken before freezing, from the same point of the same cell as afterwards.
        // The expected result is then this colour with the frozen colour laid over it, which holds
        // for whatever colour the scene has.
        before = UiHarness::Snapshot (*grid->FindCell (1, 2)).getPixelAt (columnWidth / 2, 2 * rowHeight - 10);
        {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            auto* track = song->GetTrack (1);
            track->Freeze (file, false);
            // The clips of track 1 are at scenes 0 and 2, and they are frozen along with their
            // track. As the model is changed directly, the notification after the block is what
            // makes the grid look again.
            for (int s : { 0, 2 })
                track->GetClipPattern (s)->Freeze (file, false);
        }
        NotifyGui (DT_TRACK, DF_FREEZE);
    });
    Deliver();
    ASSERT_TRUE (CallServerDirect (DT_TRACK, DF_FREEZE, ServerValue::FromInt (1)).GetBool());

    auto* cell = Cell (1, 2);
    ASSERT_NE (cell, nullptr);
    ui.Run ([&] {
        const auto after = UiHarness::Snapshot (*cell).getPixelAt (columnWidth / 2, 2 * rowHeight - 10);
        EXPECT_EQ (after, before.overlaidWith (ClipLauncherLook::Get().frozen)) << "the panel carries the frozen overlay";
        EXPECT_FALSE (cell->GetRecordButton().isVisible()) << "a frozen clip cannot record";
    });

    // A press offers to unfreeze and does nothing else; a drag does not start.
    sent.Take();
    ui.Press (*cell, { 10, 10 }, Mods::leftButtonModifier);
    ui.Drag (*cell, { 25, 10 }, Mods::leftButtonModifier);
    // The target is the empty slot (1, 3) on the clip's own track, which an unfrozen clip could be
    // dropped on, so the frozen state has to be what holds the drag back.
    ui.Drag (*cell, { 10 + columnWidth, 10 }, Mods::leftButtonModifier);
    ui.Run ([&] { EXPECT_FALSE (grid->IsDraggingClip()) << "frozen clips do not drag"; });
    ui.Release (*cell, { 10 + columnWidth, 10 }, {});
    ui.Flush();
    EXPECT_EQ (sent.Take(), juce::StringArray ({ "DT_TRACK DF_SELECT int:1 bool:true -", "DT_CLIP_PATTERN DF_SELECT int:2 bool:true bool:true" }));
    ui.Run ([&] {
        EXPECT_EQ (ui.GetDialogs().GetSize(), 1) << "the unfreeze dialog";
        ui.GetDialogs().CloseAllDialogs();
    });

    // An empty slot of the frozen track is not offered.
    ui.Run ([&] {
        // The same slot gets its selection cell in the test for empty slots, so the frozen track
        // is the one difference that can hide it here.
        CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (1), ServerValue::FromBool (true));
        CallServer (DT_CLIP_PATTERN, DF_SELECT, ServerValue::FromInt (3), ServerValue::FromBool (true), ServerValue::FromBool (true));
    });
    Deliver();
    ui.Run ([&] { EXPECT_FALSE (grid->GetSelectionCell().isVisible()); });
}

TEST_F (ClipLauncher, PartFollowOutlinesItsHeaderAndOffersTheLoopCounts)
{
    // Opens the menu, counts its rows and closes it again. The popup is shared, so leaving it open
    // would get in the way of what comes next.
    auto rows = [&] (int scene) {
        int n = 0;
        ui.Run ([&] {
            headers[(size_t) scene]->GetMenuButton().ShowMenu();
            n = PopupWindow::GetShared()->GetNumRows();
            PopupWindow::GetShared()->Hide();
        });
        return n;
    };
    // Reads a pixel on the left side of the header, one border width in and half-way down. The
    // outline passes there, while the texts and buttons of the header lie further in.
    auto edge = [&] (int scene) {
        juce::Colour c;
        const int b = GetDrawingMetrics().border;
        ui.Run ([&] { c = UiHarness::Snapshot (*headers[(size_t) scene]).getPixelAt (b, GetHeaderHeight() / 2); });
        return c;
    };
    // Row count and edge colour are taken before follow is switched on. The test compares with
    // them twice, once to see the change and once to see that switching off takes it back
    // completely.
    const int plainRows = rows (1);
    const auto plainEdge = edge (1);
    ui.Run ([&] {
        CallServer (DT_CLIP_SCENE, DF_FOLLOW_PLAY_CURSOR, ServerValue::FromInt (1), ServerValue::FromBool (true));
        CallServer (DT_CLIP_SCENE, DF_LOOP_COUNT, ServerValue::FromInt (1), ServerValue::FromInt (3));
    });
    Deliver();
    EXPECT_EQ (rows (1), plainRows + 1) << "the loop-count sub-menu shows while Part Follow is on";
    const auto followEdge = edge (1);
    EXPECT_NE (followEdge, plainEdge);
    EXPECT_GT (followEdge.getGreen(), followEdge.getRed()) << "the outline is the selection colour";

    // A pick in the sub-menu sends its count.
    sent.Take();
    // Picks a count other than the 3 that was set above, so the 5 in the call can come from
    // nothing but the chosen item.
    ui.Run ([&] { headers[1]->GetMenuButton().modalStateFinished (70205); });
    EXPECT_EQ (sent.Take(), juce::StringArray ({ "DT_CLIP_SCENE DF_LOOP_COUNT int:1 int:5 -" }));

    ui.Run ([&] { CallServer (DT_CLIP_SCENE, DF_FOLLOW_PLAY_CURSOR, ServerValue::FromInt (1), ServerValue::FromBool (false)); });
    Deliver();
    EXPECT_EQ (edge (1), plainEdge) << "switching follow off repaints the header without the outline";
    EXPECT_EQ (rows (1), plainRows);
}

TEST_F (ClipLauncher, TheSceneMenusItemsSendTheirCallsForTheirScene)
{
    struct Case { int item; juce::StringArray calls; int dialogs; };
    // Follow, duplicate and copy send one call each and open nothing. Rename and colour first need
    // an answer from the user, so they open a dialog and send nothing yet.
    const Case cases[] = {
        { ClipSceneMenuButton::followItem, { "DT_CLIP_SCENE DF_FOLLOW_PLAY_CURSOR int:1 bool:true -" }, 0 },
        { ClipSceneMenuButton::duplicateItem, { "DT_CLIP_SCENE DF_DUPLICATE int:1 - -" }, 0 },
        { ClipSceneMenuButton::copyItem, { "DT_CLIP_SCENE DF_COPY int:1 - -" }, 0 },
        { ClipSceneMenuButton::renameItem, {}, 1 },
        { ClipSceneMenuButton::colourItem, {}, 1 },
    };
    auto& menu = headers[1]->GetMenuButton();
    for (const auto& c : cases)
    {
        sent.Take();
        ui.Run ([&] { menu.modalStateFinished (c.item); });
        ui.Flush();
        EXPECT_EQ (sent.Take(), c.calls) << c.item;
        ui.Run ([&] {
            EXPECT_EQ (ui.GetDialogs().GetSize(), c.dialogs) << c.item;
            // Closes the dialog so that the count starts from zero for the next case.
            ui.GetDialogs().CloseAllDialogs();
        });
        ui.Flush();
    }
    // Asks the server for the setting itself, which shows that the first item's call took effect
    // and that duplicating and copying the scene afterwards left it alone.
    ui.Run ([&] { EXPECT_TRUE (CallServerDirect (DT_CLIP_SCENE, DF_FOLLOW_PLAY_CURSOR, ServerValue::FromInt (1)).GetBool()); });
}

TEST_F (ClipLauncher, TheGridFollowsTheScenesViewportAndItsColumnWidthAndShowsTheMasterForAHiddenSend)
{
    // Returns an empty rectangle when there is no such cell, so a lost cell shows up as a failed
    // comparison and not as a crash.
    auto bounds = [&] (int track, int scene) {
        juce::Rectangle<int> r;
        ui.Run ([&] { if (auto* cell = grid->FindCell (track, scene)) r = cell->getBounds(); });
        return r;
    };
    struct Case { const char* name; std::function<void()> act; int firstScene; double width; };
    // The cases build on one another: the width of 100 set by the first has to last through the
    // other three. At scene 1.2 the first column is scene 1, so the cell of scene 2 sits at x = (2
    // - 1) * 100 = 100.
    const Case cases[] = {
        { "the clip scenes' grid size sets the column width",
          [&] { NotifyGui (DT_CLIP_SCENE, DF_GRID_SIZE, ServerValue::FromDouble (100.0)); }, 0, 100.0 },
        { "the pattern editor's grid size leaves it",
          [&] { NotifyGui (DT_PATTERN, DF_GRID_SIZE, ServerValue::FromDouble (50.0)); }, 0, 100.0 },
        { "scrolled to scene 1.2: the grid starts at scene 1",
          [&] { ui.SetViewport (DT_CLIP_SCENE, { 0.0, 0.0, 1.2, 4.2 }); NotifyGui (DT_CLIP_SCENE, DF_VIEWPORT_START); }, 1, 100.0 },
        { "1.4 rounds to the same scene",
          [&] { ui.SetViewport (DT_CLIP_SCENE, { 0.0, 0.0, 1.4, 4.4 }); NotifyGui (DT_CLIP_SCENE, DF_VIEWPORT_START); }, 1, 100.0 },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] { c.act(); });
        Deliver();
        ui.Run ([&] {
            EXPECT_EQ (grid->GetFirstScene(), c.firstScene) << c.name;
            EXPECT_EQ (grid->GetColumnWidth(), c.width) << c.name;
        });
        const int w = (int) c.width;
        EXPECT_EQ (bounds (0, 2), juce::Rectangle<int> ((2 - c.firstScene) * w, 0, w, rowHeight)) << c.name;
    }

    // With the master shown and the sends hidden, the send track's row is the master's.
    ui.Run ([&] {
        CallServer (DT_SONG, DF_SHOW_MASTER_TRACK, {}, ServerValue::FromBool (true));
        CallServer (DT_SONG, DF_SHOW_SEND_TRACKS, {}, ServerValue::FromBool (false));
        // The last case left the grid at scene 1, so x = 5 falls into that scene and not into
        // scene 0. The same point is asked twice, with the sends hidden and then shown, so the
        // setting alone changes the track that is returned.
        const auto [scene, track] = grid->CellAt ({ 5, sendTrack * rowHeight + 5 });
        EXPECT_EQ (track, song->GetCount() - 1) << "the master track, last of the list";
        EXPECT_EQ (scene, 1);
        CallServer (DT_SONG, DF_SHOW_SEND_TRACKS, {}, ServerValue::FromBool (true));
        EXPECT_EQ (grid->CellAt ({ 5, sendTrack * rowHeight + 5 }).second, sendTrack);
    });
}

TEST_F (ClipLauncher, ALessonStepForThePatternEditorHighlightsTheSelectedClipsPanel)
{
    ui.Click (*Cell (0, 2), { 5, 5 });
    Deliver();
    // Drops highlights from earlier steps, so the comparison at the end sees just the one made by
    // this step.
    ui.TakeHighlights();
    LessonStepAddress step;
    step.dataType = DT_PATTERN;
    step.function = DF_SHOW_PATTERN_EDITOR;
    juce::String expected;
    ui.Run ([&] {
        auto* selected = grid->FindCell (0, 2);
        auto* other = grid->FindCell (0, 0);
        EXPECT_FALSE (other->HighlightLessonStep (step)) << "only the selected clip answers";
        EXPECT_TRUE (selected->HighlightLessonStep (step));
        const auto& m = GetDrawingMetrics();
        const auto whole = selected->getScreenBounds();
        // The highlight covers the cell without its button row, which takes the control height and
        // two borders at the bottom. With a border of 2 and a control height of 24, for example, a
        // cell 60 high leaves 32. The point after the arrow is the centre of the whole cell, not
        // of this smaller area.
        const auto area = whole.withHeight (whole.getHeight() - (2 * m.border + m.controlHeight));
        expected = juce::String (area.getX()) + " " + juce::String (area.getY()) + " " + juce::String (area.getWidth()) + " "
                 + juce::String (area.getHeight()) + " -> " + juce::String (whole.getCentreX()) + " " + juce::String (whole.getCentreY());
    });
    EXPECT_EQ (ui.TakeHighlights(), juce::StringArray ({ expected }));
}
