#include "tests/common/ServerHarness.h"
#include "tests/online/OnlineFixture.h"

#include "app/WebServiceHook.h"
#include "app/WorkerThreadPool.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

namespace
{
// Ties the worker pools to a scope. Declared before the harness, they are destroyed after it.
struct JobPools
{
    JobPools() { CreateWorkerThreadPools(); }
    ~JobPools() { DeleteWorkerThreadPools(); }
};
}

TEST (SongRequests, ASongSavedAndLoadedThroughTheServerIsReportedByName)
{
    auto& service = TlsStandIn::Get();
    service.SetScriptText ("{\"metrics/StartSession\": [{\"fixture\": \"StartSessionMinimal.xml\"}]}");
    service.ClearLog();
    JobPools pools;
    ServerHarness harness;
    auto* song = harness.AddSong ("Rock 'n' Roll");
    harness.AddTrack (song, "Bass");
    song->SetSelectedChild (0);

    // The harness's thread runs the message loop: this thread only waits, never dispatches.
    ClientServer client (service.Base());
    client.QueueRequest (1);
    ASSERT_TRUE (WaitUntil ([&] { return client.IsIdle() && client.IsOnline(); }, 30000));
    // Set once the session is up, so the requests carry its id. The hook refers to the local
    // client and is taken out again before the client goes.
    SetWebServiceRequestHook ([&client] (int number, const juce::String& a) { client.QueueRequest (number, a); });

    const auto folder = harness.GetLibrary().getChildFile ("Work");
    folder.createDirectory();
    CallServer (DT_SONG, DF_SAVE, {}, ServerValue::FromString (folder.getChildFile ("Rock 'n' Roll").getFullPathName()));
    harness.WaitForJobs();
    const auto file = folder.getChildFile ("Rock 'n' Roll/Rock 'n' Roll.song");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (CallServer (DT_SONG, DF_LOAD, ServerValue::FromString (file.getFullPathName())).GetBool());
    // The load call returns before the load has ended, so completion is polled while the jobs are
    // run.
    ASSERT_TRUE (WaitUntil ([&] { harness.WaitForJobs(); return CallServer (DT_SONG, DF_LOAD_COMPLETE).GetBool(); }, 20000));
    ASSERT_TRUE (WaitUntil ([&] { return client.IsIdle() && ! service.RequestsTo ("metrics/LoadSong").empty(); }, 30000));
    SetWebServiceRequestHook ({});

    const auto saves = service.RequestsTo ("metrics/SaveSong");
    const auto loads = service.RequestsTo ("metrics/LoadSong");
    ASSERT_EQ (saves.size(), 1u);
    ASSERT_EQ (loads.size(), 1u);
    // Each single quote arrives doubled: 'n' becomes ''n''.
    EXPECT_EQ (LoggedValue (saves[0], "SongName"), "Rock ''n'' Roll.song");
    EXPECT_EQ (LoggedValue (loads[0], "SongName"), "Rock ''n'' Roll.song");
    EXPECT_EQ (LoggedValue (loads[0], "SessionID"), "4242");
}
