#pragma once

#include "online/client/ClientTargets.h"
#include "ui/CommonDialog.h"

#include <vector>

/** What the language editors share of their dialog set-up. Message thread. */

/** Hides the dialog's own Ok and Cancel and takes their shortcuts: the editors close with Escape. */
void HideDialogButtons (CommonDialog& dialog);
/** The size as fractions of the main window's area (the program's usual window without one). */
void SizeToMainWindow (CommonDialog& dialog, double widthFraction, double heightFraction);
/** Queues the request with the program's client; without a client, posts the failure message
    to the editor at once, so that its status box still closes. */
void QueueEditorRequest (juce::MessageListener& editor, int number, const juce::String& a, const juce::String& b,
                         int failureMessage, int failureValue = 0);
/** Registers the editor, then asks for the language list (request 24): registered first, so
    that the answer finds it; without a client the editor hears message 53. */
void RegisterAndRequestLanguages (class EditorRegistration& registration, juce::MessageListener& listener,
                                  ClientTargets::Editor& editor);
/** A toolkit button that sends nothing to the server and has no shortcut. */
void PrepareEditorButton (ButtonControl& button, const juce::String& text, juce::Button::Listener& listener);
/** Interface sizes at the scheme's scale. */
int ScaledSize (double size);

/** The rows' in-place cells: an editor over the label with the row's edited text, and its end,
    which shows the label again and deletes the editor once its own callback has returned. */
std::unique_ptr<juce::TextEditor> OpenCellEditor (juce::Component& item, juce::Label& label, const juce::String& text,
                                                  juce::TextEditor::Listener& listener, bool multiLine);
void CloseCellEditor (std::unique_ptr<juce::TextEditor>& editor, juce::Label& label, juce::TextEditor::Listener& listener);
/** A cell's label and open editor in the highlight colour while changed, else the text colour. */
void ShowCellColour (juce::Label& label, juce::TextEditor* editor, bool changed);
juce::Colour GetCellColour (bool changed);
/** A row's panel: darker while the mouse is over it; opaque, so the corners show the dialog. */
void PaintRowPanel (juce::Graphics& g, juce::Rectangle<int> bounds, bool hover);

