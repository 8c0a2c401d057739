// The audio editor's beat overlay on the real server over WAV files of known clicks that the test
// writes: what it detects, how the mouse edits its markers, the swing presets it saves and loads,
// and the swing it gives the song.

#include "tests/views/editors/EditorFixture.h"

#include "model/SwingPreset.h"
#include "model/SwingPresetList.h"
#include "ui/CommonDialog.h"
#include "ui/NameDialogs.h"
#include "ui/PopupWindow.h"
#include "views/editors/AudioEditorControl.h"
#include "views/editors/BeatDetectEditor.h"

#include <cmath>

using namespace EditorTesting;

namespace
{
constexpr double rate = 44100.0;
constexpr double samplesPerBeat = rate / 2.0;   // at 120 BPM

/** Mono 16-bit silence of that many beats with a seeded noise burst starting at each beat given, long enough to fill an analysis frame wherever it starts. */
void WriteClicks (const juce::File& file, double beats, const std::vector<double>& clickBeats)
{
    juce::AudioBuffer<float> buffer (1, (int) (beats * samplesPerBeat));
    buffer.clear();
    juce::Random random (38);
    for (const double b : clickBeats)
    {
        const int at = (int) std::lround (b * samplesPerBeat);
        for (int i = 0; i < 1500 && at + i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, at + i, 0.9f * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-i / 400.0f));
    }
    WriteWav (file, buffer);
}

std::vector<double> Every (double first, double step, double end)
{
    std::vector<double> beats;
    for (double b = first; b < end; b += step)
        beats.push_back (b);
    return beats;
}

class BeatOverlay : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        ui.Run ([] { GetOptions().allow_beat_slicing = true; });
    }

    void TearDown() override
    {
        recorder.reset();
        ui.Run ([this] {
            if (auto* popup = PopupWindow::GetShared())
                popup->CloseMenuChain();
            forward = nullptr;
            control.reset();
        });
        EditorFixture::TearDown();
    }

    /** An audio track over a file of clicks at those beats, held in memory, its pattern selected
        with the viewport over its beats; and the audio editor showing it. */
    void OpenAudio (const std::vector<double>& clickBeats, double beats = 16.0)
    {
        const auto file = ui.GetServer().GetLibrary().getChildFile ("Takes").getChildFile ("clicks.wav");
        WriteClicks (file, beats, clickBeats);
        audio = AddAudioTrack (file, beats);
        ASSERT_NE (audio, nullptr);
        control = ui.Make<AudioEditorControl>();
        ui.Run ([&] { control->SetPatternIndex (0); });
        ui.Show (*control, { 0, 0, width, 200 });
        forward = [this] (const ServerNotification& n) { control->ServerValueChanged (n); };
        recorder = std::make_unique<ChangeRecorder>();
    }

    BeatDetectEditor& Overlay() { return control->GetBeatDetectEditor(); }

    /** The calls since the last take, without the on-screen keyboard question every dialog's
        layout asks. */
    juce::StringArray Calls()
    {
        ui.Flush();
        auto calls = recorder->Take();
        calls.removeString ("DT_GLOBAL DF_ONSCREEN_QWERTY_MODE - - -");
        return calls;
    }

    /** "Detect Beats" picked from the editor's right-click menu. */
    void DetectFromMenu()
    {
        ui.Click (*control, { 300, 100 }, juce::ModifierKeys::rightButtonModifier);
        PickMenuItem ({ "Detect Beats" });
    }

    /** Clicks the shared popup's rows by text, opening sub-menus on the way. */
    void PickMenuItem (std::initializer_list<juce::String> path)
    {
        ui.Flush();
        PopupWindow* window = nullptr;
        ui.Run ([&] { window = PopupWindow::GetShared(); });
        ASSERT_NE (window, nullptr);
        for (const auto& text : path)
        {
            PopupWindow::Item* row = nullptr;
            ui.Run ([&] {
                for (int i = 0; i < window->GetNumRows(); ++i)
                    if (window->GetRow (i)->GetText() == text)
                        row = window->GetRow (i);
            });
            ASSERT_NE (row, nullptr) << "no row " << text;
            ui.Click (*row, { 5, 5 });
            ui.Flush();
            ui.Run ([&] { window = row->GetSubmenuWindow(); });
        }
    }

    /** Answers the open name dialog: Ok with the name, or Cancel. */
    void AnswerName (const juce::String& name, bool ok = true)
    {
        ui.Flush();
        auto* dialog = dynamic_cast<NameEntryDialog*> (ui.GetTopDialog());
        ASSERT_NE (dialog, nullptr);
        ui.Run ([&] {
            EXPECT_EQ (dialog->GetTitle(), "Name Swing Preset");
            EXPECT_EQ (dialog->GetNewName(), "Swing");
            dialog->GetNameEditor().SetText (name, false);
            dialog->CloseDialog (ok ? 1 : 0);
        });
        ui.Flush();
    }

    /** Sets the markers through the real detection path: each a strong detected beat. */
    void SetMarkers (const std::vector<double>& beats)
    {
        ui.Run ([&] {
            Overlay().modalStateFinished (BeatDetectEditor::clearMarkersItem);
            for (const double b : beats)
                Overlay().AddDetectedBeat (b, 2.0);
        });
    }

    /** Opens the overlay as the server's notification does; it detects (nothing, in silence). */
    void ShowOverlay()
    {
        Call (DT_PATTERN, DF_SHOW_BEAT_DETECT_EDITOR, {}, ServerValue::FromBool (true));
        ui.Flush();
        ui.Run ([&] { ASSERT_TRUE (Overlay().isVisible()); });
    }

    /** Picks a menu item of the overlay's right-click menu. */
    void OverlayMenu (std::initializer_list<juce::String> path)
    {
        ui.Click (Overlay(), { 500, 150 }, juce::ModifierKeys::rightButtonModifier);
        PickMenuItem (path);
    }

    double ReadPasteMarker() const
    {
        double marker = 0.0;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            marker = audio->GetPasteMarker();
        });
        return marker;
    }

    juce::File SwingFolder() const { return ui.GetServer().GetLibrary().getChildFile ("Swing Presets"); }

    std::vector<BeatDetectEditor::Marker> Markers()
    {
        std::vector<BeatDetectEditor::Marker> m;
        ui.Run ([&] { m = Overlay().GetMarkers(); });
        return m;
    }

    static constexpr int width = 640;
    static constexpr double pixelsPerBeat = width / 16.0;
    static int XOf (double beat) { return (int) std::lround (beat * pixelsPerBeat); }

    PatternData* audio = nullptr;
    std::shared_ptr<AudioEditorControl> control;
    std::unique_ptr<ChangeRecorder> recorder;
};
} // namespace

TEST_F (BeatOverlay, DetectBeatsFromTheMenuMarksEveryClickAndNothingElse)
{
    const auto clicks = Every (0.0, 1.0, 16.0);
    OpenAudio (clicks);
    ui.Run ([&] { EXPECT_FALSE (Overlay().isVisible()); });
    Calls();
    DetectFromMenu();
    // The chosen item acts before the menu reports itself closed.
    EXPECT_EQ (Calls(), Lines ({ "DT_PATTERN DF_SHOW_BEAT_DETECT_EDITOR - bool:true -", "DT_GLOBAL DF_SHOW_MENU - bool:false -",
                                 "DT_PATTERN DF_DETECT_BEATS - bool:true -" }));
    ui.Run ([&] { EXPECT_TRUE (Overlay().isVisible()); });
    const auto markers = Markers();
    ASSERT_EQ (markers.size(), clicks.size());
    for (size_t i = 0; i < clicks.size(); ++i)
    {
        EXPECT_NEAR (markers[i].beat * samplesPerBeat, clicks[i] * samplesPerBeat, 500.0) << "click " << i;
        EXPECT_GE (markers[i].strength, BeatDetectEditor::strengthThreshold);
    }

    // The close button asks the server, whose notification hides the overlay; the markers stay.
    ui.Click (Overlay().GetCloseButton(), { 5, 5 });
    EXPECT_EQ (Calls(), Lines ({ "DT_PATTERN DF_SHOW_BEAT_DETECT_EDITOR - bool:false -" }));
    ui.Run ([&] { EXPECT_FALSE (Overlay().isVisible()); });
    EXPECT_EQ (Markers().size(), clicks.size());

    // While the editor itself is hidden the overlay hears nothing, so a show leaves it shut.
    ui.Run ([&] { control->setVisible (false); });
    Call (DT_PATTERN, DF_SHOW_BEAT_DETECT_EDITOR, {}, ServerValue::FromBool (true));
    ui.Flush();
    ui.Run ([&] { EXPECT_FALSE (Overlay().isVisible()); });
}

TEST_F (BeatOverlay, OnlyStrongDetectedBeatsBecomeMarkers)
{
    OpenAudio ({});
    using Rows = std::vector<std::pair<double, double>>;
    const struct { const char* name; Rows detected, kept; } cases[] = {
        { "strength 1.0 is dropped, 2.0 kept", { { 1.0, 1.0 }, { 2.0, 2.0 } }, { { 2.0, 2.0 } } },
        { "just under the threshold is dropped", { { 1.5, 1.049 } }, {} },
        { "a weak negative position is kept at 0", { { -0.3, 0.2 } }, { { 0.0, BeatDetectEditor::strengthThreshold } } },
        { "the same beat replaces its marker, in beat order", { { 3.0, 2.0 }, { 1.0, 1.5 }, { 3.0, 4.0 } },
          { { 1.0, 1.5 }, { 3.0, 4.0 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rows markers;
        ui.Run ([&] {
            Overlay().modalStateFinished (BeatDetectEditor::clearMarkersItem);
            for (const auto& [beat, strength] : c.detected)
                Overlay().AddDetectedBeat (beat, strength);
            for (const auto& m : Overlay().GetMarkers())
                markers.emplace_back (m.beat, m.strength);
        });
        EXPECT_EQ (markers, c.kept);
    }
}

TEST_F (BeatOverlay, DoubleClicksAddAndRemoveAndADraggedMarkerLandsAtFullStrength)
{
    OpenAudio ({ 4.0, 6.0 });
    ShowOverlay();
    SetMarkers ({ 2.0, 6.0 });
    Calls();

    // A double click in empty space adds a marker of strength 1.0 under the pointer.
    Pass();
    DoubleClickOn (Overlay(), { XOf (4.0), 100 });
    auto markers = Markers();
    ASSERT_EQ (markers.size(), 3u);
    EXPECT_DOUBLE_EQ (markers[1].beat, 4.0);
    EXPECT_DOUBLE_EQ (markers[1].strength, 1.0);
    // The first press of the pair is a single click: it sets the paste marker.
    EXPECT_EQ (Calls().indexOf ("DT_PATTERN DF_PASTE_MARKER - real:4.00000 -"), 0);

    // A double click on a marker removes it.
    Pass();
    DoubleClickOn (Overlay(), { XOf (2.0) + 1, 100 });
    markers = Markers();
    ASSERT_EQ (markers.size(), 2u);
    EXPECT_DOUBLE_EQ (markers[0].beat, 4.0);
    EXPECT_EQ (Overlay().GetSelectedMarker(), -1);

    // A drag moves the marker at beat 6 by 1.5 beats; it lands with strength 1.0 and the release
    // sets the paste marker where it ended.
    Pass();
    Calls();
    SetMarkers ({ 4.0, 6.0 });
    ui.Press (Overlay(), { XOf (6.0), 100 }, juce::ModifierKeys::leftButtonModifier);
    ui.Drag (Overlay(), { XOf (7.5), 110 });
    ui.Run ([&] {
        EXPECT_EQ (Overlay().GetSelectedMarker(), 1);
        EXPECT_DOUBLE_EQ (Overlay().GetDragBeat(), 7.5);
    });
    // The pressed marker and its dragged twin are in the highlight colour, the other in the
    // marker colour, both bars three quarters of the height, centred.
    ui.Run ([&] {
        const auto image = UiHarness::Snapshot (Overlay());
        const auto highlight = image.getPixelAt (XOf (6.0), 100), twin = image.getPixelAt (XOf (7.5), 100);
        const auto other = image.getPixelAt (XOf (4.0), 100);
        EXPECT_EQ (highlight, twin);
        EXPECT_NE (highlight, other);
        EXPECT_NE (other, image.getPixelAt (XOf (4.0), 10)) << "above the bar is the overlay";
        EXPECT_EQ (other, image.getPixelAt (XOf (4.0), 26));
        EXPECT_EQ (other, image.getPixelAt (XOf (4.0), 173));
        EXPECT_NE (other, image.getPixelAt (XOf (4.0), 190));
    });
        // Over the editor: the waveform's bursts show dimmed through it under their markers.
    EXPECT_TRUE (Golden (*control, "beat_overlay_dragging"));
    ui.Release (Overlay(), { XOf (7.5), 110 }, juce::ModifierKeys::leftButtonModifier);
    markers = Markers();
    ASSERT_EQ (markers.size(), 2u);
    EXPECT_DOUBLE_EQ (markers[1].beat, 7.5);
    EXPECT_DOUBLE_EQ (markers[1].strength, 1.0);
    EXPECT_EQ (Overlay().GetSelectedMarker(), -1);
    EXPECT_EQ (Calls(), Lines ({ "DT_PATTERN DF_PASTE_MARKER - real:6.00000 -", "DT_PATTERN DF_PASTE_MARKER - real:7.50000 -" }));
    EXPECT_NEAR (ReadPasteMarker(), 7.5, 1e-9);
}

TEST_F (BeatOverlay, ExportedPresetsSitOnSixteenthsAndSpanWholeBars)
{
    OpenAudio ({});
    using Points = std::vector<std::pair<double, double>>;
    const struct { const char* name; int numerator, denominator; std::vector<double> markers; double length; Points points; } cases[] = {
        { "nearest sixteenths, halves to even, none on the grid", 4, 4, { 0.27, 1.49, 0.125, 0.375, 0.5 }, 4.0,
          { { 0.0, 0.125 }, { 0.25, 0.02 }, { 0.5, -0.125 }, { 1.5, -0.01 } } },
        { "up to 7.9 in 4/4", 4, 4, { 7.9 }, 8.0, { { 8.0, -0.1 } } },
        { "the last marker at exactly 8", 4, 4, { 3.0, 8.0 }, 12.0, {} },
        { "a bar of 3 in 6/8", 6, 8, { 4.1 }, 6.0, { { 4.0, 0.1 } } },
        { "no markers", 4, 4, {}, 4.0, {} },
    };
    ShowOverlay();
    int row = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::String name = "Row" + juce::String (row++);
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            song->SetTimeSignature (c.numerator, c.denominator);
        });
        SetMarkers (c.markers);
        Calls();
        OverlayMenu ({ "Export Swing Preset" });
        AnswerName (name);
        const auto calls = Calls();
        ASSERT_FALSE (calls.isEmpty());
        EXPECT_EQ (calls[calls.size() - 1], "DT_SWING_PRESET DF_LOAD - - -") << calls.joinIntoString (" | ");

        SwingPreset saved;
        ASSERT_TRUE (saved.LoadFromFile (SwingFolder().getChildFile (name + ".swing")));
        EXPECT_EQ (saved.GetName(), name);
        EXPECT_EQ (saved.GetGridSize(), 0.25);
        EXPECT_EQ (saved.GetLength(), c.length);
        ASSERT_EQ (saved.GetNumPoints(), (int) c.points.size());
        for (int i = 0; i < saved.GetNumPoints(); ++i)
        {
            EXPECT_EQ (saved.GetPoint (i)->position, c.points[(size_t) i].first) << "point " << i;
            EXPECT_NEAR (saved.GetPoint (i)->offset, c.points[(size_t) i].second, 1e-12) << "point " << i;
        }
    }
}

TEST_F (BeatOverlay, AGrooveFromAudioIsExportedReloadedAndItsNameGuarded)
{
    // Off-beat sixteenths only, each a tenth of a beat late, over four bars.
    const auto clicks = Every (0.35, 0.5, 16.0);
    OpenAudio (clicks);
    DetectFromMenu();
    const auto detected = Markers();
    ASSERT_EQ (detected.size(), clicks.size());

    Calls();
    OverlayMenu ({ "Export Swing Preset" });
    AnswerName ("  Groove ");
    const auto file = SwingFolder().getChildFile ("Groove.swing");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (Calls(), Lines ({ "DT_GLOBAL DF_SHOW_MENU - bool:false -", "DT_SWING_PRESET DF_LOAD - - -" }));
    {
        const auto xml = juce::XmlDocument::parse (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "swing_preset");
        SwingPreset saved;
        ASSERT_TRUE (saved.LoadFromFile (file));
        EXPECT_EQ (saved.GetGridSize(), 0.25);
        EXPECT_EQ (saved.GetLength(), 16.0);
        ASSERT_EQ (saved.GetNumPoints(), 32);
        for (int k = 0; k < saved.GetNumPoints(); ++k)
        {
            EXPECT_EQ (saved.GetPoint (k)->position, 0.25 + 0.5 * k);
            EXPECT_NEAR (saved.GetPoint (k)->offset, 0.1, 0.023) << "point " << k;
        }
    }
    // The model's reader and writer keep the file as it is.
    {
        const auto again = ui.GetServer().GetLibrary().getChildFile ("Groove-again.swing");
        juce::ChildProcess tool;
        ASSERT_TRUE (tool.start (juce::StringArray { TINDERBOLT_MODELTOOL, "roundtrip", file.getFullPathName(), again.getFullPathName() }));
        const auto output = tool.readAllProcessOutput();
        ASSERT_EQ (tool.getExitCode(), 0u) << output;
        juce::ChildProcess compare;
        ASSERT_TRUE (compare.start (juce::StringArray { TINDERBOLT_MODELTOOL, "compare", file.getFullPathName(), again.getFullPathName() }));
        const auto difference = compare.readAllProcessOutput();
        EXPECT_EQ (compare.getExitCode(), 0u) << difference;
    }

    // "Edit Swing Preset" brings the markers back from the reloaded list.
    OverlayMenu ({ "Clear All Swing Offsets" });
    EXPECT_TRUE (Markers().empty());
    OverlayMenu ({ "Edit Swing Preset", "Groove" });
    const auto loaded = Markers();
    ASSERT_EQ (loaded.size(), detected.size());
    for (size_t i = 0; i < loaded.size(); ++i)
    {
        EXPECT_NEAR (loaded[i].beat, detected[i].beat, 1e-9);
        EXPECT_EQ (loaded[i].strength, 1.0);
    }

    // A name in use in other letter case warns and writes nothing; so does a cancel.
    const auto before = file.loadFileAsString();
    Calls();
    OverlayMenu ({ "Export Swing Preset" });
    AnswerName ("groove");
    auto* warning = dynamic_cast<OkDialog*> (ui.GetTopDialog());
    ASSERT_NE (warning, nullptr);
    ui.Run ([&] {
        EXPECT_EQ (warning->GetTitle(), "Warning");
        EXPECT_EQ (warning->GetMessageLabel().getText(), "Swing Preset name already in use. Not Saving");
        warning->CloseDialog (1);
    });
    ui.Flush();
    OverlayMenu ({ "Apply Swing To Current Song" });
    AnswerName ("Other", false);
    for (const auto& call : Calls())
        EXPECT_FALSE (call.startsWith ("DT_SWING_PRESET") || call.startsWith ("DT_SONG")) << call;
    EXPECT_EQ (SwingFolder().findChildFiles (juce::File::findFiles, false, "*.swing").size(), 1);
    EXPECT_EQ (file.loadFileAsString(), before);
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        EXPECT_FALSE (song->GetSwingPreset()->HasPoints()) << "the cancelled apply left the song alone";
    });
}

TEST_F (BeatOverlay, PresetsOnTheGridLoadNoMarkersAndRemoveTakesTheFile)
{
    OpenAudio ({});
    ui.Run ([&] {
        SwingFolder().createDirectory();
        SwingPreset onGrid;
        onGrid.SetName ("Straight");
        onGrid.SetGridSize (0.25);
        onGrid.SetLength (4.0);
        onGrid.AddPoint (0.5, 0.25);
        onGrid.AddPoint (1.0, -0.5);
        ASSERT_TRUE (onGrid.SaveToFolder());
    });
    Call (DT_SWING_PRESET, DF_LOAD);
    ShowOverlay();
    SetMarkers ({ 1.3 });
    OverlayMenu ({ "Edit Swing Preset", "Straight" });
    EXPECT_TRUE (Markers().empty());

    // Every call, direct ones included: the menu counts and names the presets as it opens.
    ui.RecordEveryCall();
    ui.TakeServerCalls();
    OverlayMenu ({ "Remove Swing Preset", "Straight" });
    juce::StringArray presetCalls;
    for (const auto& call : ui.TakeServerCalls())
        if (call.startsWith ("DT_SWING_PRESET"))
            presetCalls.add (call);
    EXPECT_EQ (presetCalls, Lines ({ "DT_SWING_PRESET DF_LIST_SIZE - - -", "DT_SWING_PRESET DF_NAME int:0 - -",
                                     "DT_SWING_PRESET DF_REMOVE int:0 - -" }));
    EXPECT_FALSE (SwingFolder().getChildFile ("Straight.swing").exists());
}
