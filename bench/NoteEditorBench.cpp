// The piano roll's paint over a pattern of 5000 notes, scrolled into its middle, with the
// per-pitch first-visible-note hints the grid keeps between paints and with them dropped before
// each paint; and the step grid's refresh of 16 rows by 64 steps after one note changed.
// Reported only: build/bench/tb_note_editor_bench.

#include "model/PatternData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerLock.h"
#include "server/ServerNotification.h"
#include "tests/common/ServerHarness.h"
#include "views/editors/MidiEditorControl.h"
#include "views/editors/StepSequencerGrid.h"

#include <benchmark/benchmark.h>

namespace
{
struct Rig
{
    Rig()
    {
        BuildSong();
        harness.RunOnMessageThread ([this] {
            grid = std::make_unique<MidiEditorControl>();
            grid->setBounds (0, 0, 1200, 600);
        });
    }

    void BuildSong()
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        song = new SongData();
        song->ShowTimelineView();
        auto* track = song->AddNewTrack (1, {});
        PatternData::Ptr pattern (new PatternData (track->GetPatternKind()));
        pattern->SetEndBeat (1280.0);
        track->AddPattern (pattern.get());
        track->SelectPattern (0, true);
        // 5000 notes on 25 pitches, four to a bar on each, over 200 bars.
        for (int i = 0; i < 5000; ++i)
            pattern->AddNote (48 + i % 25, (i / 25) * 4.0 + (i % 4) * 0.5, (i / 25) * 4.0 + (i % 4) * 0.5 + 0.25);
        pattern->DeselectAllNotes();
        pattern->SetViewportUpperBound (1280.0);
        pattern->SetViewportStart (600.0);
        pattern->SetViewportEnd (616.0);
        pattern->SetHighNote (72);
        pattern->SetLowNote (48);
        harness.GetSet().InsertSong (song.get(), -1);
        harness.GetSet().SetCurrentSong (song.get());
        song->SetSelectedChild (0);
    }
    ~Rig()
    {
        harness.RunOnMessageThread ([this] { grid.reset(); steps.reset(); });
    }

    void Paint (bool keepHints)
    {
        harness.RunOnMessageThread ([&] {
            if (! keepHints)
                grid->ForgetFirstVisibleNotes();
            juce::Image image (juce::Image::ARGB, grid->getWidth(), grid->getHeight(), false);
            juce::Graphics g (image);
            grid->paint (g);
        });
    }

    /** Points the pattern at the drum rows 36..51 and a page of 64 steps, and lays the step grid
        out over it; the piano roll's paints have run by then. */
    void ShowSteps()
    {
        {
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            auto* pattern = song->GetTrack (0)->GetTimelinePattern (0);
            pattern->SetHighNote (51);
            pattern->SetLowNote (36);
            pattern->SetStepSequencerViewportStart (600.0);
            pattern->SetStepSequencerViewportEnd (616.0);
        }
        harness.RunOnMessageThread ([this] {
            steps = std::make_unique<StepSequencerGrid>();
            steps->setBounds (0, 0, 1280, 480);
        });
    }

    /** Adds or removes one note of the page, then hands the grid the server's notification. */
    void ToggleAndRefresh()
    {
        {
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            auto* pattern = song->GetTrack (0)->GetTimelinePattern (0);
            if (pattern->GetNoteCountAtPitch (40) > 0)
                pattern->RemoveNoteAt (40, 0);
            else
                pattern->AddNote (40, 604.0, 604.25);
        }
        harness.RunOnMessageThread ([this] { steps->ServerValueChanged (ServerNotification (DT_NOTE, DF_ADD, {}, {}, {})); });
    }

    ServerHarness harness;
    SongData::Ptr song;
    std::unique_ptr<MidiEditorControl> grid;
    std::unique_ptr<StepSequencerGrid> steps;
};

Rig& GetRig()
{
    static Rig rig;
    return rig;
}

void PaintWithHints (benchmark::State& state)
{
    auto& rig = GetRig();
    rig.Paint (true);
    for (auto _ : state)
        rig.Paint (true);
}

void PaintWithoutHints (benchmark::State& state)
{
    auto& rig = GetRig();
    for (auto _ : state)
        rig.Paint (false);
}

void RefreshStepGridAfterOneNote (benchmark::State& state)
{
    auto& rig = GetRig();
    rig.ShowSteps();
    for (auto _ : state)
        rig.ToggleAndRefresh();
}
} // namespace

BENCHMARK (PaintWithHints)->Unit (benchmark::kMicrosecond);
BENCHMARK (PaintWithoutHints)->Unit (benchmark::kMicrosecond);
// Last: it moves the pattern's rows and page to the drum rows.
BENCHMARK (RefreshStepGridAfterOneNote)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
