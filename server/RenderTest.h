#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** The program's own regression run of the audio engine. Each sub-folder of the library's
    "Songs" folder that holds a "VerifiedMixdown" folder is a test: its song is loaded and mixed
    down through the command server, exactly as a user would, into "test_mixdown.wav" beside the
    reference "verified_mixdown.wav", the two are compared sample by sample, and a report goes to
    "render_test_report.txt" in the library's "User" folder. In reference mode every reference is
    rendered again instead.

    A test passes only when both files open, have the same rate and length, and every sample
    differs by less than 0.000001; a folder without a song, a load that does not complete in
    time and a mixdown the server refuses fail too.

    Threads: the server starts it from its handlers; the run calls only the server and reads
    files, and stops between songs and in its waits once asked to exit. */
class RenderTest : public juce::Thread
{
public:
    static constexpr int buildNumber = 6114;
    static constexpr int defaultLoadTimeoutMs = 120000;
    static constexpr const char* reportName = "render_test_report.txt";
    static constexpr const char* testFileName = "test_mixdown.wav";

    RenderTest();
    ~RenderTest() override;

    /** Test mode (0) or reference mode (1); nothing while a run is still going. */
    void StartRenderTest();
    void StartReferenceRender();
    /** The server's names for the two starts. */
    void StartBatchVerifiedMixdown() { StartReferenceRender(); }

    /** Asks the run to end and waits for it. */
    void Stop();

    /** How long a load may take before the song counts as failed. */
    void SetLoadTimeout (int ms) noexcept { loadTimeoutMs = ms; }

    /** Compares a reference with a test file for the song named N: the report line and
        whether it passed. */
    static bool CompareFiles (const juce::File& reference, const juce::File& test, const juce::String& songName,
                              juce::String& line);

    void run() override;

private:
    void RunTest();
    void RunReference();
    /** Loads the folder's song; an empty text, or why it failed. */
    juce::String LoadSongFolder (const juce::File& folder);
    /** Sleeps in 100 ms steps while the worker pool is busy; false when asked to exit. */
    bool WaitForPool();
    static juce::Array<juce::File> TestFolders();

    std::atomic<int> mode { 0 };
    std::atomic<int> loadTimeoutMs { defaultLoadTimeoutMs };

    JUCE_DECLARE_NON_COPYABLE (RenderTest)
};
