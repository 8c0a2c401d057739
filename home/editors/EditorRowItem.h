#pragma once

#include "ui/ScrollableItem.h"

/** The base of the table editors' rows: the panel, darker while a mouse (not a touch) is over
    it, and a click that was not a drag of the list handed on with its place. Opaque and
    buffered. Message thread. */
class EditorRowItem : public ScrollableItem
{
public:
    EditorRowItem();

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    bool IsHovered() const noexcept { return hover; }

protected:
    /** A click released at the point (in the item) that did not move the list. */
    virtual void Clicked (juce::Point<int> at) = 0;

private:
    bool hover = false;
};
