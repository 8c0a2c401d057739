/*
 * Shows an editor through a native child window no larger than the visible part of a viewport,
 * scrolling by sliding the editor beneath it. UpdateSize sets the window's size, Place its
 * position and ApplyScrollPositions the editor's offset inside it. The owner calls these on layout
 * changes; between them, the scroll bar and editor callbacks keep offset and size current. Editor
 * and viewport are not owned and must outlive the window.
 */
#include "plugins/gui/PluginClippingDesktopWindow.h"

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"
#include "app/WindowScheme.h"
#include "platform/Threading.h"
#include "plugins/ProcessPluginWindow.h"

PluginClippingDesktopWindow::PluginClippingDesktopWindow (juce::Component* e, juce::Viewport* v) : editor (e), viewport (v)
{
    TB_ASSERT_MESSAGE_THREAD;
    setOpaque (true);
    setBounds (0, 0, unplacedSize, unplacedSize);
    // A child of the viewport's native window: the system clips what lies inside to it.
    if (viewport != nullptr)
        if (auto* peer = viewport->getPeer())
        {
            // Style flags of 0 ask for no title bar or frame. Without a peer the window stays off
            // the desktop.
            addToDesktop (0, peer->getNativeHandle());
            setVisible (true);
        }

    if (editor != nullptr)
    {
        addAndMakeVisible (editor);
        editor->setTopLeftPosition (0, 0);
        // Listening starts once the editor is in place; a size it took while being added is read
        // by UpdateSize just below.
        editor->addComponentListener (this);
    }
    UpdateSize();
    toFront (false);
    if (viewport != nullptr)
    {
        viewport->getHorizontalScrollBar().addListener (this);
        viewport->getVerticalScrollBar().addListener (this);
    }
}

PluginClippingDesktopWindow::~PluginClippingDesktopWindow()
{
    // The scroll bars and the editor live on after this window, so they must not keep a pointer to
    // it as a listener.
    if (viewport != nullptr)
    {
        viewport->getHorizontalScrollBar().removeListener (this);
        viewport->getVerticalScrollBar().removeListener (this);
    }
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        removeChildComponent (editor);
    }
}

int PluginClippingDesktopWindow::Thickness() const
{
    return WindowScheme::GetCurrentMetrics().scrollBarWidth;
}

void PluginClippingDesktopWindow::UpdateSize()
{
    if (editor == nullptr || viewport == nullptr)
        setBounds (0, 0, unplacedSize, unplacedSize);
    else
    {
        const int t = Thickness();
        const int ew = editor->getWidth(), eh = editor->getHeight();
        const int vw = viewport->getWidth(), vh = viewport->getHeight();
        // One scroll bar can bring on the other, so the second test uses the reduced w. With an
        // editor of 795 x 700, a viewport of 800 x 600 and t = 10, w starts at 795; the height
        // overflows, so w becomes 790; now 795 > 790, so h becomes 590.
        int w = juce::jmin (ew, vw), h = juce::jmin (eh, vh);
        // The other way's scroll bar takes its thickness from the visible area.
        if (eh > vh)
            w = juce::jmin (ew, vw - t);
        if (ew > w)
            h = juce::jmin (eh, vh - t);
        // A viewport narrower than the scroll bar would give a negative size; one pixel is the
        // least.
        setSize (juce::jmax (1, w), juce::jmax (1, h));
    }
    toFront (false);
    repaint();
}

void PluginClippingDesktopWindow::Place()
{
    if (viewport == nullptr)
        return;
    auto* peer = viewport->getPeer();
    if (peer == nullptr)
        return;
    // Inside the native window the viewport's is a child of.
    auto at = peer->getComponent().getLocalPoint (viewport, juce::Point<int>());
    if (editor != nullptr)
    {
        const int vw = viewport->getWidth(), vh = viewport->getHeight();
        // A 300 wide editor in an 800 wide viewport moves right by 400 - 150 = 250; a wider one
        // starts at the viewport's left edge.
        if (editor->getWidth() < vw)
            at.x += juce::jmax (0, vw / 2 - editor->getWidth() / 2);
        if (editor->getHeight() < vh)
            at.y += juce::jmax (0, vh / 2 - editor->getHeight() / 2);
    }
    setTopLeftPosition (at);
}

void PluginClippingDesktopWindow::ApplyScrollPositions()
{
    if (editor == nullptr || viewport == nullptr)
        return;
    // Scrolling right by 120 puts the editor at x = -120, so the window's left edge shows its
    // column 120.
    editor->setTopLeftPosition (-juce::roundToInt (viewport->getHorizontalScrollBar().getCurrentRangeStart()),
                                -juce::roundToInt (viewport->getVerticalScrollBar().getCurrentRangeStart()));
}

void PluginClippingDesktopWindow::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    if (editor == nullptr || viewport == nullptr)
        return;
    // A bar changes its own axis and keeps the other coordinate as it is.
    if (bar == &viewport->getHorizontalScrollBar())
        editor->setTopLeftPosition (-juce::roundToInt (newRangeStart), editor->getY());
    else if (bar == &viewport->getVerticalScrollBar())
        editor->setTopLeftPosition (editor->getX(), -juce::roundToInt (newRangeStart));
}

void PluginClippingDesktopWindow::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // Plain moves are ignored because scrolling itself moves the editor. The flag skips the nested
    // callback that the setSize below causes, so that UpdateSize runs once, after the correction.
    if (&component != editor || ! wasResized || resizingEditor)
        return;
    // The editor resized itself.
    if (editor->getWidth() < minimumEditorSize || editor->getHeight() < minimumEditorSize)
    {
        const juce::ScopedValueSetter<bool> guard (resizingEditor, true);
        // Each side is raised separately: 80 x 300 becomes 100 x 300.
        editor->setSize (juce::jmax (minimumEditorSize, editor->getWidth()), juce::jmax (minimumEditorSize, editor->getHeight()));
    }
    UpdateSize();
}

void PluginClippingDesktopWindow::paint (juce::Graphics& g)
{
    const auto background = GetDrawingPalette().GetRoles().deepBackground;
    g.fillAll (background);
    // Behind an out-of-process editor: the adopted window covers this while its container lives.
    if (dynamic_cast<ProcessPluginWindow*> (editor) != nullptr)
    {
        g.setColour (background.getPerceivedBrightness() > 0.5f ? juce::Colours::black : juce::Colours::white);
        g.setFont (g.getCurrentFont().withHeight (textHeight));
        // At most three lines; a scale of 1.0 keeps the letters from being squeezed.
        g.drawFittedText (StoppedText(), getLocalBounds(), juce::Justification::centred, 3, 1.0f);
    }
}
