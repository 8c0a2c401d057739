/*
 * Turns encoded image bytes into a juce::Image and answers failure with a null image instead of an
 * exception. LoadImageFile reads the file and passes its bytes to DecodeImageData, which picks the
 * decoder by the data's content, not by the file's extension.
 */
#include "app/ImageFileHelpers.h"

#include <png.h>

#include <cstring>

namespace
{
juce::Image DecodePng (const void* data, size_t size)
{
    png_image png;
    std::memset (&png, 0, sizeof (png));
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};
    // The sizes come from the header alone, so a side of 8193 is refused before the pixel buffer
    // is allocated. No finish call follows here, so the reader's state must be freed by hand.
    if (png.width == 0 || png.height == 0 || png.width > (png_uint_32) maxImageSide || png.height > (png_uint_32) maxImageSide)
    {
        png_image_free (&png);
        return {};
    }

    // This asks for four bytes a pixel whatever the file's own colour type, which is why p
    // advances by 4 below.
    png.format = PNG_FORMAT_RGBA;
    juce::HeapBlock<png_byte> pixels ((size_t) PNG_IMAGE_SIZE (png));
    if (png_image_finish_read (&png, nullptr, pixels.get(), 0, nullptr) == 0)
        return {}; // the reader frees its own state on failure

    const int width = (int) png.width, height = (int) png.height;
    juce::Image image (juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    const auto* p = pixels.get();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, p += 4)
            bitmap.setPixelColour (x, y, juce::Colour (p[0], p[1], p[2], p[3]));
    return image;
}
} // namespace

juce::Image DecodeImageData (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    // Whatever the framework would take for PNG data goes to libpng instead.
    juce::MemoryInputStream in (data, size, false);
    if (juce::PNGImageFormat().canUnderstand (in))
        return DecodePng (data, size);

    auto image = juce::ImageFileFormat::loadFrom (data, size);
    if (image.isValid() && (image.getWidth() > maxImageSide || image.getHeight() > maxImageSide))
        return {};
    return image;
}

juce::Image LoadImageFile (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        return {};
    return DecodeImageData (data.getData(), data.getSize());
}
