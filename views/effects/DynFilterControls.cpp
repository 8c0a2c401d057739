/*
 * Lets the user pick a filter design by family and type and shows the band's parameters for it. A
 * choice in either box passes through comboBoxChanged to ApplyDesign, which builds the design,
 * carries the old settings over, installs it and records the pair; UpdateControls then renames and
 * refreshes the knobs. The type last chosen is remembered, because refilling the type box loses
 * its selection.
 */
#include "views/effects/DynFilterControls.h"

#include "effects/BandDesigns.h"

DynFilterControls::DynFilterControls (DynFilterProcessor& processor) : juce::AudioProcessorEditor (processor), band (processor)
{
    setName ("tt filter control");
    band.addChangeListener (this);
    int numFamilies = 0;
    const int* familyIds = BandDesigns::GetFamilyIds (numFamilies);
    for (int f = 0; f < numFamilies; ++f)
        familyBox.addItem (BandDesigns::GetFamilyName (familyIds[f]), familyIds[f]);
    // The band's recorded pair is shown as it is: opening installs nothing.
    const auto record = band.GetDesignRecord();
    familyBox.setSelectedId (record.family, juce::dontSendNotification);
    FillTypes (record.family);
    typeBox.setSelectedId (record.type, juce::dontSendNotification);
    // Read back from the box, so it is 0 when the recorded type is not in the family's list.
    lastTypeId = typeBox.getSelectedId();
    familyBox.addListener (this);
    typeBox.addListener (this);
    addAndMakeVisible (familyBox);
    addAndMakeVisible (typeBox);

    for (int i = 0; i < DynFilterProcessor::numBandParameters; ++i)
    {
        auto* parameter = band.GetManagedParameter (i);
        auto knob = std::make_unique<CustomKnob> (parameter->GetName(), parameter);
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        addAndMakeVisible (*knob);
        knobs[(size_t) i] = std::move (knob);
    }
    display = std::make_unique<DynFilterDisplay> (band);
    display->SetParameters (band.GetManagedParameter (0), band.GetManagedParameter (1));
    addAndMakeVisible (*display);
    // The knobs and the display must exist by now, as resized dereferences them.
    setSize (500, 200);
    UpdateControls();
}

DynFilterControls::~DynFilterControls()
{
    band.removeChangeListener (this);
    familyBox.removeListener (this);
    typeBox.removeListener (this);
    display.reset();
    for (auto k = knobs.rbegin(); k != knobs.rend(); ++k)
        k->reset();
}

// Leaves the box without a selection and tells no listener; the caller selects a type afterwards.
void DynFilterControls::FillTypes (int family)
{
    typeBox.clear (juce::dontSendNotification);
    int count = 0;
    const auto* types = BandDesigns::GetTypes (family, count);
    for (int i = 0; i < count; ++i)
        typeBox.addItem (types[i].text, types[i].id);
}

void DynFilterControls::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &familyBox)
    {
        // The type stays where the new family has it, else the family's first.
        const int family = familyBox.getSelectedId();
        FillTypes (family);
        // With type 3 selected, a family that has a type 3 keeps it, and one that lacks it falls
        // back to id 1.
        typeBox.setSelectedId (lastTypeId != 0 && BandDesigns::HasType (family, lastTypeId) ? lastTypeId : 1, juce::dontSendNotification);
    }
    lastTypeId = typeBox.getSelectedId();
    ApplyDesign();
}

void DynFilterControls::ApplyDesign()
{
    const int family = familyBox.getSelectedId(), type = typeBox.getSelectedId();
    // Built here, outside the band's lock; it takes the settings of the installed design (by
    // parameter id, within its own ranges) under the lock.
    if (auto design = BandDesigns::Create (family, type, true))
    {
        {
            // The lock covers the reading of the installed design and is released before
            // SetFilter. With none installed, the new design keeps the settings it was created
            // with.
            const juce::ScopedLock sl (band.GetProcessingLock());
            if (const auto* installed = band.GetFilter())
                design->copyParamsFrom (*installed);
        }
        band.SetFilter (std::move (design));
        band.SetDesignRecord (family, type);
        // Must precede UpdateControls, which copies the parameters' names to the knobs.
        band.UpdateParameterLabels();
    }
    UpdateControls();
}

void DynFilterControls::UpdateControls()
{
    for (int i = 0; i < DynFilterProcessor::numBandParameters; ++i)
    {
        auto& knob = *knobs[(size_t) i];
        auto* parameter = band.GetManagedParameter (i);
        knob.SetKnobName (parameter->GetName());
        knob.RefreshFromParameter();
    }
    lastTypeId = typeBox.getSelectedId();
    resized();
    repaint();
}

void DynFilterControls::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

void DynFilterControls::resized()
{
    // The band editor's fixed layout; the boxes span the knob column, so that the names fit.
    familyBox.setBounds (5, 25, 130, 20);
    typeBox.setBounds (5, 55, 130, 20);
    for (int i = 0; i < DynFilterProcessor::numBandParameters; ++i)
        knobs[(size_t) i]->setBounds (5 + 45 * i, 100, 40, 50);
    // At the initial 500 by 200 this gives the display 355 by 165; the boxes and knobs keep their
    // size when the editor changes.
    display->setBounds (140, 15, getWidth() - 145, getHeight() - 35);
}
