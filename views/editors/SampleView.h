#pragma once

#include "instruments/DrumSample.h"
#include "ui/BaseGuiControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The selected drum sound's sample in the drum sound inspector: its waveform, with the part
    between the start and end points tinted, and those two points dragged through the server.
    The waveform is cached in an image that is rebuilt only when the sample or the sound's gain
    changes (or the view is resized); moving the points repaints the tint alone. The sample
    drawn last is held by count, never by a raw pointer. Message thread. */
class SampleView : public juce::Component,
                   public BaseGuiControl
{
public:
    enum class DragTarget { none, startPoint, endPoint };

    SampleView();

    /** Re-reads the points; rebuilds the waveform when forced or when the sample or gain changed. */
    void Refresh (bool force);

    double GetStart() const noexcept { return start; }
    double GetEnd() const noexcept { return end; }
    DragTarget GetDragTarget() const noexcept { return dragTarget; }
    const juce::Image& GetWaveformImage() const noexcept { return waveform; }
    /** How often the waveform image was drawn. */
    int GetWaveformBuildCount() const noexcept { return buildCount; }

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void ServerValueChanged (const ServerNotification& notification) override;

private:
    void ReadPoints();
    int Inset() const;

    juce::Image waveform;
    double start = 0.0, end = 1.0;
    DragTarget dragTarget = DragTarget::none;
    int lastX = 0, buildCount = 0;
    DrumSample::Ptr drawnSample;
    double drawnGain = 1.0;
};
