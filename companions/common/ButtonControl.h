#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Companions
{
/** A text button named by its text, 80 × 50, in the skin's button colour. */
class ButtonControl : public juce::TextButton
{
public:
    explicit ButtonControl (const juce::String& text);
};
} // namespace Companions
