#pragma once

#include "online/updater/ArchiveUnpacker.h"

#include <juce_core/juce_core.h>

/** Puts a received song archive into the Songs folder. The archive is always unpacked into a new
    hidden sibling folder first, so that a refused or broken archive leaves the Songs folder as it
    was; only a complete unpack takes the song's place. Any thread. */
class ReceivedSong
{
public:
    /** The longest song name taken from the wire, in UTF-8 bytes: name plus ".song" must fit a
        file name. */
    static constexpr int maxNameBytes = 250;

    /** The name used as a single folder name inside Songs: characters a file name may not hold
        removed, blanks trimmed. Empty when the name holds a path separator or nothing usable is
        left (empty, only dots). */
    static juce::String CleanName (const juce::String& received);

    /** Whether the text, trimmed, may name a new song: it is a clean name already (nothing had to
        be removed) and Songs has no child of that name. */
    static bool IsUsableNewName (const juce::String& text, const juce::File& songsFolder);

    /** Songs/<name>/<name>.song */
    static juce::File SongFile (const juce::File& songsFolder, const juce::String& name);

    /** Unpacks into Songs/<name>, which must not exist yet. The archive is left alone. */
    static ArchiveUnpacker::Result InstallNew (const juce::File& archive, const juce::File& songsFolder,
                                               const juce::String& name, const ArchiveUnpacker::Limits& limits);

    /** The name conflict's answers. Overwrite: the new song is unpacked beside the old one, the old
        folder goes to the trash and the new one takes its name. Rename: the song is unpacked as
        newName, its song file renamed and its name attributes that read the old name rewritten.
        The archive is deleted on success and kept on failure, and the old song stays then. */
    static bool Overwrite (const juce::File& archive, const juce::File& songsFolder, const juce::String& name,
                           const ArchiveUnpacker::Limits& limits);
    static bool Rename (const juce::File& archive, const juce::File& songsFolder, const juce::String& oldName,
                        const juce::String& newName, const ArchiveUnpacker::Limits& limits);

private:
    static juce::File UnpackBeside (const juce::File& archive, const juce::File& songsFolder, const juce::String& name,
                                    const ArchiveUnpacker::Limits& limits, ArchiveUnpacker::Result& result);
    static void RenameSongFile (const juce::File& folder, const juce::String& oldName, const juce::String& newName);
};
