// The pass-through stand-ins of the embedded effects (see PassThroughEffect.h).

#include "instruments/seams/ChorusProcessor.h"
#include "instruments/seams/DelayProcessor.h"
#include "instruments/seams/FlangerProcessor.h"
#include "instruments/seams/GaterProcessor.h"
#include "instruments/seams/ReverbProcessor.h"

#include "instruments/InstrumentStateNames.h"
#include "plugins/InternalPluginType.h"

namespace
{

} // namespace

//==============================================================================
PassThroughEffect::PassThroughEffect (int typeIndex)
    : InternalPlugin (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo()).withOutput ("Out", juce::AudioChannelSet::stereo())),
      type (typeIndex)
{
}

PassThroughEffect::~PassThroughEffect()
{
    // Runs in the destructor body, while the InternalPlugin base is still whole; after the body
    // ends the base starts to be torn down.
    StopListeningToParameters();
}

// Keeps the rate and sets two channels in and two out, matching the stereo buses given to the
// constructor. An override should call this first, as the gater's does.
void PassThroughEffect::PrepareInternal (double sampleRate, int blockSize)
{
    preparedRate = sampleRate;
    setPlayConfigDetails (2, 2, sampleRate, blockSize);
}

// Builds a parameter and registers it in one step. The order of these calls fixes the index later
// passed to GetManagedParameter, so inserting or moving one shifts those after it. The returned
// pointer allows further set-up, as with the delay's rate.
ParameterValueObject* PassThroughEffect::Add (const juce::String& name, const juce::String& units, double minimum,
                                              double maximum, double skew, double value, bool wholeNumbers)
{
    return AddManagedParameter (MakeInstrumentParameter (name, units, minimum, maximum, skew, value, wholeNumbers), true);
}

//==============================================================================
DelayProcessor::DelayProcessor() : PassThroughEffect (typeDelay)
{
    for (int line = 1; line <= 2; ++line)
    {
        const juce::String n (line);
        Add ("Gain " + n, "dB", -40.0, 0.0, 1.0, -10.0);
        Add ("Feedback" + n, "%", 0.0, 100.0, 1.0, 20.0);
        auto* rate = Add ("Rate" + n, {}, 0.015625, 1.0, 0.4, 0.5);
        // The same call SetTempoSync (true) makes, so the rate's units agree with tempoSync, which
        // starts as true.
        rate->ChangeUnits (3, "meas", 0.015625f, 1.0f);
        rate->SetSkew (0.4);
        Add ("Pan" + n, "%", -100.0, 100.0, 1.0, 0.0);
        Add ("Low Cut" + n, "Hz", 20.0, 20000.0, 0.3, 20.0);
        Add ("High Cut" + n, "Hz", 20.0, 20000.0, 0.3, 20000.0);
    }
}

void DelayProcessor::SetTempoSync (bool on)
{
    tempoSync = on;
    for (int i : { 2, 8 })
    {
        if (on)
            GetManagedParameter (i)->ChangeUnits (3, "meas", 0.015625f, 1.0f);
        else
            GetManagedParameter (i)->ChangeUnits (0, "sec", 0.1f, 10.0f);
    }
}

//==============================================================================
FlangerProcessor::FlangerProcessor() : PassThroughEffect (typeFlanger)
{
    // The LFO's own parameters are registered as the effect's, so there is no second copy to keep
    // in step. The resulting order is Depth, Feedback, Speed.
    auto* depth = lfo.GetDepthParameter();
    depth->SetName ("Depth");
    depth->SetUnits ("ms");
    depth->SetRange (0.1, 10.0);
    // Applies the current value again now that the range has changed, without notifying anyone
    // during construction.
    depth->SetValue (depth->GetValueAsDouble(), ParameterValueObject::notifyNobody);
    AddManagedParameter (depth, true);
    Add ("Feedback", "%", 0.0, 99.0, 1.0, 0.0);
    auto* speed = lfo.GetSpeedParameter();
    speed->SetUnits ("Hz");
    speed->SetRange (0.1, 10.0);
    AddManagedParameter (speed, true);
}

void FlangerProcessor::setPlayHead (juce::AudioPlayHead* head)
{
    PassThroughEffect::setPlayHead (head);
    // The LFO is a private member, so it gets the play head only if it is passed on here.
    lfo.setPlayHead (head);
}

//==============================================================================
ReverbProcessor::ReverbProcessor() : PassThroughEffect (typeReverb)
{
    Add ("Size", {}, 0.0, 1.0, 1.0, 0.5);
    Add ("Damping", {}, 0.0, 1.0, 1.0, 0.5);
    Add ("Width", {}, 0.0, 1.0, 1.0, 0.5);
    // High Cut comes before Low Cut here, the opposite of the delay, so indices cannot be carried
    // over between the two. Both start at the far end of their range, 20000 and 20 Hz.
    Add ("High Cut", "Hz", 20.0, 20000.0, 0.3, 20000.0);
    Add ("Low Cut", "Hz", 20.0, 20000.0, 0.3, 20.0);
    Add ("Pre-Delay", "ms", 0.0, 500.0, 1.0, 0.0);
}

//==============================================================================
ChorusProcessor::ChorusProcessor() : PassThroughEffect (typeChorus)
{
    Add ("Delay", "ms", 50.0, 110.0, 1.0, 60.0);
    // Speed is registered before Depth, giving indices 1 and 2; the flanger has them the other way
    // round.
    auto* speed = lfo.GetSpeedParameter();
    speed->SetRange (0.1, 30.0);
    speed->SetValue (0.1, ParameterValueObject::notifyNobody);
    AddManagedParameter (speed, true);
    auto* depth = lfo.GetDepthParameter();
    depth->SetUnits ("ms");
    depth->SetValue (35.0, ParameterValueObject::notifyNobody);
    AddManagedParameter (depth, true);
    Add ("Stereo", {}, 0.0, 1.0, 1.0, 0.0);
}

void ChorusProcessor::setPlayHead (juce::AudioPlayHead* head)
{
    PassThroughEffect::setPlayHead (head);
    lfo.setPlayHead (head);
}

//==============================================================================
GaterProcessor::GaterProcessor() : PassThroughEffect (typeGater)
{
    Add ("Attack", "ms", 0.0, 5000.0, 0.3, 1.0);
    Add ("Release", "ms", 0.0, 5000.0, 0.3, 100.0);
    Add ("Stereo", {}, 0.0, 1.0, 1.0, 0.0);
    // Both rows start with every step off, which SaveExtraState writes as '0'.
    for (auto& row : steps)
        for (auto& s : row)
            s.store (0.0f);
    GetMixParameter()->SetNormalisedValueWithNotification (1.0, ParameterValueObject::notifyAll);
}

void GaterProcessor::PrepareInternal (double sampleRate, int blockSize)
{
    PassThroughEffect::PrepareInternal (sampleRate, blockSize);
    // Repeats the constructor's setting, so a mix changed in the meantime goes back to full at
    // each prepare, and listeners are told.
    GetMixParameter()->SetNormalisedValueWithNotification (1.0, ParameterValueObject::notifyAll);
}

void GaterProcessor::SaveExtraState (juce::ValueTree& tree)
{
    tree.setProperty (InstrumentStateNames::gaterSteps, numSteps.load(), nullptr);
    juce::String text;
    // Writes one character per step, row 0 and then row 1. Steps beyond numSteps are included, so
    // shortening the pattern does not lose them. Only on or off survives: 0.7 is saved as '1' and
    // loads as 1.0.
    for (auto& row : steps)
        for (auto& s : row)
            text << (s.load() > 0.5f ? '1' : '0');
    tree.setProperty (InstrumentStateNames::gaterStepRows, text, nullptr);
}

void GaterProcessor::PostLoadState (juce::ValueTree& tree)
{
    const int n = (int) tree.getProperty (InstrumentStateNames::gaterSteps, numSteps.load());
    // Other counts, such as 12, leave the current one in place, and so does a missing property,
    // because the current count is the default above.
    if (n == 8 || n == 16 || n == 32)
        numSteps = n;
    const juce::String text = tree.getProperty (InstrumentStateNames::gaterStepRows).toString();
    // The exact length keeps the index below in range, and text of another length leaves all steps
    // as they were. Step 3 of row 1 is read from character maxSteps + 3, matching the order in
    // which SaveExtraState wrote it.
    if (text.length() == 2 * maxSteps)
        for (int r = 0; r < 2; ++r)
            for (int i = 0; i < maxSteps; ++i)
                steps[(size_t) r][(size_t) i].store (text[r * maxSteps + i] == '1' ? 1.0f : 0.0f);
}
