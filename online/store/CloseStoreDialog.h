#pragma once

#include "ui/CommonDialog.h"

/** Tells that the program went offline and the store closes. */
class CloseStoreDialog : public OkDialog
{
public:
    CloseStoreDialog();
};
