/*
 * Sets up a dialog with its OK button hidden, its Cancel button reading Close and the standard
 * dialog size.
 */
#include "ui/TinderInvaders.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"

TinderInvaders::TinderInvaders() : CommonDialog ("Tinder Invaders")
{
    GetOkButton().setVisible (false);
    GetCancelButton().setButtonText (TRANS ("Close"));
    const auto& m = GetDrawingMetrics();
    setSize (m.dialogWidth, m.dialogHeight);
}
