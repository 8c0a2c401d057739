// The transfer dialogs on the harness's real dialog stack and server, painted at scale 1 against
// goldens, with clicks through the window's peer.

#include "tests/ui/DialogFixture.h"
#include "tests/online/TransferPeers.h"

#include "online/transfer/ClientClient.h"
#include "online/transfer/DeviceItem.h"
#include "online/transfer/SongNameConflict.h"
#include "online/transfer/TransferSongDialog.h"
#include "online/transfer/TransferSongNameConflictDialog.h"
#include "online/transfer/TransferSongReceivedDialog.h"
#include "server/DataTypes.h"

namespace
{
// Goes through CharPointer_UTF8 because a plain char literal given to juce::String is expected to
// be ASCII. The accents, the CJK character and the space test both the painting and the file
// paths.
const juce::String songName = juce::CharPointer_UTF8 ("\xc3\x9cn\xc3\xaf \xe6\x9b\xb2");   // "Ünï 曲"

juce::File GoldenFolder() { return GetSourceDirectory().getChildFile ("tests/online/golden"); }

class TransferDialogViews : public DialogFixture
{
protected:
    // Nothing here listens or goes online: refreshLocalDevices simply reports success, and a test
    // that needs devices hands them to SetLocalDevices itself. The library root is the temporary
    // folder, so expected paths lie below it.
    void SetUp() override
    {
        ui.AddTestHandlers ({ DF_ONSCREEN_QWERTY_MODE, DF_LOAD });
        ClientClient::Settings settings;
        settings.refreshLocalDevices = [] { return true; };
        settings.libraryRoot = [this] { return folder.Get(); };
        service = std::make_unique<ClientClient> (settings);
        ClientClient::SetInstance (service.get());
    }

    // The base class goes first, while the shared instance is still set, and the service is
    // destroyed only once nothing can reach it through that pointer.
    void TearDown() override
    {
        DialogFixture::TearDown();
        ClientClient::SetInstance (nullptr);
        service.reset();
    }

    ::testing::AssertionResult Golden (CommonDialog& dialog, const char* name)
    {
        ::testing::AssertionResult result = ::testing::AssertionFailure();
        // The result starts out as a failure, so a comparison that never ran cannot pass.
        ui.Run ([&] { result = UiHarness::ImageMatchesGolden (UiHarness::Snapshot (dialog), GoldenFolder(), name); });
        return result;
    }

    TempFolder folder;
    std::unique_ptr<ClientClient> service;
};

TEST_F (TransferDialogViews, TheReceivedDialogNamesTheSongAndOpenLoadsIt)
{
    auto* dialog = Show<TransferSongReceivedDialog> (songName);
    EXPECT_TRUE (Golden (*dialog, "transfer_received"));
    // Drops the calls recorded while the dialog was being shown, leaving those caused by the
    // click.
    ui.TakeCalls();
    ClickClosing (dialog->GetOpenButton());
    juce::StringArray loads;
    // Other calls are ignored. What must remain is the load followed by "finished 1", in that
    // order.
    for (auto& line : Take())
        if (line.contains ("DF_LOAD") || line.startsWith ("finished"))
            loads.add (line);
    ASSERT_EQ (loads.size(), 2) << loads.joinIntoString ("\n");
    EXPECT_TRUE (loads[0].startsWith ("DT_SONG DF_LOAD ")) << loads[0];
    EXPECT_TRUE (loads[0].contains ("Songs/" + songName + "/" + songName + ".song")) << loads[0];
    EXPECT_EQ (loads[1], "finished 1");
}

TEST_F (TransferDialogViews, TheConflictDialogStartsWithNothingChosen)
{
    TransferSongNameConflictDialog* dialog = nullptr;
    ui.Run ([&] {
        // The zip named here is never created, so the dialog has to open and paint without reading
        // it.
        dialog = new TransferSongNameConflictDialog (std::make_unique<SongNameConflict> (
            SongNameConflict { songName, (folder / "Incoming/SongTransfer0.zip").getFullPathName() }), folder / "Songs");
    });
    ShowMade (dialog);
    EXPECT_TRUE (Golden (*dialog, "transfer_name_conflict"));
    ui.Run ([&] {
        EXPECT_FALSE (dialog->GetOkButton().isEnabled());
        EXPECT_FALSE (dialog->GetOpenButton().isEnabled());
        EXPECT_FALSE (dialog->GetNameEditor().isEnabled());
    });
}

TEST_F (TransferDialogViews, ADeviceClickedThroughThePeerIsSelectedAndEnablesTransfer)
{
    const auto song = folder / "Songs/Tune/Tune.song";
    song.getParentDirectory().createDirectory();
    song.replaceWithText ("<Song name=\"Tune\"/>");
    // Nothing has to listen on these ports, as the test selects a device but never starts a
    // transfer.
    auto xml = juce::parseXML ("<Reply><User_LocalDevices>"
                               "<D><DeviceID>11</DeviceID><DeviceName>Studio PC</DeviceName><LocalIPAddresses>127.0.0.1</LocalIPAddresses><LocalPort>21112</LocalPort><LastSessionID>5</LastSessionID></D>"
                               "<D><DeviceID>12</DeviceID><DeviceName>Laptop</DeviceName><LocalIPAddresses>127.0.0.1</LocalIPAddresses><LocalPort>21113</LocalPort><LastSessionID>6</LastSessionID></D>"
                               "</User_LocalDevices></Reply>");
    service->SetLocalDevices (xml.get());

    auto* dialog = Show<TransferSongDialog> (juce::String ("Tune"), song.getFullPathName());
    bool ready = false;
    // Limited to 200 rounds, so a dialog that never becomes ready fails the ASSERT below instead
    // of hanging the run.
    for (int poll = 0; poll < 200 && ! ready; ++poll)
    {
        ui.Flush();
        ui.Run ([&] { ready = dialog->GetDeviceList().GetNumItems() == 2 && dialog->GetProgressText() == "Song transfer is ready."; });
    }
    ASSERT_TRUE (ready);
    ui.Run ([&] { EXPECT_FALSE (dialog->GetOkButton().isEnabled()); });

    DeviceItem* laptop = nullptr;
    ui.Run ([&] { laptop = dialog->FindItem (12); });
    // Checked outside the lambda, because a failed ASSERT returns only from the function it stands
    // in and the test would go on with a null pointer.
    ASSERT_NE (laptop, nullptr);
    // The point lies inside the item for device 12, so device 11 must stay unselected.
    ui.Click (*laptop, { 10, 10 });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_TRUE (laptop->IsSelected());
        EXPECT_TRUE (laptop->IsProgressShown());
        EXPECT_FALSE (dialog->FindItem (11)->IsSelected());
        EXPECT_TRUE (dialog->GetOkButton().isEnabled());
    });
    EXPECT_TRUE (Golden (*dialog, "transfer_song_selected"));

    // Escape closes it once the archive is ready, and the archive goes with it.
    ui.Run ([&] { dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); });
    ui.Flush();
    // An empty list shows that closing removed the prepared archive and left no other temporary
    // file behind.
    EXPECT_EQ (FilesBelow (folder / "Temp"), juce::StringArray());
}
} // namespace
