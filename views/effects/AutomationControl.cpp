/*
 * Edits one of several parameter automators at a time, with a target list choosing which. Bring is
 * the central step: it disables the old automator, points the graph, knobs and sync button at the
 * new one and, if asked, enables it. A choice in the list also carries the old automator's
 * settings over to the new one, while SelectTarget leaves the new one's settings alone. The list's
 * items and the automators array share their indices, so both must grow together.
 */
#include "views/effects/AutomationControl.h"

#include "platform/Threading.h"
#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorSkin.h"

namespace
{
// The Rate's two unit sets: measures per cycle at the song's tempo, or Hz.
constexpr int syncedRateQuantisation = 3;
constexpr double syncedRateLowest = 1.0 / 64.0, syncedRateHighest = 1.0;
constexpr double freeRateLowest = 0.1, freeRateHighest = 30.0;

const juce::Identifier automationStateId ("state");
} // namespace

AutomationControl::AutomationControl (ParameterAutomator* first, const juce::String& name)
{
    TB_ASSERT_MESSAGE_THREAD;
    jassert (first != nullptr);
    automators.add (first);
    first->addChangeListener (this);

    // The graph and all controls must be built before SelectTarget below, because Bring uses them
    // without testing for null.
    ReplaceGraph (first->GetWaveGenerator());

    depthKnob = std::make_unique<CustomKnob> ("Depth", first->GetDepthParameter());
    depthKnob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    addAndMakeVisible (*depthKnob);
    rateKnob = std::make_unique<CustomKnob> ("Rate", first->GetSpeedParameter());
    rateKnob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    addAndMakeVisible (*rateKnob);

    waveform = std::make_unique<WaveformComboBox> ("waveform");
    waveform->addChangeListener (this);
    addAndMakeVisible (*waveform);

    targetList = std::make_unique<juce::ComboBox> ("target");
    targetList->addItem (name.isNotEmpty() ? name : first->GetDisplayName(), 1);
    targetList->addListener (this);
    addAndMakeVisible (*targetList);

    sync = std::make_unique<ButtonControl> ("Sync");
    sync->setClickingTogglesState (true);
    sync->addListener (this);
    SetSyncButtonColours (EffectEditorSkin::Colours().buttonOff, EffectEditorSkin::Colours().button);
    addAndMakeVisible (*sync);

    const auto& metrics = EffectEditorSkin::Metrics();
    graphWidth = 3 * metrics.rowHeight;
    selected = 0;
    SelectTarget (0);
    targetList->setSelectedId (1, juce::dontSendNotification);
    // The first layout, made by SelectTarget, used a graph three rows wide. With a rowHeight of 20
    // the width now goes from 60 to 105, and resized replaces the 170 by 150 set below with the
    // size the contents need.
    graphWidth = (int) (5.25 * metrics.rowHeight);
    UpdateControls();
    setSize (170, 150);
}

AutomationControl::~AutomationControl()
{
    TB_ASSERT_MESSAGE_THREAD;
    {
        // The automators stop reporting to this widget before its controls are destroyed.
        // AddParameter holds the same lock when it changes the array.
        const juce::ScopedLock sl (automatorsLock);
        for (auto* automator : automators)
            automator->removeChangeListener (this);
        automators.clear();
    }
    sync.reset();
    targetList.reset();
    waveform.reset();
    rateKnob.reset();
    depthKnob.reset();
    graph.reset();
}

void AutomationControl::AddParameter (ParameterAutomator* automator, const juce::String& name)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (automator == nullptr)
        return;
    // Item ids start at 1, as the combo box reserves 0 for no selection. The second automator gets
    // id 2 and item index 1, which is also its index in the array.
    targetList->addItem (name.isNotEmpty() ? name : automator->GetDisplayName(), targetList->getNumItems() + 1);
    automator->addChangeListener (this);
    {
        const juce::ScopedLock sl (automatorsLock);
        automators.add (automator);
    }
    // An automator that is already running takes over the controls, so after several calls the
    // last enabled one is selected.
    if (automator->IsEnabled())
        SelectTarget (automators.size() - 1);
}

void AutomationControl::SetControlWidth (int width)
{
    // The width is the graph's alone; resized adds the buttons, margins and knobs to it.
    graphWidth = width;
    resized();
}

int AutomationControl::GraphWidthWithin (int widgetWidth)
{
    const auto& metrics = EffectEditorSkin::Metrics();
    // Reverses the sum made in resized. With buttons 60 wide, margins of 5 and knobs of 40, a
    // widget of 260 leaves 260 - 110 = 150 for the graph.
    return widgetWidth - (metrics.wideButtonWidth + 2 * metrics.margin + metrics.smallKnobSize);
}

void AutomationControl::SetSyncButtonColours (juce::Colour off, juce::Colour on)
{
    sync->setColour (CustomLookAndFeel::buttonBorderOffColourId, off);
    sync->setColour (CustomLookAndFeel::buttonBorderOnColourId, on);
}

ParameterAutomator* AutomationControl::GetSelectedAutomator() const
{
    // Gives null once Bring has been handed an index out of range and set selected to -1, so
    // callers have to test the result.
    return juce::isPositiveAndBelow (selected, automators.size()) ? automators[selected].get() : nullptr;
}

ParameterValueObject* AutomationControl::GetSelectedParameter() const
{
    auto* automator = GetSelectedAutomator();
    return automator != nullptr ? &automator->GetTarget() : nullptr;
}

void AutomationControl::ReplaceGraph (WaveGenerator& generator)
{
    if (graph != nullptr)
        removeChildComponent (graph.get());
    graph = std::make_unique<WaveGeneratorGraph> (generator);
    addAndMakeVisible (*graph);
    // A new graph does not have the widget's colour yet; colourChanged passes on later changes.
    graph->setColour (CustomLookAndFeel::buttonColourId, findColour (CustomLookAndFeel::buttonColourId));
}

void AutomationControl::SelectTarget (int index) { Bring (index, true); }

void AutomationControl::Bring (int index, bool enable)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The old automator is switched off before the index is checked, so an index out of range
    // leaves nothing selected while the controls still show the old one.
    if (auto* old = GetSelectedAutomator())
        old->SetEnabled (false);
    selected = juce::isPositiveAndBelow (index, automators.size()) ? index : -1;
    auto* automator = GetSelectedAutomator();
    if (automator == nullptr)
        return;
    {
        const juce::MessageManagerLock mml;
        ReplaceGraph (automator->GetWaveGenerator());
        // Set without notification, because comboBoxChanged would otherwise run its save and load
        // for a choice nobody made in the list.
        targetList->setSelectedItemIndex (selected, juce::dontSendNotification);
        depthKnob->SetParameter (automator->GetDepthParameter());
        rateKnob->SetParameter (automator->GetSpeedParameter());
    }
    // If the state changes, this calls buttonClicked before it returns, which sets the units on
    // the rate knob's parameter. The knob must therefore hold the new automator's speed parameter
    // already, or the old automator's rate would be changed.
    sync->setToggleState (automator->GetSpeedParameter()->GetQIndex() > 0, juce::sendNotificationSync);
    graph->SetParameters (automator->GetSpeedParameter(), automator->GetDepthParameter());
    if (enable)
        automator->SetEnabled (true);
    sendChangeMessage();
    // ReplaceGraph made a graph without bounds, so it needs a layout even when the widget's size
    // stays the same.
    resized();
}

void AutomationControl::UpdateControls()
{
    auto* automator = GetSelectedAutomator();
    if (automator == nullptr)
        return;
    waveform->SetSelectedItemIndex (automator->GetWaveGenerator().GetWaveType());
    auto* rate = rateKnob->GetParameter();
    // Unlike in Bring, no notification is sent: this only shows the rate's state and must not
    // change its units.
    sync->setToggleState (rate != nullptr && rate->GetQIndex() > 0, juce::dontSendNotification);
}

void AutomationControl::buttonClicked (juce::Button* button)
{
    if (button != sync.get())
        return;
    // Reached by a click and also from Bring. The units and range change first, then the knob is
    // refreshed from them and the automator updates its rate.
    if (auto* rate = rateKnob->GetParameter())
    {
        if (sync->getToggleState())
            rate->ChangeUnits (syncedRateQuantisation, "meas", syncedRateLowest, syncedRateHighest);
        else
            rate->ChangeUnits (0, "Hz", freeRateLowest, freeRateHighest);
        rateKnob->RefreshFromParameter();
    }
    if (auto* automator = GetSelectedAutomator())
        automator->UpdateRate();
    sendChangeMessage();
}

void AutomationControl::comboBoxChanged (juce::ComboBox* box)
{
    if (box != targetList.get())
        return;
    // The setting travels in this temporary tree: the old automator writes it and the new one
    // loads it, so wave and rate stay as they were while the target changes.
    juce::ValueTree state (automationStateId);
    if (auto* old = GetSelectedAutomator())
    {
        old->SaveState (state);
        old->SetEnabled (false);
    }
    // Enabled only once it holds the old setting, so no block runs it with its own.
    Bring (targetList->getSelectedItemIndex(), false);
    if (auto* automator = GetSelectedAutomator())
    {
        automator->LoadState (state);
        // The corner mode is not in the generator's state; it goes with the triangle.
        auto& generator = automator->GetWaveGenerator();
        generator.SetCornerMode (generator.GetWaveType() == triangleWave);
        automator->SetEnabled (true);
    }
    // LoadState may have changed the wave type and the rate's units after Bring set the controls,
    // so they are read again.
    UpdateControls();
}

void AutomationControl::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == waveform.get())
    {
        if (auto* automator = GetSelectedAutomator())
        {
            const int type = waveform->GetSelectedItemIndex();
            automator->GetWaveGenerator().SetWaveType (type);
            // The corner mode has to follow each change of wave type, as it does after LoadState
            // in comboBoxChanged.
            automator->GetWaveGenerator().SetCornerMode (type == triangleWave);
        }
        UpdateControls();
        return;
    }
    auto* automator = dynamic_cast<ParameterAutomator*> (source);
    // A change from a disabled automator is ignored, so the one Bring has just switched off cannot
    // take the selection back.
    if (automator == nullptr || ! automator->IsEnabled())
        return;
    const int index = automators.indexOf (automator);
    // The selected one is on the controls already: selecting it again would only rebuild them.
    if (index >= 0 && index != selected)
        SelectTarget (index);
}

void AutomationControl::colourChanged()
{
    if (graph != nullptr)
        graph->setColour (CustomLookAndFeel::buttonColourId, findColour (CustomLookAndFeel::buttonColourId));
    repaint();
}

void AutomationControl::resized()
{
    // The sync button is the last control made and the first destroyed, so with it and the graph
    // present all the others exist too.
    if (graph == nullptr || sync == nullptr)
        return;
    const auto& metrics = EffectEditorSkin::Metrics();
    const int m = metrics.margin, r = metrics.rowHeight, w = metrics.wideButtonWidth;
    const int k = metrics.smallKnobSize, e = metrics.border;
    waveform->setBounds (0, 0, w, r);
    targetList->setBounds (0, r, w, r);
    sync->setBounds (0, 2 * r, w, r);
    graph->setBounds (waveform->getRight() + m, e, graphWidth, 4 * r - 2 * e);
    // Each knob grows by its name's height, so the widget keeps the Depth knob's name too.
    rateKnob->setBounds (graph->getRight() + m, 0, k, k);
    depthKnob->setBounds (graph->getRight() + m, (int) (1.5 * k), k, k);
    const int width = depthKnob->getRight(), height = juce::jmax (m + graph->getBottom(), depthKnob->getBottom());
    // The widget sizes itself from its contents, overriding a size given from outside. The nested
    // resized call computes the same size and stops here.
    if (width != getWidth() || height != getHeight())
        setSize (width, height);
}
