#pragma once

#include "effects/FilteringAudioProcessor.h"
#include "ui/ButtonControl.h"
#include "ui/CustomKnob.h"
#include "views/effects/BrickWallChart.h"
#include "views/effects/FilterLFOUI.h"

#include <array>
#include <memory>

/** The filter's editor: a column of four type buttons (low pass, high pass, band pass, band
    stop), the response chart and the Freq and Res knobs; the LFO knobs stay hidden. The lit
    button follows the processor's type. The auto-filter's editor shows its LFO section first.
    Message thread. */
class FilterControls : public juce::AudioProcessorEditor,
                       public juce::Button::Listener,
                       public juce::ChangeListener
{
public:
    static constexpr int numTypeButtons = 4;

    explicit FilterControls (FilteringAudioProcessor& processor);
    ~FilterControls() override;

    /** The type a button selects (1, 2, 4, 5), and the button a type lights (-1 for none). */
    static int TypeOfButton (int button) noexcept;
    static int ButtonOfType (int type) noexcept;

    ButtonControl& GetTypeButton (int button) noexcept { return *buttons[(size_t) button]; }
    BrickWallChart& GetChart() noexcept { return *chart; }
    CustomKnob& GetKnob (int index) noexcept { return *knobs[(size_t) index]; }
    /** The LFO section; null for the plain filter. */
    FilterLFOUI* GetLfoSection() noexcept { return lfoSection.get(); }

    void RefreshButtons();

    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Colour EditorColour() const;

    FilteringAudioProcessor& filter;
    std::array<std::unique_ptr<CustomKnob>, 4> knobs;
    std::unique_ptr<BrickWallChart> chart;
    std::array<std::unique_ptr<ButtonControl>, numTypeButtons> buttons;
    std::unique_ptr<FilterLFOUI> lfoSection;
};
