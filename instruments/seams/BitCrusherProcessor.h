#pragma once

// STAND-IN (see PassThroughEffect.h): the bit crusher's "Noise", "Bits" and "Rate".

#include "instruments/seams/PassThroughEffect.h"

class BitCrusherProcessor : public PassThroughEffect
{
public:
    BitCrusherProcessor();
};
