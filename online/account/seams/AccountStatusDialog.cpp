/*
 * Shows a message box with both buttons hidden; Dismiss closes it at once when it has a wrapper,
 * and otherwise leaves a flag that parentHierarchyChanged acts on.
 */
#include "online/account/seams/AccountStatusDialog.h"

AccountStatusDialog::AccountStatusDialog (const juce::String& message, const juce::String& title) : OkCancelDialog (message, title)
{
    setName ("StatusDialog");
    GetOkButton().setVisible (false);
    GetCancelButton().setVisible (false);
}

void AccountStatusDialog::Dismiss()
{
    if (GetWrapper() != nullptr)
        CloseDialog (0);
    else
        dismissWhenShown = true;
}

void AccountStatusDialog::parentHierarchyChanged()
{
    OkCancelDialog::parentHierarchyChanged();
    if (dismissWhenShown && GetWrapper() != nullptr)
    {
        dismissWhenShown = false;
        // The close is posted so that it does not run inside this callback; the pointer turns null
        // if the box is deleted first.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<AccountStatusDialog> (this)] {
            if (safe != nullptr)
                safe->CloseDialog (0);
        });
    }
}
