#pragma once

#include <juce_graphics/juce_graphics.h>

/** Decoding of image files that may be damaged or hostile: skin pictures, song covers, lesson
    thumbnails. PNG data goes to libpng's simplified reader, which reports damaged data as a
    failure: the framework's PNG loader jumps into a returned frame on any libpng error and
    crashes on a damaged file. Other formats go to the framework's loaders. Any thread. */

/** The decoded image, or a null image when the data is damaged, not an image, or larger than
    maxImageSide on a side (a hostile header must not ask for gigabytes). */
juce::Image DecodeImageData (const void* data, size_t size);

/** The file's image; a null image when it is missing, unreadable, damaged or not an image. */
juce::Image LoadImageFile (const juce::File& file);

inline constexpr int maxImageSide = 8192;
