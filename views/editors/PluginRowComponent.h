#pragma once

#include "ui/ButtonControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PluginRowListener;

/** One row of a plug-in list: the sound's name with its word size and format, an audition
    toggle and "+Add". A left press auditions the row, then goes on to the list's row holder,
    which selects it. Message thread. */
class PluginRowComponent : public juce::Component,
                           public juce::Button::Listener
{
public:
    static constexpr juce::uint32 clickGuardMs = 500;

    PluginRowComponent (PluginRowListener* listener, int listDataType, int row);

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginRowComponent)
};
