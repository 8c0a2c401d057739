#pragma once

#include "server/GuiCallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The light-weight panel behind every tool window and menu: it opens next to an anchor (or at
    the mouse), and closes on Escape, a press in its left or top margin, or focus moving
    elsewhere. Show is a toggle, and a window hidden less than 100 ms ago does not reopen, so
    the click on the anchor that follows a close by focus loss cannot reopen it at once.
    Message thread. */
class FloatingWindow : public juce::Component,
                       public GuiCallback,
                       public juce::KeyListener,
                       public juce::FocusChangeListener,
                       public juce::ChangeListener
{
public:
    /** Framework justification values. */
    enum Placement
    {
        placeRight = 2,
        placeAbove = 8,
        placeBelow = 16,
        placeBelowLeft = 17,
        placeBelowRight = 18
    };
    static constexpr juce::uint32 reopenBlockMs = 100;

    explicit FloatingWindow (const juce::String& name);
    ~FloatingWindow() override;

    virtual void AboutToShow() {}
    virtual void Show (juce::Component* anchor, int placement);
    virtual void Hide();
    virtual bool StaysOpenFor (FloatingWindow*) { return false; }
    virtual void PaintContent (juce::Graphics&) {}
    virtual void ContentResized() {}

    /** Asks the server, through the close message, to show or hide the window. */
    void RequestToggle();
    void SetCloseMessage (int dataType, int function) noexcept { closeType = dataType; closeFunction = function; }
    void SetChildWindow (FloatingWindow* window);
    FloatingWindow* GetChildWindow() const noexcept { return childWindow.get(); }
    void SetHorizontalOffset (int offset) noexcept { horizontalOffset = offset; }
    void SetVerticalOffset (int offset) noexcept { verticalOffset = offset; }
    void SetAnchorWidth (int width) noexcept { anchorWidth = juce::jmax (0, width); }
    void SetAlwaysBelow() noexcept { alwaysBelow = true; }
    int GetInnerSpacing() const noexcept { return innerSpacing; }
    bool IsOpen() const { return isVisible(); }
    /** Whether this window went on the desktop as a native window (a plug-in editor is open). */
    bool IsOnDesktop() const { return isOnDesktop(); }

    /** The bounds Show would give a window of the size (parent coordinates, or screen ones
        without a parent), from the anchor's screen bounds or the start point. */
    static juce::Rectangle<int> PlaceWindow (juce::Rectangle<int> anchor, bool hasAnchor, juce::Point<int> start,
                                             juce::Point<int> parentOrigin, juce::Point<int> limits,
                                             juce::Point<int> size, int placement, int horizontalOffset,
                                             int verticalOffset, bool alwaysBelow);

    void UpdateGui (const ServerNotification&) override {}
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    bool canModalEventBeSentToComponent (const juce::Component* target) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* origin) override;
    void globalFocusChanged (juce::Component* focused) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

protected:
    /** Whether the window keeps open for a focus change; the rules of globalFocusChanged. */
    bool KeepsOpenFor (juce::Component* focused);
    void AttachToParent();

    juce::Component::SafePointer<juce::Component> parent, anchor;
    juce::WeakReference<FloatingWindow> childWindow;
    int width = 200, height = 200;
    int horizontalOffset = 0, verticalOffset = 0, anchorWidth = 0, innerSpacing = 0;
    juce::uint32 hideTime = 0;
    bool hiddenOnce = false;
    int closeType = 0, closeFunction = 0;
    juce::ComponentAnimator animator;
    bool alwaysBelow = false;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (FloatingWindow)
};
