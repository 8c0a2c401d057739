#pragma once

#include "ui/CommonDialog.h"

/** "Are you sure you want to delete this translation?" with "Yes" (1) and "No" (0). Message thread. */
class DeleteTranslationDialog : public OkCancelDialog
{
public:
    DeleteTranslationDialog();
};
