#pragma once

#include "engine/gui/DrumPadButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The grid of drum pads of the on-screen input: one pad per sound of the track's drum
    sampler (sixteen without one), named and enabled as the sounds are. Pads beyond the count
    in use stay built and hidden. Message thread. */
class DrumPadControl : public juce::Component
{
public:
    static constexpr int padsWithoutSampler = 16;
    /** How much lighter (or, negative, darker) a pad's second colour is. */
    static constexpr float padFactor = 0.35f;

    DrumPadControl();

    void RebuildPads();
    void RefreshPads();
    /** The pads' rectangles for n pads in a w x h area; none for no pads or no height. */
    static std::vector<juce::Rectangle<int>> LayoutPads (int n, int w, int h);

    int GetNumPadsInUse() const noexcept { return padsInUse; }
    int GetNumPadsBuilt() const noexcept { return (int) pads.size(); }
    DrumPadButton* GetPad (int i) const noexcept { return juce::isPositiveAndBelow (i, pads.size()) ? pads[(size_t) i].get() : nullptr; }
    void ReleaseAll();

    void resized() override;

private:
    int padsInUse = 0;
    std::vector<std::unique_ptr<DrumPadButton>> pads;
};
