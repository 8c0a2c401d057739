/*
 * Asks before unsaved edits are dropped, by relabelling the two buttons of OkCancelDialog.
 */
#include "home/editors/ExitTranslationDialog.h"

#include "ui/UiScheme.h"

ExitTranslationDialog::ExitTranslationDialog()
    : OkCancelDialog (TRANS ("You have unsaved changes. Exit?"), {})
{
    SetMessageFontHeight (GetSchemeFont (2).getHeight());
    SetOkText (TRANS ("Yes"));
    SetCancelText (TRANS ("No"));
}
