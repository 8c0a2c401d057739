// The song screen's frame on a real window and the real server: the layout that its flags
// give, the inspector column and its strip, the on-screen input, the mixer's slide, the editor
// area's sub-view and its follow-play-cursor steps, and the thumbnail a save writes.

#include "tests/views/song/SongFrameFixture.h"

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/InternalPluginFactory.h"
#include "plugins/InternalPluginType.h"

#include <csignal>
#include <sys/resource.h>

namespace
{
using Rect = juce::Rectangle<int>;

// GoogleTest builds a new fixture object for each TEST_F, so every test starts from the song and
// the view that SetUp makes. The rows of a table inside one test share that view, though, and
// several tables below depend on the order of their rows.
class SongViewLayout : public SongFrameTest
{
};
}

// Each row sets the flags through the server, lays the view out and compares the bounds with
// numbers worked out by hand. At height 600 the strip starts at 46 + 3 = 49 and leaves 40 for the
// mixer button, so it is 600 - 49 - 40 = 511 high. With a pattern or plug-in editor up it takes
// those 40 as well, which gives 551.
TEST_F (SongViewLayout, TheFrameFollowsTheServersFlags)
{
    // At scale 1: W 65, H 40, b 3, transport 46; columns 148 + 15 - 6 and 223 + 15 - 6; the
    // on-screen input takes round (0.35 h) unless that leaves the editor under 322 + 40.
    enum Inspector { none, trackInspector, patternInspector };
    struct Case
    {
        const char* name;
        bool patternEditor, pluginEditor;
        Inspector inspector;
        bool mixer, onscreen;
        int h;
        // The expected results start here. A column of 0 means that no inspector is shown, and the
        // editor begins at 65 + column, so 157 puts it at 222 and leaves it 800 - 222 = 578 wide.
        // The toggle target is DT_PATTERN in the rows with a pattern editor up and DT_TRACK in the
        // others.
        int toggleHeight, column, toggleTarget;
        Rect editor, input;   // an empty input: hidden
        bool fullHeight, mixerShown;
    };
    // In the row at height 500 the input wants 0.35 * 500 = 175, which would leave 325, less than
    // 362. It therefore runs from 49 to the bottom, 451 high, and the editor keeps the 3 pixels
    // between 46 and 49. In the row where the mixer is shown the on-screen input flag is set too,
    // yet the input stays hidden.
    const Case cases[] = {
        { "plain track view", false, false, none, false, false, 600, 511, 0, DT_TRACK, { 65, 46, 735, 554 }, {}, false, false },
        { "the track inspector", false, false, trackInspector, false, false, 600, 511, 157, DT_TRACK, { 222, 46, 578, 554 }, {},
          false, false },
        { "a pattern editor with its inspector", true, false, patternInspector, false, false, 600, 551, 232, DT_PATTERN,
          { 297, 46, 503, 554 }, {}, false, false },
        { "a pattern editor hides the track inspector", true, false, trackInspector, false, false, 600, 551, 0, DT_PATTERN,
          { 65, 46, 735, 554 }, {}, false, false },
        { "the plug-in editor keeps the track inspector", false, true, trackInspector, false, false, 600, 551, 157, DT_TRACK,
          { 222, 46, 578, 554 }, {}, false, false },
        { "the on-screen input below the editor", false, false, none, false, true, 600, 511, 0, DT_TRACK, { 65, 46, 735, 344 },
          { 65, 390, 735, 210 }, false, false },
        { "beside the inspector", false, false, trackInspector, false, true, 600, 511, 157, DT_TRACK, { 222, 46, 578, 344 },
          { 222, 390, 578, 210 }, false, false },
        { "full height when the editor has no room", false, false, none, false, true, 500, 411, 0, DT_TRACK, { 65, 46, 735, 3 },
          { 65, 49, 735, 451 }, true, false },
        // At 557 the input's 195 leaves exactly 322 + 40; one pixel less and it takes it all.
        { "just room at 557", false, false, none, false, true, 557, 468, 0, DT_TRACK, { 65, 46, 735, 316 },
          { 65, 362, 735, 195 }, false, false },
        { "no room at 556", false, false, none, false, true, 556, 467, 0, DT_TRACK, { 65, 46, 735, 3 },
          { 65, 49, 735, 507 }, true, false },
        { "the mixer covers the editor and hides the inspector", false, false, trackInspector, true, true, 600, 511, 0,
          DT_TRACK, { 65, 46, 735, 554 }, {}, false, true },
        { "not with the plug-in editor up", false, true, none, true, false, 600, 551, 0, DT_TRACK, { 65, 46, 735, 554 }, {},
          false, false },
    };
    // The rows run on one view and one server, so each row sets all six flags and the height. A
    // flag left out here would keep its value from the row before.
    for (const auto& c : cases)
    {
        // Hiding the mixer brings the track view back, so it goes first.
        Set (DT_SONG, DF_SHOW_MIXER_VIEW, c.mixer);
        Set (DT_GLOBAL, DF_SHOW_PLUGIN_EDITOR, c.pluginEditor);
        Set (DT_PATTERN, DF_SHOW_PATTERN_EDITOR, c.patternEditor);
        Set (DT_TRACK, DF_SHOW_INSPECTOR, c.inspector == trackInspector);
        // The two inspector flags are separate on the server. The enum lets a row switch on one at
        // most, and the other is cleared here. A track inspector flag with a pattern editor up
        // must give a column of 0.
        Set (DT_PATTERN, DF_SHOW_INSPECTOR, c.inspector == patternInspector);
        Set (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT, c.onscreen);
        // Most rows stay at height 600, and JUCE calls resized only when the size changes, so this
        // call alone would not lay the frame out again. That is why resized is also called
        // directly below.
        SetHeight (c.h);
        // Every flag is read again at a relayout.
        ui.Run ([&] { view->resized(); });
        Deliver();
        ui.Run ([&] {
            // The calls above may act on more than their own flag, as hiding the mixer does.
            // Reading both editor flags back shows that the row really is in the state that its
            // expected numbers assume.
            EXPECT_EQ (CallServerDirect (DT_GLOBAL, DF_SHOW_PLUGIN_EDITOR).GetBool(), c.pluginEditor) << c.name;
            EXPECT_EQ (CallServerDirect (DT_PATTERN, DF_SHOW_PATTERN_EDITOR).GetBool(), c.patternEditor) << c.name;
            auto& v = *view;
            EXPECT_EQ (v.transportView.getBounds(), Rect (0, 0, 800, 46)) << c.name;
            EXPECT_EQ (v.inspectorToggle.getBounds(), Rect (0, 49, 65, c.toggleHeight)) << c.name;
            EXPECT_EQ (v.inspectorToggle.GetTarget(), c.toggleTarget) << c.name;
            EXPECT_EQ (v.inspectorView.GetDesiredWidth(), c.column) << c.name;
            EXPECT_EQ (v.inspectorView.isVisible(), c.column > 0 && ! c.mixerShown) << c.name;
            if (c.column > 0)
            {
                EXPECT_EQ (v.inspectorView.getBounds(), Rect (65, 49, c.column, c.toggleHeight)) << c.name;
            }
            EXPECT_EQ (v.editorView.getBounds(), c.editor) << c.name;
            // The mixer hides the editor but does not take its place in the layout: the bounds
            // checked above are still the full 735 by 554 in that row.
            EXPECT_EQ (v.editorView.isVisible(), ! c.mixerShown) << c.name;
            EXPECT_EQ (v.mixerView.isVisible(), c.mixerShown) << c.name;
            if (c.mixerShown)
            {
                // The mixer spans the whole width, strip included, from under the transport bar to
                // the bottom: 46 + 554 = 600.
                EXPECT_EQ (v.mixerView.getBounds(), Rect (0, 46, 800, 554)) << c.name;
            }
            EXPECT_EQ (v.onscreenInput.isVisible(), ! c.input.isEmpty()) << c.name;
            if (! c.input.isEmpty())
            {
                EXPECT_EQ (v.onscreenInput.getBounds(), c.input) << c.name;
                EXPECT_EQ (v.onscreenInput.IsFullHeight(), c.fullHeight) << c.name;
                EXPECT_EQ (v.onscreenInput.IsResizeBarShown(), ! c.fullHeight) << c.name;
            }
            // The mixer button sits under the strip, out of sight while an editor is up.
            EXPECT_EQ (v.mixerButton.getBounds(), Rect (0, 49 + c.toggleHeight, 65, 40)) << c.name;
            // The button goes by the mixer flag and not by whether the mixer is visible. In the
            // last row the plug-in editor keeps the mixer away, and the button is hidden all the
            // same.
            EXPECT_EQ (v.onscreenInputButton.isVisible(), ! c.mixer) << c.name;
            EXPECT_EQ (v.onscreenInputButton.getBounds(), Rect (800 - 3 - 65, c.h - 40, 65, 40)) << c.name;
        });
    }
}

// The strip is pressed and released with the mouse, and the test checks three stages: the calls
// that the release makes, the slide while it runs, and the layout once it has ended. The rows form
// a sequence, since each one starts from the inspector state that the row before leaves.
TEST_F (SongViewLayout, TheStripTogglesTheInspectorItAddressesAndTheColumnSlidesIn)
{
    struct Case
    {
        const char* name;
        bool patternEditor;
        // This is how far right of the press at x = 20 the button is released. 100 ends at x = 120
        // and cancels the click, while 99 ends at 119 and still toggles, although both are outside
        // the strip, which is 65 wide.
        int dragRight;
        juce::StringArray calls;
        int column;
    };
    // The first row opens the track inspector and the second closes it again, so the order
    // matters. The fourth leaves the track flag on, so the last row also shows that a pattern
    // editor makes the strip address DT_PATTERN whatever the track flag says.
    const Case cases[] = {
        { "the track inspector opens", false, 0, { "DT_TRACK DF_SHOW_INSPECTOR - - -", "DT_TRACK DF_SHOW_INSPECTOR - bool:true -" }, 157 },
        { "and closes", false, 0, { "DT_TRACK DF_SHOW_INSPECTOR - - -", "DT_TRACK DF_SHOW_INSPECTOR - bool:false -" }, 0 },
        { "a drag out to the right sends nothing", false, 100, {}, 0 },
        { "a shorter drag still toggles", false, 99, { "DT_TRACK DF_SHOW_INSPECTOR - - -", "DT_TRACK DF_SHOW_INSPECTOR - bool:true -" }, 157 },
        { "the pattern inspector beside a pattern editor", true, 0,
          { "DT_PATTERN DF_SHOW_INSPECTOR - - -", "DT_PATTERN DF_SHOW_INSPECTOR - bool:true -" }, 232 },
    };
    ui.RecordEveryCall();
    for (const auto& c : cases)
    {
        Set (DT_PATTERN, DF_SHOW_PATTERN_EDITOR, c.patternEditor);
        Deliver();
        // Throws away the calls made while the row was being set up, so that the list read after
        // the release starts with the press.
        ui.TakeServerCalls();
        auto& strip = view->inspectorToggle;
        ui.Press (strip, { 20, 200 }, juce::ModifierKeys::leftButtonModifier);
        if (c.dragRight > 0)
            ui.Drag (strip, { 20 + c.dragRight, 200 });
        ui.Release (strip, { 20 + c.dragRight, 200 }, {});
        ui.Flush();
        // The release's own calls: the read and the negation; the relayouts after it only read.
        juce::StringArray all, inspectorCalls;
        for (const auto& line : ui.TakeServerCalls())
            if (line.contains ("DF_SHOW_INSPECTOR"))
                all.add (line);
        // A toggle is a read followed by a write, and of the two only the write carries a bool
        // value. The loop finds the first write and keeps it with the line before it, which is why
        // it starts at 1. Reads from later relayouts are ignored. With no write, as after the long
        // drag, the list stays empty, which is what that row expects.
        for (int i = 1; i < all.size() && inspectorCalls.isEmpty(); ++i)
            if (all[i].contains ("bool:"))
                inspectorCalls = juce::StringArray (all[i - 1], all[i]);
        EXPECT_EQ (inspectorCalls, c.calls) << c.name;

        // The column slides from under the strip; once the slide ends the frame lays it out.
        ui.GetServer().TakeNotifications();
        // Only the notifications have been taken so far. Deliver would end the animation and move
        // the column to its final place, so the slide has to be checked before it is called. Rows
        // that close the column or send nothing are not checked here.
        ui.Run ([&] {
            if (c.column > 0 && ! c.calls.isEmpty())
            {
                EXPECT_TRUE (view->inspectorAnimator.isAnimating (&view->inspectorView)) << c.name;
                EXPECT_EQ (view->inspectorAnimator.getComponentDestination (&view->inspectorView),
                           Rect (65, 49, c.column, view->inspectorToggle.getHeight()))
                    << c.name;
            }
        });
        Deliver();
        ui.Run ([&] {
            EXPECT_EQ (view->inspectorView.GetDesiredWidth(), c.column) << c.name;
            // The editor gives way by exactly the width of the column: 65 + 157 = 222 beside the
            // track inspector and 65 + 232 = 297 beside the pattern inspector.
            EXPECT_EQ (view->editorView.getX(), 65 + c.column) << c.name;
            EXPECT_EQ (view->inspectorToggle.getToggleState(), c.column > 0) << c.name;
        });
        // Writes the state that the next row starts from. The track inspector stays on only if
        // this row opened it without a pattern editor; the pattern inspector is always cleared.
        Set (DT_TRACK, DF_SHOW_INSPECTOR, c.column > 0 && ! c.patternEditor);
        Set (DT_PATTERN, DF_SHOW_INSPECTOR, false);
        Deliver();
    }
}

// The input and its button must follow the kind of the selected track while the flag that shows
// the input stays on throughout. Only the selection changes in the table, and only the freeze flag
// changes after it.
TEST_F (SongViewLayout, TheOnscreenInputHidesForAudioMasterAndFrozenTracks)
{
    Set (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT, true);
    Deliver();
    int masterTrack = -1;
    // The master track is the last one in the server's list, so its index comes from the list size
    // and not from the fixture's constants.
    ui.Run ([&] { masterTrack = CallServerDirect (DT_TRACK, DF_LIST_SIZE).GetInt() - 1; });
    struct Case
    {
        const char* name;
        int track;
        bool shown;
    };
    // The last row returns to the instrument track. It shows that the input comes back after being
    // hidden, and it leaves the input visible, so that the freeze check below starts from a shown
    // input and cannot pass merely because it was hidden already.
    const Case cases[] = {
        { "an instrument track", midiTrack, true },
        { "an audio track", audioTrack, false },
        { "a drum track", drumTrack, true },
        { "the master track", masterTrack, false },
        { "back on the instrument track", midiTrack, true },
    };
    for (const auto& c : cases)
    {
        Select (c.track);
        Deliver();
        ui.Run ([&] {
            EXPECT_EQ (view->onscreenInput.isVisible(), c.shown) << c.name;
            EXPECT_EQ (view->onscreenInputButton.isVisible(), c.shown) << c.name;
            // With the input shown the editor loses round (0.35 * 600) = 210 of its 554 pixels and
            // keeps 344. A hidden input must give all of them back.
            EXPECT_EQ (view->editorView.getHeight(), c.shown ? 554 - 210 : 554) << c.name;
        });
    }
    // A frozen track reads as frozen through the server: a stand-in answer of the freeze flag.
    ui.AddTestHandlers ({ DF_FREEZE });
    ui.SetState (DT_TRACK, DF_FREEZE, ServerValue::FromBool (true));
    // The test posts the notification itself, so that the view reads the freeze flag again and
    // meets the new answer.
    ui.Run ([&] { NotifyGui (DT_TRACK, DF_FREEZE); });
    Deliver();
    ui.Run ([&] {
        EXPECT_FALSE (view->onscreenInput.isVisible());
        EXPECT_FALSE (view->onscreenInputButton.isVisible());
    });
}

// Each direction is checked twice: after TakeNotifications, while the slide is still running, and
// after Deliver, which ends it. The editor must be visible again once the mixer has gone down.
TEST_F (SongViewLayout, ShowingTheTracksWithTheMixerUpSlidesTheMixerDownFirst)
{
    Set (DT_SONG, DF_SHOW_MIXER_VIEW, true);
    ui.GetServer().TakeNotifications();
    ui.Run ([&] {
        // It slides up from below the view.
        EXPECT_TRUE (view->mixerAnimator.isAnimating (&view->mixerView));
        EXPECT_EQ (view->mixerAnimator.getComponentDestination (&view->mixerView), Rect (0, 46, 800, 554));
    });
    Deliver();
    ui.Run ([&] { EXPECT_TRUE (view->mixerView.isVisible()); EXPECT_FALSE (view->editorView.isVisible()); });

    Set (DT_SONG, DF_SHOW_MIXER_VIEW, false);   // the track view returns: DF_SHOW_TRACKS
    ui.GetServer().TakeNotifications();
    ui.Run ([&] {
        EXPECT_TRUE (view->mixerAnimator.isAnimating (&view->mixerView));
        // The mixer leaves at its full size, with its top edge at the bottom of the view, 600. Its
        // height stays 554, so it moves out without being squeezed.
        EXPECT_EQ (view->mixerAnimator.getComponentDestination (&view->mixerView), Rect (0, 600, 800, 554));
    });
    Deliver();
    ui.Run ([&] { EXPECT_FALSE (view->mixerView.isVisible()); EXPECT_TRUE (view->editorView.isVisible()); });
}

// The track's type is a set of bits, and the test answers DF_TYPE itself so that one track can
// take any combination. The last row has no bit set and expects the audio editor from the row
// before, so those two rows must stay in this order.
TEST_F (SongViewLayout, ThePatternEditorShownGoesByTheTracksTypeBits)
{
    struct Case
    {
        const char* name;
        int type;
        const char* shown;
    };
    // A drum track's bit goes before the instrument's, which goes before the audio's.
    const Case cases[] = {
        { "drum and instrument", 32 | 1, "StepSequencerView" },
        { "instrument and audio", 1 | 2, "MidiEditorView" },
        { "audio", 2, "AudioEditorView" },
        { "none leaves the editor that was up", 0, "AudioEditorView" },
    };
    Set (DT_PATTERN, DF_SHOW_PATTERN_EDITOR, true);
    for (const auto& c : cases)
    {
        ui.AddTestHandlers ({ DF_TYPE });
        ui.SetState (DT_TRACK, DF_TYPE, ServerValue::FromInt (c.type));
        // The pattern editor flag is already on, so the notification is posted by hand to make the
        // editor area choose again with the new type.
        ui.Run ([&] { NotifyGui (DT_PATTERN, DF_SHOW_PATTERN_EDITOR); });
        Deliver();
        ui.Run ([&] {
            auto& e = view->editorView;
            EXPECT_EQ (VisibleChildren (e), juce::StringArray (c.shown)) << c.name;
            // Checked in every row, whether or not the step sequencer is the visible editor, so a
            // hidden editor must be laid out too. It starts 6 below the top and stops 3 short of
            // the right and bottom edges: an area 554 high gives it 545.
            EXPECT_EQ (e.stepSequencerView.getBounds(), Rect (0, 6, e.getWidth() - 3, e.getHeight() - 9)) << c.name;
        });
    }
    // Closing the editor brings the track list back.
    Set (DT_PATTERN, DF_SHOW_PATTERN_EDITOR, false);
    ui.Run ([&] { NotifyGui (DT_SONG, DF_SHOW_TRACKS); });
    Deliver();
    ui.Run ([&] {
        EXPECT_TRUE (view->editorView.trackListView.isVisible());
        EXPECT_FALSE (view->editorView.audioEditorView.isVisible());
    });
}

// The first half checks the arithmetic alone, without a server. The second half checks that a step
// of the editor view turns it into a call, or into none while playback is stopped.
TEST_F (SongViewLayout, FollowingThePlayCursorCentresItOnceItPassesTheMiddle)
{
    struct Case
    {
        // s and e are the visible range and p is the play position. The new start is p less half
        // the range, but not below 0. For 4 to 20 and 19.9 that is 19.9 - 8 = 11.9; for 16 to 32
        // and 2 it would be -6, so it becomes 0.
        double s, e, p;
        bool moves;
        double start;
    };
    const Case cases[] = {
        { 0, 16, 0, false, 0 },     // still left of the middle
        { 0, 16, 8, false, 0 },     // at the middle
        { 0, 16, 8.5, true, 0.5 },  // past it: centred
        { 4, 20, 19.9, true, 11.9 },
        { 4, 20, 20, true, 12 },    // at the end: outside, centred
        { 16, 32, 2, true, 0 },     // a jump back never scrolls before 0
        { 16, 32, 12, true, 4 },
        { 16, 32, 40, true, 32 },
    };
    for (const auto& c : cases)
    {
        // The start is compared only in rows that move. The value given here is one that no row
        // expects, so a call that reports a move without setting the start fails.
        double start = -1.0;
        EXPECT_EQ (EditorView::ComputeFollowStart (c.s, c.e, c.p, start), c.moves) << c.s << " " << c.e << " " << c.p;
        if (c.moves)
            EXPECT_DOUBLE_EQ (start, c.start) << c.s << " " << c.e << " " << c.p;
    }

    // On the server: the step sends the start only while following, playing and showing.
    ui.RecordEveryCall();
    ui.AddTestHandlers ({ DF_PLAY_MARKER, DF_PLAY, DF_VIEWPORT_MOVE });
    // The visible range is 16 to 32 and the play marker is at 2, the same numbers as the row with
    // the jump back. The one move expected while playing is therefore to 0.
    ui.SetViewport (DT_SONG, { 0.0, 1000.0, 16.0, 32.0 });
    ui.SetState (DT_SONG, DF_PLAY_MARKER, ServerValue::FromDouble (2.0));
    Set (DT_GLOBAL, DF_FOLLOW_PLAY_CURSOR, true);
    for (const bool playing : { false, true })
    {
        ui.SetState (DT_SONG, DF_PLAY, ServerValue::FromBool (playing));
        ui.TakeServerCalls();
        // The view's own 50 ms timer may step too; only this step's calls count.
        ui.Run ([&] { ui.Note ("step"); view->editorView.FollowPlayCursor(); ui.Note ("done"); });
        const auto calls = ui.TakeCalls();
        juce::StringArray moves;
        // indexOf gives -1 if the mark is missing; the loop then does not run and no moves are
        // collected. The pass with playback on would fail in that case, so a lost mark cannot go
        // unnoticed.
        for (int i = calls.indexOf ("step"); i >= 0 && i < calls.size() && calls[i] != "done"; ++i)
            if (calls[i].contains ("DF_VIEWPORT_MOVE"))
                moves.add (calls[i]);
        EXPECT_EQ (moves, playing ? juce::StringArray ("DT_SONG DF_VIEWPORT_MOVE - real:0.00000 -") : juce::StringArray()) << playing;
    }
}

// The saving rows post the notification of a save and look for song.png in the song's folder. The
// last part makes the write fail and compares the old file byte for byte, so it needs the picture
// that the final row leaves behind.
TEST_F (SongViewLayout, SavingWritesTheThumbnailBesideTheSongAndAFailedWriteKeepsTheOldOne)
{
    TempFolder folder;
    const auto songFile = folder.Get().getChildFile ("Tune").getChildFile ("Tune.song");
    songFile.getParentDirectory().createDirectory();
    const auto thumbnail = songFile.getParentDirectory().getChildFile ("song.png");
    ui.AddTestHandlers ({ DF_FILENAME });

    struct Case
    {
        const char* name;
        int width;
        juce::String file;
        bool writes;
        int pictureWidth;
    };
    const Case cases[] = {
        { "an unsaved song writes nothing", 800, {}, false, 0 },
        { "a wide view at most 250 wide", 800, songFile.getFullPathName(), true, 250 },
        { "a narrow view at its own width", 200, songFile.getFullPathName(), true, 200 },
    };
    for (const auto& c : cases)
    {
        // Without this a picture from an earlier row would still be there, and a save that wrote
        // nothing would pass as a written one.
        thumbnail.deleteFile();
        ui.SetState (DT_SONG, DF_FILENAME, ServerValue::FromString (c.file));
        ui.Run ([&] { view->setSize (c.width, 600); });
        ui.Run ([&] { NotifyGui (DT_SONG, DF_SAVE); });
        Deliver();
        EXPECT_EQ (thumbnail.existsAsFile(), c.writes) << c.name;
        if (c.writes)
        {
            const auto picture = juce::ImageFileFormat::loadFrom (thumbnail);
            EXPECT_EQ (picture.getWidth(), c.pictureWidth) << c.name;
            // The picture keeps the shape of the view. At 800 by 600 and 250 wide the height is
            // 600 * 250 / 800 = 187.5, rounded to 188; at 200 by 600 the picture is not scaled and
            // stays 600 high.
            EXPECT_EQ (picture.getHeight(), juce::roundToInt (600.0 * c.pictureWidth / c.width)) << c.name;
        }
    }

    // A full disk: files may not grow past a few bytes, so the new picture cannot be written.
    // The old one stays whole, and no cut picture or temporary file is left beside it.
    juce::MemoryBlock before;
    ASSERT_TRUE (thumbnail.loadFileAsData (before));
    // The limit set below is 64 bytes. An old picture larger than that shows that a thumbnail does
    // not fit under it, and that the old bytes could not be written again while it holds.
    ASSERT_GT (before.getSize(), 64u);
    bool written = true;
    ui.Run ([&] {
        // The picture on disk was made from a view 200 wide. Going back to 800 makes the new one
        // 250 wide, so if it did replace the old file the comparison below would notice.
        view->setSize (800, 600);
        // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the
        // signal ignored the write fails with an error instead, and that error is what the view
        // has to handle.
        const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit old {};
        getrlimit (RLIMIT_FSIZE, &old);
        rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays as it was, because a process
        // without privileges could not raise it again. The limit applies to the whole process, so
        // it is held for this one call and no longer.
        small.rlim_cur = 64;
        setrlimit (RLIMIT_FSIZE, &small);
        written = view->WriteThumbnail();
        // The limit goes back before the signal handler does. In the other order a write in
        // between could still hit the small limit and end the process.
        setrlimit (RLIMIT_FSIZE, &old);
        std::signal (SIGXFSZ, oldHandler);
    });
    EXPECT_FALSE (written);
    juce::MemoryBlock after;
    thumbnail.loadFileAsData (after);
    EXPECT_TRUE (after == before);
    // The test never creates the song file itself, only its folder, so the thumbnail is the one
    // file that may be here. A temporary file left by the failed write would make it two.
    EXPECT_EQ (thumbnail.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (SongViewLayout, GoldensOfTheFrameWithEachInspector)
{
    struct Case
    {
        const char* golden;
        bool trackInspector, patternEditor, onscreen;
    };
    const Case cases[] = {
        { "frame_plain", false, false, false },
        { "frame_track_inspector", true, false, false },
        { "frame_pattern_inspector", false, true, false },
        { "frame_onscreen_input", true, false, true },
    };
    for (const auto& c : cases)
    {
        Set (DT_GLOBAL, DF_SHOW_PLUGIN_EDITOR, false);
        Set (DT_PATTERN, DF_SHOW_PATTERN_EDITOR, c.patternEditor);
        Set (DT_TRACK, DF_SHOW_INSPECTOR, c.trackInspector);
        Set (DT_PATTERN, DF_SHOW_INSPECTOR, c.patternEditor);
        Set (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT, c.onscreen);
        // The rows share one size, so from the second row on setBounds changes nothing and does
        // not call resized. The direct call makes the frame read the new flags.
        ui.Run ([&] { view->setBounds (0, 0, 1280, 800); view->resized(); });
        // The track list draws the selected row once it hears of the selection.
        Select (midiTrack);
        Deliver();
        ui.Run ([&] {
            EXPECT_TRUE (MatchesSongGolden (*view, c.golden)) << c.golden;
            // The strip is the scheme's background; the transport bar its deep background.
            const auto image = UiHarness::Snapshot (*view);
            // The strip covers x 0 to 65 from y = 49 down, so (2, 60) lies inside it; (1000, 1)
            // lies inside the transport bar, which is 46 high. These colours are checked against
            // the palette itself and so do not depend on the stored picture.
            EXPECT_EQ (image.getPixelAt (2, 60), GetDrawingPalette().GetRoles().background) << c.golden;
            EXPECT_EQ (image.getPixelAt (1000, 1), GetDrawingPalette().GetRoles().deepBackground) << c.golden;
        });
    }
}

// The column's choice depends on the type bits and on whether the step sequencer is in use. The
// test answers both itself and posts the notification again for each row, while the editor and
// inspector flags stay on throughout.
TEST_F (SongViewLayout, ThePatternInspectorShownGoesByTheTrackAndTheStepSequencer)
{
    struct Case
    {
        const char* name;
        int type;
        bool stepSequencer;
        const char* shown;
        bool drumMode;
    };
    const Case cases[] = {
        { "an instrument track: the notes", 1, false, "MidiEditorNoteInspector", false },
        { "drum sounds in the piano roll: the notes in drum mode", 1 | 64, false, "MidiEditorNoteInspector", true },
        { "drum sounds in the step sequencer: the drum sound", 1 | 32 | 64, true, "DrumSoundInspector", false },
        { "an audio track: the audio", 2, false, "AudioEditorInspector", false },
    };
    Set (DT_PATTERN, DF_SHOW_PATTERN_EDITOR, true);
    Set (DT_PATTERN, DF_SHOW_INSPECTOR, true);
    ui.AddTestHandlers ({ DF_TYPE, DF_SHOW_STEP_SEQUENCER });
    for (const auto& c : cases)
    {
        ui.SetState (DT_TRACK, DF_TYPE, ServerValue::FromInt (c.type));
        ui.SetState (DT_PATTERN, DF_SHOW_STEP_SEQUENCER, ServerValue::FromBool (c.stepSequencer));
        ui.Run ([&] { NotifyGui (DT_PATTERN, DF_SHOW_INSPECTOR); });
        Deliver();
        ui.Run ([&] {
            auto& column = view->inspectorView;
            EXPECT_EQ (column.GetDesiredWidth(), 232) << c.name;
            EXPECT_EQ (VisibleChildren (column), juce::StringArray (c.shown)) << c.name;
            // Drum mode is compared only while the note inspector is visible, so the false in the
            // rows that show another inspector is not checked.
            if (column.noteInspector.isVisible())
            {
                EXPECT_EQ (column.noteInspector.GetDrumMode(), c.drumMode) << c.name;
            }
            // The inspectors keep their own widths whether or not they are visible: 223 for the
            // notes and 148 for the track. The column is 232 wide in all rows, which is 223 + 15 -
            // 6.
            EXPECT_EQ (column.noteInspector.getBounds(), Rect (0, 0, 223, column.getHeight())) << c.name;
            EXPECT_EQ (column.trackInspector.getWidth(), 148) << c.name;
        });
    }
}

TEST_F (SongViewLayout, ThePlugInPanelTakesTheEditorAreaAndClosingItBringsBackTheTrackList)
{
    // The panel shows the selected track's selected processor: a drive on the MIDI track.
    ui.Run ([&] {
        StreamProcessorData::Ptr slot = new StreamProcessorData (StreamProcessorData::audioEffect);
        {
            // The lock is held while the chain changes, so the server never sees the slot added
            // but not yet selected. It is released before the plug-in is created.
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            auto* chain = song->GetTrack (midiTrack)->GetOutputRack()->GetSignalChain (0);
            chain->AddProcessor (slot.get(), -1);
            chain->SetSelectedChild (chain->IndexOfChildObject (slot.get()));
        }
        juce::PluginDescription description;
        // This instance serves only to fill in the description. The plug-in that the panel shows
        // is created from that description by the slot below.
        CreateInternalPlugin (InternalPluginType::typeDrive, nullptr, false)->fillInPluginDescription (description);
        EXPECT_TRUE (slot->CreatePlugin (description, DT_STREAM_PROCESSOR, StreamProcessorData::audioEffect, false, false));
    });
    Set (DT_STREAM_PROCESSOR, DF_SHOW_PLUGIN_EDITOR, true);
    Deliver();
    ui.Run ([&] {
        auto& e = view->editorView;
        EXPECT_EQ (VisibleChildren (e), juce::StringArray ("PluginView"));
        // Unlike the step sequencer, the panel reaches the right and bottom edges. Only the 6
        // pixels at the top are kept free.
        EXPECT_EQ (e.pluginView.getBounds(), Rect (0, 6, e.getWidth(), e.getHeight() - 6));
    });
    // The panel was opened through the processor's own flag but is closed through the global
    // function, and the editor area must go back to the track list without being told to show the
    // tracks.
    Call (DT_GLOBAL, DF_HIDE_PLUGIN_EDITOR, ServerValue::FromBool (true));
    Deliver();
    ui.Run ([&] { EXPECT_EQ (VisibleChildren (view->editorView), juce::StringArray ("TrackListView")); });
}

// A recorder on the fan-out of the view and on that of the inspector column writes down who is
// told, in order. Most rows call UpdateGui directly, so one notification must give exactly one
// pass over the children.
TEST_F (SongViewLayout, EveryNotificationReachesTheChildrenInTheirOrderBeforeTheFrameReacts)
{
    // Who hears what, named for the messages; the mixer button is a child that hears nothing.
    std::vector<std::pair<const juce::Component*, juce::String>> names;
    juce::StringArray heard;
    bool slidBeforeTheLastChild = false;
    ui.Run ([&] {
        auto& inspectors = view->inspectorView;
        names = { { &view->transportView, "transport" }, { &view->inspectorToggle, "toggle" },
                  { &inspectors, "inspector column" }, { &inspectors.trackInspector, "track inspector" },
                  { &inspectors.audioInspector, "audio inspector" }, { &inspectors.noteInspector, "note inspector" },
                  { &inspectors.drumSoundInspector, "drum sound inspector" }, { &view->onscreenInputButton, "input button" },
                  { &view->onscreenInput, "input" }, { &view->editorView, "editor" }, { &view->mixerView, "mixer" },
                  { &view->mixerButton, "mixer button" } };
        const auto record = [&] (const juce::Component& child, const ServerNotification&) {
            // A child that is not in the table is recorded as a question mark. The mixer button is
            // in the table but not in the expected list, so if it were ever told, the comparison
            // would fail and name it.
            juce::String name = "?";
            for (const auto& [c, n] : names)
                if (c == &child)
                    name = n;
            heard.add (name);
            // The mixer is the last child to hear a notification. Whether an animation is already
            // running at that moment tells whether the frame reacted too early. The value is
            // overwritten on each pass, so it describes the latest one.
            if (&child == &view->mixerView)
                slidBeforeTheLastChild = view->mixerAnimator.isAnimating();
        };
        view->fanOut.onChildNotified = record;
        // Both fan-outs write to the same list. The four inspectors must therefore appear straight
        // after their column and before the input button: the column passes a notification on
        // before the view goes to its next child.
        inspectors.fanOut.onChildNotified = record;
    });
    const juce::StringArray everyone { "transport", "toggle", "inspector column", "track inspector", "audio inspector",
                                       "note inspector", "drum sound inspector", "input button", "input", "editor", "mixer" };

    struct Case { int target, function; const char* what; };
    const Case cases[] = {
        // Those the frame itself reacts to, by function whatever the target...
        { DT_TRACK, DF_SHOW_INSPECTOR, "inspector" }, { DT_SONG, DF_SHOW_TRACKS, "tracks" },
        { DT_PATTERN, DF_SHOW_PATTERN_EDITOR, "pattern editor" }, { DT_GLOBAL, DF_SHOW_PLUGIN_EDITOR, "plug-in editor" },
        { DT_SONG, DF_MINIMIZE, "minimise" }, { DT_SONG, DF_SHOW_SONG, "song" },
        { DT_GLOBAL, DF_HIDE_PLUGIN_EDITOR, "hide plug-in editor" }, { DT_SONG, DF_SHOW_MIXER_VIEW, "mixer" },
        // ...by target and function...
        { DT_SONG, DF_LOAD, "song load" }, { DT_SONG, DF_ADD, "song add" }, { DT_SONG, DF_SAVE, "song save" },
        { DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT, "on-screen input" }, { DT_TRACK, DF_ADD, "track add" },
        { DT_TRACK, DF_REMOVE, "track remove" }, { DT_TRACK, DF_PASTE, "track paste" },
        { DT_TRACK, DF_SELECT, "track select" }, { DT_TRACK, DF_FREEZE, "track freeze" },
        // ...and one it does not react to at all.
        { DT_TRACK, DF_MUTE, "track mute" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The Deliver at the end of the previous row may have brought further notifications, and
        // their names must not count for this one.
        heard.clear();
        ui.Run ([&] { view->UpdateGui (ServerNotification (c.target, c.function, {}, {}, {})); });
        EXPECT_EQ (heard.joinIntoString (", "), everyone.joinIntoString (", "));
        Deliver();
    }

    // The mixer slides only once every child has heard that it is shown.
    ui.Run ([&] { view->UpdateGui (ServerNotification (DT_SONG, DF_SHOW_MIXER_VIEW, {}, {}, {})); });
    ui.Run ([&] { EXPECT_TRUE (view->mixerAnimator.isAnimating()); });
    EXPECT_FALSE (slidBeforeTheLastChild);
    Deliver();

    // A description reaches nobody.
    for (const int target : { DT_SONG, DT_TRACK, DT_PATTERN })
    {
        heard.clear();
        ui.Run ([&] { view->UpdateGui (ServerNotification (target, DF_DESCRIPTION, {}, {}, {})); });
        EXPECT_TRUE (heard.isEmpty()) << target << ": " << heard.joinIntoString (", ");
    }

    // A notification the real server makes takes the same way.
    heard.clear();
    Select (audioTrack);
    Deliver();
    // Selecting a track may produce more than one notification, so the list may hold several
    // passes of 11 names. The start must be one full pass, which also rules out an empty list, and
    // the total must be a multiple of 11: 22 names pass, 15 do not.
    EXPECT_TRUE (heard.joinIntoString (", ").startsWith (everyone.joinIntoString (", "))) << heard.joinIntoString (", ");
    EXPECT_EQ (heard.size() % everyone.size(), 0) << heard.joinIntoString (", ");

    // The recorder refers to local variables of this test, while the view lives on until TearDown.
    // It has to be taken off here, or a later notification would write to variables that no longer
    // exist.
    ui.Run ([&] {
        view->fanOut.onChildNotified = nullptr;
        view->inspectorView.fanOut.onChildNotified = nullptr;
    });
}
