#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ScrollableContainer;

/** The base of every item of a ScrollableCollection: the container writes its grid place into
    it. A subclass acts on a click in its own mouse-up handler after calling this one, and ignores
    the click when WasDragged says the press moved the list. Message thread. */
class ScrollableItem : public juce::Component
{
public:
    bool WasDragged() const noexcept { return dragged; }
    void SetRow (int newRow) noexcept { row = newRow; }
    void SetColumn (int newColumn) noexcept { column = newColumn; }
    int GetRow() const noexcept { return row; }
    int GetColumn() const noexcept { return column; }
    void SetOwner (ScrollableContainer* container) noexcept { owner = container; }
    ScrollableContainer* GetOwner() const noexcept { return owner; }

    void mouseUp (const juce::MouseEvent& event) override;

private:
    int row = 0, column = 0;
    bool dragged = false;
    ScrollableContainer* owner = nullptr;
};
