/*
 * Walks folders with POSIX calls, and also deletes and copies whole trees. A listing keeps a stack
 * of open directories: Next reads from the top one, pops it at its end, and in a recursive walk
 * pushes subfolders through Enter. Names that are not valid UTF-8 are passed over and counted, and
 * CopyFolder uses the count to report an incomplete copy. Deletion works on the raw names and so
 * reaches those entries too.
 */
#include "platform/FolderListing.h"

#include "platform/Log.h"
#include "platform/Utf8Text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
using FolderId = std::pair<dev_t, ino_t>;

bool isDotOrDotDot (const char* name) noexcept
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

/** Deletes everything in the open folder (the descriptor is taken over) by raw names. */
bool emptyFolder (int fd)
{
    // From here on the stream owns the descriptor and closedir closes it; only if this call fails
    // must it be closed by hand.
    DIR* dir = ::fdopendir (fd);
    if (dir == nullptr)
    {
        ::close (fd);
        return false;
    }
    // The names first: a folder changed while it is read may list some names twice or never.
    std::vector<std::string> names;
    while (auto* de = ::readdir (dir))
        if (! isDotOrDotDot (de->d_name))
            names.emplace_back (de->d_name);

    // A failure is remembered but does not end the loop, so as much as possible is removed.
    bool ok = true;
    const int at = ::dirfd (dir);
    for (const auto& name : names)
    {
        struct stat info {};
        if (::fstatat (at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            // An entry that has vanished in the meantime counts as deleted.
            ok = ok && errno == ENOENT;
            continue;
        }
        if (S_ISDIR (info.st_mode))
        {
            // If the name has become a link since the check, O_NOFOLLOW makes the open fail, so
            // the link's target is not emptied.
            const int sub = ::openat (at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // The earlier result stands last, because in front it would skip the recursive call
            // after any failure.
            ok = sub >= 0 && emptyFolder (sub) && ok;
            ok = (::unlinkat (at, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) && ok;
        }
        else
        {
            ok = (::unlinkat (at, name.c_str(), 0) == 0 || errno == ENOENT) && ok;
        }
    }
    ::closedir (dir);
    return ok;
}
} // namespace

// The state of one walk. Each level holds an open descriptor, so a walk needs as many of them as
// it is deep.
struct FolderListing::Walk
{
    struct Level
    {
        // Owned, but not closed by Level itself: Next closes it when it pops the level, and the
        // destructor of Walk closes those left over.
        DIR* dir = nullptr;
        juce::String path;   // with a trailing separator
        FolderId id;
    };

    juce::File root;
    bool recursive = false;
    int whatToFind = juce::File::findFiles;
    juce::File::FollowSymlinks links = juce::File::FollowSymlinks::yes;
    juce::StringArray wildcards;
    bool matchAll = false;
    std::vector<Level> levels;
    std::set<FolderId> entered;   // noCycles only
    int skipped = 0;

    ~Walk()
    {
        // Levels remain here when the caller stops before the end of the listing.
        for (auto& level : levels)
            ::closedir (level.dir);
        if (skipped > 0)
            LogLine ("Left out " + juce::String (skipped) + (skipped == 1 ? " name" : " names") + " in "
                     + root.getFullPathName() + " that " + (skipped == 1 ? "is" : "are") + " not valid UTF-8");
    }

    bool Matches (const juce::String& name) const
    {
        if (matchAll)
            return true;
        for (const auto& w : wildcards)
            if (name.matchesWildcard (w, true))
                return true;
        return false;
    }

    /** Opens the folder as a new level unless it is already on the way down (or, with
        noCycles, was entered before). fd is taken over. */
    void Enter (int fd, const juce::String& path)
    {
        struct stat info {};
        if (::fstat (fd, &info) != 0)
        {
            ::close (fd);
            return;
        }
        // Device and inode identify a folder whatever path or link led to it.
        const FolderId id { info.st_dev, info.st_ino };
        // A link to a folder further up, such as a/b/link pointing to a, would otherwise make the
        // walk endless.
        for (const auto& level : levels)
            if (level.id == id)
            {
                ::close (fd);
                return;
            }
        // With noCycles a folder reachable by two paths is read once; in the other modes it can be
        // read under each of them.
        if (links == juce::File::FollowSymlinks::noCycles && ! entered.insert (id).second)
        {
            ::close (fd);
            return;
        }
        DIR* dir = ::fdopendir (fd);
        if (dir == nullptr)
        {
            ::close (fd);
            return;
        }
        levels.push_back ({ dir, juce::File::addTrailingSeparator (path), id });
    }
};

FolderListing::FolderListing (const juce::File& folder, bool recursive, const juce::String& wildcard, int whatToFind,
                              juce::File::FollowSymlinks links)
    : walk (std::make_unique<Walk>())
{
    walk->root = folder;
    walk->recursive = recursive;
    walk->whatToFind = whatToFind;
    walk->links = links;
    walk->wildcards.addTokens (wildcard, ";,", "\"'");
    walk->wildcards.trim();
    walk->wildcards.removeEmptyStrings();
    // One "*" among the patterns, as in "*.txt;*", makes the others irrelevant.
    walk->matchAll = walk->wildcards.contains ("*");

    const auto path = folder.getFullPathName();
    if (path.isEmpty())
        return;
    // If the folder cannot be opened, no level is pushed and the first call of Next returns false.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        walk->Enter (fd, path);
}

FolderListing::~FolderListing() = default;

int FolderListing::GetNumSkippedNames() const noexcept
{
    return walk->skipped;
}

bool FolderListing::Next()
{
    auto& w = *walk;
    while (! w.levels.empty())
    {
        auto* dir = w.levels.back().dir;
        // The entry belongs to the directory stream and holds only until its next read or close,
        // so it is used up within this pass.
        const auto* de = ::readdir (dir);
        if (de == nullptr)
        {
            ::closedir (dir);
            w.levels.pop_back();
            continue;
        }
        const char* raw = de->d_name;
        if (isDotOrDotDot (raw))
            continue;

        // The check comes before any string is made of the name.
        const auto name = Utf8Text::Decode (raw, std::strlen (raw));
        if (! name.has_value())
        {
            ++w.skipped;
            continue;
        }
        // A hidden folder left out here is not entered either, so what it holds stays out as well.
        const bool hidden = raw[0] == '.';
        if (hidden && (w.whatToFind & juce::File::ignoreHiddenFiles) != 0)
            continue;

        const int at = ::dirfd (dir);
        bool isLink = de->d_type == DT_LNK;
        bool isFolder = de->d_type == DT_DIR;
        // Some file systems do not give the type with the name, so it has to be asked for.
        if (de->d_type == DT_UNKNOWN)
        {
            struct stat info {};
            if (::fstatat (at, raw, &info, AT_SYMLINK_NOFOLLOW) == 0)
            {
                isLink = S_ISLNK (info.st_mode);
                isFolder = S_ISDIR (info.st_mode);
            }
        }
        // A link counts as what it points to; a broken one counts as a file.
        if (isLink)
        {
            struct stat info {};
            isFolder = ::fstatat (at, raw, &info, 0) == 0 && S_ISDIR (info.st_mode);
        }

        // The path is built before Enter, which may push a level and so change what back() refers
        // to.
        const auto path = w.levels.back().path + *name;
        // The pattern decides only what is reported: with "*.txt" a folder "notes" is not
        // returned, yet a recursive walk still searches it.
        const bool wanted = (w.whatToFind & (isFolder ? juce::File::findDirectories : juce::File::findFiles)) != 0
                            && w.Matches (*name);
        if (isFolder && w.recursive && ! (isLink && w.links == juce::File::FollowSymlinks::no))
        {
            const int fd = ::openat (at, raw, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0)
                w.Enter (fd, path);   // read after this entry: a folder comes before what it holds
        }
        if (wanted)
        {
            entry.file = juce::File::createFileWithoutCheckingPath (path);
            entry.isFolder = isFolder;
            return true;
        }
    }
    return false;
}

juce::Array<juce::File> FolderListing::FindChildFiles (const juce::File& folder, int whatToFind, bool recursive,
                                                      const juce::String& wildcard, juce::File::FollowSymlinks links)
{
    juce::Array<juce::File> files;
    for (const auto& e : FolderListing (folder, recursive, wildcard, whatToFind, links))
        files.add (e.file);
    return files;
}

bool FolderListing::DeleteRecursively (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return true;
    const auto* name = path.toRawUTF8();
    struct stat info {};
    // As lstat does not follow links, a link to a folder is itself removed below and its target
    // stays.
    if (::lstat (name, &info) != 0)
        return errno == ENOENT;
    if (! S_ISDIR (info.st_mode))
        return ::unlink (name) == 0 || errno == ENOENT;

    const int fd = ::open (name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const bool emptied = fd >= 0 && emptyFolder (fd);
    // The folder's removal is tried even if emptying it failed, and both must succeed.
    return (::rmdir (name) == 0 || errno == ENOENT) && emptied;
}

bool FolderListing::CopyFolder (const juce::File& from, const juce::File& to,
                                const std::function<bool (const juce::File&, const juce::File&)>& copyFile)
{
    if (! from.isDirectory() || ! to.createDirectory())
        return false;
    // A folder is listed before its contents, so each target folder exists by the time its files
    // are copied.
    FolderListing listing (from, true, "*", juce::File::findFilesAndDirectories);
    for (const auto& e : listing)
    {
        const auto target = to.getChildFile (e.file.getRelativePathFrom (from));
        const bool copied = e.isFolder ? target.createDirectory().wasOk()
                                       : (copyFile ? copyFile (e.file, target) : e.file.copyFileTo (target));
        // The first failure ends the copy, and what has been copied so far stays in place.
        if (! copied)
            return false;
    }
    // Skipped names make the result false although everything else was copied.
    return listing.GetNumSkippedNames() == 0;
}
