/*
 * Shows a message the user cannot close, with a stop button if the caller offers one. The
 * constructor decides whether that button exists, so LayoutContent and buttonClicked both test for
 * it. A click on it goes to the onStop handler, and other buttons go on to CommonDialog.
 */
#include "home/editors/StatusDialog.h"

#include "app/DrawingHelpers.h"
#include "home/editors/EditorHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "ui/UiScheme.h"

StatusDialog::StatusDialog (const juce::String& text, const juce::String& title, bool offerStop)
    : CommonDialog (title)
{
    const auto& m = GetDrawingMetrics();
    HideDialogButtons (*this);
    SetClosable (false);

    textLabel.setText (TRANS (text), juce::dontSendNotification);
    textLabel.setJustificationType (juce::Justification::centredTop);
    textLabel.setFont (GetSchemeFont (2));
    textLabel.setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().text);
    addAndMakeVisible (textLabel);

    if (offerStop)
    {
        stopButton = std::make_unique<ButtonControl>();
        PrepareEditorButton (*stopButton, TRANS ("Stop"), *this);
        addAndMakeVisible (*stopButton);
    }
    // Sized last, once the label and the optional button that LayoutContent places exist.
    setSize (m.dialogWidth, m.dialogHeight);
}

void StatusDialog::LayoutContent()
{
    const auto& m = GetDrawingMetrics();
    const int inset = GetDialogInset();
    auto area = getLocalBounds().reduced (inset + margin);
    area.removeFromTop (m.menuRowHeight);
    textLabel.setBounds (area);
    if (stopButton != nullptr)
        stopButton->setBounds (getWidth() - inset - margin - m.unitSize, getHeight() - inset - margin - m.buttonHeight,
                               m.unitSize, m.buttonHeight);
}

void StatusDialog::buttonClicked (juce::Button* button)
{
    if (stopButton != nullptr && button == stopButton.get())
    {
        // The handler is taken out of onStop before it runs, so one handler is called at most
        // once. With none set, the click just disables the button.
        stopButton->setEnabled (false);
        if (auto handler = std::exchange (onStop, nullptr))
            handler();
        return;
    }
    CommonDialog::buttonClicked (button);
}
