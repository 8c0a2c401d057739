/*
 * Builds a dialog that only reports that a transaction is running: both buttons are hidden, so the
 * user gets no button to end it with. The constructor sets up the label and the size, and
 * LayoutContent places the label.
 */
#include "online/store/StorePurchaseProcessingDialog.h"

#include "online/store/StoreLook.h"

StorePurchaseProcessingDialog::StorePurchaseProcessingDialog()
    : CommonDialog (TRANS ("Processing Store Purchase"))
{
    setName ("StorePurchaseProcessingDialog");
    GetOkButton().setVisible (false);
    GetCancelButton().setVisible (false);
    label.setText (TRANS ("Processing transaction..."), juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (StoreLook::MakeFont (StoreLook::MediumFontHeight(), true));
    label.setColour (juce::Label::textColourId, StoreLook::Text());
    addAndMakeVisible (label);
    const auto& m = StoreLook::Metrics();
    setSize (m.dialogWidth, 3 * m.controlHeight + 24 * m.borderUnit);
}

void StorePurchaseProcessingDialog::LayoutContent()
{
    // The label takes all the height below the top offset, and jmax keeps that height from going
    // negative in a very low dialog.
    const int top = 10 * StoreLook::Margin();
    label.setBounds (0, top, getWidth(), juce::jmax (0, getHeight() - top));
}
