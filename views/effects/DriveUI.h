#pragma once

#include "effects/DriveProcessor.h"
#include "ui/ButtonControl.h"
#include "views/effects/LevelIndicator.h"

#include <memory>

/** The drive's editor: the Threshold indicator showing the output levels, the Pre Gain and
    Hardness knobs and the "overdrive" toggle, which follows the parameter when a state loads.
    Message thread. */
class DriveUI : public juce::AudioProcessorEditor,
                public juce::Button::Listener,
                public juce::ChangeListener
{
public:
    explicit DriveUI (DriveProcessor& processor);
    ~DriveUI() override;

    LevelIndicator& GetThresholdIndicator() noexcept { return *threshold; }
    CustomKnob& GetPreGainKnob() noexcept { return *preGain; }
    CustomKnob& GetHardnessKnob() noexcept { return *hardness; }
    ButtonControl& GetOverdriveButton() noexcept { return *overdrive; }

    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    DriveProcessor& drive;
    std::unique_ptr<LevelIndicator> threshold;
    std::unique_ptr<CustomKnob> hardness, preGain;
    std::unique_ptr<ButtonControl> overdrive;
};
