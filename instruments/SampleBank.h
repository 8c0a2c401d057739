#pragma once

#include "instruments/FMSamplerSound.h"

#include <vector>

/** A built bank: its name and its sounds in the synthesiser's order. The loader fills one on
    its thread; the instrument then takes the sounds over (a refused file leaves it empty, and
    the instrument keeps the bank it had). */
struct SampleBank
{
    juce::String name;
    std::vector<FMSamplerSound::Ptr> sounds;
};
