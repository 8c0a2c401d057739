/*
 * Builds the waveform pictures as stroked paths and rebuilds the whole set when the skew changes,
 * since the bend is part of each computed path. SetSkew stores the value in the generator,
 * RenderIcons reads it back and has MakeWavePath compute the five shapes, and AddStrokedIcon turns
 * each path into an icon. No icon is added until the box has a size.
 */
#include "ui/WaveformComboBox.h"

#include "app/AppState.h"
#include "platform/Threading.h"
#include "ui/CustomLookAndFeel.h"

#include <cmath>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi, twoPi = juce::MathConstants<double>::twoPi;

double Fraction (double x) { return x - std::floor (x); }
}

double TriangleWave (double phase)
{
    // Fraction rounds down, so negative phases work too: phase pi/4 gives b = 0.25 and the value
    // 0, phase -pi/4 gives b = 0.75 and also 0.
    const double b = Fraction (phase / pi);
    return b < 0.5 ? 4.0 * b - 1.0 : 3.0 - 4.0 * b;
}

WaveformComboBox::WaveformComboBox (const juce::String& name) : IconComboBox (name)
{
    RenderIcons();
}

void WaveformComboBox::SetSkew (float skew)
{
    TB_ASSERT_MESSAGE_THREAD;
    generator.SetSkew (skew);
    RenderIcons();
}

juce::Path WaveformComboBox::MakeWavePath (int icon, int width, int height, float skew)
{
    juce::Path path;
    for (int x = 0; x < width; ++x)
    {
        // One and a half cycles, bent towards the skew.
        const double d = (double) x / width * 3.0 * pi - pi / 2.0;
        double e = skew != 0.0f ? d + skew * (std::cos (d) + 1.0) : d;
        // For a skew within -1..1 the shift is at most 2, and d runs from -pi/2 to just under 5
        // pi/2, so one turn added or taken away is enough.
        if (e < 0.0)
            e += twoPi;
        else if (e > twoPi)
            e -= twoPi;
        double v = 0.0;
        switch (icon)
        {
            case sine: v = std::sin (e); break;
            case fallingSaw: v = -2.0 * (Fraction (e / twoPi) - 0.5); break;
            case risingSaw: v = 2.0 * (Fraction (e / twoPi) - 0.5); break;
            case triangle: v = TriangleWave (e); break;
            case square: v = ((int) std::floor (e / pi)) % 2 == 0 ? 1.0 : -1.0; break;
            default: break;
        }
        // Screen y grows downwards: the value is negated so that each picture reads as its name.
        const juce::Point<float> point ((float) x, (float) (-height * v));
        if (x == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
    return path;
}

void WaveformComboBox::RenderIcons()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    ClearIcons();
    const float skew = (float) generator.GetSkew();
    // The index of an icon is its waveform, so the shapes go in by enum order and the noise
    // picture comes last.
    for (int icon = sine; icon <= square; ++icon)
        AddStrokedIcon (MakeWavePath (icon, getWidth(), getHeight(), skew));
    if (auto* lf = dynamic_cast<CustomLookAndFeel*> (&getLookAndFeel()))
        if (auto* noisePicture = dynamic_cast<const juce::DrawablePath*> (lf->GetIcon (CustomLookAndFeel::numIcons - 1)))
            AddStrokedIcon (noisePicture->getPath());
    repaint();
}

void WaveformComboBox::AddStrokedIcon (const juce::Path& path)
{
    auto icon = std::make_unique<juce::DrawablePath>();
    icon->setPath (path);
    icon->setFill (juce::Colours::transparentBlack);
    icon->setStrokeFill (getLookAndFeel().findColour (CustomLookAndFeel::buttonOutlineOnColourId));
    icon->setStrokeType (juce::PathStrokeType (4.0f * (float) GetInterfaceScale()));
    AddIcon (std::move (icon));
}

void WaveformComboBox::resized()
{
    IconComboBox::resized();
    // Catches up when an earlier RenderIcons found the box without a size.
    if (GetNumIcons() == 0)
        RenderIcons();
    repaint();
}
