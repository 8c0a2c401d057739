/*
 * Joins prefix and text and hands them to JUCE's debug output.
 */
#include "platform/Log.h"

void LogLine (const juce::String& text)
{
    LogLineWithPrefix (kLogPrefix, text);
}

void LogLineWithPrefix (const juce::String& prefix, const juce::String& text)
{
    juce::Logger::outputDebugString (prefix + text);
}
