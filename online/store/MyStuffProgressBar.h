#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small download bar of a My Stuff row: a blue bar of the percent with "42%" over it, a red
    panel without text once the download failed, and no text for a pending bar at 0. The owning
    row sets the three fields and repaints. Message thread. */
class MyStuffProgressBar : public juce::Component
{
public:
    explicit MyStuffProgressBar (juce::Font font);

    int percent = 0;
    bool failed = false, pending = false;

    void Set (int newPercent, bool isFailed, bool isPending);

    static constexpr juce::uint32 failedColour = 0xffa9553f;   // 169, 85, 63
    static constexpr juce::uint32 barColour = 0xff305a7f;      // 48, 90, 127

    void paint (juce::Graphics& g) override;

private:
    juce::Font font;
};
