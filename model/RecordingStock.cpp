#include "model/RecordingStock.h"

#include "engine/AudioThreadLog.h"
#include "platform/Threading.h"

#include <atomic>

namespace
{
std::atomic<int> dropped { 0 };
}

bool RecordingStock::MayAllocate() noexcept
{
    return ! IsAudioThread();
}

void RecordingStock::NoteDropped (const char* what) noexcept
{
    const int count = dropped.fetch_add (1, std::memory_order_relaxed) + 1;
    // The line is the literal itself: the log takes no text of the audio thread's making.
    AudioThreadLog::Post (what, count);
}

int RecordingStock::GetDropped() noexcept
{
    return dropped.load (std::memory_order_relaxed);
}
