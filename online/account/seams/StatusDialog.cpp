/*
 * A message box with both buttons hidden, closed by its owner through Dismiss, at once or as soon
 * as a wrapper appears above it.
 */
#include "online/account/seams/StatusDialog.h"

StatusDialog::StatusDialog (const juce::String& message, const juce::String& title) : OkCancelDialog (message, title)
{
    setName ("StatusDialog");
    GetOkButton().setVisible (false);
    GetCancelButton().setVisible (false);
}

void StatusDialog::Dismiss()
{
    if (GetWrapper() != nullptr)
        CloseDialog (0);
    else
        dismissWhenShown = true;
}

void StatusDialog::parentHierarchyChanged()
{
    OkCancelDialog::parentHierarchyChanged();
    if (dismissWhenShown && GetWrapper() != nullptr)
    {
        dismissWhenShown = false;
        // Posting lets the hierarchy change finish before the box closes, and the safe pointer
        // covers a box deleted in between.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<StatusDialog> (this)] {
            if (safe != nullptr)
                safe->CloseDialog (0);
        });
    }
}
