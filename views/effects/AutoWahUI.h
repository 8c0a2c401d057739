#pragma once

#include "effects/AutoWahProcessor.h"
#include "ui/ButtonControl.h"
#include "views/effects/BrickWallChart.h"
#include "views/effects/EnvHistoryGraph.h"
#include "views/effects/LevelIndicator.h"

#include <array>
#include <memory>

/** The auto-wah's editor: the Threshold indicator (input meter), the envelope history, Attack
    and Release, four filter-type buttons, the filter's chart on Base (horizontal) and Res
    (vertical), and the Res and Strength knobs. Message thread. */
class AutoWahUI : public juce::AudioProcessorEditor,
                  public juce::Button::Listener,
                  public juce::ChangeListener
{
public:
    static constexpr int numTypeButtons = 4;
    static constexpr int numKnobs = 8;

    explicit AutoWahUI (AutoWahProcessor& processor);
    ~AutoWahUI() override;

    /** The filter type a button sets (1, 2, 3, 5), and the button a type lights (-1: none). */
    static int TypeOfButton (int button) noexcept;
    static int ButtonOfType (int type) noexcept;

    CustomKnob& GetKnob (int index) noexcept { return *knobs[(size_t) index]; }
    ButtonControl& GetTypeButton (int button) noexcept { return *buttons[(size_t) button]; }
    EnvHistoryGraph& GetHistory() noexcept { return *history; }
    BrickWallChart& GetChart() noexcept { return *chart; }
    LevelIndicator& GetThresholdIndicator() noexcept { return *threshold; }

    void RefreshButtons();

    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { RefreshButtons(); }
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    AutoWahProcessor& wah;
    std::unique_ptr<BrickWallChart> chart;
    std::array<std::unique_ptr<CustomKnob>, numKnobs> knobs;
    std::array<std::unique_ptr<ButtonControl>, numTypeButtons> buttons;
    std::unique_ptr<EnvHistoryGraph> history;
    std::unique_ptr<LevelIndicator> threshold;
};
