#pragma once

#include <juce_graphics/juce_graphics.h>

/** Image sizing of the mini-game. An image with a side of 0 (a file that is missing) scales to
    0 × 0 and adds nothing to a height, so no size is ever divided by 0. */
namespace MiniGameImages
{
/** The skin's About folder: the library's skins with forward slashes, then "/About/" and the name. */
juce::File GetAboutFile (const juce::String& name);
/** The image through the framework's cache; a null image when the file is missing. */
juce::Image Load (const juce::String& name);

/** (height × width) / image width in integers; 0 for an image with a zero side. */
int HeightForWidth (const juce::Image& image, int width) noexcept;
/** Rescaled to the width and a height in proportion, in high quality. */
juce::Image ToWidth (const juce::Image& image, int width);
/** Rescaled to int (width × s) × int (height × s). */
juce::Image ByFactor (const juce::Image& image, double s);
/** Rescaled to exactly width × height; null when either is not positive or the image is null. */
juce::Image ToSize (const juce::Image& image, int width, int height);
} // namespace MiniGameImages
