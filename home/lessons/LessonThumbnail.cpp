/*
 * Loads a lesson's picture by passing the file to the shared image loader.
 */
#include "home/lessons/LessonThumbnail.h"

#include "app/ImageFileHelpers.h"

juce::Image LoadLessonThumbnail (const juce::File& file)
{
    return LoadImageFile (file);
}
