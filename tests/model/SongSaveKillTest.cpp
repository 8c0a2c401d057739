// A song save killed at any point (SIGKILL) leaves the old or the new song whole on disk, never a
// cut one, and the next load clears what the killed save left beside it.

#include "app/FileNames.h"
#include "app/WorkerThreadPool.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

juce::Array<juce::File> filesIn (const juce::File& folder, const juce::String& pattern)
{
    return folder.findChildFiles (juce::File::findFiles, false, pattern);
}
} // namespace

TEST (SongSaveKill, AKilledSaveLeavesTheOldOrTheNewSongAndTheNextLoadClearsUp)
{
    TempFolder temp;
    const ScopedEnvironment trashHome ("XDG_DATA_HOME", (temp / "data").getFullPathName());
    CreateWorkerThreadPools();
    auto harness = std::make_unique<ServerHarness>();

    const auto target = temp / "Songs/Tune/Tune.song";
    const juce::File leftover (target.getFullPathName() + ".tmp");
    const auto backups = target.getSiblingFile (FileNames::backupFolder);
    const auto child = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("tb_song_save_child");
    ASSERT_TRUE (child.existsAsFile()) << child.getFullPathName();

    juce::Random random (20261219);
    bool seen[2] = {};
    int leftBehind = 0;

    for (int round = 0; round < 24; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        target.getParentDirectory().deleteRecursively();
        ASSERT_TRUE (target.getParentDirectory().createDirectory());

        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { child.getFullPathName(), target.getFullPathName() },
                                    juce::ChildProcess::wantStdOut));
        const auto output = ReadChildOutputUntil (process, "ready");
        ASSERT_TRUE (output.contains ("ready")) << output << "\nexit " << (int) process.getExitCode();

        const juce::MemoryBlock versions[2] { bytesOf (target.withFileExtension (".song.old")),
                                              bytesOf (target.withFileExtension (".song.new")) };
        ASSERT_GT (versions[0].getSize(), 1000000u) << "a song large enough to be caught mid-write";
        ASSERT_NE (versions[0], versions[1]);

        // Where to kill: the song's temporary file part-written, a backup copy under way, the
        // song itself seen short (a writer that writes in place), a few saves on, or a random
        // number of looks later; after four saves without a hit it is killed where it stands.
        const int mode = random.nextInt (5);
        const auto part = (juce::int64) (random.nextDouble() * (double) versions[0].getSize());
        const int startCount = filesIn (backups, "*.backup").size();
        const int saves = 1 + random.nextInt (3);
        int looks = random.nextInt (2000);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        for (;;)
        {
            const int done = filesIn (backups, "*.backup").size() - startCount;
            if (done >= 4
                || (mode == 0 && leftover.getSize() >= part)
                || (mode == 1 && ! filesIn (backups, "*.backup.tmp").isEmpty())
                || (mode == 2 && done >= saves)
                || (mode == 3 && target.getSize() < (juce::int64) versions[0].getSize())
                || (mode == 4 && --looks < 0))
                break;
            ASSERT_TRUE (process.isRunning()) << "the child stopped on its own: exit " << (int) process.getExitCode();
            ASSERT_LT (std::chrono::steady_clock::now(), deadline) << "the child's saves did not go on";
            std::this_thread::yield();
        }
        ASSERT_TRUE (process.kill());
        process.waitForProcessToFinish (10000);
        if (leftover.exists())
            ++leftBehind;

        // The song on disk is one of the two, byte for byte, and so is every backup.
        const auto onDisk = bytesOf (target);
        const int version = onDisk == versions[0] ? 0 : onDisk == versions[1] ? 1 : -1;
        ASSERT_NE (version, -1) << "a cut song of " << onDisk.getSize() << " bytes";
        seen[version] = true;
        for (const auto& backup : filesIn (backups, "*.backup"))
        {
            const auto copy = bytesOf (backup);
            EXPECT_TRUE (copy == versions[0] || copy == versions[1]) << backup.getFileName() << " is cut";
        }

        // It loads through the song's own reader, which removes the killed save's leftover.
        auto& set = harness->GetSet();
        ASSERT_TRUE (set.LoadSongFile (target.getFullPathName())) << set.GetLastError();
        {
            const ScopedServerLock sl;
            auto* song = set.GetSong (0);
            ASSERT_NE (song, nullptr);
            EXPECT_EQ (song->GetTempo(), version == 0 ? 100.0 : 140.0);
            EXPECT_EQ (song->GetCount(), 25) << "24 tracks and the master track";
            ASSERT_NE (song->GetTrack (23), nullptr);
            EXPECT_EQ (song->GetTrack (23)->GetCount(), 24);
        }
        EXPECT_FALSE (leftover.exists());
    }

    EXPECT_TRUE (seen[0] && seen[1]) << "both versions were caught on disk";
    EXPECT_GT (leftBehind, 0) << "some kills landed mid-write";
    harness.reset();
    DeleteWorkerThreadPools();
}
