#pragma once

#include "ui/CommonDialog.h"
#include "ui/ScrollableCollection.h"

/** A pick-one dialog: a scrolling list of texts, closed with the chosen row's index (Escape and
    the close button give 0, as every dialog's cancel). It has no Ok or Cancel button. Message
    thread. */
class ScrollableListDialog : public CommonDialog
{
public:
    ScrollableListDialog (const juce::String& title, int width, int height, const juce::StringArray& texts);

    ScrollableCollection& GetCollection() noexcept { return collection; }
    void LayoutContent() override;
    /** The list takes the keys. */
    void TakeFocus() override { collection.grabKeyboardFocus(); }

private:
    ScrollableCollection collection { true };
};
