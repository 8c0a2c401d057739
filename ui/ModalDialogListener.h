#pragma once

class CommonDialog;

/** Told once when a modal dialog closes, with the dialog's result. */
class ModalDialogListener
{
public:
    virtual void DialogFinished (CommonDialog* dialog, int result) = 0;
    virtual ~ModalDialogListener() = default;
};
