/*
 * Words the base OK/Cancel dialog as a translated question answered by Yes or No.
 */
#include "online/store/ExitStoreDialog.h"

ExitStoreDialog::ExitStoreDialog()
    : OkCancelDialog (TRANS ("You have items in your shopping cart.\n\nDo you really want to exit the Tinderbolt store?"), {})
{
    setName ("ExitStoreDialog");
    SetOkText (TRANS ("Yes"));
    SetCancelText (TRANS ("No"));
}
