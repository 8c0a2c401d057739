/*
 * Turns OkCancelDialog into a yes/no question by changing its button captions and message font
 * height.
 */
#include "home/editors/DeleteTranslationDialog.h"

#include "ui/UiScheme.h"

DeleteTranslationDialog::DeleteTranslationDialog()
    : OkCancelDialog (TRANS ("Are you sure you want to delete this translation?"), {})
{
    SetMessageFontHeight (GetSchemeFont (2).getHeight());
    SetOkText (TRANS ("Yes"));
    SetCancelText (TRANS ("No"));
}
