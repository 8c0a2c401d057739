#pragma once

#include "ui/ButtonControl.h"
#include "ui/DropDownListBox.h"
#include "ui/TextEditorControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The lesson editor's inspector of the current step: its name, description and browser
    search, bubble side and wait-for-input flag, its address, and Move Up, Move Down and
    Remove. Every change goes to the current step through the command server. Message thread. */
class LessonStepInspector : public juce::Component,
                            private juce::TextEditor::Listener,
                            private juce::Button::Listener,
                            private DropDownListBoxListener
{
public:
    LessonStepInspector();
    ~LessonStepInspector() override;

    void LoadStep();
    /** The height the layout asks for. */
    static int GetPreferredHeight();

    TextEditorControl& GetNameEditor() noexcept { return nameEditor; }
    TextEditorControl& GetDescriptionEditor() noexcept { return descriptionEditor; }
    TextEditorControl& GetSearchEditor() noexcept { return searchEditor; }
    ToggleButtonControl& GetWaitToggle() noexcept { return waitToggle; }
    DropDownListBox& GetJustification() noexcept { return justification; }
    ButtonControl& GetMoveUpButton() noexcept { return moveUp; }
    ButtonControl& GetMoveDownButton() noexcept { return moveDown; }
    ButtonControl& GetRemoveButton() noexcept { return remove; }
    const juce::Label& GetTargetLabel() const noexcept { return targetLabel; }
    const juce::Label& GetFunctionLabel() const noexcept { return functionLabel; }
    const juce::Label& GetIndexLabel() const noexcept { return indexLabel; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void buttonClicked (juce::Button* button) override;
    void DropDownSelectionChanged (DropDownListBox* box) override;

    juce::Label nameLabel, descriptionLabel, searchLabel, targetLabel, functionLabel, indexLabel;
    TextEditorControl nameEditor, descriptionEditor, searchEditor;
    DropDownListBox justification;
    ToggleButtonControl waitToggle;
    ButtonControl moveUp { "Move\nUp" }, moveDown { "Move\nDown" }, remove { "Remove" };
    bool loading = false;
};
