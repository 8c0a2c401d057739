// The track inspector's SetTrack, which the song view runs on every track selection and the
// mixer once per strip: a track with a full chain of eight effects and eight sends, read again
// from the real (headless) server. Run by hand: bench/tb_song_view_bench.

#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/InternalPlugin.h"
#include "plugins/InternalPluginFactory.h"
#include "plugins/InternalPluginType.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "tests/common/ServerHarness.h"
#include "views/song/TrackInspector.h"

#include <benchmark/benchmark.h>

namespace
{
void InspectorSetTrackOverAFullChainWithEightSends (benchmark::State& state)
{
    ServerHarness harness;
    std::unique_ptr<TrackInspector> inspector;
    harness.RunOnMessageThread ([&] {
        auto* song = harness.AddSong ("Bench");
        {
            // The song is edited under the server lock, which the inner block releases before the
            // effects are built.
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            // The order of adding fixes the indices used below: "Full" is track 0 and the eight
            // buses are tracks 1 to 8.
            song->AddNewTrack (3, {})->SetName ("Full", true);
            for (int i = 0; i < 8; ++i)
                song->AddNewTrack (4, {})->SetName ("Bus " + juce::String (i + 1), true);
            harness.GetSet().SetCurrentSong (song);
            song->SetSelectedChild (0);
        }
        auto* chain = song->GetTrack (0)->GetOutputRack()->GetSignalChain (0);
        for (int i = 0; i < 8; ++i)
        {
            StreamProcessorData::Ptr slot = new StreamProcessorData (StreamProcessorData::audioEffect);
            {
                // The lock covers only the insertion of the still empty slot; the plugin is
                // created after it has been released.
                const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
                chain->AddProcessor (slot.get(), -1);
            }
            juce::PluginDescription description;
            // This instance serves only to fill in the description from which the slot creates its
            // own plugin. Even slots get a drive and odd ones a filter, four of each.
            CreateInternalPlugin (i % 2 == 0 ? InternalPluginType::typeDrive : InternalPluginType::typeFilter, nullptr, false)
                ->fillInPluginDescription (description);
            slot->CreatePlugin (description, DT_STREAM_PROCESSOR, StreamProcessorData::audioEffect, false, false);
        }
        // Routes track 0 to targets 1 + i, so 1 to 8, the bus tracks added above.
        for (int i = 0; i < 8; ++i)
            CallServer (DT_TRACK, DF_ROUTE_TO_SEND, ServerValue::FromInt (0), ServerValue::FromInt (1 + i));
        inspector = std::make_unique<TrackInspector>();
        inspector->setBounds (0, 0, 160, 2000);
    });
    // Each pass includes the hand-over to the message thread, so the figure is slightly more than
    // SetTrack alone.
    for (auto _ : state)
        harness.RunOnMessageThread ([&] { inspector->SetTrack (0, true); });
    // The inspector is destroyed on the thread that made it, and while the harness still exists.
    harness.RunOnMessageThread ([&] { inspector.reset(); });
}
BENCHMARK (InspectorSetTrackOverAFullChainWithEightSends)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
