#pragma once

#include "ui/BaseGuiControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
