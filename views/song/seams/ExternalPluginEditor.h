/*
 * Hosts the editor that a processor slot creates, showing it at the top left in its own size. A
 * null slot, or one that yields no editor, leaves the component empty.
 */
#pragma once

#include "model/StreamProcessorData.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Stands in for the hosted plug-in's editor view until its own class lands.
class ExternalPluginEditor : public juce::Component
{
public:
    explicit ExternalPluginEditor (StreamProcessorData* slot) : processor (slot)
    {
        if (processor != nullptr)
            editor.reset (processor->CreateEditor());
        if (editor != nullptr)
            addAndMakeVisible (*editor);
    }
    ~ExternalPluginEditor() override
    {
        // JUCE expects the processor to forget its active editor before that editor is destroyed,
        // so this comes before the reset.
        if (editor != nullptr && processor != nullptr)
            if (auto* plugin = processor->GetPlugin())
                plugin->editorBeingDeleted (editor.get());
        editor.reset();
    }
    void resized() override
    {
        if (editor != nullptr)
            editor->setTopLeftPosition (0, 0);
    }

private:
    StreamProcessorData::Ptr processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
