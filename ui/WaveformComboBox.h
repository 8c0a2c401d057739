#pragma once

#include "effects/WaveGenerator.h"
#include "ui/IconComboBox.h"

/** The triangle of the waveform pictures at a phase: rising from -1 to 1 over the first half of
    each pi, falling back over the second. */
double TriangleWave (double phase);

/** The oscillator picker of the synthesiser editors: five waveforms drawn from code, bent by the
    oscillator's skew (sine, falling saw, rising saw, triangle, square), then the look-and-feel's
    noise picture; the index is the waveform. Message thread. */
class WaveformComboBox : public IconComboBox
{
public:
    enum Icon { sine = 0, fallingSaw, risingSaw, triangle, square, noise, numIcons };

    explicit WaveformComboBox (const juce::String& name);

    void SetSkew (float skew);
    /** A pulse oscillator's width (-1..1) bends the pictures as the oscillator's skew does. */
    void SetPulseWidth (float width) { SetSkew (juce::jlimit (-1.0f, 1.0f, width)); }
    float GetPulseWidth() const noexcept { return (float) generator.GetSkew(); }
    /** Draws the icons at the box's size; a box without a size gets none. */
    void RenderIcons();
    /** The path of a waveform at a size and skew, before it is stroked. */
    static juce::Path MakeWavePath (int icon, int width, int height, float skew);

    void resized() override;

private:
    void AddStrokedIcon (const juce::Path& path);

    WaveGenerator generator;
};
