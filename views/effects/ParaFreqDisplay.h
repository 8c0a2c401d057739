#pragma once

#include "effects/EqualizerProcessor.h"
#include "views/effects/BandResponse.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class FFTView;

/** The equalizer's response display: over the equalizer's analyser, the product of the bands'
    magnitudes (+20 dB at the top, 0 dB in the middle, -20 dB at the bottom) on the bands' log
    frequency axis (10 Hz .. 22.04 kHz), and one handle per band at its Freq and Gain. A press
    selects the band whose drawn handle is under it (or none) and tells the listeners; a drag
    then moves that band's Freq and Gain.

    Each rebuild copies the bands' installed designs under their locks and evaluates the copies
    outside, at the equalizer's own rate. Message thread. */
class ParaFreqDisplay : public juce::Component,
                        public juce::ChangeBroadcaster,
                        public juce::ChangeListener
{
public:
    explicit ParaFreqDisplay (EqualizerProcessor& equalizer);
    ~ParaFreqDisplay() override;

    void SelectBand (int index);
    int GetSelectedBandIndex() const noexcept   { return selectedBand; }

    /** The axis: a position 0..1 to Hz and back. */
    static double PositionToFrequency (double position) noexcept;
    static double FrequencyToPosition (double hz) noexcept;

    /** The band's colour on the display. */
    static juce::Colour BandColour (int band);

    /** Rebuilds the curve now (also done before every paint). */
    void UpdateCurve();
    /** The curve's dB values of the last rebuild, one per column of the inner area. */
    const std::vector<double>& GetDecibels() const noexcept { return decibels; }
    /** The centre of a band's handle. */
    juce::Point<float> GetHandleCentre (int band) const;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { repaint(); }

private:
    EqualizerProcessor& equalizer;
    std::unique_ptr<FFTView> analyser;
    std::array<BandResponse, EqualizerProcessor::numBands> responses;
    std::vector<double> decibels;
    juce::Path curve;
    int selectedBand = -1;
};
