#pragma once

#include <juce_graphics/juce_graphics.h>

/** Decodes the lesson's thumbnail file; a null image when the file is missing, damaged or not
    an image. PNG data is decoded through libpng's simplified reader, which reports damaged data
    as a failure: the framework's PNG loader jumps into a returned frame on any libpng error
    and crashes on a damaged file. Other image formats go to the framework's loader. */
juce::Image LoadLessonThumbnail (const juce::File& file);
