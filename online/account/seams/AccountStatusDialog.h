#pragma once

#include "ui/CommonDialog.h"

/** Stand-in for the toolkit's status box until it lands: a message under a title, without
    buttons; the owner closes it. Message thread. */
class AccountStatusDialog : public OkCancelDialog
{
public:
    AccountStatusDialog (const juce::String& message, const juce::String& title);

    /** Closes the box, also one that the dialog stack has not shown yet (it closes as soon as
        it is shown). */
    void Dismiss();

    void parentHierarchyChanged() override;

private:
    bool dismissWhenShown = false;
};
