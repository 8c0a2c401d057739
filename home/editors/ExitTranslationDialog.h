#pragma once

#include "ui/CommonDialog.h"

/** "You have unsaved changes. Exit?" with "Yes" (1) and "No" (0). Message thread. */
class ExitTranslationDialog : public OkCancelDialog
{
public:
    ExitTranslationDialog();
};
