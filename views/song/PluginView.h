#pragma once

#include "model/StreamProcessorData.h"
#include "server/ServerNotification.h"
#include "ui/ButtonControl.h"
#include "ui/KnobFamily.h"
#include "views/song/PluginMenuButton.h"
#include "views/song/PluginParameterView.h"
#include "plugins/gui/ProgramListBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The editor area's panel for one processor slot: a header with the slot's menu, presets, the
    controls its role allows, its name and Close, over the plug-in's own editor or a list of its
    parameters. It holds the slot while shown and lets go of it when the slot is removed.
    Message thread. */
class PluginView : public juce::Component
{
public:
    PluginView();
    ~PluginView() override;

    void ShowProcessor (int dataType);
    void Hide();
    void UpdateGui (const ServerNotification& notification);
    void ToggleEditorAndParameters();

    /** 1.8 control widths: the room one slider takes in the header. */
    static int GetSliderSlot();
    static int GetHeaderHeight();

    bool IsEditorShown() const noexcept { return editorShown; }
    int GetRole() const noexcept { return role; }
    juce::Component* GetEditorComponent() const noexcept { return editorComponent.get(); }
    PluginParameterView* GetParameterList() const;
    juce::Viewport& GetParameterViewport() noexcept { return parameterViewport; }
    ButtonControl& GetActive() noexcept { return active; }
    ButtonControl& GetClose() noexcept { return close; }
    PluginMenuButton& GetMenuButton() noexcept { return menuButton; }
    HorizontalFillSlider& GetFxMix() noexcept { return fxMix; }
    HorizontalFillSlider& GetPreGain() noexcept { return preGain; }
    HorizontalFillSlider& GetVolume() noexcept { return volume; }
    ProgramListBox& GetPresets() noexcept { return presets; }
    juce::Label& GetNameLabel() noexcept { return nameLabel; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void childBoundsChanged (juce::Component* child) override;

private:
    void ShowEditorMode();
    void ShowParametersMode();
    void ShowEditor();
    void BindEditorControls();
    void RefreshHeader (const ServerNotification& notification);
    void DropSlot();
    bool HasEditor() const;

    StreamProcessorData::Ptr processor;
    int role = 0;
    bool editorShown = false;
    int rememberedTrack = -1, dataType = 0, rememberedPad = -1;
    bool laying = false;

    ButtonControl close { "Close" };
    juce::Label nameLabel;
    PluginMenuButton menuButton;
    ProgramListBox presets;
    ButtonControl active { "Active" };
    HorizontalFillSlider fxMix, preGain, volume;
    std::unique_ptr<juce::Component> editorComponent;
    juce::Viewport parameterViewport;
};
