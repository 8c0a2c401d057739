#pragma once

#include "model/StreamProcessorData.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class PluginClippingDesktopWindow;

/** The plug-in view's editor for a plug-in of another maker: a viewport named "Separate Processor
    Plugin Editor Viewport" whose content has the editor's size, so that its scroll bars move the
    editor inside a clipping window laid over it (an out-of-process editor is a native window of
    the container, which only a native window can clip). The clipping window lives while this
    component shows. Message thread. */
class ExternalPluginEditor : public juce::Component,
                             private juce::ComponentListener
{
public:
    explicit ExternalPluginEditor (StreamProcessorData* slot);
    ~ExternalPluginEditor() override;

    juce::Viewport& GetViewport() noexcept { return viewport; }
    juce::AudioProcessorEditor* GetEditor() const noexcept { return editor.get(); }
    /** Null while hidden. */
    PluginClippingDesktopWindow* GetClippingWindow() const noexcept { return clippingWindow.get(); }

    void resized() override;
    void moved() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

private:
    class AncestorWatcher;

    void Show();
    void Hide();
    void UpdateShown();
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    StreamProcessorData::Ptr streamProcessor;
    juce::Viewport viewport { "Separate Processor Plugin Editor Viewport" };
    juce::Component content;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<PluginClippingDesktopWindow> clippingWindow;
    std::unique_ptr<AncestorWatcher> watcher;

    JUCE_DECLARE_NON_COPYABLE (ExternalPluginEditor)
};
