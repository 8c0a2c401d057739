#pragma once

#include "ui/BaseGuiControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class CommonDialog;

/** Makes the rename dialog a press on a name control opens: (title, current text, data type,
    function, index). Stands in until the rename dialog is part of the toolkit; null opens
    nothing. */
using RenameDialogMaker = std::function<CommonDialog* (const juce::String&, const juce::String&, int, int, int)>;
void SetRenameDialogMaker (RenameDialogMaker maker);

/** The name of the pattern the editors work on, following renames, opening the rename dialog
    when pressed. Addressed (DT_PATTERN, DF_NAME, -1) for learning and lessons. Message thread. */
class PatternNameControl : public juce::Component,
                           public BaseGuiControl
{
public:
    PatternNameControl();

    void UpdateName();
    juce::String GetShownName() const { return label.getText(); }

    void ServerValueChanged (const ServerNotification& notification) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

private:
    juce::Label label;
};
