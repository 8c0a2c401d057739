/*
 * Turns names and paths from catalogue text into files only after checking them, and answers
 * whether a file lies in a folder. ChildInside first has the text checked and then puts the joined
 * file through IsInside, which compares real paths, so that a link on the way cannot lead out of
 * the folder. Refusals come back as an empty string, a default File or false, which callers must
 * test. No state is kept between calls.
 */
#include "online/store/StorePaths.h"

#include "app/FileHelpers.h"
#include "online/updater/ArchiveUnpacker.h"
#include "platform/Utf8Text.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace
{
/** The real path of the deepest existing part of the file, with the rest appended; empty when
    a link leads to a name that is not well-formed UTF-8. */
juce::String RealPath (const juce::File& file)
{
    // Climbs to the deepest part that exists, because realpath fails on a missing path. For
    // /lib/a/b with only /lib present, rest becomes a, b, and both are appended to the resolved
    // /lib.
    auto existing = file;
    juce::StringArray rest;
    while (! existing.exists() && existing.getParentDirectory() != existing)
    {
        rest.insert (0, existing.getFileName());
        existing = existing.getParentDirectory();
    }
    char buffer[PATH_MAX] {};
    juce::String base = existing.getFullPathName();
    if (::realpath (existing.getFullPathName().toRawUTF8(), buffer) != nullptr)
    {
        const auto resolved = Utf8Text::Decode (buffer, std::strlen (buffer));
        if (! resolved.has_value())
            return {};
        // If realpath fails, base keeps the unresolved path instead.
        base = *resolved;
    }
    // Trimming the slash keeps a base of "/" from giving "//a".
    for (auto& part : rest)
        base = base.trimCharactersAtEnd ("/") + "/" + part;
    return base;
}
} // namespace

juce::String StorePaths::LastSegmentName (const juce::String& url)
{
    auto path = url.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    const auto name = path.fromLastOccurrenceOf ("/", false, false);
    // A name that would have to be altered to be legal is refused, not repaired.
    if (! IsPlainFileName (name) || juce::File::createLegalFileName (name) != name)
        return {};
    return name;
}

juce::File StorePaths::ChildInside (const juce::File& folder, const juce::String& relative)
{
    const auto checked = ArchiveUnpacker::CheckedRelativePath (relative);
    if (checked.isEmpty() || folder == juce::File())
        return {};
    const auto child = folder.getChildFile (checked);
    // The text check knows nothing of links on the disk, so the joined file is tested again.
    return IsInside (folder, child) ? child : juce::File();
}

bool StorePaths::IsInside (const juce::File& folder, const juce::File& candidate)
{
    if (folder == juce::File() || candidate == juce::File())
        return false;
    // RealPath appends the missing tail as plain text, so a ".." there would never be resolved and
    // could pass the prefix test below.
    for (auto& part : juce::StringArray::fromTokens (candidate.getFullPathName(), "/", {}))
        if (part == "..")
            return false;
    const auto realFolder = RealPath (folder);
    const auto real = RealPath (candidate);
    if (realFolder.isEmpty() || real.isEmpty())
        return false;
    const auto root = realFolder.trimCharactersAtEnd ("/");
    // The added slash keeps /lib2 from counting as inside /lib.
    return real == root || real.startsWith (root + "/");
}

bool StorePaths::IsLink (const juce::File& file)
{
    // lstat describes the link itself where stat would describe its target. A missing file gives
    // false.
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}
