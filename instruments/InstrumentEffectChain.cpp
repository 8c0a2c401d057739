/*
 * Runs four effects in series on an instrument's output and presents their controls as one flat
 * parameter list. Each effect reads the buffer the one before has mixed into, and all share one
 * scratch buffer for the wet signal. Prepare has to come before Process, so that the effects and
 * the scratch buffer are ready for the block size.
 */
#include "instruments/InstrumentEffectChain.h"

#include "instruments/InstrumentGain.h"

InstrumentEffectChain::InstrumentEffectChain()
{
    delay.DisableAnalyser();
    reverb.DisableAnalyser();
}

std::vector<ParameterValueObject*> InstrumentEffectChain::PublishParameters (Naming naming)
{
    std::vector<ParameterValueObject*> list;
    // Adds the wet amount first, then the effect's first count parameters. The displayed name is
    // read before either naming branch changes anything.
    auto publish = [&] (InternalPlugin& effect, int count, const juce::String& mixName, const juce::String& prefix) {
        auto* mix = effect.GetMixParameter();
        mix->SetName (mixName);
        mix->SetUnits ("%");
        mix->SetValue (0.0, ParameterValueObject::notifyAll);
        list.push_back (mix);

        for (int i = 0; i < count; ++i)
        {
            auto* p = effect.GetManagedParameter (i);
            const auto shown = prefix + p->GetDisplayName();
            if (naming == Naming::label)
                p->SetLabel (shown);
            else
            {
                p->SetName (shown);
                p->SetLabel ({});
            }
            list.push_back (p);
        }
    };

    // The call order fixes the indices: the groups hold 4, 5, 13 and 7 entries, 29 in all, so the
    // delay's wet amount is entry 9.
    publish (bitCrusher, 3, "Bit Crusher %", publishedPrefixes[0]);
    publish (chorus, 4, "Chorus %", publishedPrefixes[1]);
    publish (delay, 12, "Delay %", publishedPrefixes[2]);
    publish (reverb, 6, "Reverb %", publishedPrefixes[3]);
    return list;
}

void InstrumentEffectChain::Prepare (double sampleRate, int blockSize)
{
    chorus.PrepareInternal (sampleRate, blockSize);
    bitCrusher.PrepareInternal (sampleRate, blockSize);
    reverb.PrepareInternal (sampleRate, blockSize);
    delay.PrepareInternal (sampleRate, blockSize);
    wetBuffer.setSize (2, blockSize, false, true, true);
}

void InstrumentEffectChain::SetPlayHead (juce::AudioPlayHead* head)
{
    chorus.setPlayHead (head);
    delay.setPlayHead (head);
    bitCrusher.setPlayHead (head);
    reverb.setPlayHead (head);
}

void InstrumentEffectChain::Process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int n)
{
    // MixWetEffect passes the whole scratch buffer to the effect, so its length must be exactly n.
    // Nothing is allocated here while n stays within the prepared block size.
    wetBuffer.setSize (2, n, false, false, true);
    for (InternalPlugin* effect : { (InternalPlugin*) &bitCrusher, (InternalPlugin*) &chorus, (InternalPlugin*) &delay, (InternalPlugin*) &reverb })
        MixWetEffect (buffer, wetBuffer, *effect, (float) effect->GetMixParameter()->GetNormalisedValue(), midi, n);
}

void InstrumentEffectChain::SaveStates (juce::ValueTree& tree)
{
    chorus.AddStateToValueTree (tree);
    delay.AddStateToValueTree (tree);
    bitCrusher.AddStateToValueTree (tree);
    reverb.AddStateToValueTree (tree);
}

void InstrumentEffectChain::LoadStates (juce::ValueTree& tree)
{
    chorus.LoadStateFromValueTree (tree);
    delay.LoadStateFromValueTree (tree);
    bitCrusher.LoadStateFromValueTree (tree);
    reverb.LoadStateFromValueTree (tree);
}
