/*
 * Draws the pieces of a companion panel and moves its pulse along. The caller owns the animation
 * state: StepPulse advances it on each tick, then PaintPanel takes the brightness and PaintSpinner
 * the angle. Colours and corner size are read from the skin settings on each call, and nothing is
 * kept here in between.
 */
#include "companions/common/PanelDrawing.h"

#include "companions/common/SkinSettings.h"

namespace Companions
{
void StepPulse (float& phase, float& brightness, float& angle) noexcept
{
    phase += 0.005f;
    // A full cycle takes about 68 ticks, or 3.4 s at 50 ms a tick.
    if (phase >= 0.34f)
        phase = 0.0f;
    // The two halves meet without a jump: phase 0 gives 1.0, 0.1 gives 0.9, 0.17 gives 0.83 and
    // 0.33 is back at 0.99.
    brightness = phase < 0.17f ? 1.0f - phase : phase - 0.17f + 0.83f;

    angle += 0.075f;
    // Subtracting a turn instead of setting 0 keeps the remainder, so the spinner does not jerk at
    // the wrap.
    if (angle > juce::MathConstants<float>::twoPi)
        angle -= juce::MathConstants<float>::twoPi;
}

void PaintPanel (juce::Graphics& g, juce::Rectangle<int> bounds, float brightness)
{
    const auto& skin = GetSkinSettings();
    const auto w = (float) bounds.getWidth(), h = (float) bounds.getHeight();
    const auto colour = skin.dialogBackground.withAlpha (brightness);
    const juce::Rectangle<float> body (6.0f, 6.0f, w - 12.0f, h - 12.0f);

    g.setGradientFill (juce::ColourGradient (colour, 0.0f, 0.0f, colour.darker (0.1f), w, h, false));
    g.fillRoundedRectangle (body, skin.cornerSize);

    // The colour carries the pulse as its alpha; the outline is set back to opaque so that only
    // the body pulses.
    g.setColour (colour.contrasting (0.95f).withAlpha (1.0f));
    g.drawRoundedRectangle (body, skin.cornerSize, 1.5f);
}

juce::Colour GetPanelTextColour()
{
    return GetSkinSettings().dialogBackground.contrasting (1.0f);
}

void PaintSpinner (juce::Graphics& g, juce::Rectangle<int> square, float angle)
{
    const auto background = GetSkinSettings().dialogBackground;
    const auto area = square.toFloat();
    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::mitered;
    const juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::butt;

    juce::Path circle;
    circle.addEllipse (area);
    g.setColour (background.contrasting (0.75f));
    g.strokePath (circle, juce::PathStrokeType (1.5f, joint, cap));

    juce::Path segment;
    // With an inner size of 0 the segment reaches the centre, so its stroke looks like a thin
    // clock hand.
    segment.addPieSegment (area, angle, angle + 0.1f, 0.0f);
    g.setColour (background.contrasting (0.5f));
    g.strokePath (segment, juce::PathStrokeType (1.0f, joint, cap));
}

void DrawPanelLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height, bool bold)
{
    g.setFont (juce::Font (juce::jlimit (0.1f, 10000.0f, height), bold ? juce::Font::bold : juce::Font::plain));
    g.drawText (text, area, juce::Justification::centred, true);
}
void DragPanel (juce::ComponentDragger& dragger, juce::Component& panel, const juce::MouseEvent& e, bool starting)
{
    if (e.eventComponent != panel.getTopLevelComponent())
        return;
    if (starting)
        dragger.startDraggingComponent (&panel, e);
    else
        dragger.dragComponent (&panel, e, nullptr);
}
} // namespace Companions
