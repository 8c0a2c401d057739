#pragma once

#include <juce_core/juce_core.h>

/** Debug lines of the audio thread. The audio thread must not format text or write files, so a
    line is queued as a fixed format and two numbers into a preallocated queue, and a thread that
    may do I/O (the streaming thread after each pass, or anyone calling Drain) writes it to the
    log. Posting never allocates or waits: when another poster holds the queue or it is full,
    the line is dropped and counted. */
namespace AudioThreadLog
{
/** format: a string literal with up to two %d; withPrefix: the log's usual "TINDERBOLT : ". */
void Post (const char* format, int a = 0, int b = 0, bool withPrefix = true) noexcept;

/** Writes the queued lines; returns how many. Not on the audio thread. */
int Drain();

/** Lines dropped since start-up. */
int GetDropped() noexcept;
}
