/*
 * Finds, loads and rescales the mini-game's pictures. ToWidth and ByFactor just work out a target
 * size and leave the checks and the rescaling to ToSize.
 */
#include "game/MiniGameImages.h"

#include "app/FileHelpers.h"

namespace MiniGameImages
{
juce::File GetAboutFile (const juce::String& name)
{
    return juce::File (GetSkinsDirectory().replaceCharacter ('\\', '/') + "/About/" + name);
}

juce::Image Load (const juce::String& name)
{
    const auto file = GetAboutFile (name);
    return file.existsAsFile() ? juce::ImageCache::getFromFile (file) : juce::Image();
}

int HeightForWidth (const juce::Image& image, int width) noexcept
{
    if (image.getWidth() <= 0 || image.getHeight() <= 0)
        return 0;
    // Multiplied before dividing to keep the proportion, in 64 bits so that the product cannot
    // overflow: 120 × 90 at width 40 gives 3600 / 120 = 30.
    return (int) (((juce::int64) image.getHeight() * width) / image.getWidth());
}

juce::Image ToSize (const juce::Image& image, int width, int height)
{
    if (! image.isValid() || image.getWidth() <= 0 || image.getHeight() <= 0 || width <= 0 || height <= 0)
        return {};
    return image.rescaled (width, height, juce::Graphics::highResamplingQuality);
}

juce::Image ToWidth (const juce::Image& image, int width)
{
    return ToSize (image, width, HeightForWidth (image, width));
}

juce::Image ByFactor (const juce::Image& image, double s)
{
    // Both sides are cut to whole pixels, so a tiny factor can give 0 and with it a null image.
    return ToSize (image, (int) (image.getWidth() * s), (int) (image.getHeight() * s));
}
} // namespace MiniGameImages
