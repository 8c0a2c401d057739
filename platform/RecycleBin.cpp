/*
 * Moves items into the freedesktop trash by renaming them, after writing the record that a desktop
 * reads to restore them. MoveToTrash picks a free name, claims it through the info file, then
 * renames; a failed write or rename removes that info file again. MoveItemToTrash tries this first
 * and turns to a fallback folder when it does not succeed.
 */
#include "platform/RecycleBin.h"

#include <cstdio>

namespace
{
juce::File trashRoot()
{
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // A relative XDG_DATA_HOME is ignored, as the base directory specification asks.
    if (dataHome.isNotEmpty() && juce::File::isAbsolutePath (dataHome))
        return juce::File (dataHome).getChildFile ("Trash");

    return juce::File ("~/.local/share/Trash");
}

// The info file's Path is a URI path: every byte outside the unreserved set and "/" escaped.
juce::String escapePath (const juce::String& path)
{
    juce::String result;
    const char* raw = path.toRawUTF8();
    for (auto* p = reinterpret_cast<const unsigned char*> (raw); *p != 0; ++p)
    {
        // Works on UTF-8 bytes, not characters: a space becomes %20, and byte 0x0A gives "a",
        // padded to "0a", then %0A, so a newline cannot break the Path line.
        const auto c = *p;
        if (juce::CharacterFunctions::isLetterOrDigit ((char) c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            result << (char) c;
        else
            result << '%' << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }
    return result;
}
} // namespace

juce::File GetTrashFilesFolder()
{
    return trashRoot().getChildFile ("files");
}

bool MoveToTrash (const juce::File& item)
{
    // A dangling link fails exists() but can still be trashed, hence the second test.
    if (! item.exists() && ! item.isSymbolicLink())
        return true;

    const auto root = trashRoot();
    const auto files = root.getChildFile ("files");
    const auto info = root.getChildFile ("info");
    if (! files.createDirectory() || ! info.createDirectory())
        return false;

    // The info file is claimed first (created exclusively), so two trashings of the same name
    // never share one; its name decides the name in "files".
    const auto base = item.getFileName();
    for (int n = 1; n < 10000; ++n)
    {
        // For "song.wav" the second try is "song 2.wav".
        const auto name = n == 1 ? base
                                 : item.getFileNameWithoutExtension() + " " + juce::String (n) + item.getFileExtension();
        const auto infoFile = info.getChildFile (name + ".trashinfo");
        const auto target = files.getChildFile (name);
        // A file can lie here without an info file, and rename would replace it.
        if (target.exists() || target.isSymbolicLink())
            continue;

        auto* handle = std::fopen (infoFile.getFullPathName().toRawUTF8(), "wx");
        if (handle == nullptr)
        {
            // "wx" fails for a taken name, which moves on to the next number; other failures, such
            // as an unwritable folder, end the attempt.
            if (infoFile.exists())
                continue;
            return false;
        }

        const auto text = "[Trash Info]\nPath=" + escapePath (item.getFullPathName())
                        + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
        const bool written = std::fputs (text.toRawUTF8(), handle) >= 0;
        const bool closed = std::fclose (handle) == 0;

        if (written && closed && std::rename (item.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return true;

        infoFile.deleteFile(); // our own info file; the item stays where it was
        return false;
    }
    return false;
}

bool MoveItemToTrash (const juce::File& item, const juce::File& fallbackFolder)
{
    if (! item.exists())
        return true;

    if (MoveToTrash (item) && ! item.exists())
        return true;

    if (fallbackFolder == juce::File() || ! fallbackFolder.createDirectory())
        return false;

    // The name must be free because moveFileTo replaces an existing destination.
    auto destination = fallbackFolder.getNonexistentChildFile (item.getFileNameWithoutExtension(),
                                                               item.getFileExtension(),
                                                               false);
    return item.moveFileTo (destination);
}
