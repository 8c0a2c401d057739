#pragma once

#include "views/editors/CategoryButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PluginRowListener;

/** A titled grid of one category list's buttons, read from the server, in a radio group of its
    own; the selected category is on. A right release on the background opens the list's
    category menu. Message thread. */
class PluginCategoryGridControl : public juce::Component
{
public:
    explicit PluginCategoryGridControl (PluginRowListener* listener);

    void SetCategoryType (int dataType);
    int GetCategoryType() const noexcept { return categoryDataType; }
    void SetTitle (const juce::String& text);
    const juce::String& GetTitle() const noexcept { return titleText; }
    void SetColumns (int n) noexcept { columns = juce::jmax (1, n); }
    void Rebuild();
    void AddCategory (const juce::String& name);
    void SelectButton (int index);
    int GetNumButtons() const noexcept { return buttons.size(); }
    CategoryButton* GetButton (int index) const noexcept { return buttons[index]; }

    void resized() override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    PluginRowListener* listener;
    juce::Label title;
    juce::String titleText;
    juce::OwnedArray<CategoryButton> buttons;
    int radioGroup, columns = 2, categoryDataType = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginCategoryGridControl)
};
