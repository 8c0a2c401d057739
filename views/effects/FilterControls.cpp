/*
 * Builds the filter editor and keeps the lit type button in step with the processor. A click sets
 * the processor's type, and RefreshButtons then reads the type back, as it does on the processor's
 * change messages, so the editor holds no type of its own. The processor's name decides whether
 * the LFO section exists and which tint is used.
 */
#include "views/effects/FilterControls.h"

#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorPaint.h"
#include "views/effects/EffectEditorSkin.h"

int FilterControls::TypeOfButton (int button) noexcept
{
    // The types skip 3, so button and type numbers are not interchangeable: button 2 sets type 4,
    // and ButtonOfType (4) gives 2 again. A button out of range gives 0.
    constexpr int types[numTypeButtons] = { 1, 2, 4, 5 };
    return juce::isPositiveAndBelow (button, numTypeButtons) ? types[button] : 0;
}

int FilterControls::ButtonOfType (int type) noexcept
{
    switch (type)
    {
        // Types 0 and 1 light the same button, as do 3 and 4, though a click sets only 1 or 4.
        case 0: case 1: return 0;
        case 2: return 1;
        case 3: case 4: return 2;
        case 5: return 3;
        default: return -1;
    }
}

FilterControls::FilterControls (FilteringAudioProcessor& processor) : juce::AudioProcessorEditor (processor), filter (processor)
{
    // The name must be set before the test for "Auto" below and before EditorColour is called,
    // since both read it.
    setName (filter.getName());
    filter.addChangeListener (this);
    for (int i = 0; i < (int) knobs.size(); ++i)
    {
        auto* parameter = filter.GetManagedParameter (i);
        auto knob = std::make_unique<CustomKnob> (parameter->GetName(), parameter);
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        addAndMakeVisible (*knob);
        knobs[(size_t) i] = std::move (knob);
    }
    chart = CreateFilterChart (filter);
    addAndMakeVisible (*chart);
    for (int b = 0; b < numTypeButtons; ++b)
    {
        auto button = std::make_unique<ButtonControl> (juce::String());
        button->SetIconPath (FilterShapeIcon (b));
        button->setConnectedEdges (b == 0 ? juce::Button::ConnectedOnBottom
                                          : juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
        button->addListener (this);
        addAndMakeVisible (*button);
        buttons[(size_t) b] = std::move (button);
    }
    if (getName().contains ("Auto"))
    {
        lfoSection = std::make_unique<FilterLFOUI> (filter.GetLFO());
        lfoSection->setColour (CustomLookAndFeel::buttonColourId, EditorColour());
        addAndMakeVisible (*lfoSection);
    }
    const float s = EffectEditorSkin::InitialScale();
    // Leads to resized, which needs the knobs, the chart and the buttons in place.
    setSize ((int) (600 * s), (int) (320 * s));
    RefreshButtons();
}

juce::Colour FilterControls::EditorColour() const
{
    return EffectEditorSkin::EditorColour (getName().contains ("Auto") ? EffectEditorSkin::Editor::autoFilter : EffectEditorSkin::Editor::filter);
}

FilterControls::~FilterControls()
{
    filter.removeChangeListener (this);
    lfoSection.reset();
    for (auto b = buttons.rbegin(); b != buttons.rend(); ++b)
        b->reset();
    chart.reset();
    for (auto k = knobs.rbegin(); k != knobs.rend(); ++k)
        k->reset();
}

void FilterControls::RefreshButtons()
{
    const int lit = ButtonOfType (filter.GetFilterType());
    for (int b = 0; b < numTypeButtons; ++b)
        buttons[(size_t) b]->setToggleState (b == lit, juce::dontSendNotification);
}

void FilterControls::buttonClicked (juce::Button* button)
{
    for (int b = 0; b < numTypeButtons; ++b)
        if (button == buttons[(size_t) b].get())
            filter.SetFilterType (TypeOfButton (b));
    RefreshButtons();
}

void FilterControls::changeListenerCallback (juce::ChangeBroadcaster*)
{
    RefreshButtons();
    repaint();
}

void FilterControls::paint (juce::Graphics& g)
{
    setColour (CustomLookAndFeel::buttonColourId, EditorColour());
    PaintEffectEditorBackground (g, *this);
}

void FilterControls::resized()
{
    const auto metrics = EffectEditorSkin::Metrics();
    const int m = metrics.marginSize, r = metrics.controlHeight, w = metrics.wideControlWidth;
    const int k = metrics.effectControlWidth, t = metrics.spacingSize;
    int x0 = m, minimumHeight = 4 * r + 2 * m;
    if (lfoSection != nullptr)
    {
        lfoSection->setBounds (m, m, 2 * w + 3 * m + k, 2 * w);
        // The section's width already ends in a margin, so the buttons start right at its edge.
        x0 = lfoSection->getRight();
        minimumHeight = juce::jmax (minimumHeight, 2 * w + 2 * m);
    }
    for (int b = 0; b < numTypeButtons; ++b)
        buttons[(size_t) b]->setBounds (x0, m + b * r, w, r);
    chart->setBounds (buttons[0]->getRight() + m, m, 2 * w, 4 * r);
    knobs[0]->setBounds (chart->getRight() + m, m, k, k);
    knobs[1]->setBounds (chart->getRight() + m, knobs[0]->getBottom() + t, k, k);
    // The constructor makes all four knobs visible; the layout hides the last two and gives them
    // no bounds.
    knobs[2]->setVisible (false);
    knobs[3]->setVisible (false);
    // With m = 10, r = 20, w = 80, k = 50 and t = 5, the knob column needs 125 and the buttons
    // 100, so the plain filter is 125 high; the LFO section raises the minimum to 180. None of
    // this depends on the current size, so the resized call it causes changes nothing more.
    setSize (knobs[0]->getRight() + m, juce::jmax (minimumHeight, knobs[1]->getBottom() + m));
}
