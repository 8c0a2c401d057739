/*
 * Builds and runs the sampler's editor window, which shows one of four pages (filter, two LFOs,
 * effects) beside a column of page buttons. The constructor creates the controls for all the pages
 * at once, and the lists in pages decide which of them are visible. Clicks, selector changes and
 * change messages from the sampler or the LFO controls go to the matching object first and then
 * through RefreshControls, which reads the state back, shows the current page, lays out and
 * repaints. The page buttons' toggle states are the sole record of the shown page. Painting takes
 * its panel positions from the children's bounds, so layout has to come before it.
 */
#include "instruments/editors/ElectroSamplerUI.h"

#include "instruments/editors/InstrumentEditorSkin.h"
#include "instruments/editors/InstrumentEffectBinding.h"
#include "platform/Threading.h"
#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorPaint.h"
#include "views/effects/FilterControls.h"

namespace
{
// The excluded words win over "composer": "Composer Strings" gives true, "Composer Bass" gives
// false.
bool IsComposerName (const juce::String& name)
{
    return name.containsIgnoreCase ("composer") && ! name.containsIgnoreCase ("guitar")
           && ! name.containsIgnoreCase ("organ") && ! name.containsIgnoreCase ("bass");
}

constexpr int composerType = 25;

std::unique_ptr<CustomKnob> MakeKnob (const juce::String& name, ParameterValueObject* parameter, juce::Colour colour)
{
    auto knob = std::make_unique<CustomKnob> (name, parameter);
    knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob->setColour (juce::Slider::rotarySliderFillColourId, colour);
    return knob;
}
} // namespace

ElectroSamplerUI::ElectroSamplerUI (ElectroSamplerAP& instrument) : juce::AudioProcessorEditor (instrument), sampler (instrument)
{
    TB_ASSERT_MESSAGE_THREAD;
    using namespace InstrumentEditorSkin;
    const auto& metrics = Metrics();
    // The colour choice below reads getName(), so the name has to be set before it.
    setName (sampler.getName());

    // The composer bank has colours of its own. Its stored name is a made-up word, so the type
    // decides as well as a name that says "composer".
    editorColour = SamplerColour();
    shadeColour = editorColour.darker (0.5f);
    knobColour = SamplerKnobColour();
    // The type is tested first, so a type 25 instrument gets the composer colours even when its
    // name holds an excluded word such as "organ".
    if (sampler.GetPluginType() == composerType || IsComposerName (getName()))
    {
        editorColour = ComposerColour();
        shadeColour = ComposerShadeColour();
    }
    setColour (CustomLookAndFeel::buttonColourId, editorColour);

    auto P = [this] (int index) { return sampler.GetManagedParameter (index); };
    attackKnob = MakeKnob ("Attack", P (ElectroSamplerAP::attack), knobColour);
    releaseKnob = MakeKnob ("Release", P (ElectroSamplerAP::release), knobColour);
    auto& effects = sampler.GetEffects();
    // Both knobs start on the bit crusher's first two parameters. They are reused for whichever
    // effect is selected, since comboBoxChanged passes these same knobs to Bind.
    p1 = MakeKnob ("p1", effects.bitCrusher.GetManagedParameter (0), knobColour);
    p2 = MakeKnob ("p2", effects.bitCrusher.GetManagedParameter (1), knobColour);

    mixBars = InstrumentEffectBinding::MakeMixBars (sampler);
    for (auto& bar : mixBars)
        bar->setColour (juce::Slider::rotarySliderFillColourId, shadeColour);
    effectSelector = InstrumentEffectBinding::MakeSelector();
    effectSelector->addListener (this);

    effectSwitch = std::make_unique<ButtonControl> ("fx");
    // The button flips its own state before its listeners are called, so buttonClicked can read
    // getToggleState() as the new value.
    effectSwitch->setClickingTogglesState (true);
    effectSwitch->addListener (this);

    // Automators are made here, on the message thread, never in a block.
    lfo1 = std::make_unique<AutomationControl> (P (ElectroSamplerAP::filterFreq)->GetOrCreateAutomator(), "Filter");
    lfo1->setName ("Filter");
    lfo1->AddParameter (P (ElectroSamplerAP::lfo2Freq)->GetOrCreateAutomator(), "LFO2 Rate");
    lfo1->AddParameter (P (ElectroSamplerAP::lfo2Amp)->GetOrCreateAutomator(), "LFO2 Depth");
    lfo1->setColour (CustomLookAndFeel::buttonColourId, editorColour);
    // The second LFO modulates the depth and rate of whichever of these runs: their automators
    // get automators of their own here, as the block only uses them.
    for (int index : { (int) ElectroSamplerAP::filterFreq, (int) ElectroSamplerAP::lfo2Freq, (int) ElectroSamplerAP::lfo2Amp })
    {
        // The result is used without a null test. That holds because the construction of lfo1 and
        // its two AddParameter calls have just created automators for these three parameters, so
        // this loop must stay after them.
        auto* automator = P (index)->GetAutomator();
        automator->GetDepthParameter()->GetOrCreateAutomator();
        automator->GetSpeedParameter()->GetOrCreateAutomator();
    }
    lfo2 = std::make_unique<AutomationControl> (P (ElectroSamplerAP::masterVolume)->GetOrCreateAutomator(), "Volume");
    lfo2->setName ("Volume");
    lfo2->AddParameter (P (ElectroSamplerAP::masterPan)->GetOrCreateAutomator(), "");
    lfo2->AddParameter (P (ElectroSamplerAP::pitchMod)->GetOrCreateAutomator(), "");
    lfo2->AddParameter (P (ElectroSamplerAP::filterRes)->GetOrCreateAutomator(), "Filter Res");
    lfo2->setColour (CustomLookAndFeel::buttonColourId, editorColour);

    auto& filter = sampler.GetFilter();
    chart = CreateFilterChart (filter);
    freqKnob = MakeKnob ("Freq", filter.GetManagedParameter (0), knobColour);
    freqKnob->SetKnobName ("Freq");
    resKnob = MakeKnob ("Res", filter.GetManagedParameter (1), knobColour);
    resKnob->SetKnobName ("Res");

    for (int b = 0; b < numFilterTypes; ++b)
    {
        auto button = std::make_unique<ButtonControl> (juce::String());
        button->SetIconPath (FilterShapeIcon (b));
        // Every button but the first also marks its top edge as joined, matching resized(), which
        // stacks them without gaps.
        button->setConnectedEdges (b == 0 ? juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight | juce::Button::ConnectedOnBottom
                                          : juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight | juce::Button::ConnectedOnTop
                                                | juce::Button::ConnectedOnBottom);
        button->setColour (CustomLookAndFeel::buttonBorderOnColourId, SamplerToggleColour());
        button->setColour (CustomLookAndFeel::buttonBorderOffColourId, ControlOutlineColour());
        // No toggling or radio group is set up here. RefreshControls lights the button that
        // matches the filter's current type, so a type changed elsewhere shows up as well.
        button->addListener (this);
        filterTypeButtons[(size_t) b] = std::move (button);
    }

    modSlider = std::make_unique<ModSlider> ("", P (ElectroSamplerAP::modWheel));
    pitchSlider = std::make_unique<PitchSlider> ("", P (ElectroSamplerAP::pitchBend));
    modSlider->SetSliderName ("Mod");
    pitchSlider->SetSliderName ("Pitch");
    for (ModSlider* slider : { static_cast<ModSlider*> (modSlider.get()), static_cast<ModSlider*> (pitchSlider.get()) })
    {
        slider->HideNameLabel();
        slider->setColour (juce::Slider::rotarySliderFillColourId, shadeColour);
    }
    // Replaces the mod wheel parameter given at construction when LFO 2's selected target has an
    // automator. It needs both lfo2 and modSlider to exist.
    BindModSliderToLfo2Depth();

    lfo1->addChangeListener (this);
    lfo2->addChangeListener (this);
    sampler.addChangeListener (this);
    // Asynchronous delivery puts comboBoxChanged, and the Bind inside it, after the constructor
    // has returned.
    effectSelector->setSelectedItemIndex (0, juce::sendNotificationAsync);

    const char* pageNames[] = { "Filter", "LFO 1", "LFO 2", "Effects" };
    for (int page = 0; page < numPages; ++page)
    {
        auto button = std::make_unique<ButtonControl> (pageNames[page]);
        button->setClickingTogglesState (true);
        // The shared group keeps one page button on at a time, and clicking the lit one leaves it
        // on.
        button->setRadioGroupId (pageGroup);
        button->addListener (this);
        pageButtons[(size_t) page] = std::move (button);
    }

    // The lists hold plain pointers, while the unique_ptr members own the controls. Replacing a
    // control later would mean updating its entry here too. A control missing from these lists is
    // neither added as a child nor shown.
    pages[filterPage] = { pitchSlider.get(), modSlider.get(), chart.get(), freqKnob.get(), resKnob.get() };
    for (auto& button : filterTypeButtons)
        pages[filterPage].push_back (button.get());
    pages[filterPage].push_back (attackKnob.get());
    pages[filterPage].push_back (releaseKnob.get());
    pages[lfo1Page] = { lfo1.get() };
    pages[lfo2Page] = { lfo2.get() };
    pages[effectsPage] = { mixBars[0].get(), mixBars[1].get(), mixBars[2].get(), mixBars[3].get(),
                           p1.get(), p2.get(), effectSelector.get(), effectSwitch.get() };

    // JUCE finds the other buttons of a radio group among the children of the same parent, so the
    // page buttons must be added before one is switched on below.
    for (auto& button : pageButtons)
        addAndMakeVisible (*button);
    // Added hidden. RefreshControls makes the current page's controls visible.
    for (auto& page : pages)
        for (auto* c : page)
            addChildComponent (c);

    chart->setColour (CustomLookAndFeel::buttonColourId, ChartBackgroundColour());
    // The synchronous notification runs buttonClicked, and so RefreshControls and resized(),
    // before this call returns. Every control and page list they touch must be complete by now.
    // The editor has no size yet, and setSize below lays it out again.
    pageButtons[filterPage]->setToggleState (true, juce::sendNotificationSync);

    // The height leaves two margins under the four rows. With a spacing of 16, a margin of 4 and a
    // control height of 20 it is 16 + 80 + 16 = 112: rows start at 2 * 4 + 16 = 24, end at 104,
    // and 8 remain.
    setSize ((int) (710 * metrics.scale), metrics.spacingSize + 4 * metrics.controlHeight + 4 * metrics.marginSize);
    RefreshControls();
}

// Listeners are detached first, while both LFO controls still exist and before any control goes.
// From the first reset on, pages holds pointers to destroyed controls, so nothing here may call
// RefreshControls.
ElectroSamplerUI::~ElectroSamplerUI()
{
    TB_ASSERT_MESSAGE_THREAD;
    sampler.removeChangeListener (this);
    lfo1->removeChangeListener (this);
    lfo2->removeChangeListener (this);
    modSlider.reset();
    pitchSlider.reset();
    lfo2.reset();
    lfo1.reset();
    effectSwitch.reset();
    for (auto& bar : mixBars)
        bar.reset();
    p2.reset();
    p1.reset();
    effectSelector.reset();
    for (auto& button : filterTypeButtons)
        button.reset();
    resKnob.reset();
    freqKnob.reset();
    chart.reset();
    releaseKnob.reset();
    attackKnob.reset();
    for (auto& button : pageButtons)
        button.reset();
}

// Gives -1 when no page button exists or none is on; paint then draws just the background and the
// "Select" panel.
int ElectroSamplerUI::GetShownPage() const
{
    for (int page = 0; page < numPages; ++page)
        if (pageButtons[(size_t) page] != nullptr && pageButtons[(size_t) page]->getToggleState())
            return page;
    return -1;
}

// Points the mod slider at the depth of whichever target LFO 2 has selected. With no target, or a
// target without an automator, the slider keeps its previous parameter.
void ElectroSamplerUI::BindModSliderToLfo2Depth()
{
    auto* target = lfo2->GetSelectedParameter();
    auto* automator = target != nullptr ? target->GetAutomator() : nullptr;
    if (automator != nullptr)
        modSlider->SetParameter (automator->GetDepthParameter());
}

// Serves the effect switch, the filter type buttons and the page buttons. A page button matches
// neither test and needs no more than the refresh, which reads the new page from the toggle
// states.
void ElectroSamplerUI::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (button == effectSwitch.get())
        InstrumentEffectBinding::SetSwitch (sampler.GetEffects(), effectSelector->getSelectedItemIndex(), effectSwitch->getToggleState());
    // The button's position is not the filter type: filterTypeOfButton translates it, and
    // RefreshControls goes the other way through ButtonOfType. The two mappings must agree or the
    // wrong button lights up.
    for (int b = 0; b < numFilterTypes; ++b)
        if (button == filterTypeButtons[(size_t) b].get())
            sampler.GetFilter().SetFilterType (InstrumentEffectBinding::filterTypeOfButton[(size_t) b]);
    RefreshControls();
}

void ElectroSamplerUI::comboBoxChanged (juce::ComboBox* box)
{
    if (box != effectSelector.get())
        return;
    InstrumentEffectBinding::Bind (sampler.GetEffects(), effectSelector->getSelectedItemIndex(), *p1, *p2, *effectSwitch);
    RefreshControls();
}

// Each LFO control's change updates the other one. A change in LFO 2 may also mean another
// selected target, so the mod slider is bound again. A message from the sampler itself needs just
// the refresh.
void ElectroSamplerUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == lfo1.get())
        lfo2->UpdateControls();
    else if (source == lfo2.get())
    {
        lfo1->UpdateControls();
        BindModSliderToLfo2Depth();
    }
    RefreshControls();
    resized();
}

void ElectroSamplerUI::RefreshControls()
{
    const int lit = FilterControls::ButtonOfType (sampler.GetFilter().GetFilterType());
    for (int b = 0; b < numFilterTypes; ++b)
        filterTypeButtons[(size_t) b]->setToggleState (b == lit, juce::dontSendNotification);
    // Notifying here would re-enter buttonClicked, which writes to the effects and calls this
    // method again.
    effectSwitch->setToggleState (InstrumentEffectBinding::IsSwitchOn (sampler.GetEffects(), effectSelector->getSelectedItemIndex()),
                                  juce::dontSendNotification);
    lfo1->UpdateControls();
    lfo2->UpdateControls();
    for (int page = 0; page < numPages; ++page)
        for (auto* c : pages[(size_t) page])
            c->setVisible (pageButtons[(size_t) page]->getToggleState());
    resized();
    repaint();
}

void ElectroSamplerUI::resized()
{
    // A layout request can arrive while these controls do not exist; there is nothing to place
    // then.
    if (pageButtons[0] == nullptr || modSlider == nullptr)
        return;
    const auto& m = InstrumentEditorSkin::Metrics();
    const int H = m.controlHeight, K = m.knobSize, W = m.wideControlWidth, D = m.innerMargin, P = m.marginSize;
    const int L = m.spacingSize, S = m.borderUnit;
    const int top = 2 * P + L;

    for (int page = 0; page < numPages; ++page)
        pageButtons[(size_t) page]->setBounds (2 * P, L + 2 * P + page * H, W, H);
    const int buttonsRight = pageButtons[0]->getRight();
    const int X = buttonsRight + 2 * P + D;

    // The width left for the LFO control's variable part, chosen so that X + 4 * P + v + W + K
    // equals the editor's width. The lower bound of 4 * H + 3 * P takes over in a narrow editor.
    const int v = juce::jmax (getWidth() - 4 * P - X - W - K, 4 * H + 3 * P);
    for (auto* lfo : { lfo1.get(), lfo2.get() })
    {
        lfo->SetControlWidth (v);
        lfo->setBounds (X, top, 4 * P + v + W + K, 4 * H);
    }

    pitchSlider->setBounds (buttonsRight + 2 * P, top, K, getHeight() - top - P);
    modSlider->setBounds (pitchSlider->getRight(), top, K, pitchSlider->getHeight());
    attackKnob->setBounds (modSlider->getRight() + P, top, K, K);
    releaseKnob->setBounds (attackKnob->getX(), attackKnob->getBottom() + P, K, K);
    for (int b = 0; b < numFilterTypes; ++b)
        filterTypeButtons[(size_t) b]->setBounds (releaseKnob->getRight() + 2 * P, top + b * H, W, H);
    // The chart takes what remains after the knob column. In an editor 710 wide with P = 4 and K =
    // 40 its right edge is 710 - 12 - 40 = 658, and the knobs span 662 to 702, leaving two
    // margins.
    const int chartX = filterTypeButtons[0]->getRight() + P;
    chart->setBounds (chartX, top + S, getWidth() - chartX - 3 * P - K, 4 * H - 2 * S);
    freqKnob->setBounds (chart->getRight() + P, top, K, K);
    resKnob->setBounds (freqKnob->getX(), freqKnob->getBottom() + P, K, K);

    effectSelector->setBounds (X, top, W, H);
    effectSwitch->setBounds (X, effectSelector->getBottom(), W, H);
    p1->setBounds (effectSelector->getRight() + P, top, K, K);
    p2->setBounds (p1->getX(), p1->getBottom(), K, K);
    // Placed from p2's right edge before the knobs are widened below; the other order would push
    // the bars to the right.
    for (int i = 0; i < numEffects; ++i)
        mixBars[(size_t) i]->setBounds (p2->getRight() + P + D + i * K, top, K, 4 * H + L);
    // The knobs' names are wider than a knob: each knob takes its column between the selector
    // and the bars, its dial where it was (the knob has grown by its name already).
    const int column = 2 * (p1->getBounds().getCentreX() - effectSelector->getRight() - D);
    // Widening about the centre keeps the dial in place and puts the left edge D past the
    // selector. With the selector ending at 100, a knob centre of 124 and D = 2, the column is 2 *
    // 22 = 44, from 102 to 146.
    for (auto* knob : { p1.get(), p2.get() })
        knob->setBounds (knob->getBounds().withSizeKeepingCentre (column, knob->getHeight()));
}

void ElectroSamplerUI::PaintCaption (juce::Graphics& g, juce::Rectangle<int> box, const juce::String& text, juce::Colour fill)
{
    const auto& m = InstrumentEditorSkin::Metrics();
    g.setColour (fill);
    g.fillRoundedRectangle (box.toFloat(), m.cornerSize);
    g.setColour (InstrumentEditorSkin::TitleTextColour());
    g.setFont (juce::Font (GetDefaultFontName(), m.fontHeights[1], juce::Font::plain));
    g.drawText (text, box, juce::Justification::centred, false);
}

void ElectroSamplerUI::paint (juce::Graphics& g)
{
    using namespace InstrumentEditorSkin;
    const auto& m = Metrics();
    const int H = m.controlHeight, W = m.wideControlWidth, P = m.marginSize, L = m.spacingSize, S = m.borderUnit;
    const int panelHeight = 2 * P + 4 * H + L;
    g.setColour (editorColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), m.cornerSize);

    DrawInstrumentPanel (g, *pageButtons[0], 2 * P + W, panelHeight, "Select", shadeColour, editorColour, shadeColour);
    switch (GetShownPage())
    {
        case lfo1Page:
            DrawInstrumentPanel (g, *lfo1, lfo1->getWidth() + 2 * P, panelHeight, "LFO 1", shadeColour, PanelBodyColour(), shadeColour);
            break;
        case lfo2Page:
            DrawInstrumentPanel (g, *lfo2, lfo2->getWidth() + 2 * P, panelHeight, "LFO 2", shadeColour, PanelBodyColour(), shadeColour);
            break;
        case filterPage:
        {
            auto& first = *filterTypeButtons[0];
            DrawInstrumentPanel (g, first, resKnob->getRight() + 2 * P - first.getX(), panelHeight, "Filter", shadeColour,
                                 PanelBodyColour(), shadeColour);
            // The caption sits one margin above its slider. As resized() puts the sliders at 2 * P
            // + L, its top comes out at P.
            for (auto* slider : { static_cast<juce::Component*> (pitchSlider.get()), static_cast<juce::Component*> (modSlider.get()) })
                PaintCaption (g, { slider->getX() + S, slider->getY() - L - P, slider->getWidth() - 2 * S, L },
                              TRANS (slider == pitchSlider.get() ? "Pitch" : "Mod"), shadeColour);
            break;
        }
        case effectsPage:
        {
            const int left = mixBars[0]->getX() + S, right = mixBars[numEffects - 1]->getRight() - S;
            PaintCaption (g, { left, mixBars[0]->getY() - L - P, right - left, L }, TRANS ("Effects Mix"), shadeColour);
            // Measured from the dial's centre, because resized() widened p2 to fit its name and
            // getRight() would include that extra width.
            const int knobRight = p2->getBounds().getCentreX() + m.knobSize / 2;
            DrawInstrumentPanel (g, *effectSelector, knobRight + 2 * P - effectSelector->getX(), panelHeight, "Effects",
                                 shadeColour, editorColour, shadeColour);
            break;
        }
        default: break;
    }
}

// Runs after the children are painted, so the outline lies on top of the chart instead of being
// covered by it. The transparent fill keeps the curve visible, and on other pages the chart is
// hidden and needs no outline.
void ElectroSamplerUI::paintOverChildren (juce::Graphics& g)
{
    if (GetShownPage() != filterPage)
        return;
    const auto b = chart->getBounds();
    DrawPanel (g, MakePanelStyle (b.getX(), b.getY(), b.getWidth(), b.getHeight(), juce::Colours::transparentBlack,
                                  InstrumentEditorSkin::ControlOutlineColour()));
}
