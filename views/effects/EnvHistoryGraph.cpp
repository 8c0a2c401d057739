/*
 * Draws the envelope as a strip chart kept in a square image and stretched to the component, with
 * the threshold line on top. The timer only asks for a repaint; paint itself reads the follower
 * and moves the image on.
 */
#include "views/effects/EnvHistoryGraph.h"

#include "views/effects/EffectEditorPaint.h"
#include "views/effects/EffectEditorSkin.h"
#include "views/effects/LevelIndicator.h"

namespace
{
constexpr int followerThreshold = 2;
const juce::Colour historyColour (0xff555555);
} // namespace

EnvHistoryGraph::EnvHistoryGraph (EnvFollowerProcessor& processor) : follower (processor)
{
    history.clear (history.getBounds(), juce::Colours::black);
    startTimer (repaintMs);
}

EnvHistoryGraph::~EnvHistoryGraph() { stopTimer(); }

double EnvHistoryGraph::EnvelopeToProportion (double envelope) noexcept
{
    return juce::jlimit (0.0, 1.0, (LevelIndicator::LevelToDecibels ((double) (float) envelope) + 40.0) / 40.0);
}

void EnvHistoryGraph::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    DrawGraphBackground (g, *this);

    const double d = EnvelopeToProportion (follower.GetEnvelope());
    // The shift leaves the last column to be blanked. The new bar goes one column before it, at
    // 98, so a black column moves in under the next bar. At -10 dB the proportion is 30 / 40 =
    // 0.75 and the bar runs from row 25 to 100.
    history.moveImageSection (0, 0, 1, 0, historySize - 1, historySize);
    {
        // The inner scope ends this context before the image is drawn from.
        juce::Graphics ink (history);
        ink.setColour (juce::Colours::black);
        ink.fillRect (historySize - 1, 0, 1, historySize);
        ink.setColour (historyColour);
        ink.drawVerticalLine (historySize - 2, (float) (historySize * (1.0 - d)), (float) historySize);
    }
    g.drawImage (history, 0, 0, w, h, 0, 0, historySize, historySize);

    const double t = follower.GetManagedParameter (followerThreshold)->GetNormalisedValue();
    g.setColour (EffectEditorSkin::Colours().orange);
    const float y = (float) (int) ((1.0 - t) * h);
    g.drawLine (3.0f, y, (float) w - 3.0f, y);
}

void EnvHistoryGraph::mouseDrag (const juce::MouseEvent& event)
{
    // The divisor is at least 1, so a component without height does not divide by zero.
    const double y = juce::jlimit (0.0, 1.0, (double) event.y / juce::jmax (1, getHeight()));
    follower.SetParameterFromHost (followerThreshold, (float) (1.0 - y));
}
