#pragma once

#include <juce_graphics/juce_graphics.h>

/** The changed region of each splash frame (frame index from 0), in frame pixels at scale 1:
    what a step to that frame repaints. The skin generator draws each frame's change inside it,
    and the first frame's region holds every other one, so the loop back to the first frame
    lies inside it too. */
inline juce::Rectangle<int> GetSplashChangedRegion (int index)
{
    if (index <= 0) return { 148, 72, 182, 228 };
    if (index <= 3) return { 148, 136, 30, 102 };
    if (index <= 11) return { 148, 102, 70, 174 };
    if (index <= 16) return { 180, 78, 78, 218 };
    if (index == 17) return { 180, 76, 118, 222 };
    if (index <= 21) return { 220, 72, 78, 228 };
    if (index == 22) return { 220, 72, 110, 228 };
    if (index <= 26) return { 258, 90, 72, 192 };
    return { 298, 132, 32, 106 };
}
