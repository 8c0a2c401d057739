/*
 * Asks for an e-mail address, prefilled with the one UserInfo holds, and queues it as a
 * web-service request when the dialog is accepted. CloseDialog is the gate: it takes the address
 * from GetEmail and reaches the base class only if the address is usable or the dialog is being
 * cancelled.
 */
#include "online/store/StoreSignInDialog.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "online/account/UserInfo.h"
#include "online/client/ClientServer.h"
#include "platform/Threading.h"

StoreSignInDialog::StoreSignInDialog()
    : NameEntryDialog (TRANS ("Log In"), UserInfo::GetInstance().GetEmail())
{
    setName ("StoreSignInDialog");
    const auto& m = GetDrawingMetrics();
    setSize (m.dialogWidth, m.dialogHeight);
}

juce::String StoreSignInDialog::GetEmail() const
{
    const auto email = GetNewName().removeCharacters (" \t\r\n");
    const int at = email.indexOfChar ('@');
    // "a@b" passes; "@b", "a@" and "a@b@c" each fail one of the three tests, and a text without
    // "@" gives -1 and fails the first.
    if (at <= 0 || at != email.lastIndexOfChar ('@') || at == email.length() - 1)
        return {};
    return email;
}

void StoreSignInDialog::CloseDialog (int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    // A cancel skips the check, and a dialog that has already finished does not queue the request
    // again.
    if (! IsFinished() && result > 0)
    {
        const auto email = GetEmail();
        if (email.isEmpty())
        {
            nameEditor.GetEditor().grabKeyboardFocus();
            // Returning without the base call is what keeps the dialog open.
            return;
        }
        if (auto* client = ClientServer::GetInstance())
            client->QueueRequest (3, email);
    }
    NameEntryDialog::CloseDialog (result);
}

void StoreSignInDialog::LayoutContent()
{
    const auto& m = GetDrawingMetrics();
    const int left = m.dialogMargin + m.textMargin;
    nameEditor.setBounds (left, left + m.menuRowHeight, getWidth() - 2 * left, m.menuRowHeight);
}
