#pragma once

#include "ui/ScrollableItem.h"

class ScrollableListDialog;

/** A row of the list dialog: its text on a panel in the list colour, brighter while a mouse is
    over it; a click that did not drag the list picks the row's index in its dialog. Message
    thread. */
class ScrollableListItem : public ScrollableItem
{
public:
    ScrollableListItem (const juce::String& text, int index, ScrollableListDialog* dialog);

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
    ScrollableListDialog* dialog;
    bool hovered = false;
};
