/*
 * Fills the base dialog with the translated offline notice and button text.
 */
#include "online/store/CloseStoreDialog.h"

CloseStoreDialog::CloseStoreDialog()
    : OkDialog (TRANS ("Tinderbolt is now offline. The store will now close."), {})
{
    setName ("CloseStoreDialog");
    SetOkText (TRANS ("Ok"));
}
