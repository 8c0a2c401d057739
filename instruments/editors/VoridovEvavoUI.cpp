/*
 * Builds a five-page synthesiser editor over one instrument's numbered parameters. The constructor
 * makes the controls, files them by page and lights the Mix tab. From then on the button, combo
 * box and change callbacks apply their change to the instrument and end in UpdateControls, which
 * reads the instrument back and shows the lit tab's page. The effects page has one set of controls
 * for four effects, rebound from a table when the selector changes. The layout places the pages
 * over one another, and paint draws panels around the controls that are visible.
 */
#include "instruments/editors/VoridovEvavoUI.h"

#include "instruments/editors/InstrumentEditorSkin.h"
#include "instruments/editors/InstrumentEffectBinding.h"
#include "platform/Threading.h"
#include "ui/CustomLookAndFeel.h"

namespace
{
constexpr int voridovInitialWidth = 1010;
// Added once per voice to reach the same parameter of the next one: from levelOf = 49 the levels
// are 49 for A, 59 for B and 69 for Sub.
constexpr int oscillatorStride = 10;          // the parameters of one oscillator
// Indexes for the first voice. octaveOf opens a run of three (52 to 54, chosen by the range box)
// and attackOf a run of four (55 to 58, in the order A, D, S, R). For voice B the runs are 62 to
// 64 and 65 to 68.
constexpr int octaveOf = 52, pwmOf = 51, attackOf = 55, levelOf = 49;
constexpr int overdriveSwitch = 15, reverbWideSwitch = 42;

// What the shared controls stand for with one effect: the parameter indexes of its two knobs and
// of its sends A and B, and the switch's text. A row is looked up by the selector's index, so the
// table, the selector's items and the effect enumerators have to keep one order.
struct EffectBinding
{
    int knob1, knob2, sendA, sendB;
    const char* switchText;
};
// Drive, Delay, Flanger, Reverb.
constexpr std::array<EffectBinding, VoridovEvavoUI::numEffects> voridovEffects { { { 12, 14, 9, 10, "Overdrive" },
                                                                                   { 21, 20, 16, 17, "Beat Sync" },
                                                                                   { 36, 34, 31, 32, "Sync" },
                                                                                   { 40, 41, 37, 38, "Wide" } } };

void Colour (juce::Component& c, juce::Colour colour) { c.setColour (juce::Slider::rotarySliderFillColourId, colour); }

void ToggleColours (ButtonControl& button)
{
    button.setColour (CustomLookAndFeel::buttonBorderOnColourId, InstrumentEditorSkin::ToggleOnColour());
    button.setColour (CustomLookAndFeel::buttonBorderOffColourId, InstrumentEditorSkin::ControlOutlineColour());
}

std::unique_ptr<CustomKnob> MakeVoridovKnob (const juce::String& name, ParameterValueObject* parameter)
{
    auto knob = std::make_unique<CustomKnob> (name, parameter);
    knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    return knob;
}

std::unique_ptr<juce::ComboBox> MakeVoridovRangeBox (int voice)
{
    auto box = std::make_unique<juce::ComboBox> ("V" + juce::String (voice + 1) + "_pitchRangeSelect");
    // The order counts: comboBoxChanged adds the selected index to octaveOf, so the items have to
    // follow parameters 52, 53 and 54.
    box->addItem ("Octave", 1);
    box->addItem ("Semitone", 2);
    box->addItem ("Cents", 3);
    return box;
}

// Reaches the direct children present at the call; one that is added later keeps its own colour.
void ColourChildren (juce::Component& c, juce::Colour colour)
{
    for (auto* child : c.getChildren())
        child->setColour (juce::Slider::rotarySliderFillColourId, colour);
}
} // namespace

// The order of the steps matters. The controls are made first, then filed in pages, then added as
// children; UpdateControls and the layout dereference them and so come after that. Lighting a tab
// runs buttonClicked, which uses nearly everything, and is therefore last.
VoridovEvavoUI::VoridovEvavoUI (VoridovEvavo& synth) : juce::AudioProcessorEditor (synth), instrument (synth)
{
    TB_ASSERT_MESSAGE_THREAD;
    using namespace InstrumentEditorSkin;
    {
        // The assertion above requires the message thread, where this lock is granted at once.
        const juce::MessageManagerLock mml;
        instrument.addChangeListener (this);
    }

    for (int v = 0; v < numVoices; ++v)
    {
        auto& filter = instrument.GetOscillatorFilter (v);
        filterCharts[(size_t) v] = CreateFilterChart (filter);
        // The selector keeps this bare pointer, so the instrument's filter has to live longer than
        // the selector.
        filterSelectors[(size_t) v] = std::make_unique<FilterTypeSelector> (&filter);
    }
    for (int v = 0; v < numVoices; ++v)
    {
        waveformBoxes[(size_t) v] = std::make_unique<WaveformComboBox> ("Voice " + juce::String (v + 1));
        if (const int type = instrument.GetOscillatorWaveform (v); type >= 0)
            waveformBoxes[(size_t) v]->SetSelectedItemIndex (type);
        waveformBoxes[(size_t) v]->addChangeListener (this);
        rangeBoxes[(size_t) v] = MakeVoridovRangeBox (v);
        rangeBoxes[(size_t) v]->addListener (this);
        // Sent asynchronously, so comboBoxChanged runs after the constructor, when the knob made
        // next exists.
        rangeBoxes[(size_t) v]->setSelectedItemIndex (0, juce::sendNotificationAsync);
        // Both voices' knobs start on parameter 52. The queued callback of the range box then
        // moves voice B's knob to 62.
        rangeKnobs[(size_t) v] = MakeVoridovKnob ("octave", P (octaveOf));
        rangeKnobs[(size_t) v]->addListener (this);
    }
    for (int v = 0; v < numVoices; ++v)
    {
        const int base = v * oscillatorStride;
        levelSliders[(size_t) v] = std::make_unique<BarSlider> (v == 0 ? "A" : "B", P (levelOf + base));
        pwmKnobs[(size_t) v] = MakeVoridovKnob ("PWM", P (pwmOf + base));
        pwmKnobs[(size_t) v]->addListener (this);
        // The stage is the first index and the voice the second: envelopes[2][1] is voice B's
        // sustain, on parameter 55 + 10 + 2 = 67.
        const char* stages[] = { "A", "D", "S", "R" };
        for (int s = 0; s < 4; ++s)
            envelopes[(size_t) s][(size_t) v] = std::make_unique<BarSlider> (stages[s], P (attackOf + base + s));
    }
    levelSliders[2] = std::make_unique<BarSlider> ("Sub", P (levelOf + 2 * oscillatorStride));
    for (auto& level : levelSliders)
        Colour (*level, MixColour());
    Colour (*rangeKnobs[1], OscillatorBColour());
    Colour (*pwmKnobs[1], OscillatorBColour());
    for (auto& stage : envelopes)
        Colour (*stage[1], OscillatorBColour());

    // A first binding that does not last: the selection queued for effectBox further down puts the
    // knobs on Drive's parameters 12 and 14 and the sends on 9 and, unless they are linked, 10.
    effectKnobs[0] = MakeVoridovKnob ({}, P (34));
    effectKnobs[1] = MakeVoridovKnob ({}, P (36));
    effectBox = std::make_unique<juce::ComboBox> ("fxSelect");
    int id = 1;
    for (auto* item : { "Drive", "Delay", "Flanger", "Reverb" })
        effectBox->addItem (item, id++);
    effectBox->addListener (this);
    effectSwitch = std::make_unique<ButtonControl> ("fx");
    linkButton = std::make_unique<ButtonControl> ("Link");
    for (auto* button : { effectSwitch.get(), linkButton.get() })
    {
        // These buttons flip their own state on a click, and buttonClicked reads the new state.
        // The steps and stereo buttons are not set up so; their text is what buttonClicked goes
        // by.
        button->setClickingTogglesState (true);
        button->addListener (this);
        ToggleColours (*button);
    }
    sendSliders[0] = std::make_unique<BarSlider> ("A", P (31));
    sendSliders[1] = std::make_unique<BarSlider> ("B", P (32));
    for (auto& send : sendSliders)
        send->addListener (this);
    // The casts give the list one element type, which could not be deduced from pointers to
    // different classes.
    for (juce::Component* c : { static_cast<juce::Component*> (effectKnobs[0].get()), static_cast<juce::Component*> (effectKnobs[1].get()),
                                static_cast<juce::Component*> (sendSliders[0].get()), static_cast<juce::Component*> (sendSliders[1].get()) })
        Colour (*c, EffectsColour());

    // Automators are made here, on the message thread, never in a block.
    lfo1 = std::make_unique<AutomationControl> (P (52)->GetOrCreateAutomator(), juce::String());
    // The numbers are written out, not derived from the constants above: 53, 54 and 49 are voice
    // A's semitones, cents and level, 62 to 64 and 59 are voice B's pitch and level, and 69 is the
    // level of Sub. A change to a base index or to the stride has to be repeated in both lists.
    for (int index : { 53, 54, 79, 49, 50, 62, 63, 64, 83, 59, 60, 69, 0 })
        lfo1->AddParameter (P (index)->GetOrCreateAutomator(), {});
    lfo2 = std::make_unique<AutomationControl> (P (93)->GetOrCreateAutomator(), "Master Volume");
    for (int index : { 94, 1, 51, 61, 80, 84, 9, 10, 11, 31, 32, 33 })
        lfo2->AddParameter (P (index)->GetOrCreateAutomator(), {});
    ColourChildren (*lfo1, LfoColour());
    ColourChildren (*lfo2, LfoColour());

    modSlider = std::make_unique<ModSlider> ("", P (VoridovEvavo::modWheel));
    modSlider->SetSliderName ("Mod");
    modSlider->HideNameLabel();
    polyButton = std::make_unique<ButtonControl> ("Poly");
    polyButton->setClickingTogglesState (true);
    polyButton->addListener (this);
    ToggleColours (*polyButton);
    slideKnob = MakeVoridovKnob ("Slide", P (VoridovEvavo::porta));
    pitchSlider = std::make_unique<PitchSlider> ("", P (VoridovEvavo::pitchBend));
    pitchSlider->SetSliderName ("Pitch");
    pitchSlider->HideNameLabel();
    for (juce::Component* c : { static_cast<juce::Component*> (modSlider.get()), static_cast<juce::Component*> (pitchSlider.get()),
                                static_cast<juce::Component*> (slideKnob.get()) })
        Colour (*c, MixColour());

    auto& mixFilter = instrument.GetMainFilter();
    mixFilterChart = CreateFilterChart (mixFilter);
    // These indexes count within the filter's own parameters, not within the instrument's.
    mixFilterKnobs[0] = MakeVoridovKnob ("Freq", mixFilter.GetManagedParameter (0));
    mixFilterKnobs[1] = MakeVoridovKnob ("Res", mixFilter.GetManagedParameter (1));
    for (auto& knob : mixFilterKnobs)
        Colour (*knob, MixColour());
    mixFilterSelector = std::make_unique<FilterTypeSelector> (&mixFilter);

    stepEditor = CreateGaterGraph (instrument.GetGater());
    stepEditor->setColour (CustomLookAndFeel::blueColourId, LfoColour());
    stepsButton = std::make_unique<ButtonControl> ("16");
    stepsButton->setColour (CustomLookAndFeel::buttonBorderOffColourId, ControlOutlineColour());
    stepsButton->addListener (this);
    stereoButton = std::make_unique<ButtonControl> ("stereo");
    ToggleColours (*stereoButton);
    stereoButton->addListener (this);
    // The selected index is 0 at once, so the UpdateControls call below already finds Drive. The
    // callback that binds the knobs and sends waits for the message loop.
    effectBox->setSelectedItemIndex (0, juce::sendNotificationAsync);

    const char* tabNames[] = { "A", "B", "Mix", "FX", "LFO" };
    for (int t = 0; t < numTabs; ++t)
    {
        tabs[(size_t) t] = std::make_unique<ButtonControl> (tabNames[t]);
        tabs[(size_t) t]->setClickingTogglesState (true);
        tabs[(size_t) t]->setColour (CustomLookAndFeel::buttonBorderOffColourId, ControlOutlineColour());
        tabs[(size_t) t]->addListener (this);
    }

    for (int v = 0; v < numVoices; ++v)
    {
        const auto i = (size_t) v;
        // Adding the voice to tabA relies on tabB being the next enumerator.
        pages[(size_t) (tabA + v)] = { rangeBoxes[i].get(), rangeKnobs[i].get(), waveformBoxes[i].get(), pwmKnobs[i].get(),
                                       envelopes[0][i].get(), envelopes[1][i].get(), envelopes[2][i].get(), envelopes[3][i].get(),
                                       filterSelectors[i].get(), filterCharts[i].get() };
    }
    pages[tabMix] = { levelSliders[0].get(), levelSliders[1].get(), levelSliders[2].get(), mixFilterSelector.get(),
                      mixFilterChart.get(), mixFilterKnobs[0].get(), mixFilterKnobs[1].get(), pitchSlider.get(),
                      modSlider.get(), polyButton.get(), slideKnob.get() };
    pages[tabFx] = { sendSliders[0].get(), sendSliders[1].get(), effectBox.get(), effectSwitch.get(), linkButton.get(),
                     effectKnobs[0].get(), effectKnobs[1].get(), stepEditor.get(), stepsButton.get(), stereoButton.get() };
    pages[tabLfo] = { lfo1.get(), lfo2.get() };

    for (auto& tab : tabs)
        addAndMakeVisible (*tab);
    // The children are added hidden and UpdateControls shows those of the lit tab. A control left
    // out of the pages would have no parent and would not appear.
    for (auto& page : pages)
        for (auto* c : page)
            addChildComponent (c);

    setName ("VoridovEvavo");
    UpdateControls();
    const auto& m = Metrics();
    // A starting size: resized works out the width and height from the controls it has placed and
    // sets them if they differ.
    setSize ((int) (voridovInitialWidth * m.scale), m.innerMargin + 4 * (m.marginSize + m.controlHeight) + m.spacingSize);
    {
        const juce::MessageManagerLock mml;
        lfo1->addChangeListener (this);
        lfo2->addChangeListener (this);
    }
    // The notification is synchronous, so buttonClicked runs before this returns: it puts the
    // other tabs off, lays out the editor and shows the Mix page.
    tabs[tabMix]->setToggleState (true, juce::sendNotificationSync);
}

VoridovEvavoUI::~VoridovEvavoUI()
{
    TB_ASSERT_MESSAGE_THREAD;
    // The instrument outlives the editor, and a listener left on it would be called after the
    // editor is gone.
    instrument.removeChangeListener (this);
    lfo1->removeChangeListener (this);
    lfo2->removeChangeListener (this);
    // The lists hold bare pointers, so they are emptied before the owners below let the controls
    // go.
    for (auto& page : pages)
        page.clear();
    // A destroyed component takes itself out of its parent, so the editor's child list needs no
    // clearing of its own.
    for (auto& t : tabs) t.reset();
    lfo2.reset();
    lfo1.reset();
    mixFilterSelector.reset();
    for (auto& k : mixFilterKnobs) k.reset();
    mixFilterChart.reset();
    stereoButton.reset();
    stepsButton.reset();
    stepEditor.reset();
    for (auto& l : levelSliders) l.reset();
    for (auto& c : filterCharts) c.reset();
    for (auto& s : filterSelectors) s.reset();
    for (auto& stage : envelopes)
        for (auto& s : stage) s.reset();
    for (auto& w : waveformBoxes) w.reset();
    for (auto& k : pwmKnobs) k.reset();
    for (auto& k : rangeKnobs) k.reset();
    for (auto& r : rangeBoxes) r.reset();
    slideKnob.reset();
    polyButton.reset();
    pitchSlider.reset();
    modSlider.reset();
    linkButton.reset();
    effectSwitch.reset();
    for (auto& s : sendSliders) s.reset();
    for (auto& k : effectKnobs) k.reset();
    effectBox.reset();
}

// Linked sends put both sliders on sendA: with Drive both then move parameter 9, while unlinked
// the second one moves 10. The link button is set without a notification, since its click is one
// of the ways into this method.
void VoridovEvavoUI::BindSends (int sendA, int sendB)
{
    const bool linked = instrument.IsLinkFxMix();
    linkButton->setToggleState (linked, juce::dontSendNotification);
    sendSliders[0]->SetParameter (P (sendA));
    sendSliders[1]->SetParameter (P (linked ? sendA : sendB));
}

// buttonClicked picks one of these four after the link has changed; comboBoxChanged goes to
// BindSends directly with the row it has already looked up.
void VoridovEvavoUI::BindDriveControls() { BindSends (voridovEffects[drive].sendA, voridovEffects[drive].sendB); }
void VoridovEvavoUI::BindDelayControls() { BindSends (voridovEffects[delay].sendA, voridovEffects[delay].sendB); }
void VoridovEvavoUI::BindFlangerControls() { BindSends (voridovEffects[flanger].sendA, voridovEffects[flanger].sendB); }
void VoridovEvavoUI::BindReverbControls() { BindSends (voridovEffects[reverb].sendA, voridovEffects[reverb].sendB); }

void VoridovEvavoUI::UpdateControls()
{
    // The instrument is told 1, 2 or 3 for the A, B and Mix pages and 0 for the FX and LFO pages.
    instrument.SetShownPage (IsTabOn (tabA) ? 1 : IsTabOn (tabB) ? 2 : IsTabOn (tabMix) ? 3 : 0);
    for (int t = 0; t < numTabs; ++t)
        for (auto* c : pages[(size_t) t])
            c->setVisible (IsTabOn (t));

    switch (effectBox->getSelectedItemIndex())
    {
        case drive: effectSwitch->setToggleState (instrument.GetOverdrive(), juce::dontSendNotification); break;
        // This and the flanger's line notify. If the state changes, buttonClicked hands the same
        // value to the instrument and calls UpdateControls again; that inner pass finds the button
        // in agreement, JUCE sends nothing for an unchanged state, and the recursion ends.
        case delay: effectSwitch->setToggleState (instrument.GetDelaySync(), juce::sendNotificationSync); break;
        case flanger: effectSwitch->setToggleState (instrument.GetFlangerSync(), juce::sendNotificationSync); break;
        case reverb: effectSwitch->setToggleState (P (reverbWideSwitch)->GetValueAsDouble() != 0.0, juce::dontSendNotification); break;
        default: break;
    }
    linkButton->setToggleState (instrument.IsLinkFxMix(), juce::dontSendNotification);
    for (int v = 0; v < numVoices; ++v)
        waveformBoxes[(size_t) v]->SetSelectedItemIndex (instrument.GetOscillatorWaveform (v));

    auto& gater = instrument.GetGater();
    const bool stereo = gater.GetManagedParameter (2)->GetValueAsDouble() != 0.0;
    stereoButton->setToggleState (stereo, juce::dontSendNotification);
    // The text serves as state: buttonClicked compares it with "stereo", and the steps button's
    // text with "8", "16" and "32". Rewording a label here means changing those comparisons too.
    stereoButton->setButtonText (stereo ? "stereo" : "mono");
    stepsButton->setButtonText (juce::String (gater.GetNumOfSteps()));
    stepEditor->repaint();

    // The Poly button shows the number of voices the first synth really has, not the parameter a
    // click on it writes. The slide knob is enabled with a single voice and disabled from two
    // upwards.
    const int voices = instrument.GetSynth (0).getNumVoices();
    polyButton->setToggleState (voices > 1, juce::dontSendNotification);
    slideKnob->setEnabled (voices < 2);

    lfo1->UpdateControls();
    lfo2->UpdateControls();
    repaint();
}

void VoridovEvavoUI::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    for (int t = 0; t < numTabs; ++t)
        if (button == tabs[(size_t) t].get())
        {
            // The tabs act as a radio group by hand. A click on the lit tab has just toggled it
            // off, and this turns it on again. The changes are silent, so they do not come back
            // here.
            for (int other = 0; other < numTabs; ++other)
                tabs[(size_t) other]->setToggleState (other == t, juce::dontSendNotification);
            resized();
        }

    auto& gater = instrument.GetGater();
    auto* stereoParameter = gater.GetManagedParameter (2);
    if (button == effectSwitch.get())
    {
        const bool on = effectSwitch->getToggleState();
        switch (effectBox->getSelectedItemIndex())
        {
            case drive:
                // Overdrive is told twice, as parameter 15 and as the instrument's own flag;
                // UpdateControls reads the flag, so the parameter alone would not be enough to
                // keep the switch lit.
                P (overdriveSwitch)->SetNormalisedValueWithNotification (on ? 1.0 : 0.0, ParameterValueObject::notifyAll);
                instrument.SetOverdrive (on);
                break;
            case delay: instrument.SetDelaySync (on); break;
            case flanger: instrument.SetFlangerSync (on); break;
            case reverb: P (reverbWideSwitch)->SetNormalisedValueWithNotification (on ? 1.0 : 0.0, ParameterValueObject::notifyAll); break;
            default: break;
        }
    }
    else if (button == linkButton.get())
    {
        // The flag is stored before the sends are rebound, because BindSends asks the instrument
        // for it.
        instrument.SetLinkFxMix (linkButton->getToggleState());
        switch (effectBox->getSelectedItemIndex())
        {
            case drive: BindDriveControls(); break;
            case delay: BindDelayControls(); break;
            case flanger: BindFlangerControls(); break;
            case reverb: BindReverbControls(); break;
            default: break;
        }
    }
    else if (button == stepsButton.get())
    {
        // The clicks cycle through 8, 16 and 32; any other text leads to 8 as well.
        const auto text = stepsButton->getButtonText();
        // Stereo allows at most 16 steps.
        const int steps = text == "8" ? 16 : text == "16" ? 32 : 8;
        // Going to 32 steps gives up stereo first, so the gater is already mono when the new count
        // reaches it.
        if (steps == 32 && stereoButton->getButtonText() == "stereo")
        {
            stereoButton->setButtonText ("mono");
            stereoParameter->SetValue (0, ParameterValueObject::notifyAll);
        }
        stepsButton->setButtonText (juce::String (steps));
        gater.SetNumOfSteps (steps);
    }
    else if (button == stereoButton.get())
    {
        if (stereoButton->getButtonText() == "stereo")
        {
            stereoButton->setButtonText ("mono");
            stereoParameter->SetValue (0, ParameterValueObject::notifyAll);
        }
        else
        {
            stereoButton->setButtonText ("stereo");
            stereoParameter->SetValue (1, ParameterValueObject::notifyAll);
            // The same limit from the other side: turning stereo on at 32 steps drops the count to
            // 16, while 8 and 16 stay as they are.
            if (stepsButton->getButtonText() == "32")
            {
                stepsButton->setButtonText ("16");
                gater.SetNumOfSteps (16);
            }
        }
    }
    else if (button == polyButton.get())
        P (VoridovEvavo::monoPoly)->SetValue (polyButton->getToggleState() ? 1 : 0, ParameterValueObject::notifyAll);
    // Reached for every button, so what is shown comes from the instrument's present state and not
    // from what the click asked for.
    UpdateControls();
}

void VoridovEvavoUI::comboBoxChanged (juce::ComboBox* box)
{
    for (int v = 0; v < numVoices; ++v)
        if (box == rangeBoxes[(size_t) v].get())
        {
            // The index is -1 with nothing selected; the check below lets 0 to 2 through, and
            // otherwise the knob keeps its binding.
            const int index = box->getSelectedItemIndex();
            if (juce::isPositiveAndBelow (index, 3))
            {
                auto& knob = *rangeKnobs[(size_t) v];
                // Cents (index 2) on voice B (v = 1) gives 52 + 10 + 2 = 64. The knob is one view
                // of three parameters, and the two it leaves keep their values.
                knob.SetParameter (P (octaveOf + oscillatorStride * v + index));
                knob.SetKnobName (index == 0 ? "octave" : index == 1 ? "semi" : "cent");
            }
        }
    if (box == effectBox.get())
    {
        const int index = effectBox->getSelectedItemIndex();
        if (juce::isPositiveAndBelow (index, (int) numEffects))
        {
            const auto& binding = voridovEffects[(size_t) index];
            // The table decides which knob takes what: Delay puts parameter 21 on the first knob
            // and 20 on the second.
            for (auto [knob, parameter] : { std::pair<CustomKnob*, int> { effectKnobs[0].get(), binding.knob1 }, { effectKnobs[1].get(), binding.knob2 } })
            {
                knob->SetParameter (P (parameter));
                knob->SetKnobName (InstrumentEffectBinding::KnobName (*P (parameter)));
            }
            effectSwitch->setButtonText (binding.switchText);
            BindSends (binding.sendA, binding.sendB);
        }
    }
    UpdateControls();
}

// Unlike the other callbacks, this one does not end in UpdateControls, so a drag does not refresh
// the whole editor at each movement.
void VoridovEvavoUI::sliderValueChanged (juce::Slider* slider)
{
    for (int v = 0; v < numVoices; ++v)
    {
        // One knob serves octaves, semitones and cents, so the oscillator is retuned whichever of
        // them it stands on.
        if (slider == rangeKnobs[(size_t) v].get())
            instrument.RetuneOscillator (v);
        // The knob counts in hundredths and the waveform picture takes a fraction: 50 becomes 0.5.
        if (slider == pwmKnobs[(size_t) v].get())
            waveformBoxes[(size_t) v]->SetPulseWidth ((float) (slider->getValue() / 100.0));
    }
}

void VoridovEvavoUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // A change from a waveform box is written to the instrument first. One from the instrument or
    // an LFO widget matches no box and leads straight to the refresh.
    for (int v = 0; v < numVoices; ++v)
        if (source == waveformBoxes[(size_t) v].get())
            instrument.SetOscillatorWaveform (v, waveformBoxes[(size_t) v]->GetSelectedItemIndex());
    UpdateControls();
}

void VoridovEvavoUI::resized()
{
    // The tabs are the last controls the constructor makes and the first the destructor releases,
    // so a null tab means that others may be missing.
    if (tabs[0] == nullptr || lfo2 == nullptr)
        return;
    const auto& m = InstrumentEditorSkin::Metrics();
    const int D = m.innerMargin, P = m.marginSize, H = m.controlHeight, W = m.wideControlWidth, V = m.controlWidth;
    const int K = m.knobSize, N = m.effectControlWidth, L = m.spacingSize, C = m.baseUnit;
    // T is the height of the bars and F that of the charts and selectors beside them; with H = 20
    // and L = 20, F is 80, T is 100 and the chart width Q is 90. G separates neighbouring panels:
    // 2 P for the margins paint adds to their contents, and D between the frames.
    const int x0 = P + D, y0 = 2 * P + H, T = 4 * H + L, F = 4 * H, Q = juce::roundToInt (0.9 * T), G = 2 * P + D;
    const double scale = m.scale;

    tabs[tabA]->setBounds (x0, y0, W / 2, H);
    tabs[tabB]->setBounds (x0 + W / 2, y0, W / 2, H);
    // A and B share the first row at half width each, so Mix, at index 2, goes to row 1 and LFO to
    // row 3. The four rows together are as high as F.
    for (int t = tabMix; t < numTabs; ++t)
        tabs[(size_t) t]->setBounds (x0, y0 + (t - 1) * H, W, H);
    // The left edge of the content on every page. The pages may overlap because one is shown at a
    // time.
    const int X = tabs[tabB]->getRight() + G;

    for (int v = 0; v < numVoices; ++v)
    {
        const auto i = (size_t) v;
        rangeBoxes[i]->setBounds (X, y0, W, H);
        rangeKnobs[i]->setBounds (X + P, (int) (22 * scale + rangeBoxes[i]->getBottom()), N, N);
        waveformBoxes[i]->setBounds (rangeBoxes[i]->getRight(), y0, W, H);
        pwmKnobs[i]->setBounds (waveformBoxes[i]->getX() + P, (int) (22 * scale + waveformBoxes[i]->getBottom()), N, N);
        for (int s = 0; s < 4; ++s)
            envelopes[(size_t) s][i]->setBounds (waveformBoxes[i]->getRight() + G + s * K, y0, K, T);
        filterSelectors[i]->setBounds (envelopes[3][i]->getRight() + G, y0, V, F);
        filterCharts[i]->setBounds (filterSelectors[i]->getX() + V + P, y0, Q, F);
    }

    // From here the positions are chained: a control takes its place from the edge of an earlier
    // one, so these lines cannot be reordered freely.
    for (int i = 0; i < 3; ++i)
        levelSliders[(size_t) i]->setBounds (X + i * K, y0, K, T);
    mixFilterSelector->setBounds (levelSliders[2]->getRight() + G, y0, V, F);
    mixFilterChart->setBounds (mixFilterSelector->getRight() + P, y0, Q, F);
    mixFilterKnobs[0]->setBounds (mixFilterChart->getRight() + P, y0, K, K);
    mixFilterKnobs[1]->setBounds (mixFilterKnobs[0]->getX(), (int) (1.45 * K + y0), K, K);
    // The cutoff has grown by its name; its name ends where the resonance knob begins.
    mixFilterKnobs[0]->setSize (K, juce::jmin (mixFilterKnobs[0]->getHeight(), mixFilterKnobs[1]->getY() - y0));
    polyButton->setBounds (mixFilterKnobs[1]->getRight() + G, y0, W, H);
    slideKnob->setBounds (juce::Rectangle<int> (K, K).withCentre ({ polyButton->getX() + W / 2, polyButton->getBottom() + K }));
    pitchSlider->setBounds (polyButton->getRight(), y0, K, T);
    modSlider->setBounds (pitchSlider->getRight(), y0, K, T);

    effectBox->setBounds (X, y0, W, H);
    effectSwitch->setBounds (X, effectBox->getBottom(), W, H);
    linkButton->setBounds (X, effectSwitch->getBottom(), W, H);
    effectKnobs[0]->setBounds (effectBox->getRight() + D, y0, K, K);
    effectKnobs[1]->setBounds (effectKnobs[0]->getX(), effectKnobs[0]->getBottom() + D, K, K);
    sendSliders[0]->setBounds (effectKnobs[0]->getRight() + D, y0, K, T);
    sendSliders[1]->setBounds (sendSliders[0]->getRight(), y0, K, T);
    stepsButton->setBounds (sendSliders[1]->getRight() + G, y0, C, H);
    stereoButton->setBounds (stepsButton->getX(), y0 + H + D, C, H);
    // Moved but not sized: the step editor keeps its own size, and its right edge counts in the
    // width worked out below.
    stepEditor->setTopLeftPosition (stepsButton->getRight(), y0);
    // The knobs' names are wider than a knob: each knob takes the spacing on both sides, its
    // dial where it was.
    for (auto& knob : effectKnobs)
        knob->setBounds (knob->getBounds().withSizeKeepingCentre (K + D, knob->getHeight()));

    // Half the room to the right of X. With a width of 1010, X = 150, P = 10 and D = 5 it is (1010
    // - 150 - 40 - 5) / 2 = 407.5, cut to 407. It is kept in a member because paint draws the LFO
    // panels from it.
    lfoWidth = (int) ((float) (getWidth() - X - 4 * P - D) * 0.5f);
    lfo1->setBounds (X, y0, lfoWidth, F);
    lfo2->setBounds (X + lfoWidth + G, y0, lfoWidth, F);
    // The graph is as wide as the room leaves, so that the knobs stay inside the panel.
    for (auto* lfo : { lfo1.get(), lfo2.get() })
        lfo->SetControlWidth (juce::jmin ((int) (W * 1.95), AutomationControl::GraphWidthWithin (lfoWidth)));
    // The widgets size themselves around their graph; the editor's width follows the room it
    // gave the second one, so that the passes shrink towards the other pages' width.
    const int lfoRight = X + lfoWidth + G + lfoWidth;

    // The right edges of the Mix, FX and LFO pages are compared whichever tab is lit, hidden
    // controls being laid out as well.
    const int width = P + juce::jmax (modSlider->getRight(), stepEditor->getRight(), lfoRight) + D;
    const int height = tabs[tabLfo]->getBottom() + 2 * P;
    // setSize runs resized again with the new width. In the example above lfoRight is 150 + 407 +
    // 25 + 407 = 989, so if that page is the widest the width becomes 10 + 989 + 5 = 1004 and
    // another pass follows. A pass takes off P - D and the pixel lost in halving, so P has to be
    // larger than D for the shrinking; it ends when another page is the widest.
    if (width != getWidth() || height != getHeight())
        setSize (width, height);
}

void VoridovEvavoUI::paint (juce::Graphics& g)
{
    using namespace InstrumentEditorSkin;
    const auto& m = Metrics();
    const int D = m.innerMargin, P = m.marginSize, H = m.controlHeight, W = m.wideControlWidth, L = m.spacingSize;
    const int panelHeight = D + 2 * P + 4 * H + L;
    const auto body = PanelBodyColour();
    const auto none = juce::Colours::transparentBlack;
    // A panel has no fixed place: it starts from its anchor control and is as wide as the distance
    // to the given right edge plus a margin on both sides, so it follows whatever resized has
    // done.
    const auto panel = [&] (juce::Component& anchor, int right, const juce::String& title, juce::Colour section) {
        DrawInstrumentPanel (g, anchor, right - anchor.getX() + 2 * P, panelHeight, title, section, body, none);
    };

    // The background is filled when the editor is higher than 320 at scale 1; at or below that
    // height the panels are drawn without it.
    if (getHeight() > (int) (320 * m.scale))
        g.fillAll (EditorBackgroundColour());
    DrawInstrumentPanel (g, *tabs[tabA], W + 2 * P, panelHeight, "Select", SelectPanelColour(), body, none);

    // One control answers for its page here and in the tests below, because UpdateControls shows
    // or hides a page's controls together.
    for (int v = 0; v < numVoices; ++v)
        if (rangeBoxes[(size_t) v]->isVisible())
        {
            const auto i = (size_t) v;
            const auto section = v == 0 ? OscillatorAColour() : OscillatorBColour();
            panel (*rangeBoxes[i], waveformBoxes[i]->getRight(), v == 0 ? "Voice A" : "Voice B", section);
            panel (*envelopes[0][i], envelopes[3][i]->getRight(), "Volume ADSR", section);
            panel (*filterSelectors[i], filterCharts[i]->getRight(), "Filter", section);
        }
    if (levelSliders[0]->isVisible())
    {
        panel (*levelSliders[0], levelSliders[2]->getRight(), "Voice Mix", MixColour());
        panel (*mixFilterSelector, mixFilterKnobs[1]->getRight(), "Filter", MixColour());
        panel (*polyButton, modSlider->getRight(), "Mode", MixColour());
    }
    if (lfo1->isVisible())
    {
        // The panel takes the room reserved in resized, not the widget's own width, which the
        // widget settles itself around its graph.
        DrawInstrumentPanel (g, *lfo1, lfoWidth + 2 * P, panelHeight, "LFO 1", LfoColour(), body, none);
        DrawInstrumentPanel (g, *lfo2, lfoWidth + 2 * P, panelHeight, "LFO 2", LfoColour(), body, none);
    }
    if (effectBox->isVisible())
    {
        panel (*effectBox, sendSliders[1]->getRight(), "Effects", EffectsColour());
        panel (*stepsButton, stepEditor->getRight(), "Gater", EffectsColour());
    }
}
