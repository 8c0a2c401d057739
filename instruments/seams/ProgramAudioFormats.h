#pragma once

// STAND-IN, replaced when the application shell's program-wide audio format manager lands (the
// one the start-up sequence creates with every format registered): a manager of the basic
// formats, created on first use. Its readers are created on any thread.

#include <juce_audio_formats/juce_audio_formats.h>

juce::AudioFormatManager& GetProgramAudioFormatManager();
