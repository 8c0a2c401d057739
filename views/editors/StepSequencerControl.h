#pragma once

#include "ui/ButtonControl.h"
#include "ui/RowScrollBar.h"
#include "views/editors/StepSequencerGrid.h"
#include "views/editors/StepSequencerHeaderButton.h"
#include "views/editors/StepSequencerPlayMarker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MidiEditorControl;
class NoteAutomationEditor;
class PatternScrollBar;

/** The body of the step sequencer: the drum rows' headers beside the step grid, the play strip
    above it and the page buttons below, or in piano-roll mode the MIDI editor limited to the
    drum rows. Chooses the rows and the page through the pattern's viewports and follows the play
    position from page to page. Message thread. */
class StepSequencerControl : public juce::Component,
                             public juce::Timer,
                             public juce::Button::Listener,
                             public RowScrollBar::Listener
{
public:
    static constexpr int pageButtonCount = 8, baseNote = 36, followMs = 25;
    static constexpr double stepLength = 0.25;

    StepSequencerControl();
    ~StepSequencerControl() override;

    void Update();
    void SelectPage (int page);
    void SetPageButtons (int page);
    void SetStepMode (bool on);
    bool GetStepMode() const noexcept { return stepMode; }
    bool HasTooManyPages() const;
    void UpdateGui (const ServerNotification& notification);
    void UpdateEditorVisibility();
    void UpdateRowDimming();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;
    void ScrollBarMoved (double position, bool forward) override;

    // The parts, for the view and the tests.
    StepSequencerGrid& GetGrid() noexcept { return *grid; }
    MidiEditorControl& GetMidiEditor() noexcept { return *midiEditor; }
    StepSequencerPlayMarker& GetPlayMarker() noexcept { return *playMarker; }
    StepSequencerHeaderButton& GetHeader (int i) noexcept { return *headers[i]; }
    ButtonControl& GetPageButton (int i) noexcept { return *pageButtons[i]; }
    ButtonControl& GetFollowButton() noexcept { return *followButton; }
    ButtonControl& GetAddSoundButton() noexcept { return *addSoundButton; }
    RowScrollBar& GetRowScrollBar() noexcept { return *rowScrollBar; }
    int GetRowsShown() const noexcept { return rowsShown; }
    int GetStepsPerPage() const noexcept { return stepsPerPage; }
    int GetTotalSteps() const noexcept { return totalSteps; }
    int GetFirstStep() const noexcept { return firstStep; }
    bool IsFollowing() const noexcept { return follow; }

private:
    int PadCount() const;
    bool HasDrumSampler() const;
    void UpdatePaging (int kind);

    std::unique_ptr<StepSequencerPlayMarker> playMarker;
    juce::OwnedArray<StepSequencerHeaderButton> headers;
    std::unique_ptr<MidiEditorControl> midiEditor;
    std::unique_ptr<StepSequencerGrid> grid;
    std::unique_ptr<NoteAutomationEditor> noteLane;
    std::unique_ptr<PatternScrollBar> patternScrollBar;
    std::unique_ptr<RowScrollBar> rowScrollBar;
    std::unique_ptr<ButtonControl> addSoundButton, followButton;
    juce::OwnedArray<ButtonControl> pageButtons;

    int rowsShown = 0, totalSteps = 16, stepsPerPage = 16, firstStep = 0;
    bool follow = true, stepMode = true;
};
