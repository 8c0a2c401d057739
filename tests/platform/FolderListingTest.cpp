/*
 * Checks walking, deleting and copying folders, above all where names on disk are not well-formed
 * UTF-8 and so cannot become a juce::File. Such names are made as raw bytes; a listing must leave
 * them out and count them, a delete must still remove them, and a copy must report that it is
 * incomplete. Most tests build a Tree in a temporary folder and compare the result of Listed with
 * a set of relative paths. Symbolic links get their own checks, since following them could loop or
 * reach files outside the tree.
 */
#include "platform/FolderListing.h"
#include "platform/Utf8Text.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

namespace
{
struct NameCase
{
    const char* what;
    // A hex escape in a literal takes in every hex digit after it, so a byte followed by a letter
    // such as b needs the literal split in two, as in "a\x80" "b.wav".
    std::string bytes;
    bool valid;
};

// Names as the file system hands them over: raw bytes, whatever the encoding.
const NameCase nameCases[] = {
    { "plain", "plain.wav", true },
    { "two-byte", "caf\xc3\xa9.wav", true },
    { "three-byte", "\xe2\x82\xac loop.wav", true },
    { "four-byte", "\xf0\x9f\x8e\xb8.wav", true },
    { "three dots", "...", true },
    { "lone continuation byte", "a\x80" "b.wav", false },
    { "overlong slash", "\xc0\xaf.wav", false },
    { "surrogate half", "\xed\xa0\x80.wav", false },
    { "above U+10FFFF", "\xf4\x90\x80\x80.wav", false },
    { "0xFF", "\xff.wav", false },
    { "truncated sequence", "ab\xe2\x82", false },
    // The framework's decoder counted these shorter than their bytes and wrote past its buffer.
    { "long name after a lone continuation byte", "\x80 a loop name as long as a pack's names tend to be.wav", false },
    { "run of overlong dots", "\xc1\xae\xc1\xae\xc1\xae\xc1\xae\xc1\xae\xc1\xae\xc1\xae\xc1\xae\xc1\xae\xc1\xae", false },
};

// Uses lstat, which looks at the entry itself, so a link whose target is gone still counts as
// existing.
bool RawExists (const std::string& path)
{
    struct stat info {};
    return ::lstat (path.c_str(), &info) == 0;
}

/** The listing's paths relative to the root, with "/" for a folder. */
std::set<juce::String> Listed (const juce::File& root, bool recursive, const juce::String& wildcard, int what,
                               juce::File::FollowSymlinks links = juce::File::FollowSymlinks::yes)
{
    // A set drops the order of the walk, so tests that care about order collect their own list.
    std::set<juce::String> names;
    for (const auto& e : FolderListing (root, recursive, wildcard, what, links))
    {
        // isDirectory follows links, so a link to a folder must be reported as a folder as well,
        // whether or not the walk enters it.
        EXPECT_EQ (e.isFolder, e.file.isDirectory()) << e.file.getFullPathName();
        names.insert (e.file.getRelativePathFrom (root) + (e.isFolder ? "/" : ""));
    }
    return names;
}

/** A small library: files in two levels, a hidden file and folder, and a file and a folder
    whose names are not well-formed (the folder holds a file of its own). */
struct Tree
{
    TempFolder temp;
    // Initialised from temp, so it has to stay declared after it.
    juce::File root = temp.Get();

    explicit Tree (bool withBadNames = true)
    {
        // create also makes the missing parent folders. The result is seven files and three
        // folders (sub, sub/deeper and .cache), the ten well-formed entries that later counts rely
        // on.
        for (auto* name : { "a.wav", "B.WAV", "notes.txt", ".hidden.wav", "sub/c.wav", "sub/deeper/d.ogg", ".cache/e.wav" })
            root.getChildFile (name).create();
        // Without the raw names a copy can be complete, which the copy test needs for its
        // successful case.
        if (! withBadNames)
            return;
        MakeRawFile (root, "bad\xc0\xaf.wav");
        MakeRawFolder (root, "bad\x80");
        MakeRawFile (root, "bad\x80/f.wav");
    }
};
} // namespace

TEST (FolderListing, YieldsExactlyTheNamesThatAreWellFormed)
{
    TempFolder temp;
    std::set<juce::String> expected;
    int invalid = 0;
    for (const auto& c : nameCases)
    {
        MakeRawFile (temp.Get(), c.bytes);
        // Decode gives an empty result for bytes that are not well-formed, so it is dereferenced
        // only for the valid cases.
        if (c.valid)
            expected.insert (*Utf8Text::Decode (c.bytes.data(), c.bytes.size()));
        else
            ++invalid;
    }

    std::set<juce::String> listed;
    int skipped = 0;
    // The capture surrounds the listing's whole life: the inner scope destroys it before the text
    // is fetched, so a line written as late as its destructor is still caught.
    testing::internal::CaptureStderr();
    {
        FolderListing listing (temp.Get(), false, "*", juce::File::findFiles);
        for (const auto& e : listing)
        {
            EXPECT_TRUE (e.file.existsAsFile()) << e.file.getFullPathName();
            listed.insert (e.file.getFileName());
        }
        // Read after the loop, when every entry has been passed, and before the listing goes out
        // of scope.
        skipped = listing.GetNumSkippedNames();
    }
    const auto log = testing::internal::GetCapturedStderr();

    EXPECT_EQ (listed, expected);
    EXPECT_EQ (skipped, invalid);
    // One line for the whole listing, with the count and the folder, never the bytes.
    const auto text = juce::String::fromUTF8 (log.data(), (int) log.size());
    EXPECT_EQ (juce::StringArray::fromLines (text.trim()).size(), 1) << log;
    // With the present table this looks for "8 names".
    EXPECT_TRUE (text.contains (juce::String (invalid) + " names")) << log;
    EXPECT_TRUE (text.contains (temp.Get().getFullPathName())) << log;
    EXPECT_TRUE (Utf8Text::IsWellFormed (log.data(), log.size())) << "the log holds a raw name";

    // The folder still holds the ill-formed names here, so the delete has to work on raw bytes.
    EXPECT_TRUE (FolderListing::DeleteRecursively (temp.Get()));
    EXPECT_FALSE (temp.Get().exists());
}

TEST (FolderListing, RecursesFiltersAndMatchesWildcardsWithoutRegardToCase)
{
    Tree tree;
    using F = juce::File;
    struct Row
    {
        bool recursive;
        const char* wildcard;
        int what;
        std::set<juce::String> expected;
    };
    // The wildcard limits what is yielded, not what is entered: "d*" finds sub/deeper although sub
    // does not match. Ignoring hidden files also keeps the walk out of hidden folders, so
    // .cache/e.wav is missing there although its own name has no dot in front. An empty wildcard
    // matches nothing. The tree's ill-formed names appear in no row.
    const Row rows[] = {
        { false, "*", F::findFiles, { "a.wav", "B.WAV", "notes.txt", ".hidden.wav" } },
        { false, "*", F::findDirectories, { "sub/", ".cache/" } },
        { false, "*.wav", F::findFiles | F::ignoreHiddenFiles, { "a.wav", "B.WAV" } },
        { false, "*.txt;*.WAV", F::findFiles, { "a.wav", "B.WAV", "notes.txt", ".hidden.wav" } },
        { true, "*.wav", F::findFiles, { "a.wav", "B.WAV", ".hidden.wav", "sub/c.wav", ".cache/e.wav" } },
        { true, "*.wav, *.ogg", F::findFiles | F::ignoreHiddenFiles, { "a.wav", "B.WAV", "sub/c.wav", "sub/deeper/d.ogg" } },
        { true, "d*", F::findFilesAndDirectories, { "sub/deeper/", "sub/deeper/d.ogg" } },
        { true, "?.ogg", F::findFiles, { "sub/deeper/d.ogg" } },
        { true, "*", F::findDirectories | F::ignoreHiddenFiles, { "sub/", "sub/deeper/" } },
        { false, "", F::findFiles, {} },
    };
    for (const auto& row : rows)
        EXPECT_EQ (Listed (tree.root, row.recursive, row.wildcard, row.what), row.expected)
            << row.wildcard << (row.recursive ? " recursive" : "") << " " << row.what;
}

TEST (FolderListing, NamesAFolderBeforeWhatItHolds)
{
    Tree tree;
    juce::StringArray order;
    for (const auto& e : FolderListing (tree.root, true, "*", juce::File::findFilesAndDirectories))
        order.add (e.file.getRelativePathFrom (tree.root));
    // Seven files and three folders; the ill-formed entries are not among them.
    EXPECT_EQ (order.size(), 10) << order.joinIntoString (", ");
    EXPECT_LT (order.indexOf ("sub"), order.indexOf ("sub/deeper"));
    EXPECT_LT (order.indexOf ("sub/deeper"), order.indexOf ("sub/deeper/d.ogg"));
    EXPECT_LT (order.indexOf (".cache"), order.indexOf (".cache/e.wav"));
    EXPECT_EQ (FolderListing::FindChildFiles (tree.root, juce::File::findFilesAndDirectories, true).size(), 10);
}

TEST (FolderListing, EntersLinkedFoldersAsAskedAndEndsALinkLoop)
{
    TempFolder temp;
    const auto root = temp.Get().getChildFile ("root");
    const auto outside = temp.Get().getChildFile ("outside");
    root.getChildFile ("own.wav").create();
    outside.getChildFile ("linked.wav").create();
    ASSERT_TRUE (outside.createSymbolicLink (root.getChildFile ("out"), false));
    // Points at the folder that holds it, so entering it without a check would never end.
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("loop"), false));
    ASSERT_TRUE (outside.createSymbolicLink (root.getChildFile ("again"), false));

    using L = juce::File::FollowSymlinks;
    const auto what = juce::File::findFilesAndDirectories;
    // The loop is listed but not entered, because its target is already being walked. Both out and
    // again are entered, since neither lies inside the other, and linked.wav therefore appears
    // twice.
    EXPECT_EQ (Listed (root, true, "*", what, L::yes),
               (std::set<juce::String> { "own.wav", "out/", "out/linked.wav", "loop/", "again/", "again/linked.wav" }));
    // Unfollowed links still appear, marked as folders, but nothing below them does.
    EXPECT_EQ (Listed (root, true, "*", what, L::no), (std::set<juce::String> { "own.wav", "out/", "loop/", "again/" }));
    const auto once = Listed (root, true, "*", what, L::noCycles);
    // Five are own.wav, the three links and a single linked.wav. Which of the two links is entered
    // depends on the order of the folder, so the next check accepts either.
    EXPECT_EQ (once.size(), 5u) << "the outside folder is entered once";
    EXPECT_EQ (once.count ("out/linked.wav") + once.count ("again/linked.wav"), 1u);
}

TEST (FolderListing, DeletesAWholeTreeWhateverItsNamesWithoutFollowingLinks)
{
    TempFolder temp;
    const auto outside = temp.Get().getChildFile ("outside");
    outside.getChildFile ("keep.wav").create();
    Tree tree;
    // Ill-formed names on three levels, so the delete must carry raw bytes all the way down and
    // not only at the top.
    MakeRawFolder (tree.root, "bad\x80/\xff deeper");
    MakeRawFile (tree.root, "bad\x80/\xff deeper/\xed\xa0\x80");
    // One link to a folder and one to a file, both leading out of the tree; following either would
    // cost keep.wav.
    ASSERT_TRUE (outside.createSymbolicLink (tree.root.getChildFile ("sub/out"), false));
    ASSERT_TRUE (outside.getChildFile ("keep.wav").createSymbolicLink (tree.root.getChildFile ("keep link"), false));

    EXPECT_TRUE (FolderListing::DeleteRecursively (tree.root));
    EXPECT_FALSE (RawExists (tree.root.getFullPathName().toStdString()));
    EXPECT_TRUE (outside.getChildFile ("keep.wav").existsAsFile()) << "a link is removed, never followed";

    // A plain file, a link and nothing at all.
    const auto file = temp.Get().getChildFile ("one.wav");
    file.create();
    EXPECT_TRUE (FolderListing::DeleteRecursively (file));
    EXPECT_FALSE (file.exists());
    // An item that does not exist counts as deleted, and so does a null File.
    EXPECT_TRUE (FolderListing::DeleteRecursively (temp.Get().getChildFile ("never made")));
    EXPECT_TRUE (FolderListing::DeleteRecursively (juce::File()));
}

TEST (FolderListing, DeleteSaysWhenSomethingStays)
{
    // Permission bits do not hold root back, so the delete would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root deletes in a read-only folder";
    TempFolder temp;
    const auto locked = temp.Get().getChildFile ("locked");
    locked.getChildFile ("stays.wav").create();
    // Mode 0500 lets the folder be read and entered but not changed, so its file cannot be
    // unlinked and the folders above it stay too. Write permission is given back at the end so
    // that the temporary folder can be cleared.
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0500), 0);
    EXPECT_FALSE (FolderListing::DeleteRecursively (temp.Get()));
    EXPECT_TRUE (locked.getChildFile ("stays.wav").existsAsFile());
    ::chmod (locked.getFullPathName().toRawUTF8(), 0700);
}

TEST (FolderListing, CopiesAFolderAndSaysWhenANameCouldNotBeCopied)
{
    TempFolder target;
    Tree whole (false);
    int copied = 0;
    // The callback is asked once for each file, not for folders, which is why seven calls are
    // expected for a tree of ten entries.
    ASSERT_TRUE (FolderListing::CopyFolder (whole.root, target / "whole", [&copied] (const juce::File& from, const juce::File& to) {
        ++copied;
        return from.copyFileTo (to);
    }));
    EXPECT_EQ (copied, 7);
    EXPECT_EQ (Listed (target / "whole", true, "*", juce::File::findFilesAndDirectories),
               Listed (whole.root, true, "*", juce::File::findFilesAndDirectories));
    // A callback that refuses makes the whole copy report failure.
    EXPECT_FALSE (FolderListing::CopyFolder (whole.root, target / "refused", [] (const juce::File&, const juce::File&) { return false; }));

    // A name no juce::File can hold is not copied: the rest is, and the copy is not called whole.
    Tree withBadNames;
    EXPECT_FALSE (FolderListing::CopyFolder (withBadNames.root, target / "partial"));
    // Listed leaves ill-formed names out on both sides, so equal sets mean that all well-formed
    // entries arrived despite the false result.
    EXPECT_EQ (Listed (target / "partial", true, "*", juce::File::findFilesAndDirectories),
               Listed (withBadNames.root, true, "*", juce::File::findFilesAndDirectories));
}
