#pragma once

#include "effects/FilteringAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class FFTView;

/** A filter's response chart over the analyser, with a handle whose x is the frequency parameter
    (log axis, 20 Hz .. 20 kHz) and whose y is the resonance parameter; a press or drag moves
    both. Every 50 ms the curve is rebuilt: the installed design's parameters are copied under
    the processing lock (no allocation) into a display-side design of the same type, which is
    then evaluated outside the lock at the processor's own rate. Message thread. */
class BrickWallChart : public juce::Component,
                       public juce::Timer
{
public:
    static constexpr int rebuildMs = 50;

    explicit BrickWallChart (FilteringAudioProcessor& processor);
    ~BrickWallChart() override;

    void SetParameters (ParameterValueObject* frequency, ParameterValueObject* resonance);

    /** The axis: a position 0..1 to Hz and back. */
    static double PositionToFrequency (double position) noexcept;
    static double FrequencyToPosition (double hz) noexcept;

    /** Rebuilds the curve now. */
    void RebuildResponse();
    /** The magnitudes of the last rebuild, one per column of the inner area (empty when the
        response was not a number somewhere). */
    const std::vector<double>& GetMagnitudes() const noexcept { return magnitudes; }
    float GetVerticalScale() const noexcept { return verticalScale; }
    juce::Point<float> GetHandleCentre() const;

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override { SetFromMouse (event); }
    void mouseDrag (const juce::MouseEvent& event) override { SetFromMouse (event); }

private:
    void SetFromMouse (const juce::MouseEvent& event);
    juce::Rectangle<int> InnerArea() const { return getLocalBounds().reduced (4); }

    FilteringAudioProcessor& filter;
    ParameterValueObject::Ptr frequency, resonance;
    std::unique_ptr<FFTView> analyser;
    std::unique_ptr<Dsp::Filter> shown;
    int shownType = -1;
    std::vector<double> magnitudes;
    juce::Path response;
    float verticalScale = 50.0f;
};

/** The filter's chart bound to its Freq (horizontal) and Res (vertical) parameters, for every
    editor that shows an embedded filter. */
std::unique_ptr<BrickWallChart> CreateFilterChart (FilteringAudioProcessor& processor);
