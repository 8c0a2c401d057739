#pragma once

#include "ui/BaseGuiControl.h"
#include "ui/ButtonControl.h"
#include "ui/ZoomButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ScrollBarControl;

/** The thumb of a time scroll bar: drawn from the server object's viewport at every paint; a
    press beside it steps, a drag inside it moves the viewport (by one visible length across
    the bar with Alt). Message thread. */
class ScrollThumbControl : public juce::Component,
                           public BaseGuiControl
{
public:
    explicit ScrollThumbControl (ScrollBarControl& owner);

    void SetIndex (int newIndex);
    int GetThumbX() const noexcept { return thumbX; }
    int GetThumbWidth() const noexcept { return thumbWidth; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

private:
    ScrollBarControl& owner;
    double startAtPress = 0.0;
    bool dragging = false;
    int thumbX = 0, thumbWidth = 0;
};

/** The horizontal time scroll bar of the editors: a left arrow, a thumb, a right arrow and two
    zoom buttons. It keeps no position of its own: it reads and moves the viewport of the server
    object its data type names, whose notifications repaint it. Message thread. */
class ScrollBarControl : public juce::Component,
                         public juce::Button::Listener,
                         public BaseGuiControl
{
public:
    ScrollBarControl();
    ~ScrollBarControl() override;

    void SetDataType (int dataType) override;
    void SetIndex (int newIndex);
    void SetStep (double fraction) noexcept { step = fraction; }
    void Step (double fraction);
    void StepBack() { Step (-step); }
    void StepForward() { Step (step); }

    /** The viewport's lowest and highest values and its first and last visible ones. */
    struct Viewport { double lower = 0.0, upper = 0.0, start = 0.0, end = 0.0; };
    Viewport ReadViewport (const ServerValue& a1) const;
    /** The visible length: one more on the clip grid, whose viewport counts whole scenes. */
    double VisibleLength (const Viewport& viewport) const;
    void MoveViewport (double start);

    ButtonControl& GetLeftButton() noexcept { return leftButton; }
    ButtonControl& GetRightButton() noexcept { return rightButton; }
    ZoomButton& GetZoomInButton() noexcept { return zoomInButton; }
    ZoomButton& GetZoomOutButton() noexcept { return zoomOutButton; }
    ScrollThumbControl& GetThumb() noexcept { return thumb; }

    void resized() override;
    void buttonClicked (juce::Button* button) override;

protected:
    ButtonControl leftButton, rightButton;
    ZoomButton zoomInButton, zoomOutButton;
    ScrollThumbControl thumb { *this };
    double step = 0.1;
};

/** The song timeline's bar: greyed while the song plays with follow_play_cursor on. */
class SongScrollBar : public ScrollBarControl
{
public:
    SongScrollBar();
    void ServerValueChanged (const ServerNotification& notification) override;
};

/** The clip grid's bar: steps by one scene, and shows only while the grid is wider than it. */
class ClipViewScrollBar : public ScrollBarControl
{
public:
    ClipViewScrollBar();
    void UpdateVisibility();
    void ServerValueChanged (const ServerNotification& notification) override;
    void resized() override;
};

/** The pattern editors' bar: follows the selected pattern of the kind the song shows. */
class PatternScrollBar : public ScrollBarControl
{
public:
    PatternScrollBar();
    void FollowSelectedPattern();
    void ServerValueChanged (const ServerNotification& notification) override;
};
