// Swing made from the beat overlay's markers reaches the song while it plays on the engine's own
// thread: the song's preset and every note's offset are rewritten under the server's lock, which
// the block step takes too (the ThreadSanitizer run checks the hand-over); the notes and a render
// afterwards show the offsets.

#include "tests/views/editors/EditorFixture.h"

#include "model/SwingPreset.h"
#include "ui/NameDialogs.h"
#include "ui/PopupWindow.h"
#include "views/editors/BeatDetectEditor.h"

#include <cmath>

using namespace EditorTesting;

namespace
{
class SwingFromBeats : public EditorFixture
{
};
} // namespace

TEST_F (SwingFromBeats, ApplyingTheMarkersDuringPlaybackSwingsTheSixteenths)
{
    ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
    constexpr double late = 0.1, noteLength = 0.2;
    {
        // Sixteenths over a bar, short enough to leave silence between them; a swung note starts later
        // and keeps its end.
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        auto* p = Pattern();
        p->ClearAllNotes();
        for (int k = 0; k < 16; ++k)
            p->AddNote (60, k * 0.25, k * 0.25 + noteLength)->SetVelocity (127);
        p->DeselectAllNotes();
        p->SetSwingActive (true);
    }
    FrameView();
    auto overlay = ui.Make<BeatDetectEditor>();
    ui.Show (*overlay, { 0, 0, 640, 200 });
    ui.Run ([&] {
        // Every off-beat sixteenth a tenth of a beat late.
        for (int k = 0; k < 8; ++k)
            overlay->AddDetectedBeat (0.25 + 0.5 * k + late, 2.0);
    });

    ChangeRecorder recorder;
    ui.GetServer().StartPump (1);
    Call (DT_SONG, DF_PLAY, {}, ServerValue::FromBool (true));
    ui.Click (*overlay, { 600, 100 }, juce::ModifierKeys::rightButtonModifier);
    ui.Flush();
    PopupWindow::Item* apply = nullptr;
    ui.Run ([&] {
        auto* popup = PopupWindow::GetShared();
        for (int i = 0; popup != nullptr && i < popup->GetNumRows(); ++i)
            if (popup->GetRow (i)->GetText() == "Apply Swing To Current Song")
                apply = popup->GetRow (i);
    });
    ASSERT_NE (apply, nullptr);
    ui.Click (*apply, { 5, 5 });
    ui.Flush();
    auto* dialog = dynamic_cast<NameEntryDialog*> (ui.GetTopDialog());
    ASSERT_NE (dialog, nullptr);
    ui.Run ([&] { dialog->CloseDialog (1); });
    ui.Flush();
    Call (DT_SONG, DF_STOP);
    ui.GetServer().StopPump();
    ui.Run ([&] { overlay.reset(); });

    const auto calls = recorder.Take();
    EXPECT_TRUE (calls.contains ("DT_SONG DF_SWING_ACTIVE - bool:true -")) << calls.joinIntoString (" | ");

    // The notes on the off-beat sixteenths carry the offset, the others none.
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        EXPECT_TRUE (song->GetSwingActive());
        EXPECT_EQ (song->GetSwingPreset()->GetName(), "Swing");
        auto* p = Pattern();
        ASSERT_EQ (p->GetNoteCountAtPitch (60), 16);
        for (int i = 0; i < 16; ++i)
        {
            const auto* n = p->GetNoteAtPitch (60, i);
            const bool offBeat = std::fmod (n->GetStart(), 0.5) > 0.1;
            EXPECT_NEAR (n->GetSwingOffset(), offBeat ? late : 0.0, 1e-12) << "note at " << n->GetStart();
        }
    });

    // Heard: the instrument's level rises at every note's start, the off-beat ones 0.1 beat late.
    WorkerPools pools;
    const auto render = RenderMixdown ("swung", 4.0);
    ASSERT_GT (render.getNumSamples(), 0);
    constexpr double samplesPerBeat = 44100.0 / 2.0;
    std::vector<int> onsets;
    onsets.push_back (render.getSample (0, 0) > 0.25f ? 0 : -1);
    for (int i = 1; i < render.getNumSamples(); ++i)
        if (render.getSample (0, i) > 0.25f && render.getSample (0, i - 1) <= 0.25f)
            onsets.push_back (i);
    ASSERT_EQ (onsets.size(), 16u) << ::testing::PrintToString (onsets);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR (onsets[(size_t) k], (k * 0.25 + (k % 2 == 1 ? late : 0.0)) * samplesPerBeat, 1.0) << "sixteenth " << k;
}
