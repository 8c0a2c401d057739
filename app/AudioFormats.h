#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** The program-wide audio format manager: the framework's, with the basic formats registered on
    first use. Players, loaders and peak renders open their readers through it, from any thread.
    Further formats are registered before the first reader is opened. */
juce::AudioFormatManager& GetAudioFormatManager();

/** A reader for the file through the program-wide manager; null when none opens it. */
std::unique_ptr<juce::AudioFormatReader> CreateAudioFileReader (const juce::File& file);
