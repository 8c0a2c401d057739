#pragma once

// The VST 2 interface for JUCE's hosting code, taken from fst with one change. fst declares the
// speaker list of VstSpeakerArrangement as a flexible array, while JUCE sizes the struct as the
// original interface does, with room for eight speakers inside it; with fst's declaration every
// arrangement JUCE allocates for eight or fewer channels is too small and its speakers are
// written past the end of the block. This arrangement holds the eight entries, and its layout
// (type, channel count, then the speakers) is the one plug-ins use.

#define FST2VST 1
#define VstSpeakerArrangement FstFlexibleSpeakerArrangement
#include <pluginterfaces/fst/fst.h>
#undef VstSpeakerArrangement

struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
};

static_assert (sizeof (VstSpeakerProperties) == 112, "the speaker entry of the VST 2 interface");
static_assert (offsetof (VstSpeakerArrangement, speakers) == 8, "speakers follow type and channel count");
