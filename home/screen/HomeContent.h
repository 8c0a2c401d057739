#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

/** The songs the home screen offers besides the user's own: the style lessons, the how-to
    lessons and the song templates, each a song folder in the library's content folder. The
    command server owns it. A load builds its list aside and swaps it in under a lock, so the
    content installer's reload never shows the message thread a half-built list. Any thread. */
class HomeContent
{
public:
    /** (shown name, song file path) */
    using Entry = std::pair<juce::String, juce::String>;
    using List = std::vector<Entry>;

    /** Moves the demo songs of older libraries (once) and loads every list. */
    HomeContent();

    void LoadAllLists();
    void LoadStyleLessons();
    void LoadHowToLessons();
    void LoadTemplates();

    List GetStyleLessons() const;
    List GetHowToLessons() const;
    List GetTemplates() const;

    /** The content folder's sub-folders that the lists read. */
    static constexpr const char* styleLessonsFolder = "Riffmason Lessons";
    static constexpr const char* howToLessonsFolder = "Tinderbolt Lessons";
    static constexpr const char* templatesFolder = "Templates";
    static constexpr const char* demoSongsFolder = "Demo Songs";

    /** The demo song folders that older libraries kept in "Songs", in the order they move. */
    static const juce::StringArray& GetDemoSongNames();

    /** Moves the demo songs out of "Songs" into the content folder, unless the library's option
        says they were moved. A demo leaves "Songs" only once an equal copy of every file of it
        is in the content folder, so an edited demo or a failed copy loses nothing. */
    static void MoveDemoSongs();

    /** The file operations the move uses; tests inject failures (CI runs as root, where
        permissions do not make a copy fail). */
    struct FileOperations
    {
        std::function<bool (const juce::File& from, const juce::File& to)> copyFile;
        std::function<bool (const juce::File& file, juce::MemoryBlock& contents)> readFile;
    };
    /** Empty functions restore the real ones. */
    static void SetFileOperations (FileOperations operations);

private:
    enum Kind { styleLessons = 0, howToLessons = 1, templates = 2 };
    void LoadList (Kind kind, const juce::String& folderName);
    List Get (Kind kind) const;

    mutable std::mutex lock;
    std::array<List, 3> lists;
};
