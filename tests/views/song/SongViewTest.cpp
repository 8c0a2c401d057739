// The song screen's frame on a real window and the real server: the layout that its flags
// give, the inspector column and its strip, the on-screen input, the mixer's slide, the editor
// area's sub-view and its follow-play-cursor steps, and the thumbnail a save writes.

#include "tests/views/song/SongFrameFixture.h"

#include "model/PatternData.h"

namespace
{
using Rect = juce::Rectangle<int>;

class SongViewLayout : public SongFrameTest
{
};
}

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
        int toggleHeight, column, toggleTarget;
        Rect editor, input;   // an empty input: hidden
        bool fullHeight, mixerShown;
    };
    const Case cases[] = {
        { "plain track view", false, false, none, false, false, 600, 511, 0, DT_TRACK, { 65, 46, 735, 554 }, {}, false, false },
        { "the track inspector", false, false, trackInspector, false, false, 600, 511, 157, DT_TRACK, { 222, 46, 578, 554 }, {},
          false, false },
        { "a pattern editor with its inspector", true, false, patternInspector, false, false, 600, 551, 232, DT_PATTERN,
          { 297, 46, 503, 554 }, {}, false, false },
        { "the track inspector beside a pattern editor", true, false, trackInspector, false, false, 600, 551, 157, DT_PATTERN,
          { 222, 46, 578, 554 }, {}, false, false },
        { "the plug-in editor keeps the track inspector", false, true, trackInspector, false, false, 600, 551, 157, DT_TRACK,
          { 222, 46, 578, 554 }, {}, false, false },
        { "the on-screen input below the editor", false, false, none, false, true, 600, 511, 0, DT_TRACK, { 65, 46, 735, 344 },
          { 65, 390, 735, 210 }, false, false },
        { "beside the inspector", false, false, trackInspector, false, true, 600, 511, 157, DT_TRACK, { 222, 46, 578, 344 },
          { 222, 390, 578, 210 }, false, false },
        { "full height when the editor has no room", false, false, none, false, true, 500, 411, 0, DT_TRACK, { 65, 46, 735, 3 },
          { 65, 49, 735, 451 }, true, false },
        { "the mixer covers the editor and hides the inspector", false, false, trackInspector, true, true, 600, 511, 0,
          DT_TRACK, { 65, 46, 735, 554 }, {}, false, true },
        { "not with the plug-in editor up", false, true, none, true, false, 600, 551, 0, DT_TRACK, { 65, 46, 735, 554 }, {},
          false, false },
    };
    for (const auto& c : cases)
    {
        // Hiding the mixer brings the track view back, so it goes first.
        Set (DT_SONG, DF_SHOW_MIXER_VIEW, c.mixer);
        Set (DT_GLOBAL, DF_SHOW_PLUGIN_EDITOR, c.pluginEditor);
        Set (DT_PATTERN, DF_SHOW_PATTERN_EDITOR, c.patternEditor);
        Set (DT_TRACK, DF_SHOW_INSPECTOR, c.inspector == trackInspector);
        Set (DT_PATTERN, DF_SHOW_INSPECTOR, c.inspector == patternInspector);
        Set (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT, c.onscreen);
        SetHeight (c.h);
        // Every flag is read again at a relayout.
        ui.Run ([&] { view->resized(); });
        Deliver();
        ui.Run ([&] {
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
            EXPECT_EQ (v.editorView.isVisible(), ! c.mixerShown) << c.name;
            EXPECT_EQ (v.mixerView.isVisible(), c.mixerShown) << c.name;
            if (c.mixerShown)
            {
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
            EXPECT_EQ (v.onscreenInputButton.isVisible(), ! c.mixer) << c.name;
            EXPECT_EQ (v.onscreenInputButton.getBounds(), Rect (800 - 3 - 65, c.h - 40, 65, 40)) << c.name;
        });
    }
}
