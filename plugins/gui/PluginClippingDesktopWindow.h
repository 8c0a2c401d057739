#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small native window that shows a plug-in's editor over the plug-in view's viewport: a
    child of the viewport's native window, cut to the viewport's visible area, with the editor
    moved by the viewport's scroll bars. Behind an out-of-process editor it shows that the
    plug-in stopped working; the adopted container window covers the text while it lives.
    Message thread. */
class PluginClippingDesktopWindow : public juce::Component,
                                    private juce::ScrollBar::Listener,
                                    private juce::ComponentListener
{
public:
    static constexpr int unplacedSize = 400, minimumEditorSize = 100;
    static constexpr float textHeight = 25.0f;

    /** Shows the editor (not owned) over the viewport (not owned), whose native window it
        attaches to. */
    PluginClippingDesktopWindow (juce::Component* editor, juce::Viewport* viewport);
    ~PluginClippingDesktopWindow() override;

    /** The editor's size cut to the viewport, less the scroll bar each way the other one
        takes room. */
    void UpdateSize();
    /** Over the viewport inside the native window; a smaller editor sits centred. */
    void Place();
    /** The editor at the scroll bars' positions. */
    void ApplyScrollPositions();

    static juce::String StoppedText() { return "This plugin has stopped working, please reload."; }

    void paint (juce::Graphics& g) override;

private:
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    int Thickness() const;

    juce::Component* editor = nullptr;
    juce::Viewport* viewport = nullptr;
    bool resizingEditor = false;

    JUCE_DECLARE_NON_COPYABLE (PluginClippingDesktopWindow)
};
