#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Companions
{
/** The companion programs' look-and-feel: the framework's, with text buttons drawn as skinned
    rounded bodies in the skin's colours (SkinSettings). Used on the message thread. */
class CustomLookAndFeel : public juce::LookAndFeel_V3
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool mouseOver,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool mouseOver, bool down) override;
};

/** A skinned button body: a rounded rectangle at (3, 7) of w × h, filled and outlined by the
    skin's rules for the colour and the button's state. */
void DrawSkinButton (juce::Graphics&, int w, int h, juce::Colour background, bool mouseOver, bool down, bool toggled,
                     float alpha);
} // namespace Companions
