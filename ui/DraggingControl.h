#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A translucent snapshot of a component that follows the mouse while the component is dragged
    to a new place. The owner creates it at the component's place in a common parent, starts it
    with the press, moves it with the drags and deletes it when the drag ends. Message thread. */
class DraggingControl : public juce::Component
{
public:
    explicit DraggingControl (const juce::Image& snapshot);

    virtual void StartDrag (const juce::MouseEvent& event);
    virtual void DragTo (const juce::MouseEvent& event);
    void MoveVertically (int y);
    /** Shift and Ctrl without Alt at the last drag: the drop copies. */
    bool IsCopying() const noexcept { return copyModifier; }

    void paint (juce::Graphics& g) override;
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;

private:
    juce::Image image;
    int lastX = 0, lastY = 0;
    bool copyModifier = false;
};
