/*
 * Hands the audio particle waiting on input jack i to output jack i, for as many jacks as both
 * sides have.
 */
#include "instruments/seams/PadSignalChain.h"

void ProcessPadSignalChain (SignalChainData&, IOBox& jacks) noexcept
{
    const int n = juce::jmin (jacks.GetNumAudioInputs(), jacks.GetNumAudioOutputs());
    for (int i = 0; i < n; ++i)
        if (auto* particle = jacks.TakeAudioInput (i))
            jacks.PutAudioOutput (particle, i);
}

bool PadSignalChainHasProcessors (const SignalChainData& chain)
{
    return chain.GetCount() > 0;
}
