/*
 * Gives the language editors their common dialog set-up, their way to the client and their
 * in-place cells. A request made without a client comes back as a failure message, so the editor
 * hears an end either way. OpenCellEditor and CloseCellEditor are a pair: the first hides the
 * label and gives the caller the editor to own, the second takes it back and restores the label.
 */
#include "home/editors/EditorHelpers.h"

#include "app/CustomMessage.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "home/editors/EditorRegistration.h"
#include "online/client/ClientServer.h"
#include "ui/MainWindowContent.h"

void RegisterAndRequestLanguages (EditorRegistration& registration, juce::MessageListener& listener,
                                  ClientTargets::Editor& editor)
{
    registration.Register (listener, editor);
    // Posted before the request, so that a message 53 from a missing client arrives after it.
    PostCustomMessage (&listener, 50, 0, "Retrieving Languages");
    QueueEditorRequest (listener, 24, {}, {}, 53);
}

void HideDialogButtons (CommonDialog& dialog)
{
    dialog.GetOkButton().setVisible (false);
    dialog.GetCancelButton().setVisible (false);
    dialog.GetOkButton().clearShortcuts();
    dialog.GetCancelButton().clearShortcuts();
}

void SizeToMainWindow (CommonDialog& dialog, double widthFraction, double heightFraction)
{
    auto* area = GetMainWindowContent() != nullptr ? GetMainWindowContent()->GetFloatingWindowParent() : nullptr;
    // Each side falls back on its own, also when the area exists but has no size yet.
    const int width = area != nullptr && area->getWidth() > 0 ? area->getWidth() : 1280;
    const int height = area != nullptr && area->getHeight() > 0 ? area->getHeight() : 800;
    dialog.setSize (juce::roundToInt (width * widthFraction), juce::roundToInt (height * heightFraction));
}

void QueueEditorRequest (juce::MessageListener& editor, int number, const juce::String& a, const juce::String& b,
                         int failureMessage, int failureValue)
{
    if (auto* client = ClientServer::GetInstance())
        client->QueueRequest (number, a, b);
    else
        PostCustomMessage (&editor, failureMessage, failureValue, {});
}

void PrepareEditorButton (ButtonControl& button, const juce::String& text, juce::Button::Listener& listener)
{
    button.setButtonText (text);
    button.stopTimer();
    button.clearShortcuts();
    button.addListener (&listener);
}

int ScaledSize (double size)
{
    // Each size is rounded alone, so sums can differ: at scale 1.25 three sizes of 5 make 18,
    // while one of 15 makes 19.
    return juce::roundToInt (size * GetDrawingMetrics().scale);
}

std::unique_ptr<juce::TextEditor> OpenCellEditor (juce::Component& item, juce::Label& label, const juce::String& text,
                                                  juce::TextEditor::Listener& listener, bool multiLine)
{
    auto editor = std::make_unique<juce::TextEditor>();
    if (multiLine)
    {
        editor->setMultiLine (true, true);
        editor->setReturnKeyStartsNewLine (true);
    }
    // Set ahead of the text, because a TextEditor's font applies to text inserted later.
    editor->setFont (label.getFont());
    editor->setColour (juce::TextEditor::backgroundColourId, GetDrawingPalette().GetRoles().textField);
    // Filled without a notification and before the listener is added, so opening a cell doesn't
    // count as typing.
    editor->setText (text, false);
    editor->addListener (&listener);
    editor->setBounds (label.getBounds());
    label.setVisible (false);
    item.addAndMakeVisible (*editor);
    return editor;
}

void CloseCellEditor (std::unique_ptr<juce::TextEditor>& editor, juce::Label& label, juce::TextEditor::Listener& listener)
{
    // The caller's pointer is empty from here on, so a second close, even one set off by hiding
    // the editor, returns at the null test.
    auto closing = std::move (editor);
    if (closing == nullptr)
        return;
    closing->removeListener (&listener);
    closing->setVisible (false);
    label.setVisible (true);
    // The callback holds nothing but the editor, so the row's item and label may be gone when it
    // runs.
    juce::MessageManager::callAsync ([gone = closing.release()] { delete gone; });
}

juce::Colour GetCellColour (bool changed)
{
    const auto& roles = GetDrawingPalette().GetRoles();
    return changed ? roles.highlight : roles.text;
}

void ShowCellColour (juce::Label& label, juce::TextEditor* editor, bool changed)
{
    const auto colour = GetCellColour (changed);
    label.setColour (juce::Label::textColourId, colour);
    if (editor != nullptr)
    {
        editor->setColour (juce::TextEditor::textColourId, colour);
        // The colour set above holds for new text only; this recolours what is already there.
        editor->applyColourToAllText (colour);
    }
}

void PaintRowPanel (juce::Graphics& g, juce::Rectangle<int> bounds, bool hover)
{
    const auto& roles = GetDrawingPalette().GetRoles();
    g.fillAll (roles.menuBackground);
    // A shade above the dialog's own colour, so that the dark tick boxes and fields stand out on it.
    const auto panel = roles.menuBackground.brighter (0.2f);
    DrawPanelInRect (g, bounds, hover ? juce::Colour (32, 32, 32) : panel, panel);
}
