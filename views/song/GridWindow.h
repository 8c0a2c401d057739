#pragma once

#include "ui/ButtonControl.h"
#include "ui/DropDownListBox.h"
#include "ui/FloatingWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The transport bar's panel of editing and launching settings: snap to grid and MIDI overdub
    (toggles that send their values), quantize on record, the launch beat of clip and scene
    launches and the size of new patterns (drop-downs). Each change goes to the server at once;
    the window reads the values each time it opens and does not follow them while open.
    Message thread. */
class GridWindow : public FloatingWindow,
                   public DropDownListBoxListener
{
public:
    GridWindow();
    ~GridWindow() override;

    void AboutToShow() override;
    void PaintContent (juce::Graphics& g) override;
    void DropDownSelectionChanged (DropDownListBox* box) override;

    ButtonControl& GetSnapToggle() noexcept { return snapToggle; }
    ButtonControl& GetOverdubToggle() noexcept { return overdubToggle; }
    DropDownListBox& GetQuantizeBox() noexcept { return quantizeBox; }
    DropDownListBox& GetLaunchBeatBox() noexcept { return launchBox; }
    DropDownListBox& GetPatternSizeBox() noexcept { return sizeBox; }
    int GetSeparatorY() const noexcept;

private:
    void SetUpToggle (ButtonControl& toggle, int function);
    void SetUpBox (DropDownListBox& box, int dataType, int function, const juce::StringArray& items);

    juce::Label snapLabel { "Snap", "Snap To Grid" }, overdubLabel { "Overdub", "Overdub Midi" },
        quantizeLabel { "Quantize On Record", "Quantize On Record" }, launchLabel { "Launch Beat", "Launch Beat" },
        sizeLabel { "New Pattern Size", "New Pattern Size" };
    ButtonControl snapToggle { "On" }, overdubToggle { "On" };
    DropDownListBox quantizeBox, launchBox, sizeBox;
};
