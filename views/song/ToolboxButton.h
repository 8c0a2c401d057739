#pragma once

#include "ui/ButtonControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The skin's image of an edit tool or clipboard command by its label ("Select", "Multi",
    "Paint", "Scroll", "Paste", "Split", "Delete", "Cut", "Copy", "Duplicate", "Breakup");
    invalid for any other name. Message thread. */
juce::Image GetToolImage (const juce::String& tool);

/** One cell of a toolbox window: the tool's image with its name under it. The image shows in
    full while the tool is highlighted (the current one), desaturated otherwise and faded to a
    quarter when disabled. Its server address serves MIDI learn and lesson steps; the window
    that owns it listens for its clicks. Message thread. */
class ToolboxButton : public ButtonControl
{
public:
    /** The label, the skin image (may be invalid: then only the label shows) and the
        address. */
    ToolboxButton (const juce::String& label, const juce::Image& image, int dataType, int function);

    void SetHighlighted (bool highlighted);
    void SetEnabled (bool enabled);
    bool IsHighlighted() const noexcept { return highlighted; }

    juce::Label& GetLabel() noexcept { return label; }
    juce::ImageComponent& GetImageComponent() noexcept { return imageComponent; }
    void resized() override;

private:
    juce::Label label;
    juce::ImageComponent imageComponent;
    const juce::Image highlightedImage, normalImage, disabledImage;
    bool highlighted = false;
};
