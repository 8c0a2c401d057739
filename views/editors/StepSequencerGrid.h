#pragma once

#include "ui/BaseGuiControl.h"
#include "views/editors/StepSequencerButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AutomationCurveEditor;

/** The cells of the step sequencer: one per shown drum row and sixteenth step of the page. The
    cells are made again only when the page size or the row count changes; scrolling reassigns
    their steps. Draws a note repeat's preview across the dragged row. Message thread. */
class StepSequencerGrid : public juce::Component,
                          public BaseGuiControl
{
public:
    StepSequencerGrid();
    ~StepSequencerGrid() override;

    void RefreshCells();
    void ServerValueChanged (const ServerNotification& notification) override;
    /** Its own address, else a lesson step for a shown row, which lights that row. */
    bool HighlightLessonStep (const LessonStepAddress& step) override;
    void resized() override;

    int GetCellCount() const noexcept { return cells.size(); }
    StepSequencerButton* GetCell (int i) const noexcept { return cells[i]; }
    /** The cell of the pitch and step start, nullptr when it is not shown. */
    StepSequencerButton* FindCell (int pitch, double stepStart) const;
    AutomationCurveEditor& GetAutomationEditor() noexcept { return *automationEditor; }

private:
    void ShowRepeatPreview();

    juce::OwnedArray<StepSequencerButton> cells;
    double viewportStart = 0.0, viewportEnd = 0.0;
    int lowNote = 36, highNote = 36;
    std::unique_ptr<AutomationCurveEditor> automationEditor;
};
