#include "ModelTestHelpers.h"

#include "app/EngineGlobals.h"
#include "model/LiveControlListData.h"
#include "model/RackData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ControlInputManager.h"
#include "tests/common/AllocationCounter.h"

#include <atomic>
#include <thread>

using namespace ModelTest;

// The oscillators run on the audio thread under the server lock while the message thread
// delivers target notifications to the same controls and another thread changes their settings
// as the server does: no allocation on the audio thread, and (under ThreadSanitizer) no race.
TEST (LiveControlThreads, OscillatorsAllocateNothingBesideTheMessageThread)
{
    ServerHarness harness;
    LiveControlListData::Ptr list = new LiveControlListData();
    juce::ReferenceCountedArray<RackData> racks;

    // Made and released on the message thread, as views are: the controls hear notifications.
    harness.RunOnMessageThread ([&] {
        for (int type = 1; type <= 6; ++type)
            for (bool sequencer : { false, true })
            {
                RackData::Ptr rack = new RackData();
                racks.add (rack);
                LiveControlData::Ptr c = new LiveControlData();
                c->SetOscillatorUseBpm (type % 2 == 0);
                c->SetOscillatorUseSequencer (sequencer);
                c->SetOscillatorTime (0.03f + 0.07f * (float) type);
                c->SetOscillatorType (type);
                c->SetMidiByteOne (type == 1 || type == 5 ? 10 + type : 0);
                c->SetMidiByteOneY (type == 4 ? 30 : 0);
                c->SetControlType (type == 4 ? LiveControlData::crossfadeControl : 0);
                c->SetTargetX (rack.get(), DT_RACK, DF_POST_GAIN, -1);
                c->SetTargetY (rack.get(), DT_RACK, DF_PAN_LOGARITHMIC, -1);
                list->AddControl (c.get());
            }
    });

    std::vector<double> gains;
    for (auto* rack : racks)
        gains.push_back (rack->GetGain());

    std::atomic<bool> stop { false };
    int heapUse = -1;
    std::thread audio ([&] {
        const ScopedAudioThreadMarker marker;
        const int block = 512;
        auto run = [&] (int n) {
            const ScopedServerLock sl;
            // Playing for 300 blocks, then standing for 200, as the song alternates.
            if (n % 500 < 300)
                list->RunOscillators (true, 120.0, (double) n * block, n * block / GetEngineSampleRate() * 2.0);
            else
                list->AdvanceOscillators (120.0, block);
        };

        run (0);
        const ScopedAllocationCounter counter;
        for (int n = 1; n <= 2000; ++n)
            run (n);
        heapUse = counter.GetTotal();
        stop = true;
    });

    int edits = 0;
    while (! stop)
    {
        {
            const ScopedServerLock sl;
            auto* c = list->GetControl (edits % list->GetCount());
            c->SetOscillatorOffset ((float) (edits % 7) * 0.1f);
            c->SetLowRangeX ((float) (edits % 3) * 0.1f);
        }
        auto* rack = racks.getObjectPointer (edits % racks.size());
        NotifyGui (DT_RACK, DF_POST_GAIN, ServerValue::FromString (rack->GetUidString()), ServerValue::FromDouble (0.5),
                   ServerValue::FromInt (-1));
        ++edits;
        std::this_thread::yield();
    }
    audio.join();
    harness.TakeNotifications();

    EXPECT_EQ (heapUse, 0);
    EXPECT_GT (harness.GetMidiBackend().GetSent().size(), 100);
    int moved = 0;
    for (int i = 0; i < racks.size(); ++i)
        moved += racks[i]->GetGain() != gains[(size_t) i] ? 1 : 0;
    EXPECT_EQ (moved, racks.size()) << "every oscillator reached its target";

    harness.RunOnMessageThread ([&] { list->ClearChildren(); });
}
