/*
 * Shows a waiting box that its owner, not the user, closes. The constructor removes the ordinary
 * ways out, Stop merely tells the owner through a handler, and Dismiss closes the box now or, if
 * it has no wrapper yet, on a later turn of the message loop.
 */
#include "ui/StatusDialog.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "ui/UiScheme.h"

StatusDialog::StatusDialog (const juce::String& text, const juce::String& title, bool offerStop)
    : CommonDialog (title)
{
    setName ("StatusDialog");
    const auto& m = GetDrawingMetrics();
    for (auto* b : { &GetOkButton(), &GetCancelButton() })
    {
        b->setVisible (false);
        b->clearShortcuts();
    }
    SetClosable (false);

    textLabel.setText (TRANS (text), juce::dontSendNotification);
    textLabel.setJustificationType (juce::Justification::centredTop);
    textLabel.setFont (GetSchemeFont (2));
    textLabel.setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().text);
    addAndMakeVisible (textLabel);

    if (offerStop)
    {
        stopButton = std::make_unique<ButtonControl>();
        stopButton->setButtonText (TRANS ("Stop"));
        stopButton->stopTimer();
        stopButton->clearShortcuts();
        stopButton->addListener (this);
        addAndMakeVisible (*stopButton);
    }
    // Sized last, so that the layout finds the label and any Stop button already created.
    setSize (m.dialogWidth, m.dialogHeight);
}

void StatusDialog::Dismiss()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (GetWrapper() != nullptr)
    {
        CloseDialog (0);
        return;
    }
    // The show message is ahead of this call on the queue.
    juce::MessageManager::callAsync ([later = juce::Component::SafePointer<StatusDialog> (this)] {
        // The box may be deleted before this runs; the safe pointer is null then.
        if (later != nullptr)
            later->CloseDialog (0);
    });
}

void StatusDialog::LayoutContent()
{
    const auto& m = GetDrawingMetrics();
    const int inset = GetDialogInset();
    auto area = getLocalBounds().reduced (inset + margin);
    // Keeps the text below the title row.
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
        // Stop leaves the box open. Taking the handler out before calling it means a second press
        // finds nothing to run, and the handler may set a new one while it runs.
        stopButton->setEnabled (false);
        if (auto handler = std::exchange (onStop, nullptr))
            handler();
        return;
    }
    CommonDialog::buttonClicked (button);
}
