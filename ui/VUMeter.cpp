/*
 * Turns linear gains into bar heights, peak lines and a clip light, and draws them. On a master
 * pass UpdateFromMaster looks up the meter's entry and feeds its left and right values to
 * SetLevel, which updates levels, peaks and countdowns and invalidates the strip that changed;
 * paint later draws from those arrays. The countdowns advance by updateMs per SetLevel call, not
 * by a clock, so hold times depend on one call per channel and pass. SetLevelDirect bypasses all
 * this and sets the first channel's level alone.
 */
#include "ui/VUMeter.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "ui/UiScheme.h"

#include <cmath>

namespace
{
// At least one pixel, so a thin scheme line cannot make the peak vanish: a thickness of 0.4 gives
// 1, 1.5 gives 3.
float PeakLineThickness() { return juce::jmax (1.0f, 2.0f * GetDrawingMetrics().lineThickness); }
}

VUMeter::VUMeter()
{
    SetOwnerComponent (this);
    setInterceptsMouseClicks (false, false);
    UpdateColours();
}

VUMeter::~VUMeter()
{
    // The flag is true only if StartMetering found a master; that master is looked up again here
    // and may be null by now.
    if (metering)
        if (auto* master = GetVUMeterMaster())
            master->UnregisterCallback (this);
}

void VUMeter::StartMetering()
{
    TB_ASSERT_MESSAGE_THREAD;
    if (auto* master = GetVUMeterMaster())
    {
        master->RegisterCallback (this);
        metering = true;
    }
}

void VUMeter::UpdateFromMaster (VUMeterMaster& master)
{
    // With no entry the levels stay where they are; they do not fall.
    if (const auto* entry = master.FindEntry (dataType, function, index))
    {
        SetLevel (entry->left, 0);
        SetLevel (entry->right, 1);
    }
}

// Maps the gain to a height over decibelRange, lets the bar rise at once but fall by at most
// levelFall per call, then moves the peak. The countdowns run first, so a hold set in this call
// starts at full length.
void VUMeter::SetLevel (double gain, int channel)
{
    // The negated comparison rejects NaN along with negative gains.
    if ((channel != 0 && channel != 1) || ! (gain >= 0.0))
        return;

    const auto c = (size_t) channel;
    // 0 dB is the top and -40 dB the bottom: gain 1 gives 1.0, 0.1 gives -20 dB and so 0.5, 0.01
    // gives 0. Zero has no logarithm, so it is taken as -144 dB, which the clamp below turns into
    // 0.
    const double decibels = gain > 0.0 ? 20.0 * std::log10 (gain) : -144.0;
    const double v = juce::jmax (0.0, (decibels + decibelRange) / decibelRange);

    // At 0.08 per update, a full bar needs 13 updates of silence to reach zero.
    const double falling = juce::jmax (0.0, levels[c] - levelFall);
    clipMs[c] = juce::jmax (0, clipMs[c] - updateMs);
    holdMs[c] = juce::jmax (0, holdMs[c] - updateMs);

    const double oldLevel = levels[c];
    if (v > falling)
    {
        levels[c] = v;
        // Only a gain above 1 passes the top: 2 is about +6 dB, so v is about 1.15. The level is
        // then capped, since the drawing code expects at most 1.
        if (v > 1.0)
        {
            if (! plain)
                clipMs[c] = clipHoldMs;
            levels[c] = 1.0;
        }
    }
    else
    {
        levels[c] = falling;
    }
    if (levels[c] != oldLevel)
        RepaintBand (channel, oldLevel, levels[c]);

    const double oldPeak = peaks[c];
    // The >= restarts the hold while the level sits at the peak. Once the hold has run out, the
    // peak drops by peakFall per update.
    if (v >= peaks[c] && v > 0.0)
    {
        holdMs[c] = peakHoldMs;
        peaks[c] = juce::jmin (v, 1.0);
    }
    else if (holdMs[c] == 0)
    {
        peaks[c] = juce::jmax (0.0, peaks[c] - peakFall);
    }
    if (peaks[c] != oldPeak)
        RepaintBand (channel, oldPeak, peaks[c]);
}

// Takes a bar height, not a gain: no decibel scaling, gradual fall, peak or clip light. Values
// above 1 are capped and NaN is ignored.
void VUMeter::SetLevelDirect (double level)
{
    if (! (level >= 0.0))
        return;
    level = juce::jmin (1.0, level);
    if (level != levels[0])
    {
        RepaintBand (0, levels[0], level);
        levels[0] = level;
    }
}

// Invalidates the strip between two heights. With h = 100, going from 0.5 to 0.8 gives top 20 and
// bottom 50, so the repaint starts at 19 and, with a one-pixel peak line, covers 33 rows. Square
// and text modes change as a whole and repaint fully.
void VUMeter::RepaintBand (int channel, double oldLevel, double newLevel)
{
    if (squareMode || textMode)
    {
        repaint();
        return;
    }

    const int w = getWidth(), h = getHeight();
    // Has to match the bar placement in PaintBars, or the right bar would leave stale pixels
    // behind.
    const int x = (channel == 1 && stereo) ? w - juce::roundToInt (w / 2.0) : 0;
    const int width = stereo ? juce::roundToInt (w / 2.0) : w;
    const int top = h - juce::roundToInt (h * juce::jmax (oldLevel, newLevel));
    const int bottom = h - juce::roundToInt (h * juce::jmin (oldLevel, newLevel));
    // The peak line hangs below its height, so the band reaches one line further down.
    repaint (x, top - 1, width, bottom - top + 2 + (int) std::ceil (PeakLineThickness()));
}

// Rereads the palette but skips colours set through SetBackgroundColour or SetBarColour, so those
// outlive a scheme change.
void VUMeter::UpdateColours()
{
    const auto& roles = GetDrawingPalette().GetRoles();
    const auto oldBackground = background, oldBar = bar;
    if (! backgroundOverridden)
        background = roles.meterBackground;
    if (! barOverridden)
        bar = roles.accent;
    if (background != oldBackground || bar != oldBar)
        repaint();
}

void VUMeter::SetStereo (bool s)      { stereo = s; repaint(); }
void VUMeter::SetPlain (bool p)       { plain = p; repaint(); }
void VUMeter::SetSquareMode()         { squareMode = true; repaint(); }
void VUMeter::SetTextMode()           { textMode = true; repaint(); }
void VUMeter::HideOutline()           { outline = false; repaint(); }
void VUMeter::ShowOutline()           { outline = true; repaint(); }
void VUMeter::HideCentreLine()        { centreLine = false; repaint(); }
void VUMeter::SetCentreLineVertical (bool vertical) { centreLineVertical = vertical; repaint(); }
void VUMeter::SetTakesClicks (bool takes) { setInterceptsMouseClicks (takes, false); }

void VUMeter::SetBackgroundColour (juce::Colour colour)
{
    background = colour;
    backgroundOverridden = true;
    repaint();
}

void VUMeter::SetBarColour (juce::Colour colour)
{
    bar = colour;
    barOverridden = true;
    repaint();
}

void VUMeter::SetImages (const juce::Image& lit, const juce::Image& unlit)
{
    litImage = lit;
    unlitImage = unlit;
    // Called directly because the component may already have its final size, and then no resize
    // would come to build the scaled copies.
    resized();
    repaint();
}

void VUMeter::mouseDown (const juce::MouseEvent&)
{
    clipMs = {};
    repaint();
}

void VUMeter::resized()
{
    // A component not laid out yet has size 0, and rescaling needs at least one pixel each way.
    const int w = juce::jmax (1, getWidth()), h = juce::jmax (1, getHeight());
    if (litImage.isValid())
        litScaled = litImage.rescaled (w, h, juce::Graphics::mediumResamplingQuality);
    if (unlitImage.isValid())
        unlitScaled = unlitImage.rescaled (w, h, juce::Graphics::mediumResamplingQuality);
}

juce::Colour VUMeter::PeakColour (int channel) const
{
    return clipMs[(size_t) channel] > 0 ? clip : bar;
}

// Images take precedence over square mode and square mode over text mode; the bars are what
// remains.
void VUMeter::paint (juce::Graphics& g)
{
    if (litImage.isValid())
        return PaintImages (g);

    const auto& roles = GetDrawingPalette().GetRoles();
    const double loudest = juce::jmax (levels[0], levels[1]);

    if (squareMode)
    {
        const float s = (float) juce::jmin (getWidth(), getHeight());
        const auto colour = (! plain && clipMs[0] > 0) ? clip : bar;
        g.setColour (colour.withMultipliedAlpha (0.5f));
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, s, s), 1.0f);
        if (loudest > 0.0)
        {
            // Loudness becomes opacity: at 0.5 the square is filled at half strength, while the
            // outline above stays visible in silence.
            g.setColour (colour.withMultipliedAlpha ((float) loudest));
            g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, s, s));
        }
        return;
    }

    if (textMode)
    {
        g.setFont (GetSchemeFont (2));
        g.setColour (roles.text.withMultipliedAlpha (0.7f));
        g.drawText (juce::String::formatted ("%d%c", juce::roundToInt (100.0 * loudest), '%'), getLocalBounds(),
                    juce::Justification::centred, false);
        return;
    }

    PaintBars (g);
}

void VUMeter::PaintBars (juce::Graphics& g)
{
    const auto& roles = GetDrawingPalette().GetRoles();
    const int w = getWidth(), h = getHeight();
    const float thickness = PeakLineThickness();

    if (! background.isTransparent())
        g.fillAll (background);

    // The left bar starts at 0 and the right one at w - b, so an odd width is still covered up to
    // the right edge.
    const int b = stereo ? juce::roundToInt (w / 2.0) : w;
    const auto drawBar = [&] (int channel, int x)
    {
        const auto c = (size_t) channel;
        const int filled = juce::roundToInt (h * levels[c]);
        g.setColour (bar);
        g.fillRect (x, h - filled, b, filled);
        if (! plain && peaks[c] > 0.0)
        {
            g.setColour (PeakColour (channel));
            g.fillRect (juce::Rectangle<float> ((float) x, (float) (h - h * peaks[c]), (float) b, thickness));
        }
    };

    drawBar (0, 0);
    if (stereo)
    {
        drawBar (1, w - b);
        // Drawn in the background colour over the bars, the line reads as a gap; meters no wider
        // than the minimum go without it.
        if (centreLine && w > GetDrawingMetrics().minimumMeterWidth)
        {
            g.setColour (background);
            if (centreLineVertical)
                g.drawVerticalLine (w / 2, 0.0f, (float) h);
            else
                g.drawHorizontalLine (h / 2, 0.0f, (float) w);
        }
    }

    if (outline)
    {
        g.setColour (roles.fieldOutline);
        g.drawRect (getLocalBounds(), 1);
    }
}

// Shows the lit image below the level and the unlit one above it. Source and target rectangles are
// equal because resized has scaled the images to the component: at h = 100 and level 0.3 the split
// is at row 70.
void VUMeter::PaintImages (juce::Graphics& g)
{
    const int h = getHeight();
    const int c = stereo ? getWidth() / 2 : getWidth();
    const float thickness = PeakLineThickness();

    for (int channel = 0; channel < (stereo ? 2 : 1); ++channel)
    {
        const auto ch = (size_t) channel;
        const int x = channel * c;
        const int split = h - juce::roundToInt (h * levels[ch]);
        if (unlitScaled.isValid())
            g.drawImage (unlitScaled, x, 0, c, split, x, 0, c, split);
        g.drawImage (litScaled, x, split, c, h - split, x, split, c, h - split);

        if (! plain && peaks[ch] > 0.0)
        {
            const int y = (int) (h - h * peaks[ch]);
            g.drawImage (litScaled, x, y, c, (int) std::ceil (thickness), x, y, c, (int) std::ceil (thickness));
            g.setColour (PeakColour (channel).withAlpha (0.6f));
            g.fillRect (juce::Rectangle<float> ((float) x, (float) y, (float) c, thickness));
        }
    }
}
