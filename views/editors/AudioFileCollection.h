#pragma once

#include "views/editors/AudioFileEntry.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <unordered_set>

/** The audio file extensions a collection matches a name under, in this order: ".ogg", ".wav",
    ".mp3", ".flac", ".aiff". The sound library's folder scan uses the same list. */
const juce::StringArray& AudioFileExtensions();

/** The catalogue of the loops or drum one-shots of one library folder: the entries of the ".sad"
    description files below it and of the plain audio files found there, kept sorted by "Name"
    (natural order), with a set of their file names and the packs, genres and instrument types
    the browsers list. The sound library owns two (loops and drum sounds); pattern and drum-sound
    readers look up moved samples through ContainsFile and FindFullPath.

    Its thread runs ResetTranslations when the interface language changes (Retranslate). Loading runs on
    the thread that loads the sound library while readers (the browser on the message thread,
    pattern and drum loads on worker threads) may ask: the lock guards the file-name set, the
    entry list and the lists. An entry that leaves the list (its file renamed or deleted through
    the sound library) is kept, unlisted, until the collection is destroyed, so an entry pointer
    stays valid for the collection's life. */
class AudioFileCollection : public juce::Thread
{
public:
    /** The empty collection; its thread is not started. */
    AudioFileCollection();

    /** Waits until the thread has ended. */
    ~AudioFileCollection() override;

    /** Loads every ".sad" file below the folder (its sub-folders included), in the order of
        their paths. Always true. */
    bool LoadSADFiles (const juce::File& folder);

    /** Adds the entries of one ".sad" file whose audio files exist and are not yet in the
        collection under any of the audio file extensions. A file that cannot be read, does not
        parse or has another root adds nothing. */
    void LoadSADFile (const juce::File& file) { LoadSADFile (file, file.getParentDirectory()); }
    /** The same, listing only files inside `root` (the folder a walk started from). */
    void LoadSADFile (const juce::File& file, const juce::File& root);

    /** Whether an audio file of the path's name part (after "\" became "/"; case ignored) is in
        the collection, under its own or another of the audio file extensions. */
    bool ContainsFile (const juce::String& path) const;

    /** Takes the entry, inserts it in its sorted place and records the file name. */
    void AddFile (std::unique_ptr<AudioFileEntry> entry, const juce::String& fileName);

    /** "FullPath" of the first entry whose "FileName" equals the path's name part (case
        ignored); failing that, the path a file of that name was renamed to (see
        AddFormerFileName); empty when neither. Other extensions are not tried. */
    juce::String FindFullPath (const juce::String& path) const;

    /** The replacement is inserted in its sorted place under its own file name, and the old
        entry leaves the list and its file name the set; false when the old entry was not
        listed (the replacement is added all the same). */
    bool ReplaceEntry (const AudioFileEntry* old, std::unique_ptr<AudioFileEntry> replacement);

    /** The entry leaves the list and its file name the set; false when it is not listed. */
    bool RemoveEntry (const AudioFileEntry* entry);

    /** Songs keep the path of the file they used: a file renamed in the library is found again
        under its former name. Names that an earlier rename sent to the former path follow it to
        the new one. */
    void AddFormerFileName (const juce::String& formerFileName, const juce::String& fullPath);

    /** Whether FindFullPath knows the path's name part as a renamed file's former name. */
    bool IsFormerFileName (const juce::String& path) const;

    /** Recomputes the display values of every entry (the thread's body). */
    void ResetTranslations();

    /** Recomputes the display values on the collection's thread. While a pass runs, the thread
        makes one more pass when it ends, so a language switched during a pass is not missed
        (starting a running thread does nothing). Called from one thread, the message thread. */
    void Retranslate();

    /** For tests: called on the collection's thread at the end of each pass. Set it while the
        thread is idle. */
    void SetPassHook (std::function<void()> hook) { passHook = std::move (hook); }

    int GetNumEntries() const;

    /** Null outside the range. */
    AudioFileEntry* GetEntry (int index) const;

    juce::StringArray GetPacks() const;
    juce::StringArray GetGenres() const;
    juce::StringArray GetGenreKeys() const;
    juce::StringArray GetInstrumentTypes() const;
    juce::StringArray GetInstrumentTypeKeys() const;

    void run() override;

private:
    /** Registers the entry's pack, genre and instrument type in the lists. */
    void RegisterCategories (const AudioFileEntry& entry);

    juce::CriticalSection lock;
    // Guards the pass flags between Retranslate and the thread's end of a pass.
    juce::CriticalSection passLock;
    bool passRunning = false, passAgain = false;
    std::function<void()> passHook;
    std::unordered_set<juce::String> fileNames;
    juce::OwnedArray<AudioFileEntry> entries;
    // Entries taken out of the list, alive for pointers held elsewhere.
    juce::OwnedArray<AudioFileEntry> unlisted;
    // Former file names (lower case) and the full paths their files were renamed to.
    std::map<juce::String, juce::String> formerFileNames;
    juce::StringArray packs, genres, genreKeys, instrumentTypeKeys, instrumentTypes;

    JUCE_DECLARE_NON_COPYABLE (AudioFileCollection)
};
