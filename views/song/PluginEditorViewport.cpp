/*
 * Hosts the editor that a slot's processor creates and keeps it placed as the viewport changes
 * size. The constructor puts the editor inside content, the scrolled component, and both resized
 * and visibleAreaChanged lead to PlaceEditor.
 */
#include "views/song/PluginEditorViewport.h"

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"

PluginEditorViewport::PluginEditorViewport (StreamProcessorData* slot) : processor (slot)
{
    if (processor != nullptr)
        editor.reset (processor->CreateEditor());
    if (editor != nullptr)
    {
        content.addAndMakeVisible (*editor);
        // Kept from the start, because PlaceEditor may shrink the editor and its own size then no
        // longer tells what it wants.
        editorWidth = editor->getWidth();
        editorHeight = editor->getHeight();
    }
    setViewedComponent (&content, false);
}

PluginEditorViewport::~PluginEditorViewport()
{
    // JUCE expects the plug-in to hear of this before the editor's destructor runs.
    if (editor != nullptr && processor != nullptr)
        if (auto* plugin = processor->GetPlugin())
            plugin->editorBeingDeleted (editor.get());
    editor.reset();
    setViewedComponent (nullptr, false);
}

void PluginEditorViewport::resized()
{
    juce::Viewport::resized();
    PlaceEditor();
}

void PluginEditorViewport::PlaceEditor()
{
    // Changing the content's size moves the visible area, which calls back here.
    if (placing || editor == nullptr)
        return;
    const juce::ScopedValueSetter<bool> guard (placing, true);
    // The content's size decides the scroll bars, which take from the visible area: twice is enough.
    for (int pass = 0; pass < 2; ++pass)
    {
        const int vw = getViewWidth(), vh = getViewHeight();
        content.setSize (juce::jmax (vw, editorWidth), juce::jmax (vh, editorHeight));
        // A 200 by 100 editor in a 400 by 300 view lands at 100, 100.
        editor->setBounds (juce::jmax (0, (vw - editorWidth) / 2), juce::jmax (0, (vh - editorHeight) / 2),
                           juce::jmin (vw, editorWidth), juce::jmin (vh, editorHeight));
        if (vw == getViewWidth() && vh == getViewHeight())
            break;
    }
}

void PluginEditorViewport::paint (juce::Graphics& g)
{
    g.fillAll (GetDrawingPalette().GetRoles().deepBackground);
}
