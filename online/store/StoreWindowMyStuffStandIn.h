#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The store window's My Stuff page until the owned-packages page lands: it takes the
    window's download messages and rebuilds, and shows the page's title. Message thread. */
class StoreWindowMyStuffStandIn : public juce::Component
{
public:
    StoreWindowMyStuffStandIn();

    void Rebuild();
    /** A download message (progress, installed, failed, installing) for a package. */
    void PackageMessage (int messageId, int packageId, const juce::String& text);
    int GetRebuildCount() const noexcept { return rebuilds; }
    const juce::StringArray& GetMessages() const noexcept { return messages; }

    void paint (juce::Graphics& g) override;

private:
    int rebuilds = 0;
    juce::StringArray messages;
};
