#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The progress bar of the updaters: a black panel with the border unit as inset and the filled
    part, value percent of the inner width, in the scheme's accent colour. Message thread. */
class UpdateDownloadProgress : public juce::Component
{
public:
    UpdateDownloadProgress();

    /** 0..100; outside values are limited. */
    void SetValue (double percent);
    double GetValue() const noexcept { return value; }

    /** The filled rectangle for the current size and value. */
    juce::Rectangle<int> GetFilledArea() const;

    void paint (juce::Graphics& g) override;

private:
    double value = 0.0;
};
