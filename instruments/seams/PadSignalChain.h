#pragma once

// STAND-IN, replaced when the song model's signal chain lands with its processing: a drum pad
// runs its chain through the chain's jacks. Until then the chain is a pass-through: audio put
// on input jack i comes out of output jack i.

#include "engine/IOBox.h"
#include "model/SignalChainData.h"

/** Moves the chain's audio inputs to its outputs (audio thread, no allocation). */
void ProcessPadSignalChain (SignalChainData& chain, IOBox& jacks) noexcept;

/** Whether the chain holds any processor (a kit writes "signal_chain" only then). */
bool PadSignalChainHasProcessors (const SignalChainData& chain);
