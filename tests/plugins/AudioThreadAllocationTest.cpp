/*
 * Runs a chain of three internal plug-ins for 10000 blocks on a separate thread and requires that
 * the thread's work allocates nothing. Everything that may allocate, such as the plug-ins, the
 * automator and the buffers, is set up on the test's thread before counting starts. The audio
 * thread then moves the transport, changes parameters in several ways and processes the chain in
 * order.
 */
#include "platform/Threading.h"
#include "plugins/InternalPluginFactory.h"
#include "plugins/PluginPlayHead.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/TestSupport.h"
#include "tests/plugins/TestProcessors.h"

#include <gtest/gtest.h>

#include <thread>

TEST (AudioThreadAllocation, AutomatedBuiltInBlocksNeverTouchTheHeap)
{
    // The registration comes before the chain is built, whose last entry is cast to the probe
    // below.
    const ScopedProbeRegistration reg (2);
    PluginPlayHead head;
    std::unique_ptr<InternalPlugin> chain[] = { CreateInternalPlugin (27, &head, false),
                                               CreateInternalPlugin (28, &head, false),
                                               CreateInternalPlugin (2, &head, false) };
    for (auto& p : chain)
        ASSERT_NE (p, nullptr);

    auto* probe = dynamic_cast<ProbeProcessor*> (chain[2].get());
    probe->onBlock = [probe] { probe->UpdatePlayHeadInfo (256); };
    // The automator is created here so that the counted loop finds it already there.
    probe->GetManagedParameter (1)->GetOrCreateAutomator()->SetEnabled (true);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);

    // The start value of -1 fails the final check if the thread never stores a total.
    int heapUse = -1;
    std::thread audio ([&] {
        const ScopedAudioThreadMarker marker;
        const ScopedAllocationCounter counter;
        for (int block = 0; block < 10000; ++block)
        {
            head.SetPlaying (true);
            head.SetTempo (120.0);
            head.SetPosition (block * 0.01, 0.0);
            // Automation playback: every notification mode, asynchronous ones flagged.
            probe->GetManagedParameter (0)->SetValue ((block % 100) / 100.0, 1);
            probe->GetManagedParameter (2)->SetValue (block % 10, 2);
            probe->GetManagedParameter (1)->SetAutomatorValue ((block % 50) / 50.0);
            probe->getParameters()[0]->setValue ((block % 7) / 7.0f);
            buffer.clear();
            buffer.setSample (0, 0, 1.0f);
            for (auto& p : chain)
                p->processBlock (buffer, midi);
            juce::ignoreUnused (head.getPosition());
        }
        // The total is taken while the counter is still in scope, and the join below makes it
        // visible to the test's thread.
        heapUse = counter.GetTotal();
    });
    audio.join();

    EXPECT_EQ (heapUse, 0);
    EXPECT_EQ (probe->blocks.load(), 10000);
    PumpMessagesFor (50); // the flagged notifications go out here
}
