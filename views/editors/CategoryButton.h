#pragma once

#include "ui/ButtonControl.h"

class PluginRowListener;

/** One category of a category list as a toggle: a press selects the category in the server,
    a right press on any but the first opens the category menu, and a sound dragged from the
    plug-in list joins the category. The first category ("All") takes no drops. Message thread. */
class CategoryButton : public ButtonControl,
                       public juce::DragAndDropTarget
{
public:
    CategoryButton (const juce::String& name, PluginRowListener* listener);

    void SetCategory (int dataType, int index) noexcept { categoryDataType = dataType; categoryIndex = index; }
    int GetCategoryDataType() const noexcept { return categoryDataType; }
    int GetIndex() const noexcept { return categoryIndex; }

    /** The list data type a dragged kind joins on a category of the data type, or 0 when none fits. */
    static int GetDropListType (const juce::String& kind, int categoryDataType) noexcept;

    void mouseDown (const juce::MouseEvent& event) override;
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

private:
    PluginRowListener* listener;
    int categoryDataType = 0, categoryIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CategoryButton)
};
