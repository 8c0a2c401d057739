#pragma once

#include "plugins/gui/ProgramListBox.h"
#include "server/GuiCallback.h"
#include "ui/ButtonControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PluginRowListener;

/** One row of a plug-in list: the sound's name with its word size and format, an audition
    toggle and "+Add"; a selected row shows the presets of its sound (auditioned in the slot) in
    place of the toggle. A left press auditions the row, then goes on to the list's row holder,
    which selects it. Message thread. */
class PluginRowComponent : public juce::Component,
                           public juce::Button::Listener,
                           public GuiCallback
{
public:
    static constexpr juce::uint32 clickGuardMs = 500;

    PluginRowComponent (PluginRowListener* listener, int listDataType, int row);
    ~PluginRowComponent() override;

    /** The slot kind the sounds load into: DT_STREAM_PROCESSOR or DT_DRUM_SOUND_STREAM_PROCESSOR,
        whose presets the preset list shows. */
    void SetProcessorKind (int dataType);

    /** Reads the row's sound from the library again. */
    void Update (int row);
    void SetSelected (bool selected);
    bool IsSelected() const noexcept { return selected; }
    int GetRow() const noexcept { return row; }

    /** The name line as drawn: the name, " (64bit)" and the format in brackets. */
    juce::String GetNameLine() const;
    const juce::String& GetFileText() const noexcept { return file; }
    /** "VST3", "VST", "AU" or empty, from a file name, case ignored. */
    static juce::String GetFormat (const juce::String& fileName);

    ButtonControl& GetAddButton() noexcept { return addButton; }
    ButtonControl& GetAuditionButton() noexcept { return auditionButton; }
    ProgramListBox& GetPresetList() noexcept { return presets; }

    void UpdateGui (const ServerNotification& notification) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    PluginRowListener* listener;
    int listDataType, row = -1;
    bool selected = false, is64Bit = false;
    int itemKind = 0;
    juce::String name, description, manufacturer, file;
    juce::uint32 lastClickTime = 0;
    bool clickedBefore = false;
    ButtonControl addButton { "+Add" }, auditionButton { "Audition" };
    ProgramListBox presets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginRowComponent)
};
