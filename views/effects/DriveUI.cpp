/*
 * Connects the drive's parameters to an indicator, two knobs and a toggle. The knobs and the
 * indicator are handed their parameter directly, while the toggle is tied by hand: buttonClicked
 * writes the parameter, and changeListenerCallback reads it back whenever the processor broadcasts
 * a change.
 */
#include "views/effects/DriveUI.h"

#include "ui/CustomLookAndFeel.h"
#include "views/effects/EffectEditorPaint.h"
#include "views/effects/EffectEditorSkin.h"

namespace
{
// Indices into the processor's managed parameters; they must match its order.
constexpr int preGainIndex = 0, hardnessIndex = 1, thresholdIndex = 2, overdriveIndex = 3;

std::unique_ptr<CustomKnob> makeKnob (InternalPlugin& plugin, int index)
{
    auto* parameter = plugin.GetManagedParameter (index);
    auto knob = std::make_unique<CustomKnob> (parameter->GetName(), parameter);
    knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    return knob;
}
} // namespace

DriveUI::DriveUI (DriveProcessor& processor) : juce::AudioProcessorEditor (processor), drive (processor)
{
    setName ("Drive");
    threshold = std::make_unique<LevelIndicator> ("Threshold", drive.GetManagedParameter (thresholdIndex));
    // The readers capture this editor, which owns the indicator they are given to.
    threshold->SetLevelReaders ([this] { return drive.GetOutputLevel (0); }, [this] { return drive.GetOutputLevel (1); });
    addAndMakeVisible (*threshold);
    hardness = makeKnob (drive, hardnessIndex);
    preGain = makeKnob (drive, preGainIndex);
    addAndMakeVisible (*hardness);
    addAndMakeVisible (*preGain);
    overdrive = std::make_unique<ButtonControl> ("overdrive");
    overdrive->setClickingTogglesState (true);
    overdrive->addListener (this);
    addAndMakeVisible (*overdrive);
    // Called directly to take the toggle's first state from the parameter; the argument is not
    // used.
    changeListenerCallback (nullptr);
    const float s = EffectEditorSkin::InitialScale();
    setSize ((int) (600 * s), (int) (230 * s));
    drive.addChangeListener (this);
}

DriveUI::~DriveUI()
{
    // Unregistered before the button goes, because the callback dereferences it.
    drive.removeChangeListener (this);
    overdrive.reset();
    threshold.reset();
    preGain.reset();
    hardness.reset();
}

void DriveUI::buttonClicked (juce::Button*)
{
    drive.GetManagedParameter (overdriveIndex)
        ->SetNormalisedValueWithNotification (overdrive->getToggleState() ? 1.0 : 0.0, ParameterValueObject::notifyAll);
}

void DriveUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Set without a notification, so that following the parameter does not write it again through
    // buttonClicked.
    overdrive->setToggleState (drive.GetManagedParameter (overdriveIndex)->GetValueAsDouble() > 0.0, juce::dontSendNotification);
}

void DriveUI::paint (juce::Graphics& g)
{
    setColour (CustomLookAndFeel::buttonColourId, EffectEditorSkin::EditorColour (EffectEditorSkin::Editor::drive));
    PaintEffectEditorBackground (g, *this);
}

void DriveUI::resized()
{
    const auto metrics = EffectEditorSkin::Metrics();
    const int m = metrics.marginSize, c = metrics.effectControlWidth, t = metrics.spacingSize;
    const int b = metrics.baseUnit, r = metrics.controlHeight;
    threshold->setBounds (m, m, c, 3 * c + t);
    threshold->UpdateNameLabel();
    preGain->setBounds (c + 2 * m, m, c, c);
    hardness->setBounds (c + 2 * m, (int) (1.5 * c + m), c, c);
    overdrive->setBounds (c + 2 * m, hardness->getBottom(), b, r);
    // With m = 10, c = 60, t = 20 and r = 20 the indicator ends at 210 and the button at 180, so
    // the height is 220. The result does not depend on the current size, so the nested resized
    // call settles at once.
    setSize (hardness->getRight() + m, m + juce::jmax (threshold->getBottom(), overdrive->getBottom()));
    repaint();
}
