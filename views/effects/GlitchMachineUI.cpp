/*
 * Builds one editor whose contents depend on which section button is lit. A click lights that
 * button alone, points the shared sequence view at the section's sequence and runs resized, which
 * places and shows the controls belonging to it; Master swaps the sequence and stutter views for
 * the filter chart and levels. The controls are made once in the constructor and only hidden or
 * shown afterwards. The toggle states are the sole record of the current section, so a change to
 * them that doesn't end in resized leaves the old controls on screen.
 */
#include "views/effects/GlitchMachineUI.h"

#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorPaint.h"
#include "views/effects/EffectEditorSkin.h"

#include <cmath>

namespace
{
constexpr int graphColour = 18;

const char* const sectionNames[] = { "Repeat", "Reverb", "Crush", "Reverse", "Pitch", "Gate", "Master" };

// Repeat takes the default branch. Master would land there too, but ShowSection doesn't ask for
// it.
GlitchProcessor::Sequence SequenceOf (int section)
{
    switch (section)
    {
        case GlitchMachineUI::reverb:  return GlitchProcessor::reverbSequence;
        case GlitchMachineUI::crush:   return GlitchProcessor::crushSequence;
        case GlitchMachineUI::reverse: return GlitchProcessor::reverseSequence;
        case GlitchMachineUI::pitch:   return GlitchProcessor::pitchSequence;
        case GlitchMachineUI::gate:    return GlitchProcessor::gateSequence;
        default:                       return GlitchProcessor::repeatSequence;
    }
}

/** A knob's text: the embedded reverb's, crusher's and gate's names lose their prefix. */
juce::String KnobName (int index, const juce::String& name)
{
    // These two are matched by index before the name is looked at, so their labels don't depend on
    // the parameters' names.
    if (index == GlitchProcessor::filterFirstIndex)
        return "Freq";
    if (index == GlitchProcessor::filterFirstIndex + 1)
        return "Res";
    for (const char* prefix : { "Reverb ", "Crusher ", "Gate " })
        if (name.startsWith (prefix))
            return name.fromFirstOccurrenceOf (prefix, false, false);
    return name;
}
} // namespace

GlitchMachineUI::GlitchMachineUI (GlitchProcessor& processor) : juce::AudioProcessorEditor (processor), glitch (processor)
{
    setName (processor.getName());
    const auto graph = EffectEditorSkin::SchemeColour (graphColour);

    stutter = std::make_unique<StutterViewer> (glitch);
    addAndMakeVisible (*stutter);
    sequenceView = std::make_unique<ChanceSequenceUI> (glitch.GetSequence (GlitchProcessor::repeatSequence));
    sequenceView->setColour (CustomLookAndFeel::buttonColourId, graph);
    addAndMakeVisible (*sequenceView);
    chart = CreateFilterChart (glitch.GetFilter());
    chart->setColour (CustomLookAndFeel::buttonColourId, graph);
    addChildComponent (*chart);

    for (int i = 0; i < GlitchProcessor::numParameters; ++i)
    {
        auto* parameter = glitch.GetManagedParameter (i);
        // Each knob sits at its parameter's own index, so resized and GetKnob can use parameter
        // indices directly. They start hidden.
        knobs[(size_t) i] = std::make_unique<CustomKnob> (KnobName (i, parameter->GetName()), parameter);
        addChildComponent (*knobs[(size_t) i]);
    }
    // Pan has no place in the layout.
    knobs[GlitchProcessor::panIndex]->setSliderStyle (juce::Slider::LinearHorizontal);

    drySlider = std::make_unique<BarSlider> ("Dry", glitch.GetManagedParameter (GlitchProcessor::dryIndex));
    wetSlider = std::make_unique<BarSlider> ("Wet", glitch.GetManagedParameter (GlitchProcessor::wetIndex));
    addChildComponent (*drySlider);
    addChildComponent (*wetSlider);

    for (int section : { reverb, crush, pitch, repeat, gate, reverse, master })
    {
        auto& button = sections[(size_t) section];
        button = std::make_unique<ButtonControl> (sectionNames[section]);
        button->setClickingTogglesState (true);
        button->addListener (this);
        addAndMakeVisible (*button);
    }
    gateDry = std::make_unique<ButtonControl> ("Dry");
    gateWet = std::make_unique<ButtonControl> ("Wet");
    for (auto* toggle : { gateDry.get(), gateWet.get() })
    {
        toggle->setClickingTogglesState (true);
        toggle->addListener (this);
        addChildComponent (*toggle);
    }
    gateDry->setToggleState (glitch.GetGateDry(), juce::dontSendNotification);
    gateWet->setToggleState (glitch.GetGateWet(), juce::dontSendNotification);
    reset = std::make_unique<ButtonControl> ("Reset");
    reset->addListener (this);
    addChildComponent (*reset);

    glitch.addChangeListener (this);
    // The synchronous click runs buttonClicked, ShowSection and resized at once, so every control
    // those touch must exist by now.
    sections[repeat]->setToggleState (true, juce::sendNotificationSync);
    const auto& metrics = EffectEditorSkin::Metrics();
    // resized replaces this size with the one it works out from the layout.
    setSize (metrics.knobSize + 26 * metrics.marginSize, (int) (450 * EffectEditorSkin::InitialScale()));
}

GlitchMachineUI::~GlitchMachineUI()
{
    // Removed first, so no change message can reach the gate toggles after they are destroyed.
    glitch.removeChangeListener (this);
    reset.reset();
    gateWet.reset();
    gateDry.reset();
    for (auto s = sections.rbegin(); s != sections.rend(); ++s)
        s->reset();
    wetSlider.reset();
    drySlider.reset();
    for (auto k = knobs.rbegin(); k != knobs.rend(); ++k)
        k->reset();
    chart.reset();
    sequenceView.reset();
    stutter.reset();
}

void GlitchMachineUI::ShowSection (int section)
{
    // Acts as a radio group by hand: a press on the lit button switches it off, and this loop
    // lights it again. No notifications are sent, or the changes would re-enter buttonClicked.
    for (int s = 0; s < numSections; ++s)
        sections[(size_t) s]->setToggleState (s == section, juce::dontSendNotification);
    // Master has no sequence; the view keeps its last one while hidden.
    if (section != master)
        sequenceView->SetSequence (glitch.GetSequence (SequenceOf (section)));
}

void GlitchMachineUI::buttonClicked (juce::Button* button)
{
    for (int s = 0; s < numSections; ++s)
        if (button == sections[(size_t) s].get())
            ShowSection (s);
    if (button == gateDry.get())
        glitch.SetGateDry (gateDry->getToggleState());
    else if (button == gateWet.get())
        glitch.SetGateWet (gateWet->getToggleState());
    else if (button == reset.get())
    {
        auto& sequence = glitch.GetSequence (GlitchProcessor::pitchSequence);
        const int n = sequence.GetNumSteps();
        // ClearValueAt is given a fraction of the sequence, not an index: with 16 steps, j = 4 is
        // passed as 0.25. An empty sequence skips the loop, and with it the division by zero.
        for (int j = 0; j < n; ++j)
            sequence.ClearValueAt ((float) j / (float) n);
        sequenceView->repaint();
    }
    // Runs for every button, since the visible controls follow from the toggles just changed.
    resized();
}

void GlitchMachineUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Silent updates, so the processor's own values aren't written back to it.
    gateDry->setToggleState (glitch.GetGateDry(), juce::dontSendNotification);
    gateWet->setToggleState (glitch.GetGateWet(), juce::dontSendNotification);
}

void GlitchMachineUI::paint (juce::Graphics& g)
{
    const auto& metrics = EffectEditorSkin::Metrics();
    const float corner = (float) metrics.cornerSize, i = (float) metrics.innerMargin;
    const float w = (float) getWidth();
    g.setColour (EffectEditorSkin::EditorColour (EffectEditorSkin::Editor::glitch));
    g.fillRoundedRectangle (0.0f, 0.0f, w, (float) stutter->getBottom() + i, corner);
    // Uses the chart's position even while it is hidden, so resized has to place it in every
    // section.
    const float chartTop = (float) chart->getY() - i;
    g.fillRoundedRectangle (0.0f, chartTop, w, (float) getHeight() - chartTop, corner);
}

void GlitchMachineUI::resized()
{
    const auto& metrics = EffectEditorSkin::Metrics();
    const int m = metrics.marginSize, U = metrics.baseUnit, r = metrics.controlHeight;
    // T is an eighth of the sequence view's width, in proportion to the row height: r = 31 gives T
    // = 50 and a view 400 wide.
    const int T = juce::roundToInt (r / 0.62), s = metrics.knobSize, t = metrics.spacingSize, i = metrics.innerMargin;

    sections[repeat]->setBounds (m, m, U, r);
    sections[pitch]->setBounds (m, m + r, U, r);
    sections[reverse]->setBounds (m, m + 2 * r, U, r);
    sections[gate]->setBounds (m + U, m, U, r);
    sections[crush]->setBounds (m + U, m + r, U, r);
    sections[reverb]->setBounds (m + U, m + 2 * r, U, r);
    sections[master]->setBounds (m, m + 3 * r, 2 * U, r);

    sequenceView->setBounds (2 * U + 2 * m, m, 8 * T, 3 * r);
    stutter->setBounds (sequenceView->getX(), sequenceView->getBottom(), sequenceView->getWidth(), r);
    const int right = stutter->getRight();

    // Parameter indices of the lit section's knobs. Reverse and Master match no branch and leave
    // it empty. The literal numbers depend on the processor's parameter order, so a reordering
    // there must be followed here.
    std::vector<int> shown;
    if (IsOn (repeat))
        shown = { GlitchProcessor::lengthIndex, GlitchProcessor::repeatsIndex, GlitchProcessor::decayIndex };
    else if (IsOn (crush))
        shown = { 20, 21, 22, 23 };
    else if (IsOn (reverb))
        shown = { 13, 14, 15, 16 };
    else if (IsOn (pitch))
        shown = { GlitchProcessor::pitchUpIndex, GlitchProcessor::pitchDownIndex, GlitchProcessor::rampIndex };
    else if (IsOn (gate))
        shown = { GlitchProcessor::gateAttackIndex, GlitchProcessor::gateReleaseIndex };
    // Hiding all of them first clears the previous section's knobs; the two filter knobs are shown
    // again further down for Master.
    for (auto& knob : knobs)
        knob->setVisible (false);
    // Fills two columns row by row: q = 3 goes to the second column of the second row, at y = m +
    // i + t + s.
    for (size_t q = 0; q < shown.size(); ++q)
    {
        auto& knob = *knobs[(size_t) shown[q]];
        knob.setBounds (right + m + (int) (q % 2) * (s + m), m + (int) (q / 2) * (i + t + s), U, s + t);
        knob.setVisible (true);
    }

    const int y1 = (int) (1.5 * s + m);
    const bool gateShown = IsOn (gate);
    gateDry->setBounds (right + m, y1, T, r);
    gateWet->setBounds (gateDry->getRight() + m, y1, T, r);
    gateDry->setVisible (gateShown);
    gateWet->setVisible (gateShown);
    reset->setBounds (right + 2 * m + s, y1, U, r);
    reset->setVisible (IsOn (pitch));

    const bool masterShown = IsOn (master);
    chart->setBounds (sections[master]->getRight() + m, m, 3 * U, 3 * r + 3 * m);
    auto& frequency = *knobs[GlitchProcessor::filterFirstIndex];
    auto& resonance = *knobs[GlitchProcessor::filterFirstIndex + 1];
    // Outside Master the filter knobs keep their former bounds. The level sliders placed from them
    // are hidden then, so their position doesn't matter.
    if (masterShown)
    {
        frequency.setBounds (chart->getRight() + m, m, s, s);
        resonance.setBounds (chart->getRight() + m, y1, s, s);
    }
    drySlider->setBounds (resonance.getRight() + m, chart->getY(), s, 3 * s);
    wetSlider->setBounds (drySlider->getRight() + m, chart->getY(), s, 3 * s);
    for (juce::Component* c : { static_cast<juce::Component*> (chart.get()), static_cast<juce::Component*> (&frequency),
                                static_cast<juce::Component*> (&resonance), static_cast<juce::Component*> (drySlider.get()),
                                static_cast<juce::Component*> (wetSlider.get()) })
        c->setVisible (masterShown);
    sequenceView->setVisible (! masterShown);
    stutter->setVisible (! masterShown);

    // Both edges are the same in every section, even with the views hidden, so switching sections
    // doesn't resize the editor. The check ends the nested resized call that setSize causes.
    const int w = sequenceView->getRight() + 2 * (m + U), h = stutter->getBottom() + m;
    if (getWidth() != w || getHeight() != h)
        setSize (w, h);
}
