/*
 * Cross-fades between the window scheme's background pictures on a timer. A Tick advances progress
 * and paint turns it into two opacities; when a fade is complete the next picture becomes the
 * current one and progress starts again at zero. The pictures come from the scheme, which is asked
 * to reload them for the component's size, so the code allows for one that is not ready yet.
 */
#include "home/screen/HomeScreenAnimatedBackground.h"

#include "app/WindowScheme.h"
#include "platform/Threading.h"

HomeScreenAnimatedBackground::HomeScreenAnimatedBackground()
{
    setName ("HomeScreenAnimatedBackground");
    setInterceptsMouseClicks (false, false);
    setOpaque (true);
    SetAnimating (true);
}

int HomeScreenAnimatedBackground::ImageCount()
{
    auto* scheme = WindowScheme::GetInstance();
    return scheme != nullptr ? scheme->GetBackgroundImageCount() : 0;
}

juce::Image HomeScreenAnimatedBackground::Image (int i)
{
    auto* scheme = WindowScheme::GetInstance();
    return scheme != nullptr ? scheme->GetBackgroundImage (i) : juce::Image();
}

void HomeScreenAnimatedBackground::SetAnimating (bool animating)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (animating)
        startTimer (tickMs);
    else
        stopTimer();
}

void HomeScreenAnimatedBackground::Tick()
{
    if (! isShowing())
    {
        index = 0;
        return;
    }
    if (auto* scheme = WindowScheme::GetInstance())
        scheme->ReloadSchemeImages (getWidth(), getHeight());
    const int count = ImageCount();
    const int next = index + 1 < count ? index + 1 : 0;
    if (Image (next).isValid())
    {
        // Advances only once the next picture is valid, so a fade waits for it. At 0.015 a tick a
        // fade takes 67 ticks, about 6.7 seconds.
        progress += fadeStep;
        if (progress >= 1.0f)
        {
            progress = 0.0f;
            index = next;
        }
    }
    repaint();
}

void HomeScreenAnimatedBackground::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    const int count = ImageCount();
    if (count == 0)
        return;
    const int next = index + 1 < count ? index + 1 : 0;
    const auto nextImage = Image (next);
    const auto draw = [&] (const juce::Image& image, float alpha) {
        if (! image.isValid())
            return;
        g.setOpacity (alpha);
        if (image.getWidth() == getWidth() && image.getHeight() == getHeight())
            g.drawImageAt (image, 0, 0);
        else
            g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    };
    // The two opacities add up to 0.35: at progress 0.4 they are 0.21 and 0.14. Without a valid
    // next picture the current one gets all of it.
    draw (Image (index), nextImage.isValid() ? maximumAlpha * (1.0f - progress) : maximumAlpha);
    if (nextImage.isValid())
        draw (nextImage, maximumAlpha * progress);
}

void HomeScreenAnimatedBackground::resized()
{
    index = 0;
    if (auto* scheme = WindowScheme::GetInstance())
        scheme->ReloadSchemeImages (getWidth(), getHeight());
}
