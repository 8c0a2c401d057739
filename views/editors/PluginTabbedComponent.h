#pragma once

#include "ui/ButtonControl.h"
#include "views/editors/PluginListView.h"
#include "views/editors/SharedPluginListView.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PluginRowListener;
struct ServerNotification;

/** The plug-in browser's two tabs, the program's own sounds and the hosted plug-ins, over one
    list view; a tab switch stops the audition and asks the server for that tab's sounds. A
    third view, the plug-ins currently loaded, has a tab this browser keeps hidden.
    Message thread. */
class PluginTabbedComponent : public juce::Component,
                              public juce::Button::Listener
{
public:
    static constexpr int tabRadioGroup = 6987;

    explicit PluginTabbedComponent (PluginRowListener* listener);
    ~PluginTabbedComponent() override;

    /** Tab kind 2 is the built-in tab, 1 the plug-in tab. */
    void SelectTab (int browserType, int tabKind);
    /** 0 the list view, 1 nothing, 2 the loaded plug-ins. */
    void ShowView (int view);
    void HandleNotification (const ServerNotification& notification);

    PluginListView& GetListView() noexcept { return listView; }
    ButtonControl& GetBuiltInTab() noexcept { return builtInTab; }
    ButtonControl& GetPluginTab() noexcept { return pluginTab; }
    ButtonControl& GetSharedTab() noexcept { return sharedTab; }
    ButtonControl& GetMoreButton() noexcept { return moreButton; }
    SharedPluginListView& GetSharedView() noexcept { return sharedView; }
    int GetCategoryDataType() const noexcept { return categoryDataType; }

    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    PluginRowListener* listener;
    ButtonControl builtInTab, pluginTab { "VST Plugins" }, sharedTab { "Shared" }, moreButton { "Get more sounds..." };
    PluginListView listView;
    SharedPluginListView sharedView;
    int browserType = 0, listDataType = 0, categoryDataType = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginTabbedComponent)
};
