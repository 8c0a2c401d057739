/*
 * Draws one toolbox button as an icon above a caption, with three ready-made versions of the icon.
 * The constructor derives the grey and the faded version from the coloured one, and SetHighlighted
 * and SetEnabled then just swap between them. The highlight is remembered so that enabling the
 * button again restores the right version.
 */
#include "views/song/ToolboxButton.h"

#include "app/DrawingHelpers.h"
#include "platform/Threading.h"
#include "ui/UiScheme.h"

namespace
{
// juce::Image shares its pixels between copies, so without createCopy this would turn the caller's
// image grey as well.
juce::Image Desaturated (const juce::Image& image)
{
    if (! image.isValid())
        return {};
    auto copy = image.createCopy();
    copy.desaturate();
    return copy;
}

juce::Image Faded (const juce::Image& image)
{
    if (! image.isValid())
        return {};
    auto copy = image.createCopy();
    copy.multiplyAllAlphas (0.25f);
    return copy;
}
} // namespace

// The name must match the table exactly, including case. An unknown name gives an invalid image,
// and the button then shows only its caption.
juce::Image GetToolImage (const juce::String& tool)
{
    static const std::pair<const char*, const char*> files[] = {
        { "Select", "tool_selection.svg" }, { "Multi", "tool_multi_select.svg" }, { "Paint", "tool_paint.svg" },
        { "Scroll", "tool_scroll.svg" },    { "Paste", "tool_paste.svg" },        { "Split", "tool_split.svg" },
        { "Delete", "tool_delete.svg" },    { "Cut", "tool_cut.svg" },            { "Copy", "tool_copy.svg" },
        { "Duplicate", "tool_duplicate.svg" }, { "Breakup", "tool_breakup_loops.svg" },
    };
    for (const auto& [name, file] : files)
        if (tool == name)
            return GetSchemeImage (file);
    return {};
}

// The disabled image is made from normalImage, so normalImage must be declared before it in the
// class.
ToolboxButton::ToolboxButton (const juce::String& labelText, const juce::Image& image, int dataType, int function)
    : label (labelText, labelText),
      highlightedImage (image),
      normalImage (Desaturated (image)),
      disabledImage (Faded (normalImage))
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto& m = GetDrawingMetrics();
    setName (labelText);
    setButtonText ({});
    MakeButtonTransparent (*this);
    SetTarget (dataType, function, -1);
    SetSendsServerValue (false);
    // The click goes to the window, but the address still learns a controller.
    SetMidiLearn (true, true);

    label.setJustificationType (juce::Justification::centredTop);
    // The caption and the icon let clicks through; otherwise they would catch them in place of the
    // button.
    label.setInterceptsMouseClicks (false, false);
    label.setMinimumHorizontalScale (1.0f);
    imageComponent.setImagePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize);
    imageComponent.setInterceptsMouseClicks (false, false);
    imageComponent.setImage (normalImage);
    addAndMakeVisible (label);
    addChildComponent (imageComponent);
    imageComponent.setVisible (image.isValid());
    setSize (m.standardControlWidth, 2 * m.rowHeight);
}

void ToolboxButton::SetHighlighted (bool on)
{
    TB_ASSERT_MESSAGE_THREAD;
    highlighted = on;
    if (highlightedImage.isValid())
        imageComponent.setImage (on ? highlightedImage : normalImage);
}

// Disabled takes precedence over highlighted. SetHighlighted does not check the enabled state, so
// call this after it, as the timeline's toolbox does.
void ToolboxButton::SetEnabled (bool enabled)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (highlightedImage.isValid())
        imageComponent.setImage (! enabled ? disabledImage : highlighted ? highlightedImage : normalImage);
    setEnabled (enabled);
    imageComponent.setEnabled (enabled);
}

void ToolboxButton::resized()
{
    const auto& m = GetDrawingMetrics();
    const int w = getWidth(), h = getHeight(), labelHeight = m.labelHeight;
    imageComponent.setBounds (0, 0, w, h - labelHeight);
    // The caption is raised by the small gap and overlaps the icon area by that much: with height
    // 60, caption 20 and gap 6, the icon area ends at 40 and the caption runs from 34 to 54.
    label.setBounds (0, h - m.smallGap - labelHeight, w, labelHeight);
}
