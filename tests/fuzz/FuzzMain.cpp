// The libFuzzer entry of one target, chosen by name when the program is built.

#include "tests/fuzz/FuzzTarget.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
FuzzEntry entry = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The readers run on the message thread in the program. Never shut down: libFuzzer ends the
    // process with exit(), when the framework's own statics may already be gone.
    static const auto* juce = new juce::ScopedJuceInitialiser_GUI();
    (void) juce;
    for (const auto& t : GetFuzzTargets())
        if (std::strcmp (t.name, TINDERBOLT_FUZZ_TARGET_NAME) == 0)
            entry = t.entry;
    if (entry == nullptr)
    {
        std::fprintf (stderr, "no fuzz target \"%s\"\n", TINDERBOLT_FUZZ_TARGET_NAME);
        std::abort();
    }
    (void) GetFuzzWorkFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    entry (data, size);
    return 0;
}
