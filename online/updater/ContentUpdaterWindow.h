#pragma once

#include "online/updater/ContentUpdaterControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The window of the content updater, titled "Tinderbolt", centred in the main display's user
    area, with a minimise button only. Message thread. */
class ContentUpdaterWindow : public juce::DocumentWindow
{
public:
    ContentUpdaterWindow (juce::File libraryFolder, juce::String productionBase, ContentUpdaterControl::Callbacks callbacks);
    ~ContentUpdaterWindow() override;

    ContentUpdaterControl& GetControl() noexcept { return *control; }

    /** The centred position in the area for a panel of that size. */
    static juce::Point<int> CentredIn (juce::Rectangle<int> area, juce::Rectangle<int> panel);

    void closeButtonPressed() override {}

private:
    juce::Component content;
    std::unique_ptr<ContentUpdaterControl> control;
};
