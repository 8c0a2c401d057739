#pragma once

#include "ui/CommonDialog.h"

/** What the language editors share of their dialog set-up. Message thread. */

/** Hides the dialog's own Ok and Cancel and takes their shortcuts: the editors close with Escape. */
void HideDialogButtons (CommonDialog& dialog);
/** The size as fractions of the main window's area (the program's usual window without one). */
void SizeToMainWindow (CommonDialog& dialog, double widthFraction, double heightFraction);
/** Queues the request with the program's client; without a client, posts the failure message
    to the editor at once, so that its status box still closes. */
void QueueEditorRequest (juce::MessageListener& editor, int number, const juce::String& a, const juce::String& b,
                         int failureMessage, int failureValue = 0);
/** A toolkit button that sends nothing to the server and has no shortcut. */
void PrepareEditorButton (ButtonControl& button, const juce::String& text, juce::Button::Listener& listener);
/** Interface sizes at the scheme's scale. */
int ScaledSize (double size);
