#pragma once

#include "engine/VUMeterMaster.h"
#include "ui/BaseGuiControl.h"
#include "ui/KnobFamily.h"
#include "views/song/TrackInspectorVU.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The channel strip's gain fader: the fader over the track's level meter, its position shown
    in dB on the thumb (polled every 50 ms), and the peak readout under it, which rises at once,
    falls at most every 2 s and turns red for 2 s after the last level over 1. Message thread. */
class BigGainFader : public juce::Component,
                     public VUMeterMaster::Callback,
                     public KnobListener,
                     public juce::Timer,
                     public BaseGuiControl
{
public:
    static constexpr int pollMs = 50;
    static constexpr juce::uint32 clipHoldMs = 2000, readoutHoldMs = 2000;

    BigGainFader();
    ~BigGainFader() override;

    void SetTrack (int trackIndex);

    /** The fader text of a position: "off", or the level in dB ("+" above 0). */
    static juce::String PositionText (double position);

    VerticalSlider& GetFader() noexcept { return fader; }
    const juce::Label& GetReadout() const noexcept { return readout; }
    bool IsClipping() const noexcept { return clipping; }
    /** The readout panel's rectangle. */
    juce::Rectangle<int> GetReadoutPanel() const;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void UpdateFromMaster (VUMeterMaster& master) override;
    void timerCallback() override;
    void KnobPressed (KnobControl*, const juce::MouseEvent&) override;

private:
    void Select();

    TrackInspectorVU meter;
    juce::Label readout;
    VerticalSlider fader;
    int trackIndex = -1;
    bool clipping = false;
    juce::uint32 lastOverTime = 0, lastReadoutTime = 0;
    double shownLevel = 0.0;
};
