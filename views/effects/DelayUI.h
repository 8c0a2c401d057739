#pragma once

#include "effects/DelayProcessor.h"
#include "ui/ButtonControl.h"
#include "ui/CustomKnob.h"
#include "views/effects/FilterControlStrip.h"

#include <array>
#include <memory>

/** The delay's editor: the "BPM Sync" and "Link" toggles in a column, then for each line its Rate
    and Feedback knobs, a cut strip over the line's analyser and a Pan slider. "BPM Sync" switches
    the Rates between measures and seconds, and the Rate knobs take the new ranges. Message
    thread. */
class DelayUI : public juce::AudioProcessorEditor,
                public juce::Button::Listener,
                public juce::ChangeListener
{
public:
    static constexpr int numKnobs = DelayProcessor::numLines * DelayProcessor::parametersPerLine;

    explicit DelayUI (DelayProcessor& processor);
    ~DelayUI() override;

    CustomKnob& GetKnob (int line, DelayProcessor::LineParameter which) noexcept
    {
        return *knobs[(size_t) (line * DelayProcessor::parametersPerLine + (int) which)];
    }
    ButtonControl& GetSyncButton() noexcept                 { return *syncButton; }
    ButtonControl& GetLinkButton() noexcept                 { return *linkButton; }
    FilterControlStrip& GetStrip (int line) noexcept        { return *strips[(size_t) line]; }

    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

private:
    /** The Rate knobs' ranges and the Rates' "1/" mark after the tempo sync. */
    void FollowTempoSync();

    DelayProcessor& delay;
    std::array<std::unique_ptr<CustomKnob>, numKnobs> knobs;
    std::unique_ptr<ButtonControl> syncButton, linkButton;
    std::array<std::unique_ptr<FilterControlStrip>, DelayProcessor::numLines> strips;
};
