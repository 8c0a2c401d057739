#include "online/account/seams/StatusDialog.h"

StatusDialog::StatusDialog (const juce::String& message, const juce::String& title) : OkCancelDialog (message, title)
{
    setName ("StatusDialog");
    GetOkButton().setVisible (false);
    GetCancelButton().setVisible (false);
}
