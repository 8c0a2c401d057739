/*
 * Measures the time between timer ticks and turns each full batch into one line of text. Tick()
 * adds up the intervals and rebuilds the text when the batch is full, and paint() only draws that
 * text, so the strip stays blank until the first batch ends.
 */
#include "app/FPSControl.h"

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"

FPSControl::FPSControl (Clock c) : clock (c ? std::move (c) : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); }))
{
    // An opaque component promises JUCE to cover its whole area, so paint() has to keep filling
    // the bounds before it draws the text.
    setOpaque (true);
    startTimer (timerIntervalMs);
}

FPSControl::~FPSControl() { stopTimer(); }

void FPSControl::Tick()
{
    const double now = clock();
    // Zero marks that no tick has come yet: the first call only stores its time, since there is no
    // interval to measure.
    if (lastTick > 0.0)
    {
        const double d = now - lastTick;
        intervalSum += d;
        longestInterval = juce::jmax (longestInterval, d);
        ++tickCount;
        constexpr int ticksPerReport = 1000 / timerIntervalMs;
        // At 20 ms a batch is 1000 / 20 = 50 intervals. With 49 of 20 ms and one of 40 ms the sum
        // is 1020, the mean 20.4, and the text shows avg 49.02 and low 25.00.
        if (tickCount >= ticksPerReport)
        {
            const double average = intervalSum / ticksPerReport;
            text = juce::String::formatted ("fps target %4.2f avg %4.2f low %4.2f", 1000.0 / timerIntervalMs, 1000.0 / average,
                                            1000.0 / longestInterval);
            tickCount = 0;
            intervalSum = 0.0;
            longestInterval = 0.0;
            repaint();
        }
    }
    lastTick = now;
}

void FPSControl::paint (juce::Graphics& g)
{
    if (! isVisible())
        return;
    const auto& palette = GetDrawingPalette();
    g.fillAll (palette.GetColour (34));
    g.setColour (palette.GetColour (43));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}
