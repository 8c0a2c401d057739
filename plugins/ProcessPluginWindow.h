#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <cstdint>
#include <memory>

class PluginProcessInstance;

/** The editor an out-of-process plug-in hands out: it adopts the container's editor window (an X
    window of the container's own connection) as a child of its own native window and keeps it
    there while the view moves, scrolls or changes its top-level window. Without a window (the
    container died, or it was never opened) it paints nothing, so what lies behind it shows; once
    the instance is no longer active the adopted window is let go. Message thread. */
class ProcessPluginWindow : public juce::AudioProcessorEditor,
                            private juce::ComponentMovementWatcher,
                            private juce::Timer
{
public:
    static constexpr int initialSize = 400;

    /** editorWindow is the container's window id, 0 for none. */
    ProcessPluginWindow (PluginProcessInstance& instance, uint32_t editorWindow);
    ~ProcessPluginWindow() override;

    /** Takes the container's window in, when the instance is active, the window not adopted yet
        and this editor is on a native window. */
    void Adopt();
    /** Hides the adopted window and makes it a top-level window again. */
    void Release();

    bool IsAdopted() const noexcept { return adopted; }
    uint32_t GetEditorWindow() const noexcept { return editorWindow; }

    void paint (juce::Graphics&) override {}
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

private:
    void componentMovedOrResized (bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;
    void timerCallback() override;
    bool instanceIsActive() const;

    uint32_t editorWindow = 0;
    PluginProcessInstance* instance = nullptr;
    bool adopted = false;
    bool moving = false;
    std::unique_ptr<juce::XEmbedComponent> embedded;

    JUCE_DECLARE_NON_COPYABLE (ProcessPluginWindow)
};
