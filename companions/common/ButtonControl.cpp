/*
 * Copies the skin's button colour once, at construction, so the skin must be loaded before buttons
 * are made.
 */
#include "companions/common/ButtonControl.h"

#include "companions/common/SkinSettings.h"

namespace Companions
{
ButtonControl::ButtonControl (const juce::String& text) : juce::TextButton (text)
{
    setSize (80, 50);
    const auto colour = GetSkinSettings().buttonBackground;
    setColour (buttonColourId, colour);
    setColour (buttonOnColourId, colour);
}
} // namespace Companions
