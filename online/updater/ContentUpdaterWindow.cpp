/*
 * Builds the updater's control, wraps it in a plain holder component that becomes the window's
 * content, then centres the window and shows it. The control has to exist first, because the
 * holder, and through it the window, take their size from it.
 */
#include "online/updater/ContentUpdaterWindow.h"

#include "app/WindowScheme.h"

ContentUpdaterWindow::ContentUpdaterWindow (juce::File libraryFolder, juce::String productionBase,
                                            ContentUpdaterControl::Callbacks callbacks)
    : juce::DocumentWindow ("Tinderbolt", juce::Colours::black, juce::DocumentWindow::minimiseButton, true)
{
    control = std::make_unique<ContentUpdaterControl> (std::move (libraryFolder), std::move (productionBase), std::move (callbacks));
    if (auto* scheme = WindowScheme::GetInstance())
        setBackgroundColour (scheme->GetPalette().GetRoles().background);
    content.setSize (control->getWidth(), control->getHeight());
    content.addAndMakeVisible (*control);
    setContentNonOwned (&content, true);
    control->setTopLeftPosition (content.getWidth() / 2 - control->getWidth() / 2, content.getHeight() / 2 - control->getHeight() / 2);

    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // Without a primary display a 1024 by 768 area stands in, so a 600 by 400 window goes to x =
    // 512 - 300 = 212, y = 384 - 200 = 184.
    const auto area = display != nullptr ? display->userArea : juce::Rectangle<int> (0, 0, 1024, 768);
    const auto at = CentredIn (area, getLocalBounds());
    setTopLeftPosition (at.x, at.y);
    setOpaque (true);
    setVisible (true);
    toFront (true);
}

ContentUpdaterWindow::~ContentUpdaterWindow()
{
    // The holder is a member, destroyed before the base class, so the window has to let go of it
    // first.
    clearContentComponent();
    control.reset();
}

juce::Point<int> ContentUpdaterWindow::CentredIn (juce::Rectangle<int> area, juce::Rectangle<int> panel)
{
    return { area.getX() + area.getWidth() / 2 - panel.getWidth() / 2, area.getY() + area.getHeight() / 2 - panel.getHeight() / 2 };
}
