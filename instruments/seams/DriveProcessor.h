#pragma once

// STAND-IN (see PassThroughEffect.h): the drive's "Pre Gain", "Hardness", "Threshold", "Overdrive".

#include "instruments/seams/PassThroughEffect.h"

class DriveProcessor : public PassThroughEffect
{
public:
    DriveProcessor();
};
