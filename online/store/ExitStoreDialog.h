#pragma once

#include "ui/CommonDialog.h"

/** Asks before leaving a store whose cart holds items; Ok ("Yes") leaves. */
class ExitStoreDialog : public OkCancelDialog
{
public:
    ExitStoreDialog();
};
