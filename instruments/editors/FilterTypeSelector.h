#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class FilteringAudioProcessor;

/** A column of four filter pictures (low-pass, high-pass, band-pass, band-stop) that steps the
    processor's filter type on each press and lights the picture of the present type. It reads
    the type at each paint and never listens. A null processor shows nothing lit and ignores
    presses. Message thread. */
class FilterTypeSelector : public juce::Component
{
public:
    static constexpr int numIcons = 4;

    explicit FilterTypeSelector (FilteringAudioProcessor* processor);
    ~FilterTypeSelector() override;

    /** The type a press moves to from the given one. Band-pass (either kind) goes to band-stop
        and band-stop back to low-pass; a type outside the processor's designs (all-pass and
        beyond) goes to low-pass, so no click stores a type without a design. */
    static int NextType (int type) noexcept;
    /** The lit row for a type: 0 low-pass, 1 high-pass, 2 band-pass, 3 band-stop, else 0. */
    static int HighlightedRow (int type) noexcept;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

private:
    FilteringAudioProcessor* processor;
    std::array<std::unique_ptr<juce::DrawablePath>, numIcons> icons;
};
