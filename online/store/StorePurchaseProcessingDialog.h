#pragma once

#include "ui/CommonDialog.h"

/** Shown while a purchase request runs: no buttons, one centred line. */
class StorePurchaseProcessingDialog : public CommonDialog
{
public:
    StorePurchaseProcessingDialog();
    void LayoutContent() override;
    juce::Label& GetLabel() noexcept { return label; }

private:
    juce::Label label;
};
