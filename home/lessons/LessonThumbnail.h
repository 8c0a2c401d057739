#pragma once

#include <juce_graphics/juce_graphics.h>

/** Decodes the lesson's thumbnail file; a null image when the file is missing, damaged or not
    an image (through the shell's safe image decoding). */
juce::Image LoadLessonThumbnail (const juce::File& file);
