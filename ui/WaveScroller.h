#pragma once

#include "engine/VUMeterMaster.h"
#include "ui/BaseGuiControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The scrolling waveform of a recording track: a ring of one (min, max) point per pixel fed
    from its address's entry on every pass of the meter master, with a gain that slowly follows
    the recording's loudness. Opaque; ignores the mouse. Message thread (the ring's lock keeps it
    consistent for readers elsewhere). */
class WaveScroller : public juce::Component,
                     public VUMeterMaster::Callback,
                     public BaseGuiControl
{
public:
    using Point = VUMeterMaster::WavePair;
    static constexpr int updatesPerMeasure = 50;
    static constexpr double maxGain = 5.0, gainStep = 0.05;

    WaveScroller();
    ~WaveScroller() override;

    void UpdateFromMaster (VUMeterMaster& master) override;

    void SetBackgroundColour (juce::Colour colour);
    void SetWaveColour (juce::Colour colour);
    /** Made active again, it wipes the old waveform first; the scroller is visible while active. */
    void SetActive (bool active);

    double GetGain() const noexcept { return gain; }
    double GetTargetGain() const noexcept { return targetGain; }
    /** The ring's points, oldest first. */
    std::vector<Point> GetPoints() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void Push (Point point);

    juce::CriticalSection ringLock;   // guards ring, readPosition, writePosition, count
    std::vector<Point> ring;
    int readPosition = 0, writePosition = 0, count = 0;

    juce::Colour background, wave;
    double gain = 1.0, targetGain = 1.0, loudest = 0.0;
    int updates = 0;
    bool active = true, registered = false;
};
