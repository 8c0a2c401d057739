#pragma once

#include "ui/ButtonControl.h"
#include "ui/ScrollableItem.h"

/** One row of the controller-map dialog: the server's description of action i, a button that
    opens the action's properties and one that removes it. Message thread. */
class ControllerActionScrollableItem : public ScrollableItem, public juce::Button::Listener
{
public:
    explicit ControllerActionScrollableItem (int actionIndex);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void buttonClicked (juce::Button* button) override;

    int GetIndex() const noexcept { return index; }
    juce::Label& GetLabel() noexcept { return label; }
    ButtonControl& GetPropertiesButton() noexcept { return propertiesButton; }
    ButtonControl& GetDeleteButton() noexcept { return deleteButton; }

private:
    const int index;
    bool hovered = false;
    juce::Label label;
    ButtonControl propertiesButton { {} }, deleteButton { {} };
};
