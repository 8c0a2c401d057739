#pragma once

#include "effects/EqualizerProcessor.h"
#include "ui/ButtonControl.h"
#include "ui/CustomKnob.h"
#include "views/effects/ParaFreqDisplay.h"

#include <array>
#include <memory>

/** The equalizer's editor: the selected band's knobs in a column (Freq, Gain and, for bands 2
    and 3, BW), the response display and a row of four band buttons under it. A band is selected
    by its button or by a press on its handle. Message thread. */
class EqualizerUI : public juce::AudioProcessorEditor,
                    public juce::Button::Listener,
                    public juce::Slider::Listener,
                    public juce::ChangeListener
{
public:
    static constexpr int numKnobs = 10;

    explicit EqualizerUI (EqualizerProcessor& processor);
    ~EqualizerUI() override;

    /** The band's first knob and its knob count. */
    static int FirstKnobOfBand (int band) noexcept;
    static int KnobCountOfBand (int band) noexcept;

    int GetSelectedBand() const noexcept                 { return selectedBand; }
    CustomKnob& GetKnob (int index) noexcept             { return *knobs[(size_t) index]; }
    ButtonControl& GetBandButton (int band) noexcept     { return *bandButtons[(size_t) band]; }
    ParaFreqDisplay& GetDisplay() noexcept               { return *display; }

    /** Lays out and shows the selected band's knobs and lights its button. */
    void ShowBand();

    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider*) override     { display->repaint(); }
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    EqualizerProcessor& equalizer;
    std::array<std::unique_ptr<CustomKnob>, numKnobs> knobs;
    std::array<std::unique_ptr<ButtonControl>, EqualizerProcessor::numBands> bandButtons;
    std::unique_ptr<ParaFreqDisplay> display;
    int selectedBand = 0;
};
