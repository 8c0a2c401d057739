#pragma once

#include <juce_core/juce_core.h>

/** A received song whose name the Songs folder already holds: the cleaned song name and the
    archive kept in "Incoming". Carried by message 84 (the receiver of the message owns it). */
struct SongNameConflict
{
    juce::String songName;
    juce::String archivePath;
};
