/*
 * Draws a parameter slider over a level meter. The timer only asks for repaints; each paint calls
 * the stored readers afresh, turns their levels into decibels and then into bar heights, and lets
 * the slider draw on top. Whatever the readers capture must stay alive until they are replaced or
 * the component is destroyed.
 */
#include "views/effects/LevelIndicator.h"

#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorSkin.h"

LevelIndicator::LevelIndicator (const juce::String& name, ParameterValueObject* parameter)
    : CustomKnob (name, parameter)
{
    setSliderStyle (juce::Slider::LinearVertical);
    if (auto* label = GetNameLabel())
        label->setVisible (false);
    setOpaque (true);
    startTimer (repaintMs);
}

LevelIndicator::~LevelIndicator() { stopTimer(); }

void LevelIndicator::SetLevelReaders (LevelReader newLeft, LevelReader newRight)
{
    left = std::move (newLeft);
    right = std::move (newRight);
    repaint();
}

double LevelIndicator::LevelToDecibels (double level) noexcept
{
    // Testing level first keeps zero and negatives out of the logarithm. A level of 0.5 gives
    // about -6 dB; 0.000001 would give -120 and is held at -100.
    return level > 0.0 ? juce::jmax (-100.0, 20.0 * std::log10 (level)) : -100.0;
}

double LevelIndicator::LevelToProportion (double level) noexcept
{
    // A level of 0.1 is -20 dB, so (-20 + 60) / 60 puts it at two thirds; levels above 1 stop at
    // the full height.
    return juce::jlimit (0.0, 1.0, (LevelToDecibels (level) + 60.0) / 60.0);
}

void LevelIndicator::paint (juce::Graphics& g)
{
    const auto metrics = EffectEditorSkin::Metrics();
    const auto& colours = EffectEditorSkin::Colours();
    const float w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (findColour (CustomLookAndFeel::buttonColourId, false));
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.drawRoundedRectangle (getLocalBounds().toFloat(), 2.0f, metrics.cornerSize);
    if (left)
    {
        juce::ColourGradient gradient (colours.meterGradientTop, 0.0f, 0.0f, colours.meterGradientBottom, 0.0f, h, false);
        gradient.addColour (0.5, colours.meterGradientMiddle);
        g.setGradientFill (gradient);
        // y grows downwards, hence the 1 - proportion: two thirds in a height of 90 starts the bar
        // at y = 30.
        const auto top = [h] (double level) { return (float) (1.0 - LevelToProportion (level)) * h; };
        if (right)
        {
            const float barWidth = w / 2.0f - 2.0f;
            const float l = top (left()), r = top (right());
            g.fillRoundedRectangle (1.0f, l, barWidth, h - l, metrics.cornerSize);
            g.fillRoundedRectangle (w / 2.0f + 1.0f, r, barWidth, h - r, metrics.cornerSize);
        }
        else
        {
            const float l = top (left());
            // The mono bar is a vertical line so thick that it leaves 1 pixel free on each side.
            g.drawLine (w / 2.0f, l, w / 2.0f, h, w - 2.0f);
        }
    }
    juce::Slider::paint (g);
}
