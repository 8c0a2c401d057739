#pragma once

#include "ui/ListRowKinds.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct ServerNotification;

/** The plug-in browser's third view: the plug-ins currently loaded, under "Currently Loaded
    Plugins". Its list reads the loaded plug-ins from the server; rows drag out of it and
    nothing drops on it. Message thread. */
class SharedPluginListView : public juce::Component,
                             public juce::DragAndDropContainer
{
public:
    SharedPluginListView();

    /** Re-reads the loaded plug-ins and repaints. */
    void Refresh();
    /** While showing, a change of the song, a track or a rack re-reads the list. */
    void HandleNotification (const ServerNotification& notification);

    juce::Label& GetLabel() noexcept { return label; }
    SharedPluginListBox& GetListBox() noexcept { return listBox; }

    void resized() override;

private:
    juce::Label label;
    SharedPluginListBox listBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedPluginListView)
};
