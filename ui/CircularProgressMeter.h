#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The progress ring over a clip or scene launch button: a frame of a prepared strip shows how
    far a playing clip or a launching scene has got (a queued clip fills over the song's launch
    length), an end frame marks a queued stop, and the ring can pulse. The frame strips belong to
    the owner and outlive the meter. Message thread. */
class CircularProgressMeter : public juce::Component,
                              public juce::Timer
{
public:
    using Frames = juce::Array<juce::Image>;
    static constexpr int updateMs = 50;

    /** A clip meter for the clip in (track, scene column) of the selected song. */
    CircularProgressMeter (int trackIndex, int clipColumn, const Frames* progressFrames, const Frames* endFrames);
    /** A scene meter. */
    CircularProgressMeter (int sceneIndex, const Frames* progressFrames, const Frames* endFrames);

    void Start();
    void Stop();
    void StartPulsing();
    void StopPulsing();

    double GetProgress() const noexcept { return progress; }
    double GetEndPosition() const noexcept { return endPosition; }
    float GetOpacity() const noexcept;
    /** clamp(0, n - 1, floor(n x position)) of a strip of n frames, or -1 for an empty strip. */
    static int FrameFor (int n, double position);
    /** The frame numbers painting uses: -1 when there are no frames. */
    int GetProgressFrame() const noexcept;
    int GetEndFrame() const noexcept;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

private:
    void UpdateClip();
    void UpdateScene();

    const Frames* progressFrames;
    const Frames* endFrames;
    int kind;
    int sceneIndex = -1, trackIndex = -1, clipColumn = -1;
    double progress = 0.0, endPosition = 1.0;
    bool pulsing = false;
    float phase = 1.0f;
};
