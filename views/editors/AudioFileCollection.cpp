/*
 * Builds a sorted, searchable list of audio files from XML descriptions and answers name lookups
 * while loading may still be going on. LoadSADFiles walks a folder, LoadSADFile filters and
 * inserts the entries of one description, and RegisterCategories derives the category lists from
 * them. One re-entrant lock covers the entries, the lower-case name set, the former names and the
 * category lists, so locked methods can call each other. A second lock covers only the flags by
 * which Retranslate and run agree on another translation pass.
 */
#include "views/editors/AudioFileCollection.h"

#include "platform/FolderListing.h"

#include "app/Profiler.h"
#include "app/XmlFileHelpers.h"
#include "views/editors/AudioFileNames.h"

#include <algorithm>

namespace
{
/** The path's name part after "\" became "/"; a '/' that starts the text is not cut. */
juce::String namePart (const juce::String& path)
{
    const auto text = path.replaceCharacter ('\\', '/');
    // "Loops\Kick.wav" gives slash 5 and so "Kick.wav"; text without a slash comes back whole.
    const int slash = text.lastIndexOfChar ('/');
    return slash > 0 ? text.substring (slash + 1) : text;
}

/** Adds the value once (case ignored, the first spelling stays), in natural order. */
void addSortedOnce (juce::StringArray& list, const juce::String& value)
{
    if (list.contains (value, true))
        return;

    // The list must already be in this order for the binary search to work, so new values have to
    // enter through this function.
    auto position = std::upper_bound (list.begin(), list.end(), value, [] (const juce::String& a, const juce::String& b)
                                      { return a.compareNatural (b, false) < 0; });
    list.insert ((int) (position - list.begin()), value);
}
} // namespace

const juce::StringArray& AudioFileExtensions()
{
    static const juce::StringArray extensions { ".ogg", ".wav", ".mp3", ".flac", ".aiff" };
    return extensions;
}

AudioFileCollection::AudioFileCollection() : juce::Thread ("AudioFileCollection thread") {}

AudioFileCollection::~AudioFileCollection()
{
    // The negative timeout waits without limit, so the members the thread uses are not destroyed
    // under it. run looks at the exit request only between passes, so a pass under way is finished
    // first.
    stopThread (-1);
}

bool AudioFileCollection::LoadSADFiles (const juce::File& folder)
{
    Profiler profiler ("AudioFileCollection::LoadSADFiles " + folder.getFullPathName());

    // Sorted, so that the description met first (which wins) does not depend on the file
    // system's order.
    juce::Array<juce::File> files;
    if (folder.isDirectory())
        // ".SAD" too, and a link loop in a pack ends the walk.
        for (const auto& item : FolderListing (folder, true, "*", juce::File::findFiles,
                                                                juce::File::FollowSymlinks::noCycles))
            if (item.file.hasFileExtension (AudioFileNames::sadExtension))
                files.add (item.file);
    files.sort();

    for (const auto& file : files)
        LoadSADFile (file, folder);

    return true;
}

void AudioFileCollection::LoadSADFile (const juce::File& file, const juce::File& root)
{
    // Parsed outside the lock: only the insertions make readers wait.
    const auto document = ParseWholeXmlFile (file);
    // ParseWholeXmlFile gives null on failure, so that is tested before the tag name.
    if (document == nullptr || ! document->hasTagName (AudioFileNames::rootTag))
        return;

    const auto folder = file.getParentDirectory().getFullPathName();

    for (auto* element : document->getChildWithTagNameIterator (AudioFileNames::fileTag))
    {
        auto entry = std::make_unique<AudioFileEntry> (folder, *element);
        const auto fullPath = entry->GetProperty (AudioFileNames::fullPath);
        // juce::File expects an absolute path, so an entry built from a relative folder is dropped
        // before one is constructed.
        if (! juce::File::isAbsolutePath (fullPath))
            continue;

        // Names are relative to the description's folder; one that climbs out of the walked
        // folder ("../../x.wav") would let a downloaded pack list any file on the machine.
        const juce::File audio (fullPath);
        if (! audio.isAChildOf (root) || ! audio.existsAsFile())
            continue;

        // Held from the duplicate test to the registration, so no other thread can add the same
        // name in between or see an entry without its categories. The calls below take the lock
        // again, which a juce::CriticalSection allows on the same thread.
        const juce::ScopedLock sl (lock);
        if (ContainsFile (audio.getFileName()))
            continue; // the first description of a file wins

        // Taken before the move empties the pointer; the object itself stays at the same address
        // once the list owns it.
        auto& added = *entry;
        AddFile (std::move (entry), audio.getFileName());
        RegisterCategories (added);
    }
}

// Besides the plain lists, genres and instrument types are stored as combined keys: pack "A" with
// genre "Techno" adds "A:Techno" and the same genre behind the prefix for all packs. AddFile does
// not call this, so an entry added only through it leaves the lists unchanged. A missing attribute
// counts as an empty string.
void AudioFileCollection::RegisterCategories (const AudioFileEntry& entry)
{
    const auto pack = entry.GetProperty (AudioFileNames::pack);
    const auto genre = entry.GetProperty (AudioFileNames::genre);
    const auto instrumentType = entry.GetProperty (AudioFileNames::instrumentType);

    const juce::ScopedLock sl (lock);
    addSortedOnce (packs, pack);
    addSortedOnce (genres, genre);
    addSortedOnce (genreKeys, AudioFileNames::allPrefix + genre);
    addSortedOnce (genreKeys, pack + ":" + genre);
    addSortedOnce (instrumentTypeKeys, AudioFileNames::allPrefix + instrumentType);
    addSortedOnce (instrumentTypeKeys, pack + ":" + instrumentType);
    addSortedOnce (instrumentTypes, instrumentType);
}

bool AudioFileCollection::ContainsFile (const juce::String& path) const
{
    // Lower case because AddFile stores the names that way; the set itself compares exactly.
    const auto name = namePart (path).toLowerCase();

    const juce::ScopedLock sl (lock);
    if (fileNames.count (name) != 0)
        return true;

    const int dot = name.lastIndexOfChar ('.');
    // Without an extension there is no base to combine with the others, so only the exact name
    // counts.
    if (dot < 0)
        return false;

    const auto base = name.substring (0, dot);
    const auto ownExtension = name.substring (dot);
    // For "kick.wav" the loop tries "kick.ogg", "kick.mp3", "kick.flac" and "kick.aiff"; its own
    // extension was already tested above. A name with an extension outside the list is tried with
    // all of them.
    for (const auto& extension : AudioFileExtensions())
        if (! extension.equalsIgnoreCase (ownExtension) && fileNames.count (base + extension) != 0)
            return true;

    return false;
}

// The file name goes into the set as given, apart from its case, so callers must pass a bare name
// without folders or ContainsFile will not find it.
void AudioFileCollection::AddFile (std::unique_ptr<AudioFileEntry> entry, const juce::String& fileName)
{
    if (entry == nullptr)
        return;

    const auto name = entry->GetProperty (AudioFileNames::name);

    const juce::ScopedLock sl (lock);
    // Natural order puts "Loop 2" before "Loop 10". An entry with a name already present goes
    // behind the existing ones, so equal names keep the order in which they were added.
    auto position = std::upper_bound (entries.begin(), entries.end(), name, [] (const juce::String& n, const AudioFileEntry* e)
                                      { return n.compareNatural (e->GetProperty (AudioFileNames::name), false) < 0; });
    // The owned array takes over the released pointer and deletes the entry when the collection
    // goes.
    entries.insert ((int) (position - entries.begin()), entry.release());
    fileNames.insert (fileName.toLowerCase());
}

juce::String AudioFileCollection::FindFullPath (const juce::String& path) const
{
    const auto name = namePart (path);

    const juce::ScopedLock sl (lock);
    // A listed file takes precedence over a former name, so a new file that reuses an old name is
    // found as itself.
    for (auto* entry : entries)
        if (entry->GetProperty (AudioFileNames::fileName).equalsIgnoreCase (name))
            return entry->GetProperty (AudioFileNames::fullPath);

    const auto former = formerFileNames.find (name.toLowerCase());
    return former != formerFileNames.end() ? former->second : juce::String();
}

bool AudioFileCollection::ReplaceEntry (const AudioFileEntry* old, std::unique_ptr<AudioFileEntry> replacement)
{
    if (replacement == nullptr)
        return false;

    // One lock spans the removal and the insertion, so a reader does not catch the list with
    // neither entry in it.
    const juce::ScopedLock sl (lock);
    const bool listed = RemoveEntry (old);
    const auto fileName = namePart (replacement->GetProperty (AudioFileNames::fullPath));
    AddFile (std::move (replacement), fileName);
    return listed;
}

bool AudioFileCollection::RemoveEntry (const AudioFileEntry* entry)
{
    const juce::ScopedLock sl (lock);
    const int index = entries.indexOf (entry);
    if (index < 0)
        return false;
    // removeAndReturn gives up ownership without deleting, and the second array takes it over. The
    // entry can therefore still be read below.
    unlisted.add (entries.removeAndReturn (index));
    // The name stays known while another listed entry has it.
    const auto name = namePart (entry->GetProperty (AudioFileNames::fullPath));
    for (auto* other : entries)
        if (namePart (other->GetProperty (AudioFileNames::fullPath)).equalsIgnoreCase (name))
            return true;
    fileNames.erase (name.toLowerCase());
    return true;
}

void AudioFileCollection::AddFormerFileName (const juce::String& formerFileName, const juce::String& fullPath)
{
    const auto former = namePart (formerFileName).toLowerCase();
    if (former.isEmpty() || fullPath.isEmpty())
        return;

    const juce::ScopedLock sl (lock);
    // Keeps chains one step long. After "a.wav" became "b.wav" and then "c.wav", the second call
    // redirects "a.wav" to the path of "c.wav" and adds "b.wav" with the same path, so one lookup
    // is enough for both names.
    for (auto& [name, path] : formerFileNames)
        if (namePart (path).equalsIgnoreCase (former))
            path = fullPath;
    formerFileNames[former] = fullPath;
}

bool AudioFileCollection::IsFormerFileName (const juce::String& path) const
{
    const juce::ScopedLock sl (lock);
    return formerFileNames.count (namePart (path).toLowerCase()) != 0;
}

void AudioFileCollection::ResetTranslations()
{
    Profiler profiler ("AudioFileCollection::ResetTranslations");

    // Entries are only ever added, so each one found under the lock can be updated outside it.
    for (int i = 0;; ++i)
    {
        // The lock is held for this fetch only, so readers are not blocked for a whole pass. A
        // null result marks the end of the list.
        auto* entry = GetEntry (i);
        if (entry == nullptr)
            break;
        entry->UpdateDisplayProperties();
    }
}

int AudioFileCollection::GetNumEntries() const
{
    const juce::ScopedLock sl (lock);
    return entries.size();
}

AudioFileEntry* AudioFileCollection::GetEntry (int index) const
{
    const juce::ScopedLock sl (lock);
    return entries[index];
}

// Returns a copy made while the lock is held, so the caller can walk it while loading adds more.
// The four getters below work the same way.
juce::StringArray AudioFileCollection::GetPacks() const
{
    const juce::ScopedLock sl (lock);
    return packs;
}

juce::StringArray AudioFileCollection::GetGenres() const
{
    const juce::ScopedLock sl (lock);
    return genres;
}

juce::StringArray AudioFileCollection::GetGenreKeys() const
{
    const juce::ScopedLock sl (lock);
    return genreKeys;
}

juce::StringArray AudioFileCollection::GetInstrumentTypes() const
{
    const juce::ScopedLock sl (lock);
    return instrumentTypes;
}

juce::StringArray AudioFileCollection::GetInstrumentTypeKeys() const
{
    const juce::ScopedLock sl (lock);
    return instrumentTypeKeys;
}

void AudioFileCollection::Retranslate()
{
    {
        const juce::ScopedLock sl (passLock);
        // The running pass may already have translated some entries in the previous language, so
        // it is asked to go round again.
        if (passRunning)
        {
            passAgain = true;
            return;
        }
    }
    // A thread past its last pass may still be ending, and starting it then would do nothing.
    waitForThreadToExit (-1);
    const juce::ScopedLock sl (passLock);
    // Set before the thread starts, so a call that follows at once sees a pass running even if the
    // thread has not yet got going.
    passRunning = true;
    passAgain = false;
    startThread();
}

void AudioFileCollection::run()
{
    for (;;)
    {
        ResetTranslations();
        // Runs before the flags are read and without their lock, so a Retranslate made while the
        // hook is busy still leads to another pass.
        if (passHook)
            passHook();
        // Testing passAgain and clearing passRunning happen under one lock. A Retranslate
        // therefore either comes before and gets its extra pass, or comes after and starts the
        // thread anew; no request falls between.
        const juce::ScopedLock sl (passLock);
        if (! passAgain || threadShouldExit())
        {
            passRunning = false;
            return;
        }
        passAgain = false;
    }
}
