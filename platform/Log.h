#pragma once

#include <juce_core/juce_core.h>

/** The program's log: one line per call on the debug output (stderr on Linux).
    Callable from any thread except the audio thread, which must not do I/O. */
void LogLine (const juce::String& text);              // with the prefix "TINDERBOLT : "
void LogLineWithPrefix (const juce::String& prefix, const juce::String& text);

inline const char* const kLogPrefix = "TINDERBOLT : ";
