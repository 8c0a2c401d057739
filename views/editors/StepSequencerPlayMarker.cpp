/*
 * Draws a strip of step cells and lights the one the song has reached, asking the server on a
 * timer. SetPage and resized prepare two cell images that paint stamps along the strip.
 * timerCallback keeps the play position in reachedStep as beats, and GetColumn turns it into a
 * column of the current page at each paint, so a page change needs no new position.
 */
#include "views/editors/StepSequencerPlayMarker.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <cmath>

StepSequencerPlayMarker::StepSequencerPlayMarker()
{
    TB_ASSERT_MESSAGE_THREAD;
    setInterceptsMouseClicks (false, false);
    startTimer (tickMs);
}

void StepSequencerPlayMarker::SetPage (int newFirstStep, int newSteps, double newStepLength)
{
    TB_ASSERT_MESSAGE_THREAD;
    const bool rebuild = newSteps != steps || ! litImage.isValid();
    firstStep = newFirstStep;
    steps = newSteps;
    stepLength = newStepLength;
    if (rebuild)
        BuildImages();
    repaint();
}

int StepSequencerPlayMarker::GetColumn (double beat) const
{
    // With firstStep 16 and stepLength 0.25, beat 4.5 gives (4.5 - 4) / 0.25 = column 2. A beat of
    // another page gives a column outside 0 to steps - 1, which paint places beyond the strip's
    // edges.
    return stepLength > 0.0 ? (int) std::lround ((beat - firstStep * stepLength) / stepLength) : -1;
}

void StepSequencerPlayMarker::resized()
{
    BuildImages();
}

void StepSequencerPlayMarker::BuildImages()
{
    cellImage = litImage = {};
    if (getWidth() <= 0 || steps <= 0)
        return;
    const int margin = GetDrawingMetrics().border;
    const int w = getWidth() / steps, h = getHeight() - 2 * margin;
    // The framework refuses images without pixels; a strip that narrow draws no cells.
    if (w < 1 || h < 1)
        return;
    const auto& roles = GetDrawingPalette().GetRoles();
    const auto make = [&] (juce::Colour fill) {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        DrawPanelInRect (g, { 0, 0, w, h }, fill, juce::Colours::transparentBlack);
        return image;
    };
    cellImage = make (roles.deepBackground.withAlpha (0.25f));
    litImage = make (roles.accent);
}

void StepSequencerPlayMarker::paint (juce::Graphics& g)
{
    if (steps <= 0 || ! cellImage.isValid())
        return;
    const int margin = GetDrawingMetrics().border;
    // The spacing stays fractional while the images are whole pixels wide: 16 steps in 100 pixels
    // put cells 6 pixels wide at 0, 6, 13 and 19.
    const double x = getWidth() / (double) steps;
    for (int i = 0; i < steps; ++i)
        g.drawImageAt (cellImage, (int) std::lround (i * x), margin);
    if (playing)
        g.drawImageAt (litImage, (int) std::lround (GetColumn (reachedStep) * x), margin);
}

void StepSequencerPlayMarker::RepaintColumn (double beat)
{
    if (steps <= 0)
        return;
    repaint ((int) std::lround (GetColumn (beat) * getWidth() / (double) steps), 0, getWidth() / steps, getHeight());
}

void StepSequencerPlayMarker::timerCallback()
{
    TB_ASSERT_MESSAGE_THREAD;
    if (! isShowing())
        return; // a hidden strip asks the server nothing
    const bool nowPlaying = CallServerDirect (DT_SONG, DF_PLAY).GetBool();
    if (nowPlaying != playing)
    {
        playing = nowPlaying;
        reachedStep = 0.0;
        repaint();
    }
    if (! playing)
        return;
    const double q = CallServerDirect (GetCurrentPatternKind(), DF_PLAY_MARKER).GetDouble();
    // The old column is invalidated before reachedStep moves, or its lit cell would stay on
    // screen. With steps of 0.25 and reachedStep at 0.5, q = 0.8 moves it to 0.75.
    RepaintColumn (reachedStep);
    if (q >= reachedStep + stepLength)
        reachedStep = std::floor (q / stepLength) * stepLength;
    else if (q < reachedStep)
        reachedStep = q;
    RepaintColumn (reachedStep);
}
