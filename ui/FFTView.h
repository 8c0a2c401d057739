#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class FFTProcessor;

/** The band levels of a spectrum analyser as a row of bars in the skin's spectrum gradient: a
    fixed analyser, or the one of a track's rack looked up again on every use. Its 50 ms timer
    lets the bars fall by asking the analyser to decay. Message thread. */
class FFTView : public juce::Component,
                public juce::Timer
{
public:
    static constexpr int updateMs = 50;

    /** Follows the selected track's analyser. */
    FFTView();
    explicit FFTView (FFTProcessor* analyser);
    ~FFTView() override;

    void SetTrackIndex (int index);
    FFTProcessor* GetAnalyser() const;

    /** One tick: the analyser's levels fall; true when that asked for a repaint. */
    bool Decay();
    void timerCallback() override { Decay(); }
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    FFTProcessor* analyser = nullptr;
    int trackIndex = -1;
    juce::ColourGradient gradient;
};
