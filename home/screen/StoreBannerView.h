#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The store banner set's current banner, as the store's home page shows it: the image fitted
    into the view without changing its shape, shown again at each change notice, and a click
    that follows the banner (its web page, or its store page). While it is showing it is the set's
    target and the set rotates. Message thread. */
class StoreBannerView : public juce::Component,
                        public juce::MessageListener
{
public:
    StoreBannerView();
    ~StoreBannerView() override;

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void handleMessage (const juce::Message& message) override;

    /** The banner changes shown since the view was made. */
    int GetChangesShown() const noexcept { return changesShown; }

private:
    void UpdateTarget();

    bool targeting = false;
    int changesShown = 0;
};
