#pragma once

#include <juce_graphics/juce_graphics.h>

/** The skin colours of the home screen and its song lists, from the window scheme (a dark
    scheme's values while none exists). */
namespace HomeScreenColours
{
juce::Colour ItemText();
juce::Colour Item();
juce::Colour GetMoreItem();
juce::Colour SkipItem();
/** The option buttons' colours: 0 for "New Song", "My Songs", "How-to Lessons"; 1 for
    "Open Song", "Templates", "Style Lessons"; 2 for "Lessons". */
juce::Colour OptionButton (int index);
juce::Colour StyleLabel();
} // namespace HomeScreenColours
