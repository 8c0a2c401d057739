#pragma once

#include "ui/NameDialogs.h"

/** The store's sign-in: the user's e-mail address, which Ok sends to the web service's log-in
    (request 3). An address without an "@" between two parts is refused and the dialog stays
    open. The service's answer reaches the store as an account change. Message thread. */
class StoreSignInDialog : public NameEntryDialog
{
public:
    StoreSignInDialog();

    /** The typed address without blanks; empty unless it has the form name@domain. */
    juce::String GetEmail() const;

    void CloseDialog (int result) override;
    void LayoutContent() override;
};
