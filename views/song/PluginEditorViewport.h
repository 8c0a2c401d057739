#pragma once

#include "model/StreamProcessorData.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A built-in plug-in's editor in the plug-in panel: a small editor sits centred, a large one is
    cut to the visible area from its top left. Message thread. */
class PluginEditorViewport : public juce::Viewport
{
public:
    explicit PluginEditorViewport (StreamProcessorData* slot);
    ~PluginEditorViewport() override;

    juce::Component* GetEditor() const noexcept { return editor.get(); }

    void resized() override;
    void visibleAreaChanged (const juce::Rectangle<int>&) override { PlaceEditor(); }
    void paint (juce::Graphics& g) override;

private:
    void PlaceEditor();

    StreamProcessorData::Ptr processor;
    juce::Component content;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    int editorWidth = 0, editorHeight = 0;
    bool placing = false;
};
