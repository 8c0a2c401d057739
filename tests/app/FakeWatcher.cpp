// A stand-in watcher program for the link tests. Reads the block name from TB_FAKE_WATCHER_BLOCK
// and appends one line per request to the file TB_FAKE_WATCHER_OUT:
//   command argument step flag x y width height scale|text
// and quits on the quit command or when no request came for 10 s.

#include "app/ProgressWatcherRecord.h"
#include "platform/SharedMemoryBlock.h"
#include "plugins/ProcessNotification.h"

#include <atomic>
#include <cstdlib>

namespace
{
struct Watcher : ProcessNotification
{
    Watcher (ProgressWatcherRecord& r, juce::File out) : record (r), output (std::move (out)) {}

    void NotificationReceived() override
    {
        record.lock.Lock();
        const auto line = juce::String (record.command) + " " + juce::String (record.argument) + " "
                          + juce::String (record.stepNumber) + " " + juce::String ((int) record.boundsAreMainWindow) + " "
                          + juce::String (record.x) + " " + juce::String (record.y) + " " + juce::String (record.width) + " "
                          + juce::String (record.height) + " " + juce::String (record.interfaceScale, 2) + "|"
                          + juce::String::fromUTF8 (record.text) + "\n";
        const bool quit = record.command == 8;
        record.lock.Unlock();

        output.appendText (line);
        lastRequest = juce::Time::getMillisecondCounter();
        if (quit)
            quitting = true;
    }

    ProgressWatcherRecord& record;
    juce::File output;
    std::atomic<bool> quitting { false };
    std::atomic<juce::uint32> lastRequest { juce::Time::getMillisecondCounter() };
};
} // namespace

int main()
{
    const auto* blockName = std::getenv ("TB_FAKE_WATCHER_BLOCK");
    const auto* outName = std::getenv ("TB_FAKE_WATCHER_OUT");
    if (blockName == nullptr || outName == nullptr)
        return 2;

    auto block = SharedMemoryBlock::Open (blockName);
    if (block == nullptr || block->GetSize() < sizeof (ProgressWatcherRecord))
        return 3;

    auto& record = *static_cast<ProgressWatcherRecord*> (block->GetData());
    Watcher watcher (record, juce::File (outName));
    // The watcher's incoming event is the main program's request event.
    watcher.OpenEvents (record.requestEventName, record.incomingEventName, record.returnEventName);
    juce::File (outName).appendText ("ready\n");

    while (! watcher.quitting && juce::Time::getMillisecondCounter() - watcher.lastRequest < 10000)
        juce::Thread::sleep (10);

    return 0;
}
