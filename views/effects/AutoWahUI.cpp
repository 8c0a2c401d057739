/*
 * Lays out the auto-wah's controls and keeps the filter-type buttons in step with the filter. The
 * knobs, chart and threshold indicator are handed the processor's managed parameters directly. The
 * filter type goes through this class instead: a click sets it on the filter, and RefreshButtons
 * then lights the button that matches what the filter reports, also when the processor or filter
 * announces a change.
 */
#include "views/effects/AutoWahUI.h"

#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorPaint.h"
#include "views/effects/EffectEditorSkin.h"

namespace
{
// These values index both the processor's managed parameters and the knobs array, so their order
// must match the processor's, and their count must equal numKnobs.
enum WahParameter { wahThreshold = 0, wahAttack, wahRelease, wahRes, wahLfoRate, wahLfoDepth, wahBase, wahStrength };
} // namespace

int AutoWahUI::TypeOfButton (int button) noexcept
{
    // The types are not consecutive: button 3 sets type 5, and type 4 has no button. An index out
    // of range gives 0.
    constexpr int types[numTypeButtons] = { 1, 2, 3, 5 };
    return juce::isPositiveAndBelow (button, numTypeButtons) ? types[button] : 0;
}

int AutoWahUI::ButtonOfType (int type) noexcept
{
    switch (type)
    {
        // Type 0 lights the first button as type 1 does, though a click on that button sets 1. A
        // type without a button gives -1, which leaves all four unlit.
        case 0: case 1: return 0;
        case 2: return 1;
        case 3: return 2;
        case 5: return 3;
        default: return -1;
    }
}

AutoWahUI::AutoWahUI (AutoWahProcessor& processor) : juce::AudioProcessorEditor (processor), wah (processor)
{
    setName (wah.getName());
    chart = CreateFilterChart (wah.GetFilter());
    chart->SetParameters (wah.GetManagedParameter (wahBase), wah.GetManagedParameter (wahRes));
    addAndMakeVisible (*chart);
    for (int i = 0; i < numKnobs; ++i)
    {
        auto* parameter = wah.GetManagedParameter (i);
        knobs[(size_t) i] = std::make_unique<CustomKnob> (parameter->GetName(), parameter);
        addAndMakeVisible (*knobs[(size_t) i]);
    }
    for (int b = 0; b < numTypeButtons; ++b)
    {
        auto button = std::make_unique<ButtonControl> (juce::String());
        button->SetIconPath (FilterShapeIcon (b));
        button->setConnectedEdges (b == 0 ? juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight | juce::Button::ConnectedOnBottom
                                          : juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight | juce::Button::ConnectedOnTop
                                                | juce::Button::ConnectedOnBottom);
        button->addListener (this);
        addAndMakeVisible (*button);
        buttons[(size_t) b] = std::move (button);
    }
    history = std::make_unique<EnvHistoryGraph> (wah.GetFollower());
    history->setColour (CustomLookAndFeel::buttonColourId, EffectEditorSkin::Colours().deepBackground);
    addAndMakeVisible (*history);
    threshold = std::make_unique<LevelIndicator> ("Threshold", wah.GetManagedParameter (wahThreshold));
    threshold->SetLevelReaders ([this] { return wah.GetInputLevel (0); }, [this] { return wah.GetInputLevel (1); });
    addAndMakeVisible (*threshold);
    // Unlike most editors, the scale is not raised to at least 1 here.
    const auto s = EffectEditorSkin::Metrics().scale;
    // This runs resized at once, so every child must exist by now. The size is provisional, as
    // resized ends by setting the one its layout needs.
    setSize ((int) (700 * s), (int) (300 * s));
    wah.addChangeListener (this);
    wah.GetFilter().addChangeListener (this);
    RefreshButtons();
}

AutoWahUI::~AutoWahUI()
{
    // The listeners go first, so no change message can reach RefreshButtons after the buttons are
    // destroyed.
    wah.GetFilter().removeChangeListener (this);
    wah.removeChangeListener (this);
    threshold.reset();
    for (auto b = buttons.rbegin(); b != buttons.rend(); ++b)
        b->reset();
    history.reset();
    chart.reset();
    for (auto k = knobs.rbegin(); k != knobs.rend(); ++k)
        k->reset();
}

void AutoWahUI::RefreshButtons()
{
    const int lit = ButtonOfType (wah.GetFilter().GetFilterType());
    for (int b = 0; b < numTypeButtons; ++b)
        buttons[(size_t) b]->setToggleState (b == lit, juce::dontSendNotification);
}

void AutoWahUI::buttonClicked (juce::Button* button)
{
    for (int b = 0; b < numTypeButtons; ++b)
        if (button == buttons[(size_t) b].get())
            wah.GetFilter().SetFilterType (TypeOfButton (b));
    // The lit button is read back from the filter, not taken from the click, so exactly the
    // matching one stays on.
    RefreshButtons();
}

void AutoWahUI::paint (juce::Graphics& g)
{
    setColour (CustomLookAndFeel::buttonColourId, EffectEditorSkin::EditorColour (EffectEditorSkin::Editor::autoWah));
    PaintEffectEditorBackground (g, *this);
}

void AutoWahUI::resized()
{
    const auto metrics = EffectEditorSkin::Metrics();
    const int m = metrics.marginSize, c = metrics.effectControlWidth, r = metrics.controlHeight;
    const int t = metrics.spacingSize, w = metrics.wideControlWidth, f = 4 * r;
    // The lower knob row leaves half a knob between the rows: with c = 60 and m = 10 the upper
    // knob ends at 70 and the lower starts at 100.
    const int lower = (int) (1.5 * c + m);
    threshold->setBounds (m, m, c, f - t);
    history->setBounds (threshold->getRight() + m, m, f, f);
    const int g = history->getRight() + m;
    knobs[wahAttack]->setBounds (g, m, c, c);
    knobs[wahRelease]->setBounds (g, lower, c, c);
    // Four buttons of height r stack to f, the height of the history and the chart beside them.
    for (int b = 0; b < numTypeButtons; ++b)
        buttons[(size_t) b]->setBounds (g + m + c, m + b * r, w, r);
    chart->setBounds (g + m + c + m + w, m, f, f);
    knobs[wahRes]->setBounds (chart->getRight() + m, m, c, c);
    knobs[wahStrength]->setBounds (chart->getRight() + m, lower, c, c);
    // The Threshold is on the indicator and Base is on the chart, so their knobs are hidden; the
    // two LFO knobs are hidden as well. They still exist, so GetKnob works for every index.
    for (int hidden : { wahLfoRate, wahLfoDepth, wahThreshold, wahBase })
        knobs[(size_t) hidden]->setVisible (false);
    // The layout uses the metrics and not the current size, so the resized call this may cause
    // arrives at the same size and the recursion ends.
    setSize (knobs[wahRes]->getRight() + m, m + chart->getBottom());
}
