#pragma once

#include <juce_core/juce_core.h>

/** The limits a bank load keeps to, so that a hostile or broken file can neither exhaust
    memory nor stall the loader. A file past one of the whole-file limits is refused whole
    (nothing is built and the old bank stays); the others refuse the one item. The counts are
    checked before any sample is decoded or any region's audio allocated. */
struct SampleBankLimits
{
    juce::int64 maxSfzBytes = 4 * 1024 * 1024;          // the SFZ text
    juce::int64 maxBankTreeBytes = 16 * 1024 * 1024;    // a bank file's binary tree
    int maxHeaders = 65536;                             // headers of one SFZ text
    int maxRegions = 8192;                              // regions (sounds) of one bank
    int maxOpcodesPerHeader = 256;
    int maxTextLength = 4096;                           // of an opcode's name or value, a header's name
    int maxChannels = 64;                               // of a sample file
    juce::int64 maxSampleFrames = 1 << 25;              // one sample converted to the engine rate
    juce::int64 maxBankFrames = 1 << 25;                // all regions' audio together
    double lowestSampleRate = 1000.0;
    double highestSampleRate = 768000.0;
};
