/*
 * Shows and edits a synthesiser's voices, LFOs, filter and effects on four tabbed pages. Clicks,
 * selector changes and change messages write the new setting to the processor and then run
 * UpdateControls, which reads the processor's settings back into the widgets, shows the lit tab's
 * page, lays out and repaints. Knobs and bars are bound to parameter objects; the tuning knobs,
 * effect knobs and mod slider can be moved to other parameters while the editor is open. Layout
 * covers the hidden pages too, and fixes the editor's own size. Painting derives its panels and
 * captions from the component bounds, so it relies on a finished layout.
 */
#include "instruments/editors/ElectroSynthUI.h"

#include "instruments/editors/InstrumentEditorSkin.h"
#include "instruments/editors/InstrumentEffectBinding.h"
#include "platform/Threading.h"
#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorPaint.h"
#include "views/effects/FilterControls.h"

namespace
{
// Unscaled starting width. It only lasts until the first layout, which replaces it with the width
// the controls need.
constexpr int initialSynthWidth = 1010;
// The first filter button has a radio group to itself, so lighting another one does not turn it
// off through the group. UpdateControls sets the lit state of each button instead.
constexpr int firstFilterTypeGroup = 11, otherFilterTypeGroup = 15;
constexpr float captionCorner = 6.0f;

/** The LFO pitch ranges of the range selector's items, in semitones. */
float SynthLfoRange (int selectedId)
{
    // UpdateControls holds the reverse of this table, from semitones to item index, so a range
    // changed here must be changed there too. Item 2 gives 12, and 12 leads back to index 1, which
    // is item 2.
    switch (selectedId)
    {
        case 1: return 24.0f;
        case 2: return 12.0f;
        case 3: return 1.0f;
        // A combo box with nothing selected reports id 0, which ends up here as a range of zero.
        default: return 0.0f;
    }
}

std::unique_ptr<CustomKnob> MakeSynthKnob (const juce::String& name, ParameterValueObject* parameter)
{
    auto knob = std::make_unique<CustomKnob> (name, parameter);
    knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    return knob;
}

// Serves both the voices and the LFO. The voices read the item's index (0 to 2) as a parameter
// offset, while the LFO reads its id (1 to 3) through SynthLfoRange, so the order of the items
// matters to both.
std::unique_ptr<juce::ComboBox> MakeRangeSelector (const juce::String& name)
{
    auto box = std::make_unique<juce::ComboBox> (name);
    box->addItem ("Octave", 1);
    box->addItem ("Semitone", 2);
    box->addItem ("Cents", 3);
    box->setSelectedId (1, juce::dontSendNotification);
    return box;
}
} // namespace

// The order counts: first the controls, then the page lists that point to them, then the child
// components, then the size, and last the click that opens a page. Both the layout and
// UpdateControls dereference the controls without checking each one.
ElectroSynthUI::ElectroSynthUI (ElectroSynth& processor) : juce::AudioProcessorEditor (processor), synth (processor)
{
    TB_ASSERT_MESSAGE_THREAD;
    using namespace InstrumentEditorSkin;
    setName ("ElectroSynth");
    synth.addChangeListener (this);
    auto P = [this] (int index) { return synth.GetManagedParameter (index); };

    for (int i = 0; i < numOscillators; ++i)
    {
        waveSelectors[(size_t) i] = std::make_unique<WaveformComboBox> ("Voice " + juce::String (i + 1));
        // A negative wave type means there is nothing to select, and the selector keeps its
        // initial state.
        if (const int type = synth.GetOscillatorWaveType (i); type >= 0)
            waveSelectors[(size_t) i]->SetSelectedItemIndex (type);
        waveSelectors[(size_t) i]->addChangeListener (this);
        rangeSelectors[(size_t) i] = MakeRangeSelector ("V" + juce::String (i + 1) + "_pitchRangeSelect");
        rangeSelectors[(size_t) i]->addListener (this);
        // Each oscillator has three consecutive pitch parameters: octave, semitone and cent. The
        // knob starts on the octave one, matching the range selector's initial item.
        tuneKnobs[(size_t) i] = MakeSynthKnob ("octave", P (ElectroSynth::oscillatorPitch + 3 * i));
        tuneKnobs[(size_t) i]->addListener (this);
    }

    auto& effects = synth.GetEffects();
    // A starting binding to parameters 1 and 2 of the bit crusher. The knobs are handed to the
    // effect binding again by SelectEffect, below and at each new choice of effect.
    for (size_t k = 0; k < effectKnobs.size(); ++k)
        effectKnobs[k] = MakeSynthKnob ({}, effects.bitCrusher.GetManagedParameter ((int) k + 1));
    effectMixSliders = InstrumentEffectBinding::MakeMixBars (synth);
    effectSelector = InstrumentEffectBinding::MakeSelector();
    effectSelector->addListener (this);
    effectSwitch = std::make_unique<ButtonControl> ("fx");
    // With this set, JUCE flips the state before it calls the listener, so buttonClicked can read
    // the new state straight from the button.
    effectSwitch->setClickingTogglesState (true);
    effectSwitch->setColour (CustomLookAndFeel::buttonBorderOnColourId, OscillatorAColour());
    effectSwitch->addListener (this);

    auto& lfo = synth.GetVoiceLFO();
    lfoGraph = CreateLfoGraph (lfo);
    lfoGraph->setColour (CustomLookAndFeel::buttonColourId, OscillatorADarkColour());
    lfoWaveSelector = std::make_unique<WaveformComboBox> ("LFO1");
    lfoWaveSelector->addChangeListener (this);
    syncButton = std::make_unique<ButtonControl> ("Sync");
    syncButton->setClickingTogglesState (true);
    syncButton->setColour (CustomLookAndFeel::buttonBorderOnColourId, OscillatorAColour());
    syncButton->addListener (this);
    lfoKnobs[0] = MakeSynthKnob ("Rate", lfo.GetManagedParameter (0));
    lfoKnobs[1] = MakeSynthKnob ("Depth", lfo.GetManagedParameter (1));
    lfoTargetSelector = std::make_unique<juce::ComboBox> ("LFOVoiceSelect");
    // Ids start at 1 because JUCE keeps 0 for no selection. The processor is given the item's
    // index, not its id, so the order of these names must match its target numbers: "V1 Pitch" is
    // 0 and "Filter Res" is 3.
    int id = 1;
    for (auto* item : { "V1 Pitch", "V2 Pitch", "V3 Pitch", "Filter Res" })
        lfoTargetSelector->addItem (item, id++);
    lfoTargetSelector->setSelectedId (1, juce::dontSendNotification);
    lfoTargetSelector->addListener (this);
    lfoRangeSelector = MakeRangeSelector ("LFORangeSelect");
    lfoRangeSelector->addListener (this);

    for (int i = 0; i < numOscillators; ++i)
        levelSliders[(size_t) i] = std::make_unique<BarSlider> ("V" + juce::String (i + 1), P (ElectroSynth::oscillatorVolume + i));

    // Automators are made here, on the message thread, never in a block.
    automationControl = std::make_unique<AutomationControl> (P (ElectroSynth::filterFreq)->GetOrCreateAutomator(), "Filter Freq");
    automationControl->AddParameter (P (ElectroSynth::lfoDepth)->GetOrCreateAutomator(), "LFO1 Depth");
    automationControl->AddParameter (P (ElectroSynth::lfoRate)->GetOrCreateAutomator(), "LFO1 Rate");
    automationControl->AddParameter (P (ElectroSynth::volume)->GetOrCreateAutomator(), "Master Volume");
    for (int i = 0; i < numOscillators; ++i)
        automationControl->AddParameter (P (ElectroSynth::oscillatorVolume + i)->GetOrCreateAutomator(), {});
    automationControl->setColour (CustomLookAndFeel::buttonColourId, OscillatorADarkColour());
    automationControl->SetSyncButtonColours (OscillatorAColour(), ControlOutlineColour());

    // The mod wheel is only the first binding. Once a target is selected in automationControl,
    // changeListenerCallback moves this slider to the depth of that target.
    modSlider = std::make_unique<ModSlider> ("", P (ElectroSynth::modWheel));
    modSlider->SetSliderName ("Mod");
    modSlider->HideNameLabel();
    pitchSlider = std::make_unique<PitchSlider> ("", P (ElectroSynth::pitchBend));
    pitchSlider->SetSliderName ("Pitch");
    pitchSlider->HideNameLabel();

    const char* envelopeNames[] = { " A ", " D ", " S ", " R " };
    // Relies on the four envelope parameters following one another in this order, starting at
    // attack: " S " is i = 2 and takes attack + 2.
    for (int i = 0; i < 4; ++i)
        envelopeSliders[(size_t) i] = std::make_unique<BarSlider> (envelopeNames[i], P (ElectroSynth::attack + i));

    auto& filter = synth.GetFilter();
    filterChart = CreateFilterChart (filter);
    filterKnobs[0] = MakeSynthKnob ("Freq", filter.GetManagedParameter (0));
    filterKnobs[1] = MakeSynthKnob ("Res", filter.GetManagedParameter (1));
    for (int b = 0; b < numFilterTypes; ++b)
    {
        auto button = std::make_unique<ButtonControl> (juce::String());
        button->SetIconPath (FilterShapeIcon (b));
        button->setRadioGroupId (b == 0 ? firstFilterTypeGroup : otherFilterTypeGroup);
        button->setColour (CustomLookAndFeel::buttonBorderOnColourId, OscillatorAColour());
        button->setColour (CustomLookAndFeel::buttonBorderOffColourId, ControlOutlineColour());
        button->addListener (this);
        filterTypeButtons[(size_t) b] = std::move (button);
    }

    // Selected silently, so comboBoxChanged does not run and the effect has to be bound by the
    // direct call that follows.
    effectSelector->setSelectedItemIndex (0, juce::dontSendNotification);
    SelectEffect (0);
    automationControl->addChangeListener (this);

    const char* tabNames[] = { "Voices", "LFO", "Filter", "Effects" };
    for (int t = 0; t < numTabs; ++t)
    {
        tabs[(size_t) t] = std::make_unique<ButtonControl> (tabNames[t]);
        // The tabs have no radio group. buttonClicked makes them exclusive, and it also relights a
        // lit tab that was clicked off.
        tabs[(size_t) t]->setClickingTogglesState (true);
        tabs[(size_t) t]->addListener (this);
    }

    // The page lists hold plain pointers for switching visibility; the unique_ptr members remain
    // the owners.
    for (int i = 0; i < numOscillators; ++i)
        pages[voicesTab].insert (pages[voicesTab].end(), { waveSelectors[(size_t) i].get(), tuneKnobs[(size_t) i].get(),
                                                           rangeSelectors[(size_t) i].get(), levelSliders[(size_t) i].get() });
    pages[lfoTab] = { automationControl.get(), lfoGraph.get(), lfoKnobs[0].get(), lfoKnobs[1].get(),
                      lfoRangeSelector.get(), syncButton.get(), lfoTargetSelector.get(), lfoWaveSelector.get() };
    for (auto& slider : envelopeSliders)
        pages[filterTab].push_back (slider.get());
    pages[filterTab].push_back (filterChart.get());
    for (auto& button : filterTypeButtons)
        pages[filterTab].push_back (button.get());
    pages[filterTab].insert (pages[filterTab].end(), { filterKnobs[0].get(), filterKnobs[1].get(), pitchSlider.get(), modSlider.get() });
    pages[effectsTab] = { effectSelector.get(), effectSwitch.get(), effectKnobs[0].get(), effectKnobs[1].get() };
    for (auto& slider : effectMixSliders)
        pages[effectsTab].push_back (slider.get());

    for (auto& tab : tabs)
        addAndMakeVisible (*tab);
    // Added hidden, so no page shows until UpdateControls has picked one.
    for (auto& page : pages)
        for (auto* c : page)
            addChildComponent (c);

    // The height of 4 is a placeholder. This call runs resized, which works out the real size and
    // sets it, so all controls must exist by now.
    setSize ((int) (initialSynthWidth * InstrumentEditorSkin::Metrics().scale), 4);
    // The synchronous notification runs buttonClicked at once. That lights this tab alone, and its
    // UpdateControls fills in the widgets and shows the filter page.
    tabs[filterTab]->setToggleState (true, juce::sendNotificationSync);
}

// Listeners go first, so no message reaches a half-destroyed editor, then the page lists, then the
// controls.
ElectroSynthUI::~ElectroSynthUI()
{
    TB_ASSERT_MESSAGE_THREAD;
    // A JUCE processor outlives its editor, so a registration left behind would point to a deleted
    // object.
    synth.removeChangeListener (this);
    automationControl->removeChangeListener (this);
    // Emptied before the controls are destroyed, so the lists never hold dangling pointers.
    for (auto& page : pages)
        page.clear();
    automationControl.reset();
    for (auto& b : filterTypeButtons) b.reset();
    for (auto& k : filterKnobs) k.reset();
    filterChart.reset();
    for (auto& s : envelopeSliders) s.reset();
    pitchSlider.reset();
    modSlider.reset();
    for (auto& s : levelSliders) s.reset();
    lfoRangeSelector.reset();
    lfoTargetSelector.reset();
    for (auto& k : lfoKnobs) k.reset();
    syncButton.reset();
    lfoWaveSelector.reset();
    lfoGraph.reset();
    effectSwitch.reset();
    effectSelector.reset();
    for (auto& s : effectMixSliders) s.reset();
    for (auto& k : effectKnobs) k.reset();
    for (auto& k : tuneKnobs) k.reset();
    for (auto& r : rangeSelectors) r.reset();
    for (auto& w : waveSelectors) w.reset();
    for (auto& t : tabs) t.reset();
}

// Takes the first lit tab. The null check allows a call before the tabs are made. With -1,
// UpdateControls hides all the pages and paint draws none of their panels.
int ElectroSynthUI::GetShownTab() const
{
    for (int t = 0; t < numTabs; ++t)
        if (tabs[(size_t) t] != nullptr && tabs[(size_t) t]->getToggleState())
            return t;
    return -1;
}

// Binds the knobs and the switch but does not set the switch's lit state; that comes from the
// UpdateControls call that follows in comboBoxChanged, or from the opening click in the
// constructor.
void ElectroSynthUI::SelectEffect (int index)
{
    InstrumentEffectBinding::Bind (synth.GetEffects(), index, *effectKnobs[0], *effectKnobs[1], *effectSwitch);
}

// Safe to call after any change, since it takes its values from the processor. Buttons and combo
// boxes are set without notification, apart from the sync button, so a refresh does not return
// through the handlers as if the user had acted.
void ElectroSynthUI::UpdateControls()
{
    // Button positions and filter types are numbered separately: this maps type to button, and
    // filterTypeOfButton in buttonClicked maps button to type.
    const int lit = FilterControls::ButtonOfType (synth.GetFilter().GetFilterType());
    for (int b = 0; b < numFilterTypes; ++b)
        filterTypeButtons[(size_t) b]->setToggleState (b == lit, juce::dontSendNotification);
    // One switch serves all the effects, so its state is looked up for the effect now selected.
    effectSwitch->setToggleState (InstrumentEffectBinding::IsSwitchOn (synth.GetEffects(), effectSelector->getSelectedItemIndex()),
                                  juce::dontSendNotification);
    for (int i = 0; i < numOscillators; ++i)
        waveSelectors[(size_t) i]->SetSelectedItemIndex (synth.GetOscillatorWaveType (i));
    lfoTargetSelector->setSelectedItemIndex (synth.GetVoiceLFOTarget(), juce::dontSendNotification);
    // The cast drops any fraction, so 12.0 matches case 12 and selects index 1. A range outside
    // the table, such as 0, leaves the selector as it was.
    switch ((int) synth.GetPitchModMax())
    {
        case 24: lfoRangeSelector->setSelectedItemIndex (0, juce::dontSendNotification); break;
        case 12: lfoRangeSelector->setSelectedItemIndex (1, juce::dontSendNotification); break;
        case 1: lfoRangeSelector->setSelectedItemIndex (2, juce::dontSendNotification); break;
        default: break;
    }
    auto& lfo = synth.GetVoiceLFO();
    lfoWaveSelector->SetSelectedItemIndex (lfo.GetWaveGenerator().GetWaveType());
    // This one does notify, but only when the state really changes. buttonClicked then writes the
    // same value back and calls UpdateControls once more, which finds the button already right, so
    // the nesting stops there.
    syncButton->setToggleState (lfo.GetTempoSync(), juce::sendNotificationSync);
    // Visibility follows the lit tab alone. If no tab is lit, shown is -1, which equals no page
    // index, and everything is hidden.
    const int shown = GetShownTab();
    for (int t = 0; t < numTabs; ++t)
        for (auto* c : pages[(size_t) t])
            c->setVisible (t == shown);
    automationControl->UpdateControls();
    resized();
    repaint();
}

// Finds the sender by comparing pointers, writes its setting to the processor and refreshes. A
// filter button's light therefore comes from the type the processor reports, not from the click
// itself.
void ElectroSynthUI::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (button == syncButton.get())
        synth.GetVoiceLFO().SetTempoSync (syncButton->getToggleState());
    for (int b = 0; b < numFilterTypes; ++b)
        if (button == filterTypeButtons[(size_t) b].get())
            synth.GetFilter().SetFilterType (InstrumentEffectBinding::filterTypeOfButton[(size_t) b]);
    if (button == effectSwitch.get())
        InstrumentEffectBinding::SetSwitch (synth.GetEffects(), effectSelector->getSelectedItemIndex(), effectSwitch->getToggleState());
    // Sets all the tabs silently, so changing the others does not call this handler again.
    for (int t = 0; t < numTabs; ++t)
        if (button == tabs[(size_t) t].get())
            for (int other = 0; other < numTabs; ++other)
                tabs[(size_t) other]->setToggleState (other == t, juce::dontSendNotification);
    UpdateControls();
}

// Range selectors only rebind a tuning knob; they change no processor setting themselves. The LFO
// selectors do write to the processor, and the closing refresh reads the result back.
void ElectroSynthUI::comboBoxChanged (juce::ComboBox* box)
{
    if (box == effectSelector.get())
        SelectEffect (effectSelector->getSelectedItemIndex());
    for (int i = 0; i < numOscillators; ++i)
        if (box == rangeSelectors[(size_t) i].get())
        {
            const int index = rangeSelectors[(size_t) i]->getSelectedItemIndex();
            // With nothing selected the index is -1, which falls back to the octave offset. For
            // the third voice (i = 2) on "Semitone", the offset is 1 and the knob moves to
            // oscillatorPitch + 7.
            const int offset = index == 1 ? 1 : index == 2 ? 2 : 0;
            auto& knob = *tuneKnobs[(size_t) i];
            knob.SetParameter (synth.GetManagedParameter (ElectroSynth::oscillatorPitch + 3 * i + offset));
            knob.SetKnobName (offset == 1 ? "semi" : offset == 2 ? "cent" : "octave");
        }
    // Target and range are passed together, so a change in either box sends both. "V2 Pitch" with
    // "Semitone" sends target 1 and a range of 12.
    if (box == lfoTargetSelector.get() || box == lfoRangeSelector.get())
        synth.SetVoiceLFOTarget (lfoTargetSelector->getSelectedItemIndex(), SynthLfoRange (lfoRangeSelector->getSelectedId()));
    UpdateControls();
}

// Only the tuning knobs are listened to. The call is the same whether the knob is on octave,
// semitone or cent, since it names just the voice. Unlike the other handlers, this one does not
// refresh the editor.
void ElectroSynthUI::sliderValueChanged (juce::Slider* slider)
{
    for (int i = 0; i < numOscillators; ++i)
        if (slider == tuneKnobs[(size_t) i].get())
            synth.UpdateOscillatorPitch (i);
}

// A message from the processor matches none of the branches and leads straight to the refresh.
void ElectroSynthUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    for (int i = 0; i < numOscillators; ++i)
        if (source == waveSelectors[(size_t) i].get())
            synth.SetOscillatorWaveType (i, waveSelectors[(size_t) i]->GetSelectedItemIndex());
    if (source == lfoWaveSelector.get())
    {
        auto& generator = synth.GetVoiceLFO().GetWaveGenerator();
        const int type = lfoWaveSelector->GetSelectedItemIndex();
        generator.SetWaveType (type);
        // Written at every change of wave, so leaving the triangle also turns the corner mode off
        // again.
        generator.SetCornerMode (type == AutomationControl::triangleWave);
    }
    if (source == automationControl.get())
    {
        // Without a selected target there is no depth to take: the slider keeps its binding.
        if (auto* target = automationControl->GetSelectedParameter())
            modSlider->SetParameter (target->GetOrCreateAutomator()->GetDepthParameter());
    }
    UpdateControls();
}

// Places the controls of all pages, shown or not, because the editor's width comes from the voices
// page and its height from the LFO page.
void ElectroSynthUI::resized()
{
    // The tabs are made after all the other controls, and automationControl is the first control
    // destroyed, so these two checks cover a call from either end of the editor's life.
    if (tabs[0] == nullptr || automationControl == nullptr)
        return;
    const auto& m = InstrumentEditorSkin::Metrics();
    const int W = m.wideControlWidth, H = m.controlHeight, K = m.knobSize, M = m.marginSize, T = m.spacingSize, D = m.innerMargin;
    // y0 leaves room above the controls for captions, which paint puts at y0 - T - M, that is, one
    // margin from the top. L is where the pages start, right of the tab column: with M = 10 and W
    // = 100 it is 20 + 100 + 30 = 150.
    const int y0 = 2 * M + T, L = 2 * M + W + 3 * M;

    for (int t = 0; t < numTabs; ++t)
        tabs[(size_t) t]->setBounds (2 * M, y0 + t * H, W, H);

    for (int i = 0; i < numOscillators; ++i)
    {
        // A voice takes a selector, a margin, a knob and another margin. The level sliders come
        // after the last voice, side by side.
        const int x = L + i * (W + 2 * M + K);
        waveSelectors[(size_t) i]->setBounds (x, y0, W, H);
        rangeSelectors[(size_t) i]->setBounds (x, y0 + H, W, H);
        tuneKnobs[(size_t) i]->setBounds (x + W + M, y0 + D, K, K);
    }
    const int levelX = L + numOscillators * (W + 2 * M + K) + 2 * M;
    for (int i = 0; i < numOscillators; ++i)
        levelSliders[(size_t) i]->setBounds (levelX + i * K, y0, K, 4 * H + T);

    lfoTargetSelector->setBounds (L, y0, W, H);
    lfoRangeSelector->setBounds (L, y0 + H, W, H);
    lfoWaveSelector->setBounds (L, y0 + 2 * H, W, H);
    syncButton->setBounds (L, y0 + 3 * H, W, H);
    // Half of the width left after the left edge, nine margins, two selector widths and two knobs;
    // automationControl is given the same figure. With M = 10, W = 100, K = 50, L = 150 and a
    // width of 1010, that is (1010 - 90 - 300 - 150) / 2 = 235.
    const int g = (getWidth() - 9 * M - 2 * (W + K) - L) / 2;
    lfoGraph->setBounds (L + W + M, y0, g, 4 * H);
    lfoKnobs[0]->setBounds (lfoGraph->getRight() + M, y0, K, K);
    // One and a half knobs down, which leaves a gap of half a knob below the first.
    lfoKnobs[1]->setBounds (lfoGraph->getRight() + M, (int) (1.5 * K + y0), K, K);
    automationControl->setBounds (lfoKnobs[1]->getRight() + 3 * M, y0, K + 3 * W + 4 * M, 5 * H);
    automationControl->SetControlWidth (g);

    // From here to the filter knobs, each control is placed from the right edge of the one before,
    // so the order of these lines must be kept.
    pitchSlider->setBounds (2 * M + W + 2 * M, y0, K, 4 * H);
    modSlider->setBounds (pitchSlider->getRight(), y0, K, 4 * H);
    for (int j = 0; j < 4; ++j)
        envelopeSliders[(size_t) j]->setBounds (modSlider->getRight() + M + j * K, y0, K, 4 * H + T);
    for (int j = 0; j < numFilterTypes; ++j)
        filterTypeButtons[(size_t) j]->setBounds (envelopeSliders[3]->getRight() + 2 * M, y0 + j * H, W, H);
    filterChart->setBounds (filterTypeButtons[0]->getRight() + M, y0, 2 * W - M, 4 * H);
    filterKnobs[0]->setBounds (filterChart->getRight() + M, y0, K, K);
    filterKnobs[1]->setBounds (filterChart->getRight() + M, (int) (1.5 * K + y0), K, K);

    effectSelector->setBounds (L, y0, W, H);
    effectSwitch->setBounds (L, y0 + H + D, W, H);
    // The second knob and the mix bars are placed from the plain knob size, so the widening has to
    // come after them. With K = 50 and M = 10, knobs at 0 to 50 and 60 to 110 become -5 to 55 and
    // 55 to 115: they touch but do not overlap.
    effectKnobs[0]->setBounds (L + W + M, (int) (0.5 * M + y0), K, K);
    effectKnobs[1]->setBounds (effectKnobs[0]->getRight() + M, effectKnobs[0]->getY(), K, K);
    for (int j = 0; j < numEffects; ++j)
        effectMixSliders[(size_t) j]->setBounds (effectKnobs[1]->getRight() + 2 * M + j * K, y0, K, 4 * H);
    // The knobs' names are wider than a knob: each knob takes the margin beside it, its dial
    // where it was.
    for (auto& knob : effectKnobs)
        knob->setBounds (knob->getBounds().withSizeKeepingCentre (K + M, knob->getHeight()));

    // Neither value depends on the current width or height, so the layout run by setSize gets the
    // same result and does not resize again. Any other size given to the editor is replaced by
    // this one.
    const int width = levelSliders[2]->getRight() + M, height = automationControl->getBottom() + M;
    if (width != getWidth() || height != getHeight())
        setSize (width, height);   // lays out again: the graph follows the new width
    repaint();
}

void ElectroSynthUI::paint (juce::Graphics& g)
{
    using namespace InstrumentEditorSkin;
    const auto& m = Metrics();
    const int W = m.wideControlWidth, H = m.controlHeight, M = m.marginSize, T = m.spacingSize, S = m.borderUnit;
    // The caption strip, two margins and four rows of controls.
    const int panelHeight = T + 2 * M + 4 * H;
    const auto a = OscillatorAColour(), dark = OscillatorADarkColour();
    const auto accent = getLookAndFeel().findColour (CustomLookAndFeel::blueColourId);
    const juce::Font titleFont (GetDefaultFontName(), m.fontHeights[1], juce::Font::plain);
    const juce::Font controlFont (GetDefaultFontName(), m.fontHeights[2], juce::Font::plain);

    g.setColour (dark);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), m.cornerSize);
    // The tab column's panel is drawn whichever page is shown.
    DrawInstrumentPanel (g, *tabs[0], 2 * M + W, panelHeight, "Select", a, dark, a);

    const auto caption = [&] (juce::Rectangle<int> box, const juce::String& text, juce::Colour textColour, const juce::Font& font) {
        g.setColour (accent);
        g.fillRoundedRectangle (box.toFloat(), captionCorner);
        g.setColour (textColour);
        g.setFont (font);
        g.drawText (text, box, juce::Justification::centred, false);
    };

    switch (GetShownTab())
    {
        case voicesTab:
        {
            auto& first = *waveSelectors[0];
            // One panel spans all the voices and carries the middle title. The loop below adds the
            // titles of the first and third, each in a third of the width. The fixed indices here
            // and the factor 3 in the mix caption assume three oscillators.
            const int width = (int) (30 * m.scale) + tuneKnobs[2]->getRight() + M - first.getX();
            DrawInstrumentPanel (g, first, width, panelHeight, "Voice 2", a, dark, a);
            g.setColour (TitleTextColour());
            g.setFont (titleFont);
            for (int i : { 0, 2 })
                g.drawText ("Voice " + juce::String (i + 1),
                            juce::Rectangle<int> (waveSelectors[(size_t) i]->getX(), first.getY() - T - M, width / 3, T),
                            juce::Justification::centred, false);
            auto& level = *levelSliders[0];
            caption ({ level.getX(), level.getY() - T - M, 3 * level.getWidth(), T }, "Voice Mix", TitleTextColour(), controlFont);
            break;
        }
        case lfoTab:
            DrawInstrumentPanel (g, *lfoTargetSelector, 2 * M + lfoKnobs[1]->getRight() - lfoTargetSelector->getX(), panelHeight,
                                 "LFO 1", a, dark, a);
            DrawInstrumentPanel (g, *automationControl, 2 * M + automationControl->getWidth(), panelHeight, "LFO 2", a, dark, a);
            break;
        case filterTab:
        {
            auto& first = *envelopeSliders[0];
            caption ({ first.getX(), first.getY() - T - M, envelopeSliders[3]->getRight() - first.getX(), T }, "Envelope",
                     LabelTextColour(), controlFont);
            auto& button = *filterTypeButtons[0];
            DrawInstrumentPanel (g, button, filterKnobs[1]->getRight() + 2 * M - button.getX(), 2 * M + filterChart->getHeight() + T,
                                 "Filter", accent, findColour (CustomLookAndFeel::buttonColourId), accent);
            // The casts give the two slider types a common pointer type, which the braced list
            // needs.
            for (auto* slider : { static_cast<juce::Component*> (pitchSlider.get()), static_cast<juce::Component*> (modSlider.get()) })
            {
                // The sliders stand edge to edge, so insetting each caption by S on both sides
                // leaves a gap of 2 * S between them.
                const juce::Rectangle<int> box (slider->getX() + S, slider->getY() - T - M, slider->getWidth() - 2 * S, T);
                DrawPanelAt (g, box.getX(), box.getY(), box.getWidth(), box.getHeight(), accent, juce::Colours::transparentBlack);
                g.setColour (LabelTextColour());
                g.setFont (titleFont);
                g.drawText (slider == pitchSlider.get() ? "Pitch" : "Mod", box, juce::Justification::centred, false);
            }
            break;
        }
        case effectsTab:
        {
            auto& first = *effectMixSliders[0];
            caption ({ first.getX(), first.getY() - T - M, effectMixSliders[3]->getRight() - first.getX(), T }, "Effects Mix",
                     LabelTextColour(), controlFont);
            // The right edge of the dial, not of the component, which resized made wider. A knob
            // at 55 to 115 with a size of 50 has its centre at 85, so its dial ends at 110.
            const int knobRight = effectKnobs[1]->getBounds().getCentreX() + m.knobSize / 2;
            DrawInstrumentPanel (g, *effectSelector, 2 * M + knobRight - effectSelector->getX(), panelHeight,
                                 "Effects", a, dark, a);
            break;
        }
        default: break;
    }
}
