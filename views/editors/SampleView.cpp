/*
 * Shows the first sample of a drum sound as a waveform and lets the mouse move the start and end
 * of its region. Refresh looks the sound up under the server's lock and draws the waveform into an
 * image, which paint then only copies; paintOverChildren lays the region over it. The start and
 * end points are fractions of the width, shared by drawing and dragging. A drag sends each new
 * point to the server and takes over the value that comes back.
 */
#include "views/editors/SampleView.h"

#include "app/DrawingHelpers.h"
#include "app/PatternDrawing.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "instruments/DrumSound.h"
#include "model/PeakInquisitor.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"

namespace
{
/** The layer's summary as the waveform drawing reads it: a column and a zoom in pixels per beat
    at 120 beats per minute. */
class SamplePeaks : public PeakInquisitor
{
public:
    explicit SamplePeaks (DrumSample& s) : sample (s) {}

    bool ReadPeaks (int column, double zoom, float& minLeft, float& maxLeft, float& minRight, float& maxRight, int) override
    {
        // The two interfaces order their values differently: minimum first here, maximum first in
        // the sample. Passing them straight through would swap the peaks.
        return sample.GetPeakLevels (column, zoom, maxLeft, minLeft, maxRight, minRight);
    }
    bool ArePeaksReady() const override { return true; }
    bool MayPlayRange (double, double) const override { return true; }

private:
    // Only a reference, so the adapter must not outlive the counted pointer that Refresh holds
    // while drawing.
    DrumSample& sample;
};

juce::Colour DarkFill() { return GetDrawingPalette().GetRoles().button; }
} // namespace

SampleView::SampleView()
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("SampleView");
    SetOwnerComponent (this);
    SetTarget (DT_DRUM_SOUND, DF_START_REGION, -1);
}

int SampleView::Inset() const
{
    const auto& m = GetDrawingMetrics();
    // One border lies outside the panel, as paint draws it, and a second separates the panel's
    // edge from the waveform.
    return m.border + m.border;
}

void SampleView::ReadPoints()
{
    start = CallServerDirect (DT_DRUM_SOUND, DF_START_REGION).GetDouble();
    end = CallServerDirect (DT_DRUM_SOUND, DF_END_REGION).GetDouble();
}

void SampleView::Refresh (bool force)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (getWidth() <= 0)
        return;
    // Read and repainted ahead of the early returns below, so the region is brought up to date
    // even when the waveform can stay as it is.
    ReadPoints();
    repaint();
    DrumSample::Ptr sample;
    double gain = 1.0;
    {
        // The sound is looked up and read under the server's lock; only counted references leave it.
        const ScopedServerLock sl;
        DrumSound::Ptr sound (GetDrumSound (-1));
        if (sound == nullptr)
            return;
        sample = sound->GetFirstSample();
        gain = sound->GetGain();
    }
    const int w = getWidth() - 2 * Inset(), h = getHeight() - 2 * Inset();
    if (sample == nullptr)
    {
        // With no sample the old image is painted over in the fill colour, and the remembered
        // sample is dropped so that the next one is drawn even if it is the same as before.
        if (waveform.isValid())
            waveform.clear (waveform.getBounds(), DarkFill());
        drawnSample = nullptr;
        return;
    }
    // The image is kept while sample and gain are unchanged. Size is not compared, so a caller
    // that changes it has to force the redraw.
    if (! force && sample == drawnSample && gain == drawnGain)
        return;
    drawnSample = sample;
    drawnGain = gain;
    // A zero-sized image is not allowed: a view narrower than its frame draws no waveform.
    if (w < 1 || h < 1)
    {
        waveform = {};
        return;
    }
    waveform = juce::Image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (waveform);
    g.fillAll (DarkFill());
    const double rate = sample->GetPlayRate();
    const int frames = sample->GetSourceBuffer().getNumSamples();
    // A zero rate or an empty buffer would make the length or the zoom below a division by zero;
    // the image then stays plain fill.
    if (rate > 0.0 && frames > 0)
    {
        SamplePeaks peaks (*sample);
        const double seconds = frames / rate;
        // At 120 beats per minute a beat lasts half a second, so this zoom fits the whole sample
        // to the width. 88200 frames at a rate of 44100 last 2 seconds, or 4 beats; on 400 pixels
        // that gives 100 pixels per beat.
        DrawPatternWaveform (g, GetDrawingPalette().GetRoles().wave, peaks, (w * 0.5) / seconds, 0, { 0, 0, w, h },
                             sample->IsStereo());
    }
    ++buildCount;
}

void SampleView::resized()
{
    // Forced, because the image is made for one size and an unchanged sample would otherwise keep
    // the old one.
    Refresh (true);
}

void SampleView::paint (juce::Graphics& g)
{
    const float alpha = isEnabled() ? 1.0f : SchemeMetrics::disabledAlpha;
    const auto fill = DarkFill().withMultipliedAlpha (alpha);
    DrawPanelInRect (g, getLocalBounds().reduced (GetDrawingMetrics().border), fill, fill);
    if (waveform.isValid())
        g.drawImageAt (waveform, Inset(), Inset());
}

void SampleView::paintOverChildren (juce::Graphics& g)
{
    if (! isEnabled())
        return;
    const int e = Inset();
    const int w = getWidth() - 2 * e;
    // Points of 0.25 and 0.75 on a width of 400 give 100 and 300, so the band is 200 wide and
    // starts at the inset plus 100.
    const int xs = juce::roundToInt (w * start), xe = juce::roundToInt (w * end);
    g.setColour (GetDrawingPalette().GetRoles().highlight.withAlpha (0.2f));
    g.fillRect (xs + e, e, xe - xs, getHeight() - 2 * e);
}

void SampleView::mouseDown (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (IsRightClick (e))
    {
        ShowContextMenu();
        return;
    }
    // The points are read afresh, as they may have changed on the server since the last refresh.
    ReadPoints();
    const int b = GetDrawingMetrics().border;
    const int w = getWidth() - 2 * b;
    // With a border of 2 and a width of 400 between the borders, points of 0.25 and 0.75 put the
    // handles at 102 and 302; a press at 150 is nearer the first and takes the start point.
    const int startHandle = juce::roundToInt (w * start) + b, endHandle = juce::roundToInt (w * end) + b;
    // A press exactly between the two takes the end point.
    dragTarget = std::abs (e.x - startHandle) < std::abs (e.x - endHandle) ? DragTarget::startPoint : DragTarget::endPoint;
    lastX = e.x;
}

void SampleView::mouseDrag (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    // A right press returns before choosing a target and leaves the former one in place, so the
    // button has to be tested as well.
    if (dragTarget == DragTarget::none || ! e.mods.isLeftButtonDown())
        return;
    const int w = getWidth() - 2 * GetDrawingMetrics().border;
    if (w <= 0)
        return;
    // Each step is measured from the last event, not from the press: 20 pixels on a width of 400
    // add 0.05. It is added to the point the sound kept, so where the sound limits a point, moving
    // back takes effect at once.
    const double delta = (e.x - lastX) / (double) w;
    lastX = e.x;
    const bool movingStart = dragTarget == DragTarget::startPoint;
    auto& point = movingStart ? start : end;
    // The sound answers the point it kept; without a sound there is no answer to keep.
    const auto kept = CallServer (DT_DRUM_SOUND, movingStart ? DF_START_REGION : DF_END_REGION, {}, ServerValue::FromDouble (point + delta));
    if (! kept.IsEmpty())
        point = kept.GetDouble();
    repaint();
}

void SampleView::ServerValueChanged (const ServerNotification& n)
{
    if (n.target == DT_DRUM_SOUND && (n.function == DF_START_REGION || n.function == DF_END_REGION))
        repaint();
}
