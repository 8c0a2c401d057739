#pragma once

// The VST 2 interface for JUCE's hosting code and plug-in client, taken from fst with two
// structs given the size of the original interface, which both JUCE and plug-ins built with
// that interface assume:
// - fst declares the speaker list of VstSpeakerArrangement as a flexible array, while JUCE sizes
//   the struct with room for eight speakers inside it; every arrangement it allocates for eight
//   or fewer channels would be too small and its speakers written past the end of the block.
// - fst's VstPinProperties ends with the short label, without the reserved bytes behind it, into
//   which JUCE's plug-in client writes the label's terminating zero and which plug-ins may clear;
//   a host's pin properties on the stack would be overrun.
// The layouts of the leading fields are those plug-ins use.

#define FST2VST 1
#define VstSpeakerArrangement FstFlexibleSpeakerArrangement
#define VstPinProperties FstShortPinProperties
#include <pluginterfaces/fst/fst.h>
#undef VstSpeakerArrangement
#undef VstPinProperties

struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
};

struct VstPinProperties
{
    char label[kVstMaxLabelLen];
    int flags;
    int arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

static_assert (sizeof (VstPinProperties) == 128, "the pin properties of the VST 2 interface");
static_assert (offsetof (VstPinProperties, shortLabel) == offsetof (FstShortPinProperties, shortLabel), "fst's field layout");
static_assert (sizeof (VstSpeakerProperties) == 112, "the speaker entry of the VST 2 interface");
static_assert (offsetof (VstSpeakerArrangement, speakers) == 8, "speakers follow type and channel count");
