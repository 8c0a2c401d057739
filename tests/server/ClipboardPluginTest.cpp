// A slot that hosts the stereo gain fixture, copied and pasted through the server: the copy gets
// an instance of its own, made on the message thread, in the source's state.

#include "model/SignalChainData.h"
#include "model/StreamProcessorData.h"
#include "tests/common/ServerHarness.h"
#include "tests/model/MixerTestSupport.h"

#include <gtest/gtest.h>


// The setup builds the source slot and the test thread then polls for the pasted one. Both take
// the server lock around model access, while the copy and paste calls go in without it.
TEST (ClipboardPlugin, APastedSlotHostsAnInstanceOfItsOwnInTheSourcesState)
{
    ServerHarness harness;
    auto* song = harness.AddSong ("Song");
    auto* track = harness.AddTrack (song, "Keys");
    SignalChainData::Ptr chain;
    StreamProcessorData::Ptr source;
    bool created = false;
    harness.RunOnMessageThread ([&] {
        MixerTest::AllowFixture();
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        song->SetSelectedChild (0);
        chain = new SignalChainData();
        track->GetOutputRack()->AppendChild (chain.get());
        // The server calls below give a slot index but no chain, so the selected track and chain
        // decide where that index counts.
        track->GetOutputRack()->SetSelectedChild (0);
        source = new StreamProcessorData();
        created = source->CreatePlugin (MixerTest::FixtureDescription(), DT_STREAM_PROCESSOR, 3, false, false);
        if (created)
        {
            source->SetParameterValue (0, 0.25f);
            // Appended to an empty chain, the source becomes slot 0, the index the copy names.
            chain->AddProcessor (source.get(), -1);
        }
    });
    // Checked out here because a fatal assertion inside the lambda would leave the lambda and not
    // the test.
    ASSERT_TRUE (created) << "the fixture did not load";
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        harness.GetServer().GetSong (-1)->GetRackBank()->SetSelectedChild (0);
    }

    harness.RunOnMessageThread ([&] {
        CallServer (DT_STREAM_PROCESSOR, DF_COPY, ServerValue::FromInt (0));
        CallServer (DT_STREAM_PROCESSOR, DF_PASTE);
    });
    // The instance is made on the message thread; the loop runs until it exists.
    StreamProcessorData* pasted = nullptr;
    // Ten seconds bound the wait, so an instance that never comes ends in the assertion below and
    // not in a hang.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        harness.RunOnMessageThread ([&] {
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            // A count of 2 means source at 0 and copy at 1. A copy still without its plug-in is
            // set back to null, which sends the loop round again.
            pasted = chain->GetCount() == 2 ? chain->GetProcessor (1) : nullptr;
            if (pasted != nullptr && pasted->GetPlugin() == nullptr)
                pasted = nullptr;
        });
        if (pasted != nullptr)
            break;
    }
    ASSERT_NE (pasted, nullptr) << "the pasted slot has no instance";
    harness.RunOnMessageThread ([&] {
        EXPECT_FALSE (pasted->HasSamePlugin (source.get())) << "an instance of its own";
        EXPECT_NEAR (MixerTest::FixtureGainOf (*pasted), 0.25, 1e-6) << "in the source's state";
    });
}
