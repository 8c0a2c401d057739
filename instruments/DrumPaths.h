#pragma once

#include <juce_core/juce_core.h>

class SampleBankReport;

/** The one resolver of the drum sampler's sample paths, read from kits and songs. A path is
    text with "/" or "\" separators; Windows drive and network paths keep only their file
    name. Absolute paths count from kit files (their own folder layout) and from states that
    belong to no file (which are written with full paths); a song's names lose any folder part. A name is looked for in the song's "Drum Sampler Files" folder, then
    in the kit's folder (a kit may name a sub-folder of its own, never a way out of it), then in
    the drum sound library; inside a folder a name that does not match exactly is matched
    without regard to case. Refusals and relinks go into the report. Any thread. */
struct DrumSampleLookup
{
    juce::File samplerFolder;      // "Drum Sampler Files" beside the song; may be empty
    juce::File kitFolder;          // the kit file's folder; may be empty
    bool fromKitFile = false;      // absolute and sub-folder paths are allowed
    bool inSong = false;           // a song's names lose their folder part
    juce::String reportFile;       // labels the report's entries
};

/** The existing file a "filename" names, or an empty file. */
juce::File ResolveDrumSamplePath (const juce::String& fileName, const DrumSampleLookup& lookup, SampleBankReport& report);

/** A child of a folder by name, exactly or else ignoring case; empty when there is none. */
juce::File FindChildIgnoringCase (const juce::File& folder, const juce::String& name);

