// A peak file write killed at any point (SIGKILL to a real child that writes it over and over)
// leaves the old or the new peak file whole under the real name, never a cut one, and the file
// reads back as peaks.

#include "engine/PeakData.h"
#include "tests/common/TestSupport.h"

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

/** The peak writer's temporary files beside the peak file (hidden, named after it). */
int temporariesBeside (const juce::File& peakFile)
{
    int count = 0;
    for (const auto& f : peakFile.getParentDirectory().findChildFiles (juce::File::findFiles, false))
        count += f != peakFile && f.getFileName().contains (peakFile.getFileNameWithoutExtension()) && f.getFileName().startsWith (".") ? 1 : 0;
    return count;
}
} // namespace

TEST (PeakWriteKill, AKilledWriteLeavesTheOldOrTheNewPeakFileWhole)
{
    TempFolder temp;
    const auto audio = temp / "Takes/take.wav";
    ASSERT_TRUE (audio.getParentDirectory().createDirectory());
    const auto peakFile = PeakData::GetPeakFile (audio);
    const auto child = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("tb_peak_write_child");
    ASSERT_TRUE (child.existsAsFile()) << child.getFullPathName();

    juce::Random random (20261220);
    bool seen[2] = {};
    int midWrite = 0;
    for (int round = 0; round < 16; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { child.getFullPathName(), audio.getFullPathName() }, juce::ChildProcess::wantStdOut));
        const auto output = ReadChildOutputUntil (process, "ready");
        ASSERT_TRUE (output.contains ("ready")) << output << "\nexit " << (int) process.getExitCode();

        const juce::MemoryBlock versions[2] { bytesOf (juce::File (peakFile.getFullPathName() + ".old")),
                                              bytesOf (juce::File (peakFile.getFullPathName() + ".new")) };
        ASSERT_GT (versions[0].getSize(), 900000u) << "peaks large enough to be caught mid-write";
        ASSERT_NE (versions[0], versions[1]);

        // Half the rounds wait for a temporary file to be under way, the others a random while.
        const bool waitForTemporary = (round & 1) == 0;
        int looks = random.nextInt (20000);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (waitForTemporary ? temporariesBeside (peakFile) == 0 : --looks >= 0)
        {
            ASSERT_TRUE (process.isRunning()) << "the child stopped on its own: exit " << (int) process.getExitCode();
            if (std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::yield();
        }
        ASSERT_TRUE (process.kill());
        process.waitForProcessToFinish (10000);
        midWrite += temporariesBeside (peakFile) > 0 ? 1 : 0;

        const auto onDisk = bytesOf (peakFile);
        const int version = onDisk == versions[0] ? 0 : onDisk == versions[1] ? 1 : -1;
        ASSERT_NE (version, -1) << "a cut peak file of " << onDisk.getSize() << " bytes";
        seen[version] = true;
        // Peaks are read only when newer than their audio, which the child wrote just before.
        ASSERT_TRUE (audio.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
        PeakData::Ptr read (new PeakData());
        EXPECT_TRUE (read->ReadPeakFile (audio)) << "the whole file reads back";
        EXPECT_EQ (read->GetPeakCount(), 180 * 44100 / PeakData::defaultFramesPerPeak);

        // What the killed write left beside it goes before the next round.
        for (const auto& f : audio.getParentDirectory().findChildFiles (juce::File::findFiles, false))
            if (f != audio)
                f.deleteFile();
    }
    EXPECT_TRUE (seen[0] && seen[1]) << "both versions were caught on disk";
    EXPECT_GT (midWrite, 0) << "some kills landed mid-write";
}
