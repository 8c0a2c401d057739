#pragma once

#include "engine/VUMeterMaster.h"
#include "ui/BaseGuiControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** A level meter fed by the meter master: two bars side by side (or one), an LED square, a
    percentage or a pair of images, with a peak line held 2 s and a clip light held 1 s. It reads
    its own address's entry on every pass of the master once StartMetering is called, or takes
    levels directly through SetLevelDirect. Message thread. */
class VUMeter : public juce::Component,
                public VUMeterMaster::Callback,
                public BaseGuiControl
{
public:
    static constexpr double levelFall = 0.08, peakFall = 0.08, decibelRange = 40.0;
    static constexpr int updateMs = VUMeterMaster::updateIntervalMs, peakHoldMs = 2000, clipHoldMs = 1000;

    VUMeter();
    ~VUMeter() override;

    /** Registers with the program's master, when there is one. */
    void StartMetering();
    void UpdateFromMaster (VUMeterMaster& master) override;

    /** One update of a channel (0 or 1) from a linear gain; a gain that is not >= 0 is ignored. */
    void SetLevel (double gain, int channel);
    /** A level of 0 ... 1 for meters fed without the master (negative values are ignored). */
    void SetLevelDirect (double level);

    void UpdateColours();
    void SetStereo (bool stereo);
    void SetPlain (bool plain);
    void SetSquareMode();
    void SetTextMode();
    void HideOutline();
    void HideCentreLine();
    void SetCentreLineVertical (bool vertical);
    void ShowOutline();
    void SetBackgroundColour (juce::Colour colour);
    void SetBarColour (juce::Colour colour);
    void SetImages (const juce::Image& lit, const juce::Image& unlit);
    /** Lets a press clear the clip light (a meter ignores the mouse otherwise). */
    void SetTakesClicks (bool takes);

    double GetLevel (int channel) const noexcept { return levels[(size_t) channel]; }
    double GetPeak (int channel) const noexcept { return peaks[(size_t) channel]; }
    bool IsClipping (int channel) const noexcept { return clipMs[(size_t) channel] > 0; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    void RepaintBand (int channel, double oldLevel, double newLevel);
    void PaintImages (juce::Graphics& g);
    void PaintBars (juce::Graphics& g);
    juce::Colour PeakColour (int channel) const;

    bool squareMode = false, textMode = false, plain = false, outline = false;
    bool centreLine = true, centreLineVertical = true, stereo = true;
    bool metering = false;
    std::array<double, 2> levels {}, peaks {};
    std::array<int, 2> holdMs {}, clipMs {};
    juce::Colour background, bar, clip { 0xffff0000 };
    bool backgroundOverridden = false, barOverridden = false;
    juce::Image litImage, unlitImage, litScaled, unlitScaled;
};
