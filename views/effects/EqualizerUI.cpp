/*
 * Shows one equalizer band at a time, with the band number shared by the knobs, the buttons and
 * the response display. A button click or a change message from the display sets selectedBand, and
 * ShowBand carries it to the other parts. The knobs exist from the start and are merely hidden or
 * shown. A change message from the processor only repaints.
 */
#include "views/effects/EqualizerUI.h"

#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorPaint.h"
#include "views/effects/EffectEditorSkin.h"

// The bands take 2, 3, 3 and 2 consecutive knobs, so a start is the previous start plus the
// previous count: 0, 2, 5, 8, and the last knob is 9. A band out of range gives 0.
int EqualizerUI::FirstKnobOfBand (int band) noexcept
{
    constexpr int first[EqualizerProcessor::numBands] = { 0, 2, 5, 8 };
    return juce::isPositiveAndBelow (band, EqualizerProcessor::numBands) ? first[band] : 0;
}

int EqualizerUI::KnobCountOfBand (int band) noexcept { return band == 1 || band == 2 ? 3 : 2; }

EqualizerUI::EqualizerUI (EqualizerProcessor& processor) : juce::AudioProcessorEditor (processor), equalizer (processor)
{
    setName (equalizer.getName());
    for (int i = 0; i < numKnobs; ++i)
    {
        auto* parameter = equalizer.GetManagedParameter (i);
        auto knob = std::make_unique<CustomKnob> (parameter->GetName(), parameter);
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob->addListener (this);
        // Added hidden, since ShowBand decides which knobs are seen.
        addChildComponent (*knob);
        knobs[(size_t) i] = std::move (knob);
    }
    // Text-on colours and icons: the low shelf, the two band shelves, the high shelf.
    constexpr int textOnColours[EqualizerProcessor::numBands] = { 2, 3, 6, 13 };
    constexpr int icons[EqualizerProcessor::numBands] = { 0, 2, 2, 1 };
    for (int b = 0; b < EqualizerProcessor::numBands; ++b)
    {
        auto button = std::make_unique<ButtonControl> (juce::String());
        button->SetIconPath (FilterShapeIcon (icons[b]));
        button->setColour (juce::TextButton::textColourOnId, GetDrawingPalette().GetColour (textOnColours[b]));
        button->addListener (this);
        addAndMakeVisible (*button);
        bandButtons[(size_t) b] = std::move (button);
    }
    display = std::make_unique<ParaFreqDisplay> (equalizer);
    display->addChangeListener (this);
    addAndMakeVisible (*display);
    equalizer.addChangeListener (this);
    const float s = EffectEditorSkin::InitialScale();
    // A size change calls resized, which uses the display and the band buttons, so these must
    // exist by now.
    setSize ((int) (800 * s), (int) (600 * s));
    ShowBand();
}

EqualizerUI::~EqualizerUI()
{
    // The listeners go first, so that no change message finds a deleted child.
    equalizer.removeChangeListener (this);
    display->removeChangeListener (this);
    display.reset();
    for (auto b = bandButtons.rbegin(); b != bandButtons.rend(); ++b)
        b->reset();
    for (auto k = knobs.rbegin(); k != knobs.rend(); ++k)
        k->reset();
}

void EqualizerUI::ShowBand()
{
    // Without a selected band the knobs and the lit button stay as they were.
    if (selectedBand < 0)
        return;
    const auto metrics = EffectEditorSkin::Metrics();
    const int m = metrics.marginSize, ks = metrics.knobSize;
    for (auto& k : knobs)
        k->setVisible (false);
    const int first = FirstKnobOfBand (selectedBand);
    for (int j = 0; j < KnobCountOfBand (selectedBand); ++j)
    {
        auto& knob = *knobs[(size_t) (first + j)];
        // Tops are 1.5 knob sizes apart: with a margin of 10 and knobs of 40 they lie at 10, 70
        // and 130.
        knob.setBounds (m, m + (int) (j * 1.5 * ks), ks, ks);
        knob.setVisible (true);
    }
    for (int b = 0; b < EqualizerProcessor::numBands; ++b)
        bandButtons[(size_t) b]->setToggleState (b == selectedBand, juce::dontSendNotification);
    display->SelectBand (selectedBand);
}

void EqualizerUI::buttonClicked (juce::Button* button)
{
    selectedBand = -1;
    for (int b = 0; b < EqualizerProcessor::numBands; ++b)
        if (button == bandButtons[(size_t) b].get())
            selectedBand = b;
    display->SelectBand (selectedBand);
    ShowBand();
}

void EqualizerUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == display.get())
    {
        // The display reports the band already shown, so nothing is left to do. This also ends the
        // round trip that starts when ShowBand selects a band in the display.
        if (display->GetSelectedBandIndex() == selectedBand)
            return;
        selectedBand = display->GetSelectedBandIndex();
        ShowBand();
    }
    repaint();
}

void EqualizerUI::paint (juce::Graphics& g)
{
    // Read from the palette at each paint, so a changed palette shows at the next repaint.
    setColour (CustomLookAndFeel::buttonColourId, EffectEditorSkin::EditorColour (EffectEditorSkin::Editor::equalizer));
    PaintEffectEditorBackground (g, *this);
}

void EqualizerUI::resized()
{
    ShowBand();
    const auto metrics = EffectEditorSkin::Metrics();
    const int m = metrics.marginSize, u = metrics.baseUnit, r = metrics.controlHeight, ks = metrics.knobSize;
    display->setBounds (m + ks + m, m, 8 * u + 3 * m, (int) (4.5 * ks));
    // Four buttons and three gaps span the display's width: 4 * 2u + 3m = 8u + 3m.
    for (int b = 0; b < EqualizerProcessor::numBands; ++b)
        bandButtons[(size_t) b]->setBounds (display->getX() + b * (2 * u + m), display->getBottom() + m, 2 * u, r);
    // This calls resized again if the size differs. The layout comes from the metrics, not from
    // the current size, so the second pass asks for the same size and it ends there.
    setSize (display->getRight() + m, bandButtons[0]->getBottom() + m);
}
