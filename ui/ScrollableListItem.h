#pragma once

#include "ui/ScrollableItem.h"

class CommonDialog;

/** A row of the list dialog: its text on a panel in the list colour, brighter while a mouse is
    over it; a click that did not drag the list closes the dialog with the row's index. Message
    thread. */
class ScrollableListItem : public ScrollableItem
{
public:
    ScrollableListItem (const juce::String& text, int index, CommonDialog* dialog);

    const juce::String& GetText() const noexcept { return text; }
    int GetIndex() const noexcept { return index; }
    bool IsHovered() const noexcept { return hovered; }

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    juce::String text;
    int index;
    CommonDialog* dialog;
    bool hovered = false;
};
