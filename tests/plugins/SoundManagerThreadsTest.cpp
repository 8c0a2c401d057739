#include "tests/plugins/SoundManagerTestSupport.h"

#include <atomic>
#include <thread>

namespace
{
/** Keeps what the framework logs, to see that no thread was killed by force. */
struct CapturingLogger : juce::Logger
{
    CapturingLogger() { previous = juce::Logger::getCurrentLogger(); juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (previous); }
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        text << message << "\n";
    }
    juce::String Text() const
    {
        const juce::ScopedLock sl (lock);
        return text;
    }

    juce::CriticalSection lock;
    juce::String text;
    juce::Logger* previous = nullptr;
};

class SoundManagerThreads : public SoundLibraryTest
{
};
} // namespace

// Searches are started again and again while a scan adds plug-ins: each start stops the running
// build and waits for it, so the last state's results come out, announced once.
TEST_F (SoundManagerThreads, SearchStormsWhileEntriesArriveEndWithTheLastState)
{
    CapturingLogger log;
    SoundManager manager;
    std::atomic<int> notifications { 0 }, lastKind { 0 };
    manager.SetBuildNotifier ([&] (int kind) { ++notifications; lastKind = kind; });
    manager.Load();

    std::thread scan ([&] {
        for (int i = 0; i < 150; ++i)
            manager.AddPluginInfo (Plugin ("Scanned " + juce::String (i), "/vst/Scanned " + juce::String (i) + ".so", PluginInfo::kindInstrument));
    });
    for (int i = 0; i < 150; ++i)
        manager.SetSearch (i % 2 == 0 ? DT_RACK : DT_INSTRUMENT_PLUGIN, 62, i % 3 == 0 ? "scanned" : "", i % 4 == 0 ? 0 : 1, false);
    scan.join();
    ASSERT_TRUE (WaitUntil ([&] { return ! manager.isThreadRunning(); }));

    notifications = 0;
    manager.SetSearch (DT_RACK, 62, "scanned 14", 1, false);
    ASSERT_TRUE (WaitUntil ([&] { return ! manager.isThreadRunning() && notifications.load() > 0; }));
    EXPECT_EQ (notifications.load(), 1);
    EXPECT_EQ (lastKind.load(), (int) DT_RACK);
    // The whole phrase first; "Scanned 114" holds both words, apart.
    EXPECT_EQ (Names (manager), R"(["Scanned 14","Scanned 140","Scanned 141","Scanned 142","Scanned 143","Scanned 144","Scanned 145","Scanned 146","Scanned 147","Scanned 148","Scanned 149","Scanned 114"])");
    EXPECT_FALSE (log.Text().containsIgnoreCase ("killing thread by force"));
}
