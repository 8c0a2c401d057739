#pragma once

#include "ui/CommonDialog.h"
#include "ui/ScrollableCollection.h"

/** A pick-one dialog: a scrolling list of texts, closed with the chosen row's index. Every other
    close (Escape, the close button, closing all dialogs) gives `dismissed`, so the first row and
    a dismissal stay apart. It has no Ok or Cancel button. Message thread. */
class ScrollableListDialog : public CommonDialog
{
public:
    ScrollableListDialog (const juce::String& title, int width, int height, const juce::StringArray& texts);

    static constexpr int dismissed = -1;

    /** Closes with the row's index. */
    void Choose (int index);
    /** Any close but a pick ends as `dismissed`. */
    void CloseDialog (int result) override;

    ScrollableCollection& GetCollection() noexcept { return collection; }
    void LayoutContent() override;
    /** The list takes the keys. */
    void TakeFocus() override { collection.grabKeyboardFocus(); }

private:
    ScrollableCollection collection { true };
    bool choosing = false;
};
