/*
 * Draws the companions' text buttons in two parts, a rounded body and then the label on top. The
 * fill starts from the button's own colour, while the corner size and the outline's width and
 * contrast are read from the shared skin settings at each draw. The body drawing is a free
 * function that knows no button, so the caller passes the size and state.
 */
#include "companions/common/CustomLookAndFeel.h"

#include "companions/common/SkinSettings.h"

namespace Companions
{
void DrawSkinButton (juce::Graphics& g, int w, int h, juce::Colour bg, bool over, bool down, bool toggled, float alpha)
{
    const auto& skin = GetSkinSettings();
    const float corner = skin.cornerSize;

    juce::Path shape;
    // The corner is limited to half of each side, so a body 8 high with a skin corner of 6 gets a
    // vertical radius of 4.
    shape.addRoundedRectangle (3.0f, 7.0f, (float) w, (float) h, juce::jmin ((float) w / 2.0f, corner),
                               juce::jmin ((float) h / 2.0f, corner), true, true, true, true);

    juce::Colour first, second;
    // Light colours show a press or toggle by getting darker; dark ones have little room for that
    // and are lightened instead.
    if (bg.getBrightness() > 0.35f)
    {
        if (! toggled && ! down)
        {
            first = bg;
            second = bg.darker (0.15f);
        }
        else
        {
            first = bg.withSaturation (juce::jmax (0.0f, bg.getSaturation() - 0.25f)).darker (0.4f);
            second = first.darker (toggled ? 0.3f : 0.15f);
            if (down)
                first = first.darker (0.15f);
        }
        if (over)
        {
            first = first.brighter (0.15f);
            second = second.brighter (0.15f);
        }
    }
    else
    {
        const auto a = toggled ? bg.brighter (0.3f) : bg;
        // The darker the colour, the stronger the lift: the built-in button colour has a
        // brightness of 32 / 255, about 0.125, which gives about 0.21, while 0.35 would give 0.1.
        first = a.brighter ((0.35f - a.getBrightness()) / 0.35f * 0.17f + 0.1f);
        second = down ? a.brighter (0.1f) : a;
    }
    // The fill and the outline both derive from first, so this swap is what makes a toggled button
    // show the second shade.
    if (toggled)
        std::swap (first, second);

    g.setColour (first);
    g.fillPath (shape);

    auto outline = first.contrasting (toggled ? skin.selectedOutlineBrightness : skin.outlineBrightness);
    if (alpha < 1.0f)
        outline = outline.withAlpha (alpha);
    g.setColour (outline);
    g.strokePath (shape, juce::PathStrokeType (toggled ? skin.selectedOutlineWidth : skin.outlineWidth,
                                               juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void CustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                              bool mouseOver, bool down)
{
    // The body starts at (3, 7), so taking off 6 and 14 leaves equal margins on opposite sides: an
    // 80 × 50 button has a 74 × 36 body.
    DrawSkinButton (g, button.getWidth() - 6, button.getHeight() - 14, background, mouseOver, down,
                    button.getToggleState(), 1.0f);
}

void CustomLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    const int w = button.getWidth(), h = button.getHeight();
    const int yIndent = juce::jmin (4, juce::roundToInt (0.3f * (float) h));
    const int corner = juce::jmin (h, w - 2) / 2;
    // Read from the font the context has on entry, so it has to come before the setFont below.
    const int fontHeight = juce::roundToInt (0.6f * g.getCurrentFont().getHeight());
    // A side joined to a neighbour gets a smaller indent. At 80 × 50 corner is 25, giving 14 on a
    // free side and 8 on a joined one, unless fontHeight is less.
    const int leftIndent = juce::jmin (fontHeight, 2 + corner / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + corner / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = (w - 2) - leftIndent - rightIndent;

    g.setColour (button.findColour (juce::TextButton::buttonColourId, false)
                     .contrasting (button.isEnabled() ? 1.0f : 0.5f));

    const auto font = getTextButtonFont (button, h);
    g.setFont (font);

    // The extra word appears only where it leaves room for the label: at height 50 yIndent is 4,
    // so the label's font must be less than 25 high.
    if (button.getClickingTogglesState() && (button.getToggleState() || down)
        && font.getStringWidth (button.getButtonText()) + 1 < textWidth
        && (float) h - font.getHeight() - 15.0f - 2.0f * (float) yIndent > 2.0f)
    {
        g.setFont (juce::Font (10.0f));
        g.drawText ("down", leftIndent, h - yIndent - 16, textWidth, 15, juce::Justification::centred, false);
        g.setFont (font);
    }

    g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, h - 2 * yIndent,
                      juce::Justification::centred, 2);
}
} // namespace Companions
