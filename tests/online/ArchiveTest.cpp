/*
 * Builds small archives and key pairs in temporary folders and checks how ArchiveUnpacker and
 * InstallerSignature treat them. For the unpacker, MakeZip writes an archive beside a library
 * folder, Unpack runs on both, and the test then looks at the outcome and at what is on disk. For
 * the signature, the openssl command line makes Ed25519 keys and signs a script, so that tool must
 * be on the path. Each test owns its TempFolder and shares nothing with the others.
 */
#include "tests/common/TestSupport.h"
#include "tests/online/ZipMaker.h"

#include "online/updater/ArchiveUnpacker.h"
#include "online/updater/InstallerSignature.h"

#include <juce_cryptography/juce_cryptography.h>
#include <gtest/gtest.h>

TEST (Archives, AHostileArchiveIsRefusedBeforeAnythingIsWritten)
{
    TempFolder temp;
    const auto library = temp / "Library";
    library.getChildFile ("Songs").createDirectory();
    library.getChildFile ("Songs/keep.song").replaceWithText ("mine");
    // The name "Linked/planted.txt" has no ".." in it and leaves the library only by following
    // this link, so the folder behind it is checked for new children after each case.
    TempFolder outsideFolder;
    ASSERT_TRUE (outsideFolder.Get().createSymbolicLink (library.getChildFile ("Linked"), true));
    // Taken once the song and the link are in place. The cases share one library, so something
    // written by one case would also fail those after it.
    const auto before = TreeHash (library);
    // The framework takes a name that starts with "~" for a home folder: an escape would land here.
    const auto home = temp / "home";
    ASSERT_TRUE (home.createDirectory());
    ScopedHome scopedHome (home);

    // cap becomes maxTotalBytes. free is the space reported in bytes, where a negative value
    // stands for plenty.
    struct Case { const char* name; std::vector<std::pair<juce::String, juce::String>> entries; juce::int64 cap, free; };
    const std::vector<Case> cases = {
        { "parent entry", { { "ok.txt", "fine" }, { "../x", "escape" } }, 1 << 20, -1 },
        { "nested parent entry", { { "Songs/../../x", "escape" } }, 1 << 20, -1 },
        { "absolute entry", { { "ok.txt", "fine" }, { "/tmp/abs.txt", "abs" } }, 1 << 20, -1 },
        { "drive entry", { { "C:\\evil.txt", "abs" } }, 1 << 20, -1 },
        { "home entry", { { "~/x", "escape" } }, 1 << 20, -1 },
        { "home part", { { "Songs/~/x", "escape" } }, 1 << 20, -1 },
        { "link entry", { { "ok.txt", "fine" }, { "Songs/link", "link:/etc/passwd" } }, 1 << 20, -1 },
        { "through a link", { { "Linked/planted.txt", "through" } }, 1 << 20, -1 },
        { "over the cap", { { "a.bin", juce::String::repeatedString ("a", 600) }, { "b.bin", juce::String::repeatedString ("b", 600) } }, 1000, -1 },
        { "over the free space", { { "a.bin", juce::String::repeatedString ("a", 600) } }, 1 << 20, 500 },
    };
    int index = 0;
    for (const auto& c : cases)
    {
        // The archives lie beside the library, not in it, so making them leaves its hash as it
        // was.
        const auto zip = MakeZip (temp / ("case" + juce::String (index++) + ".zip"), c.entries);
        ArchiveUnpacker::Limits limits;
        limits.maxTotalBytes = c.cap;
        const auto free = c.free;
        // The cast binds before the shift, so 1 is shifted as a 64-bit number; 1 << 40 would not
        // fit a 32-bit int.
        limits.freeSpace = [free] (const juce::File&) { return free < 0 ? (juce::int64) 1 << 40 : free; };
        const auto result = ArchiveUnpacker::Unpack (zip, library, limits);
        EXPECT_EQ (result.outcome, ArchiveUnpacker::Outcome::refused) << c.name << ": " << result.reason;
        // Several cases put a valid "ok.txt" before the bad entry. An unpacker that wrote while it
        // read would leave that file behind and change the hash.
        EXPECT_EQ (TreeHash (library), before) << c.name;
        // Both "../x" and "Songs/../../x" lead from the library to this path in its parent folder.
        EXPECT_FALSE (temp.Get().getChildFile ("x").exists()) << c.name;
        EXPECT_FALSE (home.getChildFile ("x").exists()) << c.name;
        EXPECT_EQ (outsideFolder.Get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << c.name;
    }
}

TEST (Archives, APlainArchiveReplacesFilesAndMakesFolders)
{
    TempFolder temp;
    const auto library = temp / "Library";
    library.getChildFile ("Skins").createDirectory();
    library.getChildFile ("Skins/old.txt").replaceWithText ("old");
    // Covers an overwrite, backslashes as separators, a new nested folder, an empty folder given
    // by its trailing slash, and a leading "./" that must vanish from the path.
    const auto zip = MakeZip (temp / "content.zip", { { "Skins/old.txt", "new" }, { "Skins\\Sub\\deep.txt", "deep" },
                                                      { "Empty/", "" }, { "./top.txt", juce::CharPointer_UTF8 ("t\xc3\xa9") } });
    const auto result = ArchiveUnpacker::Unpack (zip, library);
    ASSERT_TRUE (result.ok()) << result.reason;
    EXPECT_EQ (library.getChildFile ("Skins/old.txt").loadFileAsString(), "new");
    EXPECT_EQ (library.getChildFile ("Skins/Sub/deep.txt").loadFileAsString(), "deep");
    EXPECT_TRUE (library.getChildFile ("Empty").isDirectory());
    EXPECT_EQ (library.getChildFile ("top.txt").loadFileAsString(), juce::String (juce::CharPointer_UTF8 ("t\xc3\xa9")));
    // "new" is 3 bytes, "deep" 4 and "té" 3, as é takes two bytes in UTF-8. The folder entry adds
    // nothing.
    EXPECT_EQ (result.bytesWritten, 3 + 4 + 3);

    // Not an archive at all.
    const auto junk = temp / "junk.zip";
    junk.replaceWithText (juce::String::repeatedString ("junk", 100));
    EXPECT_FALSE (ArchiveUnpacker::Unpack (junk, library).ok());
}

TEST (Archives, TheInstallerRunsOnlyWithTheMakersSignature)
{
    TempFolder temp;
    // Reads the output to its end before waiting, so a child that prints a lot cannot block on a
    // full pipe. A start failure, a run over 30 seconds and a non-zero exit code all give false.
    const auto run = [] (const juce::StringArray& command)
    {
        juce::ChildProcess child;
        if (! child.start (command))
            return false;
        child.readAllProcessOutput();
        return child.waitForProcessToFinish (30000) && child.getExitCode() == 0;
    };
    const auto path = [&] (const char* name) { return (temp / name).getFullPathName(); };
    // "key" signs the installer; "other" only supplies a valid public key that does not match.
    for (auto* name : { "key", "other" })
        ASSERT_TRUE (run ({ "openssl", "genpkey", "-algorithm", "ed25519", "-out", path (name) }));
    ASSERT_TRUE (run ({ "openssl", "pkey", "-in", path ("key"), "-pubout", "-out", path ("key.pub") }));
    ASSERT_TRUE (run ({ "openssl", "pkey", "-in", path ("other"), "-pubout", "-out", path ("other.pub") }));
    const auto installer = temp / "TinderBolt_Updater";
    installer.replaceWithText ("#!/bin/sh\necho installed\n");
    // Ed25519 signs the message itself and not a digest made beforehand, hence -rawin.
    ASSERT_TRUE (run ({ "openssl", "pkeyutl", "-sign", "-rawin", "-inkey", path ("key"), "-in", installer.getFullPathName(),
                        "-out", path ("TinderBolt_Updater.sig") }));
    const auto signature = temp / "TinderBolt_Updater.sig";
    const auto key = (temp / "key.pub").loadFileAsString();

    // The accepted case comes first, so each refusal below can be put down to the one input that
    // differs from it.
    EXPECT_TRUE (InstallerSignature::Verify (installer, signature, key));
    EXPECT_FALSE (InstallerSignature::Verify (installer, signature, (temp / "other.pub").loadFileAsString())) << "wrong key";
    EXPECT_FALSE (InstallerSignature::Verify (installer, signature, "")) << "no key set";
    EXPECT_FALSE (InstallerSignature::Verify (installer, temp / "missing.sig", key)) << "unsigned";
    EXPECT_FALSE (InstallerSignature::Verify (installer, signature, "-----BEGIN PUBLIC KEY-----\nnonsense\n-----END PUBLIC KEY-----\n"));
    // The signature and the key stay those that passed above; only the installer's bytes have
    // changed since it was signed.
    installer.appendText ("rm -rf ~\n");
    EXPECT_FALSE (InstallerSignature::Verify (installer, signature, key)) << "tampered";
}
