#pragma once

#include "instruments/FMSamplerSound.h"
#include "instruments/SampleBankLimits.h"
#include "instruments/SampleBankReport.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/** The instrument's bank files: a binary value tree "SFZPreset" (a "global" child naming the
    audio, then one "region" per sound with its opcodes as text) and, beside it,
    "<bank>_sample.flac" holding every sound's audio one after another (16-bit stereo). */

/** Reads a bank tree with bounds on its size, depth, counts and texts, so that a broken or
    hostile file gives an invalid tree and a report entry instead of a huge allocation. */
juce::ValueTree ReadSampleBankTree (const juce::File& bankFile, const SampleBankLimits& limits, SampleBankReport& report);

/** Writes the sounds as a bank: the audio to "<bank>_sample.flac" and the tree to the bank
    file, each through a temporary file renamed into place once both are complete, so a
    failed save leaves the previous bank whole. No sounds, or audio past the limits, write
    nothing. The sounds are a snapshot taken by the caller: nothing here locks. Returns
    whether both files were written; failures go into the report. */
bool SaveSampleBank (const std::vector<FMSamplerSound::Ptr>& sounds, double sampleRate, const juce::File& bankFile,
                     SampleBankReport& report, const SampleBankLimits& limits = {});
