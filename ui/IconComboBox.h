#pragma once

#include "ui/MenuResult.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** A combo box of pictures: it shows the selected item's picture and, when pressed, opens a
    menu of all pictures in the shared popup window. The selected index lives in a juce::Value
    that owners read or refer to their own values; a change is broadcast once, asynchronously.
    Message thread. */
class IconComboBox : public juce::Component,
                     public juce::ChangeBroadcaster,
                     public MenuResultCallback
{
public:
    explicit IconComboBox (const juce::String& name);
    ~IconComboBox() override;

    void SetSelectedItemIndex (int index);
    int GetSelectedItemIndex() const { return (int) value.getValue(); }
    juce::Value& GetValue() noexcept { return value; }

    /** The box takes the icon. */
    void AddIcon (std::unique_ptr<juce::Drawable> icon);
    void ClearIcons() { icons.clear(); }
    int GetNumIcons() const noexcept { return (int) icons.size(); }
    const juce::Drawable* GetIcon (int index) const noexcept;

    /** The menu of the pictures a press shows. */
    juce::PopupMenu BuildMenu() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void modalStateFinished (int result) override;

protected:
    juce::Value value;
    std::vector<std::unique_ptr<juce::Drawable>> icons;
    int menuItemInsetX = 5, menuItemInsetY = 5, menuItemWidth = 80, menuItemHeight = 30;
};
