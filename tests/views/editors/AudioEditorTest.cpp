// The audio editor's waveform area, view, menu window and inspector on the real server, over an
// audio pattern of a WAV file the test writes: what they send, what they enable and show, and
// goldens of the panels.

#include "tests/views/editors/EditorFixture.h"

#include "engine/BaseAudioPlayer.h"
#include "ui/PopupWindow.h"
#include "views/editors/AudioEditorControl.h"
#include "views/editors/AudioEditorInspector.h"
#include "views/editors/AudioEditorMenuWindow.h"
#include "views/editors/AudioEditorPatternInspector.h"
#include "views/editors/AudioEditorView.h"

#include <cmath>

using namespace EditorTesting;

namespace
{
/** Four seconds of a 1 kHz sine under a click every half second, mono, 16 bits. */
void WriteTestWav (const juce::File& file)
{
    constexpr double rate = 44100.0;
    juce::AudioBuffer<float> buffer (1, (int) (4.0 * rate));
    // At 44100 Hz the buffer holds 176400 samples, so the 22050-sample period gives eight clicks,
    // the first at sample 0 and the last at 154350. Each click is a 0.9 offset held for 64
    // samples, about 1.5 ms, with the sine running on underneath.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, (i % 22050 < 64 ? 0.9f : 0.0f) + 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate));
    WriteWav (file, buffer);
}

// Gives each test its own WAV file, an audio pattern made from it and a recorder of the calls the
// panels send. Tests act through the panels, take the sent lines with Calls() and look at the
// pattern itself through ReadAudio(), which takes the server's lock.
class AudioEditor : public EditorFixture
{
protected:
    void SetUp() override
    {
        // The base class goes first because the library folder, the track and the recorder all
        // rely on the running server.
        EditorFixture::SetUp();
        wavFile = ui.GetServer().GetLibrary().getChildFile ("Takes").getChildFile ("sine-clicks.wav");
        WriteTestWav (wavFile);
        audio = AddAudioTrack (wavFile, 8.0);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use the
        // pattern without a null check of their own. TearDown still runs, and resetting an empty
        // recorder does no harm.
        ASSERT_NE (audio, nullptr);
        recorder = std::make_unique<ChangeRecorder>();
    }
    void TearDown() override
    {
        recorder.reset();
        // The lambdas that tests store here capture their panels by reference, and those are
        // locals of the test body. The lambda is dropped before the base class tears down, so that
        // no late notification can reach a panel through it.
        ui.Run ([this] { forward = nullptr; });
        EditorFixture::TearDown();
    }
    // Flushes first, so that messages still queued count with the action that caused them. Tests
    // also call it and ignore the result, to discard the lines their own preparation produced
    // before the step they check.
    juce::StringArray Calls()
    {
        ui.Flush();
        return recorder->Take();
    }
    // Runs a reader on the pattern under the server's lock and hands back what it returned. The
    // result is made before the lambda runs and assigned inside it, so the reader must return a
    // default-constructible type by value; a pointer into the pattern would be used after the lock
    // is gone.
    template <typename Read>
    auto ReadAudio (Read read) const
    {
        decltype (read (*audio)) value {};
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            value = read (*audio);
        });
        return value;
    }

    /** The audio pattern as the song file holds it, with its paste marker. */
    juce::String AudioXml() const
    {
        // The marker is added to the XML text, so one string comparison catches a change of
        // either. The undo test and the right-click test rely on this.
        return ReadAudio ([] (PatternData& p) {
            juce::XmlElement element ("pattern");
            MovedFilesMap moved;
            p.WriteXml (element, {}, moved);
            return element.toString() + " marker " + juce::String (p.GetPasteMarker());
        });
    }

    /** The song's first eight beats through the mixdown, with the MIDI tracks silent, read back. */
    juce::AudioBuffer<float> Render (const juce::String& name) { return RenderAddedTracks (name, 8.0); }

    juce::File wavFile;
    // Borrowed, not owned: the fixture never deletes it. It is shared with the server, so both
    // reads and direct setters take the server's lock.
    PatternData* audio = nullptr;
    std::unique_ptr<ChangeRecorder> recorder;
};

ServerValue Real (double v) { return ServerValue::FromDouble (v); }
ServerValue Int (int v) { return ServerValue::FromInt (v); }
ServerValue Bool (bool v) { return ServerValue::FromBool (v); }
} // namespace

// The control's 640 pixels span the viewport from 0 to the upper bound, so a press at x lands on
// beat x / 640 × bound. With a bound of 8, x 320 gives beat 4; with a bound of 6, x 639 gives
// 5.990625, just under the bound.
TEST_F (AudioEditor, APressSetsThePasteMarkerWithinTheViewportAndStartsTheLasso)
{
    auto control = ui.Make<AudioEditorControl>();
    ui.Run ([&] { control->SetPatternIndex (0); });
    ui.Show (*control, { 0, 0, 640, 200 });
    Calls();
    const struct { const char* name; double upperBound; int x; double marker; } cases[] = {
        { "the left edge is the viewport start", 8.0, 0, 0.0 },
        { "the middle", 8.0, 320, 4.0 },
        { "the right edge under a lower bound", 6.0, 639, 6.0 * 639 / 640 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ui.Run ([&] {
            // The bound is set on the pattern directly and not through a server call, so the lines
            // recorded afterwards come from the click alone.
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            audio->SetViewportUpperBound (c.upperBound);
        });
        ui.Click (*control, { c.x, 100 });
        const double beat = c.marker;
        // The order counts too: the marker goes out before the lasso starts, and both carry the
        // same beat, the marker as the second value and the lasso start as the first.
        EXPECT_EQ (Calls(), Lines ({ ("DT_PATTERN DF_PASTE_MARKER - " + FormatValue (Real (beat)) + " -").toRawUTF8(),
                                     ("DT_PATTERN DF_LASSO_START " + FormatValue (Real (beat)) + " - -").toRawUTF8() }));
        // The recorded line shows only five decimals, so the pattern's own value is compared as
        // well, to a much finer tolerance.
        EXPECT_NEAR (ReadAudio ([] (PatternData& p) { return p.GetPasteMarker(); }), c.marker, 1e-9);
        // The flag stands after a left click; the next test expects it to be false after a right
        // click.
        ui.Run ([&] { EXPECT_TRUE (control->IsPressed()); });
    }
}

// With 8 beats over 640 pixels, x 80 is beat 1 and x 240 is beat 3, the two values expected in the
// lines below.
TEST_F (AudioEditor, ADragSendsTheLassoAndARightClickNeverMovesTheMarker)
{
    auto control = ui.Make<AudioEditorControl>();
    ui.Run ([&] { control->SetPatternIndex (0); });
    ui.Show (*control, { 0, 0, 640, 200 });
    // Puts the marker on beat 2 (160 / 640 × 8), so that the press at beat 1 has to move it and
    // cannot pass by finding it there.
    ui.Click (*control, { 160, 100 });
    Calls();
    ui.Press (*control, { 80, 100 }, juce::ModifierKeys::leftButtonModifier);
    const auto afterPress = AudioXml();
    ui.Drag (*control, { 240, 120 });
    ui.Release (*control, { 240, 120 }, juce::ModifierKeys::leftButtonModifier);
    auto calls = Calls();
    // A drag may send more than one lasso message, so only the first two lines and the last are
    // pinned. The minimum of three keeps the last line from being one of the first two.
    ASSERT_GE (calls.size(), 3);
    EXPECT_EQ (calls[0], "DT_PATTERN DF_PASTE_MARKER - real:1.00000 -");
    EXPECT_EQ (calls[1], "DT_PATTERN DF_LASSO_START real:1.00000 - -");
    EXPECT_EQ (calls[calls.size() - 1], "DT_PATTERN DF_LASSO_DRAG real:3.00000 - -");
    // The drag leaves the pattern as the press made it.
    EXPECT_EQ (AudioXml(), afterPress);
    EXPECT_NEAR (ReadAudio ([] (PatternData& p) { return p.GetPasteMarker(); }), 1.0, 1e-9);

    // A press at x 400 would put the marker on beat 5, so a right click that moved it would show
    // in the comparison with the earlier text.
    ui.Click (*control, { 400, 100 }, juce::ModifierKeys::rightButtonModifier);
    ui.Run ([] { if (auto* popup = PopupWindow::GetShared()) popup->CloseMenuChain(); });
    // Only the closing menu's own message goes out.
    EXPECT_EQ (Calls(), Lines ({ "DT_GLOBAL DF_SHOW_MENU - bool:false -" }));
    EXPECT_EQ (AudioXml(), afterPress);
    ui.Run ([&] { EXPECT_FALSE (control->IsPressed()); });
}

TEST_F (AudioEditor, DetectBeatsFromTheMenuAsksForTheBeatOverlay)
{
    auto control = ui.Make<AudioEditorControl>();
    ui.Run ([&] { control->SetPatternIndex (0); });
    ui.Show (*control, { 0, 0, 640, 200 });
    Calls();
    // Hands the control the result that choosing the menu row would give it, so no popup has to be
    // opened or closed here.
    ui.Run ([&] { control->modalStateFinished (AudioEditorControl::detectBeatsItem); });
    EXPECT_EQ (Calls(), Lines ({ "DT_PATTERN DF_SHOW_BEAT_DETECT_EDITOR - bool:true -" }));
}

// Each case sets the viewport first, then builds a control and discards its calls, so that the
// resize is the only possible source of the recorded line. The empty view ends at 0, where it also
// starts.
TEST_F (AudioEditor, AResizeSendsAGridSizeOnlyForAVisibleRange)
{
    const struct { const char* name; int width; double viewEnd; bool sends; } cases[] = {
        { "a real width", 640, 8.0, true },
        { "zero width", 0, 8.0, false },
        { "an empty view", 640, 0.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            audio->SetUseAdaptiveGrid (true);
            audio->SetGridSize (3.0);
            audio->SetViewportStart (0.0);
            audio->SetViewportEnd (c.viewEnd);
        });
        // A new control for each case is needed because JUCE calls resized() only when the size
        // really changes, and the first and last cases both use 640 by 200. The zero-width case
        // still changes the height from 0 to 200, so its silence is the control's decision.
        auto control = ui.Make<AudioEditorControl>();
        ui.Run ([&] { control->SetPatternIndex (0); });
        Calls();
        ui.Run ([&] { control->setBounds (0, 0, c.width, 200); });
        const auto calls = Calls();
        if (c.sends)
        {
            ASSERT_EQ (calls.size(), 1) << calls.joinIntoString (" | ");
            // Only the start of the line is compared; the grid size itself is left open.
            EXPECT_TRUE (calls[0].startsWith ("DT_PATTERN DF_GRID_SIZE int:0 real:")) << calls[0];
        }
        else
            EXPECT_EQ (calls, juce::StringArray());
    }
}

TEST_F (AudioEditor, NotificationsRepaintForWhatTheyChangeAndOnlyWhileShowing)
{
    auto control = ui.Make<AudioEditorControl>();
    ui.Run ([&] { control->SetPatternIndex (0); });
    ui.Show (*control, { 0, 0, 640, 200 });
    // Several rows share a target and differ in the function: a sound's gain repaints and its name
    // does not, a curve added repaints and a curve renamed does not. A filter that looked at the
    // target alone would fail them.
    const struct { const char* name; int target, function; bool visible, repaints; } cases[] = {
        { "the sound's gain", DT_AUDIO_FILE_SOUND, DF_POST_GAIN, true, true },
        { "a name", DT_AUDIO_FILE_SOUND, DF_NAME, true, false },
        { "a viewport move", DT_PATTERN, DF_VIEWPORT_MOVE, true, true },
        { "a clip pattern's pitch", DT_CLIP_PATTERN, DF_PRESERVE_PITCH, true, true },
        { "a curve added", DT_PATTERN_AUTOMATION_CURVE, DF_ADD, true, true },
        { "a curve renamed", DT_PATTERN_AUTOMATION_CURVE, DF_NAME, true, false },
        { "the editor shown, any target", DT_SONG, DF_SHOW_PATTERN_EDITOR, true, true },
        { "hidden", DT_PATTERN, DF_SELECT, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ui.Run ([&] {
            // Visibility is set before the counter is read, so that nothing the change itself
            // triggers enters the difference. The counter runs on over the rows, hence the
            // comparison of differences and not totals.
            control->setVisible (c.visible);
            const int repaints = control->GetNotificationRepaints();
            ServerNotification n;
            n.target = c.target;
            n.function = c.function;
            control->ServerValueChanged (n);
            EXPECT_EQ (control->GetNotificationRepaints() - repaints, c.repaints ? 1 : 0);
        });
    }
}

TEST_F (AudioEditor, TheInspectorEnablesTransposeOnlyWhileStretchingWithPitchKept)
{
    auto inspector = ui.Make<AudioEditorInspector>();
    ui.Show (*inspector, { 0, 0, 240, 400 });
    // The rows cover all four combinations of the two switches. The second keeps a transposition
    // of -5 with Preserve Pitch off: the display must still show it although its buttons are
    // disabled.
    const struct { bool stretch, preserve; int semitones; const char* text; } cases[] = {
        { false, false, 0, "0" },
        { true, false, -5, "-5" },
        { true, true, 7, "+7" },
        { false, true, 0, "0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.stretch ? "stretch" : "no stretch") + (c.preserve ? ", preserve" : "") + ", " + c.text);
        Call (DT_PATTERN, DF_TIMESTRETCH, Int (-1), Bool (c.stretch));
        Call (DT_PATTERN, DF_PRESERVE_PITCH, Int (-1), Bool (c.preserve));
        Call (DT_PATTERN, DF_TRANSPOSE, {}, Int (c.semitones));
        ui.Run ([&] {
            // No notifications are forwarded to the inspector in this test, so it is told to read
            // the server's state by hand.
            inspector->Update();
            // Read back from the server, so that a server that cleared one switch while setting
            // the other would fail here and not be mistaken for a fault of the inspector.
            const bool both = CallServerDirect (DT_PATTERN, DF_TIMESTRETCH).GetBool()
                              && CallServerDirect (DT_PATTERN, DF_PRESERVE_PITCH).GetBool();
            EXPECT_EQ (both, c.stretch && c.preserve) << "the server keeps both switches";
            EXPECT_EQ (inspector->GetPreservePitch().isEnabled(), c.stretch);
            for (auto* b : { &inspector->GetOctaveUp(), &inspector->GetOctaveDown(), &inspector->GetSemitoneUp(),
                             &inspector->GetSemitoneDown(), &inspector->GetReset(), &inspector->GetTransposeDisplay() })
                EXPECT_EQ (b->isEnabled(), c.stretch && c.preserve) << b->getButtonText();
            EXPECT_TRUE (inspector->GetStretch().isEnabled());
            EXPECT_EQ (inspector->GetTransposeDisplay().getButtonText(), c.text);
        });
    }
    Calls();
}

TEST_F (AudioEditor, TheInspectorsButtonsSendThroughTheCurrentKind)
{
    auto inspector = ui.Make<AudioEditorInspector>();
    ui.Show (*inspector, { 0, 0, 240, 400 });
    Call (DT_PATTERN, DF_TIMESTRETCH, Int (-1), Bool (true));
    Call (DT_PATTERN, DF_PRESERVE_PITCH, Int (-1), Bool (true));
    ui.Run ([&] { inspector->Update(); });
    // From here the inspector hears of the changes its own clicks cause, which is what moves its
    // display on to "+7" without a call to Update().
    forward = [&] (const ServerNotification& n) { inspector->UpdateGui (n); };
    Calls();
    for (int i = 0; i < 7; ++i)
        ui.Click (inspector->GetSemitoneUp(), { 5, 5 });
    // Seven semitones up is a pitch ratio of 2^(7/12), about 1.498; twelve times its base-2
    // logarithm gives 7 again, and the rounding absorbs floating-point error.
    EXPECT_EQ (ReadAudio ([] (PatternData& p) { return (int) std::lround (12.0 * std::log2 (p.GetAudioPlayer()->GetPitchRatio())); }), 7);
    ui.Flush();
    ui.Run ([&] { EXPECT_EQ (inspector->GetTransposeDisplay().getButtonText(), "+7"); });
    // One line for each click: a button that sent its change twice, or sent another when the
    // display was refreshed, would exceed seven.
    EXPECT_EQ (Calls().size(), 7);

    // The clip view opened after the inspector was built: Reset addresses the clip pattern.
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        // Switching after the inspector exists shows that the target is worked out at the time of
        // the click. One remembered from construction would still send DT_PATTERN.
        song->ShowClipView();
    });
    ui.Click (inspector->GetReset(), { 5, 5 });
    EXPECT_EQ (Calls(), Lines ({ "DT_CLIP_PATTERN DF_TRANSPOSE - int:0 -" }));
}

TEST_F (AudioEditor, TheGainKnobSendsThePositionTheServerReadsBack)
{
    auto inspector = ui.Make<AudioEditorInspector>();
    ui.Show (*inspector, { 0, 0, 240, 400 });
    ui.Run ([&] { EXPECT_DOUBLE_EQ (inspector->GetGain().GetValue(), 0.8); });
    auto& knob = inspector->GetGain();
    const auto centre = knob.getLocalBounds().getCentre();
    Calls();
    ui.Press (knob, centre, juce::ModifierKeys::leftButtonModifier);
    ui.Drag (knob, centre + juce::Point<int> (0, 20));
    ui.Release (knob, centre + juce::Point<int> (0, 20), juce::ModifierKeys::leftButtonModifier);
    const auto calls = Calls();
    ASSERT_FALSE (calls.isEmpty());
    // A drag may send several positions on its way, and only the last has to match where the knob
    // came to rest.
    EXPECT_TRUE (calls[calls.size() - 1].startsWith ("DT_PATTERN DF_POST_GAIN int:-1 real:")) << calls.joinIntoString (" | ");
    double sent = 0.0, read = 0.0;
    ui.Run ([&] {
        sent = inspector->GetGain().GetValue();
        read = CallServerDirect (DT_PATTERN, DF_POST_GAIN).GetDouble();
    });
    // Without this the next check could pass on a knob that never moved, since knob and server
    // would both still hold 0.8.
    EXPECT_LT (sent, 0.8);
    EXPECT_NEAR (read, sent, 1e-9);
}

TEST_F (AudioEditor, TheMenuWindowShowsTheFileAndEnablesTheArrowsWithTheLoop)
{
    auto window = ui.Make<AudioEditorMenuWindow>();
    for (bool looping : { false, true })
    {
        SCOPED_TRACE (looping ? "looping" : "not looping");
        Call (DT_PATTERN, DF_LOOP, Int (-1), Bool (looping));
        ui.Run ([&] {
            // The notification carries no values, so the window has to ask the server for the loop
            // state and cannot take it from the message.
            window->UpdateGui (ServerNotification (DT_PATTERN, DF_LOOP, {}, {}, {}));
            EXPECT_EQ (window->GetShiftLeft().isEnabled(), looping);
            EXPECT_EQ (window->GetShiftRight().isEnabled(), looping);
            EXPECT_EQ (window->GetFileName().getText(), "sine-clicks.wav");
        });
    }
}

TEST_F (AudioEditor, TheViewAndItsPanelsMatchTheirGoldens)
{
    auto view = ui.Make<AudioEditorView>();
    forward = [&] (const ServerNotification& n) { view->UpdateGui (n); };
    ui.Run ([&] {
        // The loop and marker are set directly on the pattern, before the view is given its index,
        // so the view finds them in place when it takes the pattern up.
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        audio->SetLoopStart (2.0);
        audio->SetLoopEnd (6.0);
        audio->SetLoop (true);
        audio->SetPasteMarker (1.0);
    });
    ui.Run ([&] { view->SetPatternIndex (0); });
    ui.Show (*view, { 0, 0, 760, 320 });
    ui.Flush();
    EXPECT_TRUE (Golden (*view, "audio_editor_view"));

    // The waveform's loop band is brighter than the background on either side.
    ui.Run ([&] {
        const auto image = UiHarness::Snapshot (view->GetWaveform());
        const int y = 2, w = view->GetWaveform().getWidth();
        // The loop from beat 2 to 6 of 8 covers w / 4 to 3w / 4. The sample at w / 2 lies inside
        // it and the one at w - 5 beyond it. The first stays 10 pixels left of w / 8, where the
        // paste marker on beat 1 is drawn, so that the marker's line does not colour it.
        const auto outside = image.getPixelAt (w / 8 - 10, y), inside = image.getPixelAt (w / 2, y), after = image.getPixelAt (w - 5, y);
        EXPECT_GT (inside.getBrightness(), outside.getBrightness());
        EXPECT_EQ (outside, after);
    });

    auto window = ui.Make<AudioEditorMenuWindow>();
    ui.Run ([&] { window->Show (&ui.GetContent(), FloatingWindow::placeBelow); });
    ui.Flush();
    EXPECT_TRUE (Golden (*window, "audio_editor_menu"));
    ui.Run ([&] { window->Hide(); });

    auto inspector = ui.Make<AudioEditorInspector>();
    ui.Show (*inspector, { 0, 0, 240, 400 });
    // The rows build on one another: the switches go from both off, to Stretch alone, to both on,
    // and each golden shows which buttons that state leaves enabled.
    const struct { const char* name; bool stretch, preserve; } states[] = {
        { "audio_inspector_plain", false, false },
        { "audio_inspector_stretch", true, false },
        { "audio_inspector_pitch", true, true },
    };
    for (const auto& s : states)
    {
        Call (DT_PATTERN, DF_TIMESTRETCH, Int (-1), Bool (s.stretch));
        Call (DT_PATTERN, DF_PRESERVE_PITCH, Int (-1), Bool (s.preserve));
        ui.Run ([&] { inspector->Update(); });
        ui.Flush();
        EXPECT_TRUE (Golden (*inspector, s.name));
    }
}

// Renders the song twice, at unity and after a drag of the gain knob, and expects the second to be
// the first times one factor, computed from the position the server returns. At 0.4 the law gives
// half of -50 dB, so -25 dB or a factor of about 0.056; at 0.8 it gives exactly 1.
TEST_F (AudioEditor, TheGainKnobScalesTheRenderByTheFaderLawAtThePositionReadBack)
{
    WorkerPools pools;
    ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
    // Rendered before the knob is touched, as the reference at unity for the comparison below.
    const auto before = Render ("unity");
    auto inspector = ui.Make<AudioEditorInspector>();
    ui.Show (*inspector, { 0, 0, 240, 400 });
    auto& knob = inspector->GetGain();
    const auto centre = knob.getLocalBounds().getCentre();
    ui.Press (knob, centre, juce::ModifierKeys::leftButtonModifier);
    ui.Drag (knob, centre + juce::Point<int> (0, 30));
    ui.Release (knob, centre + juce::Point<int> (0, 30), juce::ModifierKeys::leftButtonModifier);
    double p = 0.0;
    ui.Run ([&] { p = CallServerDirect (DT_PATTERN, DF_POST_GAIN).GetDouble(); });
    // The formula used below holds only under 0.8, so a drag that left the knob at or above it
    // must stop the test here.
    ASSERT_LT (p, 0.8);
    // The second render would be silent if the player were not ready or had no audio, so that is
    // ruled out before rendering.
    ASSERT_TRUE (ReadAudio ([] (PatternData& a) { return a.GetAudioPlayer()->IsReady() && a.GetAudioPlayer()->HasAudio(); }));
    const auto after = Render ("turned");

    // Below unity at 0.8 the fader falls linearly in decibels to -50 at the bottom.
    const double gain = std::pow (10.0, (0.8 - p) / 0.8 * -50.0 / 20.0);
    ASSERT_EQ (after.getNumSamples(), before.getNumSamples());
    // Two silent renders would match at any gain, so the reference has to carry real signal for
    // the comparison to mean something.
    ASSERT_GT (before.getMagnitude (0, 0, before.getNumSamples()), 0.1f) << "the pattern is heard";
    // The player ramps from its old gain over the first block it plays after the change.
    constexpr int rampEnd = 1024;
    // Keeps the largest error over all channels and frames past the ramp. The limit of 2e-4 is
    // about six and a half steps of a 16-bit sample (1 / 32768), which leaves room for the
    // rounding of both renders.
    float worst = 0.0f;
    for (int c = 0; c < before.getNumChannels(); ++c)
        for (int i = rampEnd; i < before.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (after.getSample (c, i) - (float) gain * before.getSample (c, i)));
    EXPECT_LT (worst, 2e-4f) << "p " << p << ", gain " << gain << ", level ratio "
                             << after.getRMSLevel (0, 0, after.getNumSamples()) / before.getRMSLevel (0, 0, before.getNumSamples())
                             << ", first samples " << before.getSample (0, 100) << " " << after.getSample (0, 100);
}

TEST_F (AudioEditor, TheMenuOpensOnTheServersShowAndItsLoopToggleEnablesTheArrows)
{
    auto header = ui.Make<AudioEditorPatternInspector>();
    ui.Show (*header, { 0, 0, 400, 46 });
    // The menu opens by a round trip: the button sends DF_SHOW_MENU, the server's notification
    // comes back through this lambda, and the header passes it on. Without it the click below
    // would send its line and the window would stay shut.
    forward = [&] (const ServerNotification& n) { header->UpdateGui (n); };
    auto& button = header->GetMenuButton();
    auto& window = button.GetWindow();
    ui.Run ([&] {
        button.ServerValueChanged (ServerNotification (DT_PATTERN, DF_SHOW_MENU, {}, Bool (false), {}));
        EXPECT_FALSE (window.IsOpen()) << "a false show leaves it shut";
    });
    Calls();
    ui.Click (button, { 10, 10 });
    EXPECT_EQ (Calls(), Lines ({ "DT_PATTERN DF_SHOW_MENU - bool:true -" }));
    ui.Run ([&] {
        EXPECT_TRUE (window.IsOpen());
        EXPECT_TRUE (window.GetShiftLeft().isEnabled()) << "a file held in memory loops its length";
    });

    // The pattern starts with its loop on, so the first click switches it off and the second on
    // again. After each one the sent line, the pattern and the arrows must all agree.
    const struct { bool looping; const char* call; } clicks[] = {
        { false, "DT_PATTERN DF_LOOP int:-1 bool:false -" },
        { true, "DT_PATTERN DF_LOOP int:-1 bool:true -" },
    };
    for (const auto& c : clicks)
    {
        SCOPED_TRACE (c.call);
        Pass();
        ui.Click (window.GetLoop(), { 5, 5 });
        EXPECT_EQ (Calls(), Lines ({ c.call }));
        EXPECT_EQ (ReadAudio ([] (PatternData& p) { return p.GetLoop(); }), c.looping);
        ui.Run ([&] {
            EXPECT_EQ (window.GetShiftLeft().isEnabled(), c.looping);
            EXPECT_EQ (window.GetShiftRight().isEnabled(), c.looping);
        });
    }
    ui.Run ([&] {
        window.Hide();
    });
}

TEST_F (AudioEditor, EveryEditOfThePanelsUndoesToTheExactPatternAndRedoes)
{
    // A loop inside the file, so that the arrows have room to shift it by its length.
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        // The loop is 2 beats long, so the shift to the right gives 4 to 6, still within the
        // pattern's 8 beats, and the shift to the left brings back 2 to 4.
        audio->SetLoopStart (2.0);
        audio->SetLoopEnd (4.0);
    });
    auto inspector = ui.Make<AudioEditorInspector>();
    ui.Show (*inspector, { 0, 0, 240, 400 });
    auto header = ui.Make<AudioEditorPatternInspector>();
    ui.Show (*header, { 240, 0, 400, 46 });
    forward = [&] (const ServerNotification& n) {
        inspector->UpdateGui (n);
        header->UpdateGui (n);
    };
    auto& window = header->GetMenuButton().GetWindow();
    // A click elsewhere closes the menu window, so its rows open it first.
    const auto inWindow = [&] (ButtonControl& button) {
        bool open = false;
        ui.Run ([&] { open = window.IsOpen(); });
        if (! open)
        {
            ui.Click (header->GetMenuButton(), { 10, 10 });
            ui.Flush();
            Pass();
        }
        ui.Click (button, { 5, 5 });
    };
    const auto left = juce::ModifierKeys::leftButtonModifier;
    auto& knob = inspector->GetGain();
    const auto centre = knob.getLocalBounds().getCentre();

    // Each row starts where the one before left the pattern.
    const struct { const char* name; std::function<void()> edit; } rows[] = {
        { "Stretch on", [&] { ui.Click (inspector->GetStretch(), { 5, 5 }); } },
        { "Preserve Pitch on", [&] { ui.Click (inspector->GetPreservePitch(), { 5, 5 }); } },
        { "a semitone up", [&] { ui.Click (inspector->GetSemitoneUp(), { 5, 5 }); } },
        { "an octave down", [&] { ui.Click (inspector->GetOctaveDown(), { 5, 5 }); } },
        { "Reset", [&] { ui.Click (inspector->GetReset(), { 5, 5 }); } },
        { "a gain drag", [&] {
             // Two moves in one press: a single undo has to return to the pattern before the
             // press, so the whole drag must count as one step.
             ui.Press (knob, centre, left);
             ui.Drag (knob, centre + juce::Point<int> (0, 10));
             ui.Drag (knob, centre + juce::Point<int> (0, 25));
             ui.Release (knob, centre + juce::Point<int> (0, 25), left);
         } },
        { "the loop switched off in the menu window", [&] { inWindow (window.GetLoop()); } },
        { "the loop switched on again", [&] { inWindow (window.GetLoop()); } },
        { "the loop shifted right", [&] { inWindow (window.GetShiftRight()); } },
        { "the loop shifted left", [&] { inWindow (window.GetShiftLeft()); } },
        { "a one-beat fade in", [&] { Call (DT_PATTERN, DF_FADE_IN, {}, Real (1.0)); } },
        { "a one-beat fade out", [&] { Call (DT_PATTERN, DF_FADE_OUT, {}, Real (1.0)); } },
        { "Stretch off", [&] { ui.Click (inspector->GetStretch(), { 5, 5 }); } },
    };
    // The order of the rows matters. The transpose buttons are enabled only once Stretch and
    // Preserve Pitch are on, and Reset needs a transposition to remove: one semitone up and an
    // octave down leave -11.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        Pass();
        const auto before = AudioXml();
        row.edit();
        ui.Flush();
        const auto after = AudioXml();
        // An edit that changed nothing would let the undo below take back the row before it, so
        // the test stops here instead of reporting a misleading difference.
        ASSERT_NE (before, after);
        Call (DT_GLOBAL, DF_UNDO, {}, Bool (true));
        EXPECT_EQ (AudioXml(), before);
        // The redo also leaves the pattern as the edit made it, which is the state the next row
        // counts on.
        Call (DT_GLOBAL, DF_REDO, {}, Bool (true));
        EXPECT_EQ (AudioXml(), after);
    }
    ui.Run ([&] { window.Hide(); });
}
