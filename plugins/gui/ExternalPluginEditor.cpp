/*
 * Shows a plug-in's editor in a separate clipping window that exists only while this component is
 * showing on a native window. Visibility and hierarchy changes end in UpdateShown, which opens or
 * closes that window; moves and resizes merely realign it. The editor is a child of the clipping
 * window, while the viewport scrolls an empty content component of the same size.
 */
#include "plugins/gui/ExternalPluginEditor.h"

#include "app/WindowScheme.h"
#include "platform/Threading.h"
#include "plugins/gui/PluginClippingDesktopWindow.h"
#include "ui/MainWindowContent.h"

/** Tells the editor when a parent moves or changes its visibility: the clipping window is a
    native window of its own and follows neither by itself. */
class ExternalPluginEditor::AncestorWatcher : public juce::ComponentMovementWatcher
{
public:
    explicit AncestorWatcher (ExternalPluginEditor& e) : juce::ComponentMovementWatcher (&e), owner (e) {}

    void componentMovedOrResized (bool, bool) override
    {
        if (auto* clipping = owner.clippingWindow.get())
        {
            clipping->Place();
            clipping->toFront (false);
        }
    }
    void componentPeerChanged() override { owner.UpdateShown(); }
    void componentVisibilityChanged() override { owner.UpdateShown(); }

private:
    ExternalPluginEditor& owner;
};

// A null slot, or one that yields no editor, is allowed: Show then returns at once and just the
// empty viewport appears.
ExternalPluginEditor::ExternalPluginEditor (StreamProcessorData* slot) : streamProcessor (slot)
{
    TB_ASSERT_MESSAGE_THREAD;
    viewport.setScrollBarThickness (WindowScheme::GetCurrentMetrics().scrollBarWidth);
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);

    if (streamProcessor != nullptr)
        editor.reset (streamProcessor->CreateEditor());
    if (auto* main = GetMainWindowContent())
        main->SetPluginEditorWindowOpen (true);
    watcher = std::make_unique<AncestorWatcher> (*this);
}

ExternalPluginEditor::~ExternalPluginEditor()
{
    // The watcher goes first, so that a parent's change can no longer reach UpdateShown through it
    // during teardown.
    watcher.reset();
    Hide();
    if (auto* main = GetMainWindowContent())
        main->SetPluginEditorWindowOpen (false);
    // The processor must drop its pointer to the active editor while the editor still exists.
    if (editor != nullptr && streamProcessor != nullptr)
        if (auto* plugin = streamProcessor->GetPlugin())
            plugin->editorBeingDeleted (editor.get());
    editor.reset();
    viewport.setViewedComponent (nullptr, false);
}

void ExternalPluginEditor::UpdateShown()
{
    // isShowing takes the parents' visibility into account; the peer is needed because the
    // clipping window attaches to its native handle.
    const bool shouldShow = isShowing() && getPeer() != nullptr;
    if (shouldShow && clippingWindow == nullptr)
        Show();
    else if (! shouldShow && clippingWindow != nullptr)
        Hide();
}

void ExternalPluginEditor::Show()
{
    if (editor == nullptr)
        return;
    // The clipping window first: an out-of-process editor takes its window's size as it is
    // adopted there.
    clippingWindow = std::make_unique<PluginClippingDesktopWindow> (editor.get(), &viewport);
    // This component is not listening to the editor yet, so a size taken during adoption is picked
    // up here.
    content.setSize (editor->getWidth(), editor->getHeight());
    clippingWindow->ApplyScrollPositions();
    clippingWindow->Place();
    editor->addComponentListener (this);
    toFront (false);
    clippingWindow->toFront (false);
}

void ExternalPluginEditor::Hide()
{
    if (editor != nullptr)
        editor->removeComponentListener (this);
    // The window detaches the editor without deleting it, so the next Show uses the same editor
    // again.
    clippingWindow.reset();
}

void ExternalPluginEditor::resized()
{
    // The viewport comes first: the clipping window's size, scroll offset and position are all
    // read from it.
    viewport.setBounds (getLocalBounds());
    if (clippingWindow != nullptr)
    {
        clippingWindow->UpdateSize();
        clippingWindow->ApplyScrollPositions();
        clippingWindow->toFront (false);
        clippingWindow->Place();
    }
}

void ExternalPluginEditor::moved()
{
    if (clippingWindow != nullptr)
    {
        clippingWindow->Place();
        clippingWindow->toFront (false);
    }
}

void ExternalPluginEditor::visibilityChanged() { UpdateShown(); }

void ExternalPluginEditor::parentHierarchyChanged() { UpdateShown(); }

// The clipping window listens to the editor too and fits its own size.
void ExternalPluginEditor::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // The editor resized itself: the scroll bars follow its size.
    if (&component == editor.get() && wasResized)
        content.setSize (editor->getWidth(), editor->getHeight());
}
