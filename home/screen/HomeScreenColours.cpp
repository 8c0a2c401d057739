/*
 * Maps each home-screen colour to a numbered window scheme entry, looked up again on each call, so
 * a caller that stores the result keeps the old colour after a scheme change.
 */
#include "home/screen/HomeScreenColours.h"

#include "app/WindowScheme.h"

namespace
{
juce::Colour Entry (int index, juce::uint32 fallback)
{
    if (auto* scheme = WindowScheme::GetInstance())
        return scheme->GetColour (index);
    return juce::Colour (fallback);
}
} // namespace

namespace HomeScreenColours
{
juce::Colour ItemText() { return Entry (43, 0xffc8c8c8); }
juce::Colour Item() { return Entry (39, 0xff21607f); }
juce::Colour GetMoreItem() { return Entry (38, 0xff8dc63f); }
juce::Colour SkipItem() { return Entry (42, 0xff191919); }

juce::Colour OptionButton (int index)
{
    switch (index)
    {
        case 0: return Entry (2, 0xffde7526);
        case 1: return Entry (39, 0xff21607f);
        // Every index other than 0 and 1, negative ones included, ends here.
        default: return Entry (5, 0xff287a3c);
    }
}

juce::Colour StyleLabel() { return juce::Colours::white; }
} // namespace HomeScreenColours
