#include "tests/online/OnlineFixture.h"
#include "tests/online/ZipMaker.h"

#include "online/transfer/ClientClient.h"
#include "online/transfer/DeviceItem.h"
#include "online/transfer/SongNameConflict.h"
#include "online/transfer/TransferSongDialog.h"
#include "online/transfer/TransferSongNameConflictDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <thread>

namespace
{
/** A device that takes connections and never answers them, until the test closes one. */
class SilentDevice
{
public:
    // The thread is started last, in the body, when the listener is bound and every member it uses
    // has been constructed.
    SilentDevice()
    {
        // Port 0 lets the system choose a free port, which getBoundPort then reports.
        listener.createListener (0, "127.0.0.1");
        port = listener.getBoundPort();
        thread = std::thread ([this]
        {
            while (! stop)
            {
                // Waits at most 50 ms at a time, so the loop notices stop soon. A plain blocking
                // accept would leave the destructor's join hanging when no further connection
                // comes.
                if (listener.waitUntilReady (true, 50) <= 0)
                    continue;
                if (auto* connection = listener.waitForNextConnection())
                {
                    // The test's thread reads the same vector through Accepted and Close. Keeping
                    // the socket here also keeps the connection open, since destroying it would
                    // close it.
                    const std::lock_guard<std::mutex> guard (lock);
                    connections.emplace_back (connection);
                }
            }
        });
    }

    // The thread must be joined before the members go: it uses the listener and the vector, and
    // destroying a joinable std::thread ends the program.
    ~SilentDevice()
    {
        stop = true;
        thread.join();
    }

    // Counts every connection accepted so far, closed ones included, because Close leaves the
    // entry in place. A rise from 4 to 5 after a Close therefore means that a new sender has
    // connected.
    int Accepted() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return (int) connections.size();
    }

    /** Closes the n-th accepted connection: its sender's handshake fails. */
    void Close (int n)
    {
        // There is no range check: n must be below Accepted(), counted from 0 in the order of
        // arrival.
        const std::lock_guard<std::mutex> guard (lock);
        connections[(size_t) n]->close();
    }

    int port = 0;

private:
    juce::StreamingSocket listener;
    std::thread thread;
    std::atomic<bool> stop { false };
    mutable std::mutex lock;
    std::vector<std::unique_ptr<juce::StreamingSocket>> connections;
};

class TransferDialogs : public OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        PrepareXlibAsInTheProgram();
        ClientClient::Settings settings;
        settings.firstPort = settings.lastPort = 21120;
        service = std::make_unique<ClientClient> (settings);
        // The instance is a raw pointer to an object the fixture owns, so TearDown has to clear it
        // before the object is destroyed.
        ClientClient::SetInstance (service.get());
        service->StartListening();
        // Passes device replies that reach the environment on to this service, which is where
        // GetNumDevices gets its count in the tests below.
        environment.setLocalDevices = [this] (const juce::XmlElement& reply) { service->SetLocalDevices (&reply); };
        // The conflict tests depend on this folder too: it is what makes the name Tune already
        // taken.
        songFolder = library.Get().getChildFile ("Songs/Tune");
        songFolder.createDirectory();
        songFolder.getChildFile ("Tune.song").replaceWithText ("<Song name=\"Tune\"/>");
    }

    void TearDown() override
    {
        // The service is stopped and unhooked first but destroyed last, because the
        // setLocalDevices callback still refers to it while the base class shuts down.
        service->Stop();
        ClientClient::SetInstance (nullptr);
        OnlineTest::TearDown();
        service.reset();
    }

    // The argument is pasted into the JSON as the contents of the reply list, so it must be valid
    // JSON by itself. The replies for starting a session and recording a transfer are the same for
    // each test.
    void ScriptDevices (const juce::String& devicesReply)
    {
        SetScript ("{\"metrics/StartSession\": [{\"fixture\": \"StartSession.xml\"}],"
                   " \"metrics/GetLocalDevices\": [" + devicesReply + "],"
                   " \"metrics/RecordSongTransfer\": [{\"body\": \"<Reply><Result>1</Result></Reply>\"}]}");
    }

    std::unique_ptr<ClientClient> service;
    juce::File songFolder;
};

// Six devices against a limit of four: four transfers start, two wait, and each failure makes room
// for one of those waiting.
TEST_F (TransferDialogs, SixSelectedDevicesStartFourTransfersAndEachReportStartsTheNext)
{
    SilentDevice device;
    juce::StringArray rows;
    // All six rows share one address and port, so every transfer arrives at the same SilentDevice
    // and its count is the number of transfers started. Only the ids and names tell the rows
    // apart.
    for (int id = 11; id <= 16; ++id)
        rows.add ("{\"DeviceID\": " + juce::String (id) + ", \"DeviceName\": \"Device " + juce::String (id)
                  + "\", \"LocalIPAddresses\": \"127.0.0.1\", \"LocalPort\": " + juce::String (device.port)
                  + ", \"LastSessionID\": 9}");
    ScriptDevices ("{\"devices\": [" + rows.joinIntoString (",") + "]}");
    StartClient();
    client->QueueRequest (1);
    Drain();
    // Switched on after Drain, so the requests taken at the end are those of the transfers, not
    // the start-up ones.
    client->RecordRequestsForTest();
    GetOptions().max_transfer_threads = 4;

    TransferSongDialog dialog ("Tune", songFolder.getChildFile ("Tune.song").getFullPathName());
    // The device list and the archive become ready independently, so the test waits for both as
    // well as for the text.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return dialog.GetDeviceList().GetNumItems() == 6 && dialog.IsArchiveReady()
                                                 && dialog.GetProgressText() == "Song transfer is ready."; }, 30000));
    EXPECT_EQ (dialog.GetStatusText(), "Select one or more devices to transfer your song to:");
    EXPECT_FALSE (dialog.GetOkButton().isEnabled());
    for (int id = 11; id <= 16; ++id)
        dialog.FindItem (id)->SetSelected (true);
    // The items were selected in code rather than by clicks, so the test asks for the button's
    // update itself.
    dialog.UpdateTransferButton();
    ASSERT_TRUE (dialog.GetOkButton().isEnabled());

    dialog.GetOkButton().triggerClick();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return device.Accepted() == 4; }, 10000));
    EXPECT_EQ (dialog.GetNumRunning(), 4);
    EXPECT_EQ (service->GetNumOutgoing(), 4);
    EXPECT_FALSE (dialog.GetOkButton().isEnabled());

    // Each failed report starts the next selected device, never more than four at a time.
    device.Close (0);
    // Now one device has failed, four are running and one waits. After Close (1) it is two failed,
    // four running and none waiting.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return device.Accepted() == 5; }, 10000));
    EXPECT_EQ (dialog.GetNumRunning(), 4);
    device.Close (1);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return device.Accepted() == 6; }, 10000));
    EXPECT_EQ (dialog.GetNumRunning(), 4);
    for (int n = 2; n < 6; ++n)
        device.Close (n);
    // Both counts are awaited, since the dialog and the service each keep their own.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return dialog.GetNumRunning() == 0 && service->GetNumOutgoing() == 0; }, 10000));
    for (int id = 11; id <= 16; ++id)
    {
        EXPECT_TRUE (dialog.FindItem (id)->IsFailureShown()) << id;
        EXPECT_FALSE (dialog.FindItem (id)->IsSelected()) << id;
    }

    // Lets the requests queued by the failed transfers finish before they are collected.
    Drain();
    juce::StringArray records;
    for (auto& r : client->TakeRequests())
        if (r.startsWith ("37 "))
            records.add (r);
    // Transfers may end in any order, so the records are sorted before comparing. There must be
    // exactly one for each device, failed ones included.
    records.sort (false);
    EXPECT_EQ (records, juce::StringArray ({ "37 Tune|11|0|", "37 Tune|12|0|", "37 Tune|13|0|",
                                             "37 Tune|14|0|", "37 Tune|15|0|", "37 Tune|16|0|" }));
}

TEST_F (TransferDialogs, NoListedDeviceSaysSoAndTheDialogMayClose)
{
    ScriptDevices ("{\"devices\": []}");
    StartClient();
    client->QueueRequest (1);
    Drain();
    auto dialog = std::make_unique<TransferSongDialog> ("Tune", songFolder.getChildFile ("Tune.song").getFullPathName());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return dialog->GetStatusText() == "You have no local devices online."; }, 30000));
    EXPECT_FALSE (dialog->GetDeviceList().isEnabled());
    // With no device to send to, nothing holds the dialog open and closing takes effect at once.
    dialog->CloseDialog (0);
    EXPECT_TRUE (dialog->IsFinished());
}

TEST_F (TransferDialogs, ClosingDuringAStalledDeviceRequestReturnsAtOnce)
{
    ScriptDevices ("{\"fault\": \"stall\"}");
    StartClient();
    client->QueueRequest (1);
    Drain();
    auto dialog = std::make_unique<TransferSongDialog> ("Tune", songFolder.getChildFile ("Tune.song").getFullPathName());
    ASSERT_TRUE (PumpMessagesUntil ([] { return ! TlsStandIn::Get().RequestsTo ("GetLocalDevices").empty(); }, 10000));
    const auto started = juce::Time::getMillisecondCounter();
    // The clock covers just this destructor. One that sat out the stall would take about 6000 ms,
    // well over the 3000 allowed; the unsigned difference stays right even if the counter wraps.
    dialog.reset();
    // The stall lasts six seconds; the dialog's thread leaves its wait when told to.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 3000u);
}

TEST_F (TransferDialogs, ClosingDuringASlowDeviceRequestDropsItsConnectionAndReportsNothing)
{
    // A device list sent a byte at a time: it would arrive whole after half a minute, and the
    // client's low-speed limit never ends it.
    const juce::String row = "{\"DeviceID\": 7, \"DeviceName\": \"Studio\", \"LocalIPAddresses\": \"127.0.0.1\","
                             " \"LocalPort\": 21121, \"LastSessionID\": 3}";
    ScriptDevices ("{\"trickle\": {\"devices\": [" + row + "]}}");
    StartClient();
    client->QueueRequest (1);
    Drain();
    auto dialog = std::make_unique<TransferSongDialog> ("Tune", songFolder.getChildFile ("Tune.song").getFullPathName());
    ASSERT_TRUE (PumpMessagesUntil ([] { return ! TlsStandIn::Get().RequestsTo ("GetLocalDevices").empty(); }, 10000));
    dialog.reset();

    const auto dropped = [] {
        for (auto& entry : TlsStandIn::Get().ReadLog())
            if (entry["dropped"].toString().endsWith ("GetLocalDevices"))
                return true;
        return false;
    };
    ASSERT_TRUE (PumpMessagesUntil (dropped, 10000)) << "the stand-in still sends to the closed dialog's request";
    ASSERT_TRUE (PumpMessagesUntil ([this] { return client->IsIdle(); }, 5000));
    // The abandoned request counts as done but not as completed, and no part of the half-received
    // list reaches the service.
    EXPECT_TRUE (client->AreDevicesDone());
    EXPECT_FALSE (client->AreDevicesCompleted());
    EXPECT_EQ (service->GetNumDevices(), 0);

    // The worker is free for the next request, which is answered in full.
    ScriptDevices ("{\"devices\": [" + row + "]}");
    // The count is checked straight after the call with no pumping between, so the refresh must
    // have delivered its device by the time it returns.
    EXPECT_TRUE (client->RefreshLocalDevices());
    EXPECT_EQ (service->GetNumDevices(), 1);
}

// Walks the dialog through each choice: rename with bad and good names, overwrite, then rename
// again and accept.
TEST_F (TransferDialogs, TheConflictDialogTakesOnlyAFreePlainNameAndPutsTheSongThere)
{
    const auto songs = library.Get().getChildFile ("Songs");
    songs.getChildFile ("Taken").createDirectory();
    const auto archive = library.Get().getChildFile ("Incoming/SongTransfer0.zip");
    archive.getParentDirectory().createDirectory();
    // The track bears the song's old name on purpose: the end of the test expects it to be renamed
    // along with the song.
    MakeZip (archive, { { "Tune.song", "<Song name=\"Tune\"><Track name=\"Tune\"/></Song>" } });

    TransferSongNameConflictDialog dialog (std::make_unique<SongNameConflict> (SongNameConflict { "Tune", archive.getFullPathName() }));
    EXPECT_FALSE (dialog.GetOkButton().isEnabled());
    EXPECT_FALSE (dialog.GetNameEditor().isEnabled());

    dialog.GetRenameToggle().triggerClick();
    DeliverPosted();   // clicks and text changes are delivered asynchronously
    ASSERT_TRUE (dialog.GetNameEditor().isEnabled());
    EXPECT_FALSE (dialog.GetOkButton().isEnabled()) << "the song's own name exists";

    struct NameCase { const char* text; bool ok; };
    // Taken exists as a folder, "../x" and "a/b" would point outside a plain child of Songs, and
    // blanks leave no name. " Fresh " passes because the spaces around it are trimmed, as the path
    // Fresh/Fresh.song shows later.
    for (auto c : { NameCase { "Taken", false }, NameCase { "../x", false }, NameCase { "a/b", false },
                    NameCase { "", false }, NameCase { "   ", false }, NameCase { " Fresh ", true } })
    {
        dialog.GetNameEditor().SetText (c.text, true);
        DeliverPosted();
        EXPECT_EQ (dialog.GetOkButton().isEnabled(), c.ok) << c.text;
        EXPECT_EQ (dialog.GetOpenButton().isEnabled(), c.ok) << c.text;
    }

    // A refused name is left in the editor on purpose: choosing to overwrite must enable OK
    // whatever the editor holds.
    dialog.GetNameEditor().SetText ("Taken", true);
    DeliverPosted();
    EXPECT_FALSE (dialog.GetOkButton().isEnabled());
    dialog.GetOverwriteToggle().triggerClick();
    DeliverPosted();
    EXPECT_TRUE (dialog.GetOkButton().isEnabled());
    EXPECT_FALSE (dialog.GetNameEditor().isEnabled());

    dialog.GetRenameToggle().triggerClick();
    DeliverPosted();
    dialog.GetNameEditor().SetText (" Fresh ", true);
    DeliverPosted();
    dialog.GetOkButton().triggerClick();
    DeliverPosted();
    EXPECT_TRUE (dialog.IsFinished());
    auto xml = juce::XmlDocument::parse (songs.getChildFile ("Fresh/Fresh.song"));
    // Parsing gives null when the file is missing or malformed, so this stops the test before the
    // pointer is used.
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), "Fresh");
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("name"), "Fresh");
    // Accepting consumes the archive: its contents now live in Songs/Fresh.
    EXPECT_FALSE (archive.exists());
    EXPECT_TRUE (songs.getChildFile ("Tune/Tune.song").existsAsFile());   // the old song stays
}

TEST_F (TransferDialogs, CancellingTheConflictDeletesTheReceivedArchive)
{
    const auto archive = library.Get().getChildFile ("Incoming/SongTransfer0.zip");
    archive.getParentDirectory().createDirectory();
    MakeZip (archive, { { "Tune.song", "<Song/>" } });
    TransferSongNameConflictDialog dialog (std::make_unique<SongNameConflict> (SongNameConflict { "Tune", archive.getFullPathName() }));
    // Escape is sent straight to the dialog, and true means that it used the key. Cancelling
    // discards only the received zip; the song already in the library is untouched.
    EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (dialog.IsFinished());
    EXPECT_FALSE (archive.exists());
    EXPECT_TRUE (songFolder.getChildFile ("Tune.song").existsAsFile());
}
} // namespace
