#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

/** Packs a song folder for sending: every file below it except backups (".backup", any case),
    under its relative path, deflated at the strongest level, into the first free
    "SongTransfer<n>.zip" of the temporary folder. Links are not followed. Any thread. */
class SongArchiveBuilder
{
public:
    /** The archive, or a null file when the folder is missing or the archive cannot be written
        (nothing is left behind then). Progress goes from 0 to 1. */
    static juce::File Build (const juce::File& songFolder, const juce::File& temporaryFolder,
                             std::atomic<double>* progress = nullptr);
};
