#pragma once

#include "effects/CompressorAP.h"
#include "views/effects/LevelIndicator.h"

#include <memory>

/** The compressor's editor: the Threshold and Gain indicators (input and output meters), the
    Ratio, Attack, Release and Low Cut knobs, and the transfer-curve graph with the live
    operating point and the gain-reduction bar; a drag in the graph sets Threshold (vertical)
    and Ratio (horizontal). Message thread. */
class CompressorUI : public juce::AudioProcessorEditor
{
public:
    class Graph : public juce::Component,
                  public juce::Timer
    {
    public:
        static constexpr int repaintMs = 66;

        explicit Graph (CompressorAP& processor);
        ~Graph() override;

        /** The operating point's centre for the current meters. */
        juce::Point<int> GetOperatingPoint() const;

        void paint (juce::Graphics& g) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void timerCallback() override { repaint(); }

    private:
        CompressorAP& compressor;
    };

    enum Control { threshold, ratio, attack, release, lowCut, gain, numControls };

    explicit CompressorUI (CompressorAP& processor);
    ~CompressorUI() override;

    CustomKnob& GetControl (int control) noexcept { return *controls[(size_t) control]; }
    Graph& GetGraph() noexcept { return *graph; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::array<std::unique_ptr<CustomKnob>, numControls> controls;
    std::unique_ptr<Graph> graph;
};
