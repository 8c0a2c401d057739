/*
 * Wraps a drawable loaded from an image file as the window scheme's icon type, scaled to fit and
 * centred when drawn.
 */
#include "app/DrawableIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class DrawableIcon : public WindowScheme::VectorIcon
{
public:
    explicit DrawableIcon (std::unique_ptr<juce::Drawable> d) : drawable (std::move (d)) {}

    juce::Rectangle<float> GetBounds() const override { return drawable->getDrawableBounds(); }

    void DrawWithin (juce::Graphics& g, juce::Rectangle<float> area) const override
    {
        drawable->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
    }

private:
    std::unique_ptr<juce::Drawable> drawable;
};
} // namespace

std::unique_ptr<WindowScheme::VectorIcon> LoadDrawableIcon (const juce::File& file)
{
    auto drawable = juce::Drawable::createFromImageFile (file);
    // The wrapper uses its drawable without a null check, so a file that yields none must end here
    // with a null icon.
    if (drawable == nullptr)
        return {};
    return std::make_unique<DrawableIcon> (std::move (drawable));
}
