#pragma once

#include "ui/BaseGuiControl.h"
#include "ui/RowScrollBar.h"
#include "ui/ScrollableContainer.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The touch-friendly scrolling list and grid: a ScrollableContainer of ScrollableItems
    scrolled by drags with kinetic follow-through, the wheel, the cursor, page, home and end keys,
    an optional RowScrollBar and an animated scroll that brings an item into view. Drag times are
    read from the toolkit's clock. Message thread; the kinetic timer runs at 40 ms. */
class ScrollableCollection : public juce::Component,
                             public juce::Timer,
                             public RowScrollBar::Listener,
                             public BaseGuiControl
{
public:
    static constexpr int tickMs = 40;

    explicit ScrollableCollection (bool ownsItems);
    ~ScrollableCollection() override;

    void AddItem (juce::Component* item, bool relayout);
    /** Deletes the item when the collection holds it. */
    void RemoveItem (juce::Component* item);
    void Clear();
    int GetNumItems() const noexcept { return container.GetNumItems(); }
    juce::Component* GetItem (int index) const noexcept { return container.GetItem (index); }

    void SetItemHeight (int height) { container.SetItemHeight (height); }
    void SetItemWidth (int width, bool stretch) { container.SetItemWidth (width, stretch); }
    void SetColumnGap (int gap) { container.SetColumnGap (gap); }
    void SetRowGap (int gap) { container.SetRowGap (gap); }
    void SetBorder (int pixels) noexcept { border = pixels; }
    void SetCentreSingleRow (bool centre) { container.SetCentreSingleRow (centre); }
    void SetCentreWhenFits (bool centre) noexcept { centreWhenFits = centre; }
    void SetUseScrollBar (bool use);
    void SetAutoHideScrollBar (bool autoHide) noexcept { autoHideScrollBar = autoHide; }
    void SetFillColour (juce::Colour colour) { fillColour = colour; repaint(); }
    void SetFrameColour (juce::Colour colour) { frameColour = colour; repaint(); }
    void UpdateLayout();

    void SetScrollOffset (int pixels);
    int GetScrollOffset() const noexcept { return container.GetScrollOffset(); }
    /** False when an end was reached. */
    bool ScrollBy (int delta);
    void ScrollItemIntoView (int index, int speed);

    bool IsKinetic() const noexcept { return kinetic; }
    bool IsDragging() const noexcept { return dragging; }
    int GetVelocity() const noexcept { return velocity; }
    ScrollableContainer& GetContainer() noexcept { return container; }
    RowScrollBar& GetScrollBar() noexcept { return scrollBar; }

    /** Called at the end of every press. */
    virtual void OnMouseDown (const juce::MouseEvent&) {}

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void timerCallback() override;
    void ScrollBarMoved (double position, bool forward) override;

private:
    int AlongAxis (const juce::MouseEvent& event) const;
    void StopKinetic();
    void UpdateScrollBar();
    int ScrollBarWidth() const;

    ScrollableContainer container;
    bool dragging = false, kinetic = false;
    int velocity = 0;
    int lastDragPosition = 0;
    juce::uint32 lastDragTime = 0;
    double lastDragInterval = 0.0;
    juce::Colour fillColour, frameColour;
    int border = 0;
    int targetItem = -1;
    bool useScrollBar = true, autoHideScrollBar = false;
    RowScrollBar scrollBar;
    bool centreWhenFits = false;
};
