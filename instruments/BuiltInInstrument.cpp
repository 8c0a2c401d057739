/*
 * Gives the built-in synthesisers their shared bus layout, stereo in and stereo out.
 */
#include "instruments/BuiltInInstrument.h"

BuiltInInstrument::BuiltInInstrument()
    : InternalPlugin (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo()).withOutput ("Out", juce::AudioChannelSet::stereo()))
{
}
