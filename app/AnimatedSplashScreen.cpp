/*
 * Loads numbered pictures into memory, sizes a component to the first one times the scale, and
 * cycles through them on a timer. Step advances the frame and invalidates the area that differs,
 * and paint then copies just that area or, when the clip reaches beyond it, draws the whole
 * picture. Both take the area from GetRepaintArea, so what is invalidated and what is drawn agree.
 * The fullRepaint flag, shared by the two, forces the first pass to cover everything.
 */
#include "app/AnimatedSplashScreen.h"

#include "app/ImageFileHelpers.h"
#include "app/InterfaceScaler.h"
#include "app/SplashRegions.h"

namespace
{
constexpr int frameIntervalMs = 40, maximumFrames = 99;
const juce::Colour splashBackground (15, 24, 34);

double DefaultSplashScale()
{
    auto* scaler = InterfaceScaler::GetInstance();
    if (scaler == nullptr)
        return 1.0;
    return juce::jlimit (InterfaceScaler::GetMinScale(), scaler->GetMaxScale(), scaler->CalculateDefaultScale());
}
} // namespace

AnimatedSplashScreen::AnimatedSplashScreen (const juce::File& folder) : AnimatedSplashScreen (folder, DefaultSplashScale(), true) {}

AnimatedSplashScreen::AnimatedSplashScreen (const juce::File& folder, double s, bool show) : scale (s)
{
    setName (windowName);
    LoadFrames (folder);
    // Without frames the component keeps its zero size, gets no window and starts no timer.
    if (frames.isEmpty())
        return;

    const auto& first = *frames.getFirst();
    pictureWidth = juce::roundToInt (first.getWidth() * scale);
    pictureHeight = juce::roundToInt (first.getHeight() * scale);
    setOpaque (true);
    setSize (pictureWidth, pictureHeight);
    if (show)
    {
        setAlwaysOnTop (true);
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            setCentrePosition (display->totalArea.getCentre());
        addToDesktop (0);
        setVisible (true);
        toFront (false);
    }
    // A single frame has nothing to alternate with, so it needs no timer.
    if (frames.size() > 1)
        startTimer (frameIntervalMs);
}

AnimatedSplashScreen::~AnimatedSplashScreen() { stopTimer(); }

void AnimatedSplashScreen::LoadFrames (const juce::File& folder)
{
    // Loading stops at the first missing number: with 01, 02 and 04 present, two frames are
    // loaded.
    for (int i = 1; i <= maximumFrames; ++i)
    {
        const auto file = folder.getChildFile ("Splash_" + juce::String (i).paddedLeft ('0', 2) + ".png");
        if (! file.existsAsFile())
            break;
        // A frame that does not decode keeps its place and draws nothing.
        frames.add (new juce::Image (LoadImageFile (file)));
    }
}

juce::Rectangle<int> AnimatedSplashScreen::GetChangedRegion (int index) { return GetSplashChangedRegion (index); }

juce::Rectangle<int> AnimatedSplashScreen::GetRepaintArea (int index) const
{
    const auto r = GetChangedRegion (index);
    // Position and size are rounded separately: at scale 1.25 a region at x 100, 40 wide, lands at
    // x 125, 50 wide.
    return juce::Rectangle<int> (juce::roundToInt (r.getX() * scale), juce::roundToInt (r.getY() * scale),
                                 juce::roundToInt (r.getWidth() * scale), juce::roundToInt (r.getHeight() * scale))
        + juce::Point<int> (pictureX, pictureY);
}

juce::Rectangle<int> AnimatedSplashScreen::Step()
{
    if (frames.isEmpty())
        return {};
    currentFrame = (currentFrame + 1) % frames.size();
    ++framesDisplayed;
    // If a step comes before the first paint it clears the flag, but the whole component is then
    // invalid, so paint still sees a clip larger than the changed area and draws everything.
    if (fullRepaint)
    {
        fullRepaint = false;
        repaint();
        return getLocalBounds();
    }
    const auto area = GetRepaintArea (currentFrame);
    repaint (area);
    return area;
}

void AnimatedSplashScreen::paint (juce::Graphics& g)
{
    if (frames.isEmpty())
        return;
    const auto& frame = *frames[currentFrame];
    const auto area = GetRepaintArea (currentFrame);
    // The window system may ask for more than the changed region (an expose): then the whole
    // picture is drawn, as on the first paint.
    if (fullRepaint || ! area.contains (g.getClipBounds()))
    {
        fullRepaint = false;
        // The component is declared opaque, so it must fill all its pixels itself, also when the
        // frame did not decode.
        g.fillAll (splashBackground);
        if (frame.isValid())
            g.drawImage (frame, juce::Rectangle<float> ((float) pictureX, (float) pictureY, (float) pictureWidth, (float) pictureHeight));
        return;
    }
    if (! frame.isValid())
        return;
    const auto source = GetChangedRegion (currentFrame);
    // The source rectangle is in unscaled frame pixels and the target in scaled ones, so the image
    // is stretched as it is drawn.
    g.drawImage (frame, area.getX(), area.getY(), area.getWidth(), area.getHeight(), source.getX(), source.getY(),
                 source.getWidth(), source.getHeight());
}
