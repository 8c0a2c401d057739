#pragma once

#include "effects/DynFilterProcessor.h"
#include "views/effects/BandResponse.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class FFTView;

/** A filter band's response over its analyser: the magnitude on a log axis from 10 Hz to 10 kHz,
    scaled so that the curve's top reaches the top (or 1 / 0.9 of the magnitude 1 when the curve
    is lower), a dark green line at magnitude 1, and a handle whose x and y are the normalised
    values of two parameters; a press or drag sets both. Every 50 ms the curve is rebuilt on a
    display-side copy of the installed design, at the band's own rate. Message thread. */
class DynFilterDisplay : public juce::Component,
                         public juce::Timer
{
public:
    static constexpr int rebuildMs = 50;

    explicit DynFilterDisplay (DynFilterProcessor& band);
    ~DynFilterDisplay() override;

    void SetParameters (ParameterValueObject* x, ParameterValueObject* y);

    /** The axis: a position 0..1 to Hz. */
    static double PositionToFrequency (double position) noexcept { return std::pow (10.0, 3.0 * position + 1.0); }

    void RebuildCurve();
    const std::vector<double>& GetMagnitudes() const noexcept { return magnitudes; }
    float GetVerticalScale() const noexcept { return verticalScale; }
    /** The y of a magnitude in the display. */
    float MagnitudeToY (double magnitude) const noexcept;

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override { SetFromMouse (event); }
    void mouseDrag (const juce::MouseEvent& event) override { SetFromMouse (event); }

private:
    void SetFromMouse (const juce::MouseEvent& event);
    juce::Rectangle<int> InnerArea() const { return getLocalBounds().reduced (4); }

    DynFilterProcessor& band;
    ParameterValueObject::Ptr xParameter, yParameter;
    std::unique_ptr<FFTView> analyser;
    BandResponse response;
    std::vector<double> magnitudes;
    juce::Path curve;
    float verticalScale = 1.0f;
};
