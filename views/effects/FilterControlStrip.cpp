/*
 * Draws two cut frequencies as handles over an analyser and turns drags into parameter values. The
 * parameters are the only store of the cuts: handle positions are worked out from them at each
 * paint and press, and a drag writes to them. mouseDown decides what is held and resets the offset
 * that mouseDrag then advances. The shading is painted over the children, since the analyser view
 * lies on top of what paint draws.
 */
#include "views/effects/FilterControlStrip.h"

#include "app/WindowScheme.h"
#include "ui/FFTView.h"
#include "views/effects/BrickWallChart.h"
#include "views/effects/EffectEditorSkin.h"

namespace
{
// A press within this many pixels of a handle takes it.
constexpr int grabPixels = 20;
constexpr double lowestHz = 20.0, highestHz = 20000.0;

juce::Colour SkinColour (int index) { return GetDrawingPalette().GetColour (index); }
} // namespace

FilterControlStrip::FilterControlStrip (ParameterValueObject* upperCut, ParameterValueObject* lowerCut, FFTProcessor& analyser)
    : upper (upperCut), lower (lowerCut)
{
    analyserView = std::make_unique<FFTView> (&analyser);
    // Presses on the analyser must reach the strip, which does the dragging.
    analyserView->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*analyserView);
    // Both pointers are used unchecked, so neither may be null.
    upper->AddAsynchronousListener (this);
    lower->AddAsynchronousListener (this);
    // Being opaque obliges paint to cover the whole area, which its fillAll does.
    setOpaque (true);
}

FilterControlStrip::~FilterControlStrip()
{
    upper->RemoveAsynchronousListener (this);
    lower->RemoveAsynchronousListener (this);
    ClearAsynchronousListenerReferences();
    analyserView.reset();
}

int FilterControlStrip::Inset() const noexcept { return EffectEditorSkin::Metrics().innerMargin; }

int FilterControlStrip::HandleX (const ParameterValueObject& cut) const noexcept
{
    const int i = Inset();
    // Maps 0..1 to the area between the insets: with a width of 320 and an inset of 10, 0.5 gives
    // 0.5 * 300 + 10 = 160.
    return (int) (BrickWallChart::FrequencyToPosition (cut.GetValueAsDouble()) * (getWidth() - 2 * i) + i);
}

void FilterControlStrip::resized()
{
    const int i = Inset();
    analyserView->setBounds (i, i, getWidth() - 2 * i, getHeight() - 2 * i);
}

void FilterControlStrip::paint (juce::Graphics& g)
{
    const auto metrics = EffectEditorSkin::Metrics();
    const float s = (float) metrics.scale, c = metrics.cornerSize;
    const auto panel = juce::Rectangle<float> (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f);
    g.fillAll (EffectEditorSkin::Colours().deepBackground);
    if (auto* scheme = WindowScheme::GetInstance())
        g.setFont (scheme->GetFont (2));
    g.setColour (SkinColour (16));
    g.fillRoundedRectangle (panel, c);
    g.setColour (SkinColour (25));
    g.drawRoundedRectangle (panel, c, 2.0f);
    g.setColour (SkinColour (43));
    g.drawText ("Filter", 10, 5, (int) (50 * s), (int) (20 * s), juce::Justification::centredLeft);
}

void FilterControlStrip::paintOverChildren (juce::Graphics& g)
{
    const int i = Inset(), w = getWidth(), h = getHeight();
    const int xu = GetUpperX(), xl = GetLowerX();
    const float c = EffectEditorSkin::Metrics().cornerSize;

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRect (xu, i, w - xu - i, h - i);
    g.fillRect (i, i, xl - i, h - i);

    g.setColour (SkinColour (14));
    // The limit keeps the line of a cut at the very end inside the component.
    for (int x : { xu, xl })
        g.drawVerticalLine (juce::jlimit (1, w - 2, x), (float) i, (float) (h - i));
    const float mid = h * 0.5f;
    juce::Path arrows;
    // A shaft thickness of zero leaves just the heads, which point into the pass band.
    arrows.addArrow ({ (float) xl + 2.0f, mid, (float) xl + 5.0f, mid }, 0.0f, 10.0f, 10.0f);
    arrows.addArrow ({ (float) xu - 2.0f, mid, (float) xu - 5.0f, mid }, 0.0f, 10.0f, 10.0f);
    g.fillPath (arrows);

    g.setColour (SkinColour (25));
    g.drawRoundedRectangle (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f, c, 2.0f);
    // Crossed cuts leave no pass band, which the red lines mark.
    if (xl > xu)
    {
        g.setColour (juce::Colours::red);
        g.drawHorizontalLine ((int) c, (float) xu, (float) xl);
        g.drawHorizontalLine ((int) ((float) h - c), (float) xu, (float) xl);
    }
}

void FilterControlStrip::mouseDown (const juce::MouseEvent& event)
{
    const int xl = GetLowerX(), xu = GetUpperX();
    // The lower cut is tried first and wins where both are in reach: with handles at 100 and 130,
    // a press at 115 takes the lower one. Only a press out of reach of both can take the pair.
    dragLower = std::abs (event.x - xl) < grabPixels;
    dragUpper = ! dragLower && std::abs (event.x - xu) < grabPixels;
    if (! dragLower && ! dragUpper && xl < event.x && event.x < xu)
        dragLower = dragUpper = true;
    dragOffset = 0;
    repaint();
}

void FilterControlStrip::mouseDrag (const juce::MouseEvent& event)
{
    const int dx = event.getDistanceFromDragStartX();
    // dx counts from the press and dragOffset is the part already applied, so b is the step since
    // the last applied move, as a share of the width.
    const double b = (double) (dx - dragOffset) / juce::jmax (1, getWidth());
    const auto moved = [b] (const ParameterValueObject& cut) {
        // The axis spans three decades: 200 Hz lies at 1/3, and a step of 0.1 makes it 20 *
        // 10^1.3, about 399 Hz.
        return lowestHz * std::pow (10.0, (BrickWallChart::FrequencyToPosition (cut.GetValueAsDouble()) + b) * 3.0);
    };
    const double newLower = moved (*lower), newUpper = moved (*upper);
    // A band dragged as a whole stops before either cut is written, so it is not squeezed at the
    // low end.
    if (dragUpper && dragLower && newLower <= lowestHz)
        return;

    // A cut that reached its end keeps the offset, so the next move starts from there.
    bool keepOffset = false;
    if (dragUpper)
    {
        upper->SetValue (newUpper, ParameterValueObject::notifyAll);
        keepOffset = keepOffset || newUpper >= highestHz;
    }
    if (dragLower)
    {
        lower->SetValue (newLower, ParameterValueObject::notifyAll);
        keepOffset = keepOffset || newLower <= lowestHz;
    }
    // With the offset kept at 50, a pointer at 80 and then 70 still gives steps of 30 and 20; the
    // step turns negative only once the pointer is back past 50.
    if (! keepOffset)
        dragOffset = dx;
    repaint();
}
