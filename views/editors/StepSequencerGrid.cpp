/*
 * Builds and positions the step cells from the pattern's viewport and passes server notifications
 * on to them. resized() alone reads the viewport and assigns pitches and steps, so undo and
 * viewport changes call it even when the size stays the same. The cells are stored row by row from
 * the lowest pitch, in time order within a row, and the repeat preview depends on that order.
 */
#include "views/editors/StepSequencerGrid.h"

#include "model/PatternData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/MainWindowContent.h"
#include "views/song/AutomationCurveEditor.h"

#include <cmath>

StepSequencerGrid::StepSequencerGrid()
{
    TB_ASSERT_MESSAGE_THREAD;
    SetTarget (DT_MIDI_SEQUENCER, DF_PROPERTIES, -1);
    SetOwnerComponent (this);
    automationEditor = std::make_unique<AutomationCurveEditor> (DT_PATTERN_AUTOMATION_CURVE);
    // Added hidden: the curve editor covers the whole grid once something makes it visible.
    addChildComponent (*automationEditor);
    setBufferedToImage (true);
}

StepSequencerGrid::~StepSequencerGrid() = default;

void StepSequencerGrid::resized()
{
    TB_ASSERT_MESSAGE_THREAD;
    automationEditor->setBounds (getLocalBounds());
    PatternData::Ptr pattern (GetPattern (-1));
    if (pattern == nullptr)
        return;
    lowNote = pattern->GetLowNote();
    highNote = pattern->GetHighNote();
    viewportStart = pattern->GetStepSequencerViewportStart();
    viewportEnd = pattern->GetStepSequencerViewportEnd();

    const double stepLength = StepSequencerButton::stepLength;
    // With a step length of 0.25, a viewport from 4.0 to 8.0 gives 16 steps. Rounding keeps a
    // quotient just under 16 from losing the last one.
    const int steps = juce::jmax (0, (int) std::lround ((viewportEnd - viewportStart) / stepLength));
    const int rows = juce::jmax (0, juce::jmin (highNote, 127) - lowNote + 1);
    const int count = steps * rows;
    // Only the product matters: 16 steps by 8 rows and 32 by 4 share the same 128 cells, since the
    // loop below gives each cell a new place and step.
    if (count != cells.size())
    {
        cells.clear();
        for (int i = 0; i < count; ++i)
            addAndMakeVisible (cells.add (new StepSequencerButton()));
    }
    // Guards the divisions below; the cells were already emptied above, as the count is 0.
    if (steps <= 0 || rows <= 0)
        return;

    const double w = getWidth(), h = getHeight();
    const int cellWidth = (int) std::lround (w / steps), cellHeight = (int) std::lround (h / rows);
    int next = 0;
    for (int p = lowNote; p <= highNote && p < 128; ++p)
        for (int s = 0; s < steps && next < cells.size(); ++s)
        {
            const double b = viewportStart + s * stepLength;
            auto* cell = cells[next++];
            // Each edge is rounded from the full product, so errors do not add up: 100 pixels over
            // 16 steps puts the edges at 0, 6, 13, 19. The lowest pitch is the top row.
            cell->setBounds ((int) std::lround (s * w / steps), (int) std::lround ((p - lowNote) * h / rows), cellWidth,
                             cellHeight);
            cell->SetStep (p, b, b + stepLength);
        }
    RefreshCells();
}

void StepSequencerGrid::RefreshCells()
{
    TB_ASSERT_MESSAGE_THREAD;
    for (auto* cell : cells)
        cell->Refresh();
}

StepSequencerButton* StepSequencerGrid::FindCell (int pitch, double stepStart) const
{
    for (auto* cell : cells)
        if (cell->GetPitch() == pitch && std::abs (cell->GetStepStart() - stepStart) < 1e-9)
            return cell;
    return nullptr;
}

void StepSequencerGrid::ShowRepeatPreview()
{
    StepSequencerButton* dragged = nullptr;
    for (auto* cell : cells)
        if (cell->GetRepeatSpacing() > 0.0)
            dragged = cell;
    // Resets what an earlier drag left behind; with no drag in progress this covers every cell.
    for (auto* cell : cells)
        if (cell != dragged)
            cell->SetPreview (-1.0, {});
    if (dragged == nullptr)
        return;

    const double s = dragged->GetRepeatSpacing(), level = dragged->GetDragLevel(), d = dragged->GetStepStart();
    const int pitch = dragged->GetPitch();
    // Walks from the dragged cell to the end of its row, which the change of pitch marks.
    for (int i = cells.indexOf (dragged); i < cells.size() && cells[i]->GetPitch() == pitch; ++i)
    {
        auto* cell = cells[i];
        // A step the repeat skips stays at level 0: spacing 0.5 reaches only every second step of
        // 0.25.
        cell->SetPreview (0.0, {});
        juce::Array<double> starts;
        // Each position from the start by multiplication, so a third of a beat lands on the step.
        for (int k = 0; d + k * s < cell->GetStepEnd(); ++k)
            if (const double f = d + k * s; f >= cell->GetStepStart())
            {
                // Only starts inside the step are listed: with spacing 0.125 from 1.0, the cell at
                // 1.0 gets the list 1.125.
                if (f > cell->GetStepStart())
                    starts.add (f);
                cell->SetPreview (level, starts);
            }
    }
}

void StepSequencerGrid::ServerValueChanged (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    const int t = n.target, f = n.function;
    if (f == DF_UNDO)
        resized();
    automationEditor->UpdateGui (n);
    if ((t == DT_PATTERN || t == DT_CLIP_PATTERN)
        && (f == DF_VIEWPORT_NOTE_LOW || f == DF_VIEWPORT_NOTE_HIGH || f == DF_SHOW_PATTERN_EDITOR
            || f == DF_STEP_SEQUENCER_VIEWPORT_START))
        resized();
    if (t == DT_NOTE && f == DF_ADD)
        ShowRepeatPreview();
    for (auto* cell : cells)
        cell->ServerValueChanged (n);
}

bool StepSequencerGrid::HighlightLessonStep (const LessonStepAddress& step)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (BaseGuiControl::HighlightLessonStep (step))
        return true;
    if (step.dataType != DT_NOTE || step.function != DF_PROPERTIES || ! isShowing())
        return false;
    auto* content = GetMainWindowContent();
    if (content == nullptr)
        return false;
    for (auto* cell : cells)
        if (cell->GetPitch() == step.index)
        {
            // The first cell of the pitch is enough, as the row's rectangle takes only its top and
            // height.
            const juce::Rectangle<int> row (0, cell->getY(), getWidth(), cell->getHeight());
            content->ShowLessonHighlight (localAreaToGlobal (row), localPointToGlobal (row.getCentre()));
            return true;
        }
    return false;
}
