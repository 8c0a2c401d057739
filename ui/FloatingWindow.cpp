/*
 * Shows, places and hides the panels that float over the main window or, while a plugin editor
 * window is open, on the desktop. Show attaches the window, computes its bounds from the anchor
 * and fades it in; Hide undoes this, tells the server and returns the focus. Between the two the
 * window listens to the desktop's focus changes and hides itself when KeepsOpenFor finds no reason
 * to stay. A child window is asked first and is hidden along with its owner. The time of the last
 * Hide is shared by Show and RequestToggle to hold back an immediate reopening.
 */
#include "ui/FloatingWindow.h"

#include "app/AppState.h"
#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/ShadowDrawing.h"
#include "server/ServerFacade.h"
#include "ui/MainWindowContent.h"
#include "ui/PopupWindow.h"
#include "ui/UiClock.h"

namespace
{
// A component counts as inside itself, and null on either side gives false.
bool IsInside (juce::Component* component, juce::Component* container)
{
    return component != nullptr && container != nullptr
        && (component == container || container->isParentOf (component));
}
}

FloatingWindow::FloatingWindow (const juce::String& name) : juce::Component (name)
{
    const auto& metrics = GetDrawingMetrics();
    // The painted panel starts panelMargin inside the bounds, so the offset subtracts that margin
    // to leave a visible gap of one skinUnit. With a unit of 4 and a margin of 10 the offset is
    // -6, and the panel begins at -6 + 10 = 4 from the anchor.
    horizontalOffset = verticalOffset = metrics.skinUnit - metrics.panelMargin;
    innerSpacing = 2 * metrics.skinUnit;
    setSize (width, height);
    setOpaque (false);
    setWantsKeyboardFocus (true);
    addKeyListener (this);
    animator.addChangeListener (this);
}

FloatingWindow::~FloatingWindow()
{
    // Hide normally does this; it is repeated for a window destroyed while still shown.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    animator.removeChangeListener (this);
    masterReference.clear();
}

// Anchor, start and parent origin are in screen coordinates, the result is relative to the parent.
// Without an anchor the placement is ignored and the window opens at the start point.
juce::Rectangle<int> FloatingWindow::PlaceWindow (juce::Rectangle<int> anchorBounds, bool hasAnchor,
                                                  juce::Point<int> start, juce::Point<int> parentOrigin,
                                                  juce::Point<int> limits, juce::Point<int> size, int placement,
                                                  int hOffset, int vOffset, bool below)
{
    const auto& metrics = GetDrawingMetrics();
    // The unpainted bottom margin may hang over the parent's edge, so the limit is extended by it.
    const int rightLimit = limits.x, bottomLimit = limits.y + metrics.panelMargin;
    const int w = size.x, h = size.y;
    int x = start.x - parentOrigin.x, y = start.y - parentOrigin.y;

    if (hasAnchor)
    {
        const auto a = anchorBounds - parentOrigin;
        const int aw = a.getWidth();
        switch (placement)
        {
            case placeBelow:
            case placeBelowLeft:
            case placeBelowRight:
                x += hOffset;
                // With a bottom limit of 608, an anchor from y 500 to 520, a height of 150 and an
                // offset of 4, 520 + 150 is too low, so the window flips above to 500 - 4 - 150 =
                // 346.
                if (a.getBottom() + h <= bottomLimit || below)
                    y = a.getBottom() + vOffset;
                else
                {
                    y = a.getY() - vOffset - h;
                    if (y < 0)
                    {
                        // It fits neither below nor above: it goes beside the anchor, right if
                        // there is room and left otherwise. The negative y puts the painted panel
                        // at the parent's top edge.
                        x += aw;
                        y = -metrics.panelMargin;
                        if (x + w > rightLimit)
                            x = a.getX() - hOffset - w;
                    }
                }
                // Aligns by the right edges: the window's width is taken off and the anchor's
                // added.
                if (placement == placeBelowLeft)
                    x += metrics.contentInset - metrics.panelMargin - w + aw;
                break;
            case placeAbove:
                x = a.getX() + hOffset;
                y = a.getY() - vOffset - h;
                break;
            case placeRight:
                x = a.getX() + hOffset + aw;
                if (x + w > rightLimit)
                    x = a.getX() - w - hOffset;
                y = a.getY() + vOffset;
                if (y + h > bottomLimit)
                    y = juce::jmax (0, bottomLimit - h);
                break;
            default:
                break;
        }
    }

    // Only ever pulled left or up: a window larger than its parent ends at a negative x or y.
    if (x + w > rightLimit)
        x = rightLimit - w;
    if (y + h > bottomLimit)
        y = bottomLimit - h;
    return { x, y, w, h };
}

// Acts as a toggle: a call while the window is showing or fading hides it instead.
void FloatingWindow::Show (juce::Component* newAnchor, int placement)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto now = GetUiMilliseconds();
    // A click on the anchor can first close the window through the focus change and then ask to
    // show it; the short block keeps that click from reopening it. The shared popup is exempt.
    const bool blocked = hiddenOnce && ElapsedSince (hideTime, now) < reopenBlockMs && this != PopupWindow::GetShared();
    if (animator.isAnimating() || isShowing() || blocked)
    {
        Hide();
        return;
    }

    anchor = newAnchor;
    // Runs before the size is read below, so a size set in it is used for the placement.
    AboutToShow();
    AttachToParent();

    juce::Point<int> limits;
    juce::Point<int> origin;
    if (parent != nullptr)
    {
        limits = { parent->getWidth(), parent->getHeight() };
        origin = parent->getScreenPosition();
    }
    else
    {
        const auto area = GetDisplayFigures().totalArea;
        limits = { area.getWidth(), area.getHeight() };
    }

    const bool hasAnchor = anchor != nullptr;
    auto anchorBounds = hasAnchor ? anchor->getScreenBounds() : juce::Rectangle<int>();
    // A set anchorWidth replaces the anchor's real width, which moves the edge used for
    // right-aligned and sideways placement.
    if (hasAnchor && anchorWidth > 0)
        anchorBounds.setWidth (anchorWidth);
    const auto start = hasAnchor ? anchorBounds.getPosition() : juce::Desktop::getMousePosition();

    setBounds (PlaceWindow (anchorBounds, hasAnchor, start, origin, limits, { width, height }, placement,
                            horizontalOffset, verticalOffset, alwaysBelow));
    setVisible (true);
    toFront (true);

    // The option is held to one second at most; 0 skips the animation and shows the window at full
    // opacity.
    const int fadeMs = juce::jlimit (0, 1000, GetOptions().animation_fade_in_out_time.load());
    if (fadeMs > 0)
    {
        setAlpha ((float) juce::jlimit (0.0, 1.0, GetOptions().fade_in_start_alpha.load()));
        animator.fadeIn (this, fadeMs);
    }
    else
        setAlpha (1.0f);
}

// Must run before Show makes the window visible, because it does nothing for a visible one. Parent
// stays null on the desktop, where Show uses screen coordinates.
void FloatingWindow::AttachToParent()
{
    if (isVisible())
        return;
    auto* content = GetMainWindowContent();
    if (content != nullptr && content->IsPluginEditorWindowOpen())
    {
        parent = nullptr;
        addToDesktop (getLookAndFeel().getMenuWindowFlags() | juce::ComponentPeer::windowIsTemporary
                      | juce::ComponentPeer::windowIgnoresKeyPresses);
        setAlwaysOnTop (true);
    }
    else
    {
        juce::Component* target = content != nullptr ? content->GetFloatingWindowParent() : nullptr;
        // An anchor in another top-level window takes the floating window there with it.
        if (anchor != nullptr && target != nullptr && ! target->isParentOf (anchor))
            target = anchor->getTopLevelComponent();
        parent = target;
        if (target != nullptr)
            target->addAndMakeVisible (this);
    }
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

void FloatingWindow::Hide()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isVisible())
        return;
    // Comes first, so that a Hide called again from the steps below, by the server call or a focus
    // change, returns at once.
    setVisible (false);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    if (isOnDesktop())
        removeFromDesktop();
    else if (parent != nullptr && getParentComponent() == parent.getComponent())
        parent->removeChildComponent (this);

    if (closeType != 0 && closeFunction != 0)
        CallServer (closeType, closeFunction, {}, ServerValue::FromBool (false));
    hideTime = GetUiMilliseconds();
    hiddenOnce = true;
    if (auto* child = childWindow.get())
        child->Hide();
    // Done after the focus listener is removed and only for a visible anchor, so the keyboard goes
    // back to where the window was opened from.
    if (anchor != nullptr && anchor->isShowing())
        anchor->grabKeyboardFocus();
    childWindow = nullptr;
    anchor = nullptr;
    parent = nullptr;
}

// Changes nothing in the window itself: it sends the wanted state to the server, and drops a
// request to open that comes too soon after a Hide.
void FloatingWindow::RequestToggle()
{
    if (isVisible())
        CallServer (closeType, closeFunction, {}, ServerValue::FromBool (false));
    else if (! hiddenOnce || ElapsedSince (hideTime, GetUiMilliseconds()) >= reopenBlockMs)
        CallServer (closeType, closeFunction, {}, ServerValue::FromBool (true));
}

// The former child is hidden even when the same window is set again; null just lets go of it.
void FloatingWindow::SetChildWindow (FloatingWindow* window)
{
    if (auto* child = childWindow.get())
        child->Hide();
    childWindow = window;
}

// The strip left of and above the painted panel still belongs to the component, and a press there
// closes it.
void FloatingWindow::mouseDown (const juce::MouseEvent& event)
{
    const int margin = GetDrawingMetrics().panelMargin;
    if (event.x < margin || event.y < margin)
        Hide();
}

void FloatingWindow::paint (juce::Graphics& g)
{
    const auto& metrics = GetDrawingMetrics();
    const auto& roles = GetDrawingPalette().GetRoles();
    const auto panel = getLocalBounds().reduced (metrics.panelMargin);
    DrawWindowPanel (g, panel);
    auto style = MakePanelStyle (panel.getX(), panel.getY(), panel.getWidth(), panel.getHeight(), roles.popupFill,
                                 roles.popupOutline);
    DrawPanel (g, style);
    PaintContent (g);
}

void FloatingWindow::resized()
{
    // Kept for the next Show, which builds its bounds from these two values.
    width = getWidth();
    height = getHeight();
    ContentResized();
}

// Lets events through to components outside the window; only its own children are refused, while a
// mouse button is down.
bool FloatingWindow::canModalEventBeSentToComponent (const juce::Component* target)
{
    return ! (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() && target != nullptr
              && isParentOf (target));
}

// Escape hides the window but is reported as not handled, so it travels on. Other keys are passed
// to the parent, and on the desktop, without one, they are declined.
bool FloatingWindow::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    if (origin != this)
        return false;
    if (key == juce::KeyPress::escapeKey)
    {
        Hide();
        return false;
    }
    return parent != nullptr && parent->keyPressed (key);
}

bool FloatingWindow::keyStateChanged (bool isKeyDown, juce::Component* origin)
{
    return origin == this && parent != nullptr && parent->keyStateChanged (isKeyDown);
}

// The order matters, as asking the child can hide it. Focus on nothing keeps no window open.
bool FloatingWindow::KeepsOpenFor (juce::Component* focused)
{
    auto* shared = PopupWindow::GetShared();
    if (focused == nullptr)
        return false;
    if (IsInside (focused, this))
        return true;
    if (shared != nullptr && focused != shared && shared->isParentOf (focused))
        return true;
    if (auto* content = GetMainWindowContent(); content != nullptr && IsInside (focused, content->GetLessonOverlay()))
        return true;
    if (shared != nullptr && focused == shared)
        return this == shared || StaysOpenFor (shared);
    if (anchor != nullptr && IsInside (focused, anchor))
        return true;
    if (auto* child = childWindow.get())
    {
        // The child decides at once, whatever order the desktop calls its listeners in. Focus
        // inside the child keeps both open; focus elsewhere hides the child, and then this window
        // too unless the child stays visible.
        child->globalFocusChanged (focused);
        return child->isVisible();
    }
    // The shared popup survives focus changes that arrive while it is still fading in.
    return this == shared && animator.isAnimating();
}

void FloatingWindow::globalFocusChanged (juce::Component* focused)
{
    // Visibility is tested first, so a hidden window never passes the focus change on to a child.
    if (isVisible() && ! KeepsOpenFor (focused))
        Hide();
}
