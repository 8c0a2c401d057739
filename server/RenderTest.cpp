/*
 * Loads each test song through the server on a thread of its own, renders it and compares the
 * result with a stored mixdown, or renders the stored mixdowns anew. Both runs walk the same
 * sorted folders and go through the same steps: request the load and poll until it completes,
 * request the mixdown, then wait until the worker pool is idle. The order matters because the load
 * and the render go on after their calls return, so the file may be compared, or the next song
 * loaded, only after the wait.
 */
#include "server/RenderTest.h"

#include "platform/FolderListing.h"

#include "app/AudioFormats.h"
#include "app/FileHelpers.h"
#include "app/FileNames.h"
#include "app/OptionsData.h"
#include "app/WorkerThreadPool.h"
#include "engine/ThreadStopping.h"
#include "platform/Log.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <cmath>

namespace
{
constexpr int compareBlock = 1024;
constexpr int poolPollMs = 100, loadPollMs = 500;
constexpr double tolerance = 0.000001;
const juce::String dashes = juce::String::repeatedString ("-", 54);

// Collects the lines of one run; each Add logs the line and rewrites the whole file from the text
// so far. An empty line is dropped.
class Report
{
public:
    explicit Report (const juce::File& f) : file (f) {}

    void Add (const juce::String& line)
    {
        if (line.isEmpty())
            return;
        LogLine (line);
        text << line << "\n";
        // Written as it goes, so a run that stops keeps what it found.
        file.replaceWithText (text, false, false, "\n");
    }

private:
    juce::File file;
    juce::String text;
};
} // namespace

RenderTest::RenderTest() : juce::Thread ("RenderTest") {}

// The thread has to end before the object does, because run reads its members.
RenderTest::~RenderTest()
{
    Stop();
}

void RenderTest::Stop()
{
    StopServiceThread (*this, 5000);
}

void RenderTest::StartRenderTest()
{
    if (isThreadRunning())
        return;
    // Set before the thread starts, since run reads it to choose its work; the check above keeps
    // the mode of a run in progress unchanged.
    mode = 0;
    startThread();
}

void RenderTest::StartReferenceRender()
{
    if (isThreadRunning())
        return;
    mode = 1;
    startThread();
}

void RenderTest::run()
{
    if (mode == 0)
        RunTest();
    else if (mode == 1)
        RunReference();
}

juce::Array<juce::File> RenderTest::TestFolders()
{
    const juce::File songs (GetOptions().GetLibraryFolderPath (LibraryFolder::Songs));
    auto folders = FolderListing::FindChildFiles (songs, juce::File::findDirectories, false, "*");
    folders.sort();   // the same order on every file system
    return folders;
}

bool RenderTest::WaitForPool()
{
    auto* pool = GetWorkerThreadPool();
    // No pool counts as an idle one. The exit flag is read again after the loop, so a stop that
    // comes while the pool is idle also gives false.
    while (pool != nullptr && pool->IsBusy())
    {
        if (threadShouldExit())
            return false;
        wait (poolPollMs);
    }
    return ! threadShouldExit();
}

juce::String RenderTest::LoadSongFolder (const juce::File& folder)
{
    const auto songs = FolderListing::FindChildFiles (folder, juce::File::findFiles, false, juce::String ("*") + FileNames::songExtension);
    if (songs.isEmpty() || ! songs.getFirst().existsAsFile())
        return "no song in " + folder.getFileName();

    // The call requests the load; completion is then polled until the deadline. The limit is read
    // again for the message, where 120000 ms becomes 120.0 s.
    CallServer (DT_SONG, DF_LOAD, ServerValue::FromString (songs.getFirst().getFullPathName()));
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) loadTimeoutMs.load();
    while (! CallServerDirect (DT_SONG, DF_LOAD_COMPLETE).GetBool())
    {
        if (threadShouldExit())
            return "stopped";
        if (juce::Time::getMillisecondCounter() >= deadline)
            return "the song did not load within " + juce::String (loadTimeoutMs.load() / 1000.0, 1) + " s";
        wait (loadPollMs);
    }
    return {};
}

void RenderTest::RunTest()
{
    const juce::File report (GetUserDirectory() + "/" + reportName);
    report.deleteFile();
    Report lines (report);
    lines.Add ("Render Test log file for Tinderbolt build # " + juce::String (buildNumber));
    lines.Add (dashes);

    int passed = 0, failed = 0;
    for (const auto& folder : TestFolders())
    {
        if (threadShouldExit())
            break;
        const auto verified = folder.getChildFile (FileNames::verifiedMixdownFolder);
        const auto reference = verified.getChildFile (FileNames::verifiedMixdown);
        // A folder without a reference is no test and counts neither as passed nor as failed.
        if (! verified.isDirectory() || ! reference.existsAsFile())
            continue;

        juce::String line;
        bool ok = false;
        const juce::File test (verified.getFullPathName() + "/" + testFileName);
        if (const auto loadError = LoadSongFolder (folder); loadError.isNotEmpty())
            line = "[" + folder.getFileName() + "] render test failed: " + loadError;
        else
        {
            if (test.existsAsFile())
                test.deleteFile();
            // The mixdown answers a refusal as a non-empty text. The pool is waited for either
            // way, and a stop there leaves the loop, so this song gets no line while the totals
            // below are still written.
            const auto refused = CallServer (DT_SONG, DF_MIXDOWN, ServerValue::FromInt (5), ServerValue::FromString (test.getFullPathName()));
            if (! WaitForPool())
                break;
            const auto name = CallServerDirect (DT_SONG, DF_NAME).GetString();
            if (refused.GetKind() == ServerValue::kindString && refused.GetString().isNotEmpty())
                line = "[" + name + "] render test failed: " + refused.GetString();
            else
                ok = CompareFiles (reference, test, name, line);
        }

        if (ok)
        {
            // The rendered file is deleted after a pass; after a failed comparison it stays beside
            // the reference.
            test.deleteFile();
            ++passed;
        }
        else
            ++failed;
        lines.Add (line);
    }

    lines.Add (dashes);
    lines.Add (juce::String (passed) + " render tests passed");
    lines.Add (juce::String (failed) + " render tests failed");
}

void RenderTest::RunReference()
{
    for (const auto& folder : TestFolders())
    {
        if (threadShouldExit())
            return;
        const auto verified = folder.getChildFile (FileNames::verifiedMixdownFolder);
        if (! verified.exists())
            continue;
        if (const auto loadError = LoadSongFolder (folder); loadError.isNotEmpty())
        {
            LogLine ("Reference render of " + folder.getFileName() + " skipped: " + loadError);
            continue;
        }
        // The old reference stays until a complete render replaces it: a refused, stopped or
        // failed render must not leave the folder without one.
        const auto reference = verified.getChildFile (FileNames::verifiedMixdown);
        const auto refused = CallServer (DT_SONG, DF_MIXDOWN, ServerValue::FromInt (5),
                                         ServerValue::FromString (reference.getFullPathName()), ServerValue::FromBool (false));
        if (refused.GetKind() == ServerValue::kindString && refused.GetString().isNotEmpty())
        {
            LogLine ("Reference render of " + folder.getFileName() + " failed: " + refused.GetString());
            continue;
        }
        // The next load waits for this render to finish; the wait ends the run when asked to stop.
        if (! WaitForPool())
            return;
    }
}

bool RenderTest::CompareFiles (const juce::File& reference, const juce::File& test, const juce::String& songName,
                               juce::String& line)
{
    const auto prefix = "[" + songName + "] ";
    auto r = CreateAudioFileReader (reference);
    auto t = CreateAudioFileReader (test);
    if (r == nullptr || t == nullptr)
    {
        line = prefix + "render test failed: cannot open " + (r == nullptr ? reference : test).getFileName();
        return false;
    }

    if (r->sampleRate != t->sampleRate)
    {
        line = juce::String::formatted ("RenderTest failed, sample rates differ. Verified mixdown samplerate %2.1f current mixdown samplerate %2.1f",
                                        r->sampleRate, t->sampleRate);
        return false;
    }

    juce::AudioBuffer<float> a (2, compareBlock), b (2, compareBlock);
    const auto common = juce::jmin (r->lengthInSamples, t->lengthInSamples);
    // Blocks of up to 1024 samples are compared over the shorter length: 2500 common samples are
    // read as 1024, 1024 and 452.
    for (juce::int64 s = 0; s < common; s += compareBlock)
    {
        const int n = (int) juce::jmin ((juce::int64) compareBlock, common - s);
        a.clear();
        b.clear();
        r->read (&a, 0, n, s, true, true);
        t->read (&b, 0, n, s, true, true);
        // The test is written as not-less-than so that a NaN, for which the comparison is false,
        // counts as a difference. The sample reported is counted from the start of the file: block
        // start 1024 and i 10 give 1034.
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                if (! (std::abs ((double) a.getSample (c, i) - (double) b.getSample (c, i)) < tolerance))
                {
                    line = prefix + "render test failed at sample " + juce::String (s + i) + " channel " + juce::String (c);
                    return false;
                }
    }

    // One file ends where the other goes on: they differ from there.
    if (r->lengthInSamples != t->lengthInSamples)
    {
        // Lengths of 1000 and 1200 report sample 1000, the first that one file lacks.
        line = prefix + "render test failed at sample " + juce::String (common) + " channel 0";
        return false;
    }

    line = prefix + "passed render test";
    return true;
}
