#pragma once

#include "views/song/PlayMarkerCallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The 3-pixel line the pattern editors lay over their grids where the pattern under edit
    plays now. It takes no clicks, paints nothing but the line, and a moving line repaints only
    its old and new columns. Message thread; the lock guards the marker fields between
    PlayMarkerChanged and paint. */
class PlayMarkerControl : public juce::Component,
                          public PlayMarkerCallback
{
public:
    static constexpr int lineWidth = 3;

    PlayMarkerControl();

    /** What the marker follows: the editors set DT_PATTERN; other modes show nothing. */
    void SetMode (int dataType);
    int GetMode() const noexcept { return mode; }
    int GetMarkerX() const;
    bool IsRecording() const;

    /** Where the pattern plays, in its own beats, at song position p: false when it does not
        play there (outside [start, end), or a zero-length or empty loop), with the looped
        pattern's local beat otherwise. */
    static bool ComputeLocalBeat (double p, double start, double end, double offset, bool loop, double loopStart,
                                  double loopEnd, double& local) noexcept;

    void PlayMarkerChanged (double beats) override;
    void paint (juce::Graphics& g) override;

private:
    int mode = 0;
    int markerX = -1, drawnX = -1;
    juce::Colour lineColour;
    bool recording = false;
    juce::CriticalSection lock;
};
