// The process link's round trip: a request to a child process and its reply, with a child of
// the 64-bit build and one of the 32-bit build (the test children beside the tests).

#include "plugins/ProcessNotification.h"

#include <benchmark/benchmark.h>

namespace
{
void RoundTrip (benchmark::State& state, const char* program, const char* bits)
{
    const juce::String app ("Tinderbolt bench link ");
    const auto incoming = app + bits + " in " + ProcessNotification::MakeEventId();
    const auto request = app + bits + " request " + ProcessNotification::MakeEventId();
    const auto reply = app + bits + " reply " + ProcessNotification::MakeEventId();
    ProcessNotification link;
    link.OpenEvents (incoming, request, reply);

    const auto exe = juce::File (TINDERBOLT_TEST_CHILD_DIR).getChildFile (program);
    juce::ChildProcess child;
    // The child's incoming event is our request event, and the other way round.
    if (! child.start (juce::StringArray { exe.getFullPathName(), request, incoming, reply, "reply" }, 0))
    {
        state.SkipWithError ("the link child did not start");
        return;
    }
    // The first request waits until the child has opened its events.
    bool ready = false;
    for (int i = 0; i < 100 && ! ready; ++i)
        ready = link.SendAndWait (50);
    if (! ready)
    {
        state.SkipWithError ("the link child did not answer");
        return;
    }
    for (auto _ : state)
        if (! link.SendAndWait (1000))
            state.SkipWithError ("no reply");
    child.kill();
}
} // namespace

BENCHMARK_CAPTURE (RoundTrip, Child64, "tb_link_child", "64")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (RoundTrip, Child32, "tb_link_child32", "32")->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
