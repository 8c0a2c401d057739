#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class BaseAudioPlayer;

/** The audio files one save gathers into the song's "Audio Files" folder: a map from each
    original file to the file it is gathered to, shared by every pattern of the save, so that a
    file several patterns play is gathered once and two different files of one name are not
    gathered to the same place.

    A save names the gathered files while it builds the song's XML under the command server's
    lock, and copies them afterwards without that lock (CarryOut), so that no audio block waits
    for the disk; only then do the players take their gathered files (RepointPlayers).
    One thread at a time: the one that saves. */
class MovedFilesMap
{
public:
    MovedFilesMap();
    ~MovedFilesMap();

    /** The file the original is gathered to in this save; a default file when none. */
    juce::File Find (const juce::File& original) const;

    /** Whether an entry of this save already gathers a file to the target. */
    bool IsClaimed (const juce::File& target) const;

    /** Records original -> target; the player (may be null) is pointed at the target once the
        copy is made. A player of an original that is already recorded joins that entry. A file
        to move (a fresh take) is moved rather than copied, and copied when the move fails. */
    void Add (const juce::File& original, const juce::File& target, BaseAudioPlayer* player, bool move = false);

    int GetNumEntries() const noexcept { return (int) entries.size(); }

    /** Called on the saving thread before each file is copied (a test hook). */
    using CopyObserver = std::function<void (const juce::File& original, const juce::File& target)>;

    /** Copies (or moves) every original to its target, creating the folder; a target that
        already holds a complete copy is kept. Each file's peak file (".audiopeak") goes along
        the same way, named after the target; a peak file that cannot follow is only logged, as
        the peaks can be rendered again. Returns whether every target is there; the first
        failure is in GetError (the file's name and the reason). Not under the server lock. */
    bool CarryOut (const CopyObserver& observer = {});

    /** Moves the files CarryOut moved back to where they were, with their peak files: a save
        that failed after them leaves the takes where their players look. */
    void PutBackMoved();

    /** Has every recorded player that still plays its original play the gathered file (a
        streaming player is loaded again on it). After a successful CarryOut, under the server
        lock. */
    void RepointPlayers();

    const juce::String& GetError() const noexcept { return error; }

private:
    struct Entry
    {
        juce::File original, target;
        bool move = false, moved = false;
        juce::ReferenceCountedArray<BaseAudioPlayer> players;
    };

    std::vector<Entry> entries;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE (MovedFilesMap)
};
