/*
 * Drives the server's timers by calling their callback directly, so minutes of idle time pass in
 * an instant. The first two tests change the options, tick to one short of the limit, check that
 * nothing happened, and then tick once more. The last test leaves the timers alone and checks how
 * interface descriptions are stored, looked up and written to XML. The options are reached through
 * a global accessor, so the fixture puts the defaults back after each test.
 */
#include "app/OptionsData.h"
#include "server/InterfaceDescription.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

namespace
{
class Timers : public ::testing::Test
{
protected:
    Timers()
    {
        song = harness.AddSong ("Song");
    }

    ~Timers() override { GetOptions().SetDefaults(); }

    // Runs all the callbacks in one go on the message thread. An interval option of 1 corresponds
    // to 60 ticks, so no real waiting is needed.
    void Tick (int timer, int count)
    {
        harness.RunOnMessageThread ([&] { for (int i = 0; i < count; ++i) harness.GetServer().timerCallback (timer); });
    }

    ServerHarness harness;
    SongData* song = nullptr;
};
}

TEST_F (Timers, AutoSaveAfterTheIdleInterval)
{
    GetOptions().autosave_song.store (true);
    GetOptions().autosave_interval_time.store (1);

    Tick (Server::kAutoSaveTimer, 59);
    EXPECT_EQ (song->autoSaves, 0);
    Tick (Server::kAutoSaveTimer, 1);
    EXPECT_EQ (song->autoSaves, 1) << "saved at the 60th idle tick";
    EXPECT_EQ (harness.GetServer().GetAutoSaveCounter(), 0) << "and the count starts again";

    Tick (Server::kAutoSaveTimer, 50);
    // The command clears the count of 50, so the 59 ticks that follow stay below 60 although 109
    // have passed since the last save.
    CallServer (DT_GLOBAL, DF_SHOW_SET_LIST); // the user acts
    Tick (Server::kAutoSaveTimer, 59);
    EXPECT_EQ (song->autoSaves, 1);
    Tick (Server::kAutoSaveTimer, 1);
    EXPECT_EQ (song->autoSaves, 2) << "60 ticks after the command";

    song->SetPlaying (true);
    // The 200 ticks are far more than the interval. Playing holds the save back but does not
    // cancel it, which is why a single tick is enough after the song stops.
    Tick (Server::kAutoSaveTimer, 200);
    EXPECT_EQ (song->autoSaves, 2) << "not while the song plays";
    song->SetPlaying (false);
    Tick (Server::kAutoSaveTimer, 1);
    EXPECT_EQ (song->autoSaves, 3) << "the first tick after it stopped";

    Tick (99, 100); // other ids do nothing
    // With the option off, ticks neither save nor move the counter.
    GetOptions().autosave_song.store (false);
    Tick (Server::kAutoSaveTimer, 100);
    EXPECT_EQ (harness.GetServer().GetAutoSaveCounter(), 0);
    EXPECT_EQ (song->autoSaves, 3);
}

TEST_F (Timers, KioskResetRoutesTheSongRemovalAndShowsTheHomeScreen)
{
    GetOptions().kiosk_mode.store (true);
    // A reset time of 2 means 120 ticks, so the song must survive tick 119 and be gone at tick
    // 120.
    GetOptions().kiosk_reset_time.store (2);
    CallServer (DT_GLOBAL, DF_SHOW_SONG, {}, ServerValue::FromBool (true));
    // Empties the log, so that the list compared below holds just what the reset itself sends.
    harness.TakeNotifications();

    Tick (Server::kKioskTimer, 119);
    EXPECT_EQ (harness.GetSet().GetCount(), 1);
    EXPECT_EQ (harness.GetServer().GetKioskCounter(), 119);
    Tick (Server::kKioskTimer, 1);
    EXPECT_EQ (harness.GetSet().GetCount(), 0);
    EXPECT_TRUE (harness.GetServer().IsHomeScreenShown());
    // The views let go of the song at once, then hear the removal's own notifications.
    EXPECT_EQ (harness.TakeNotifications().joinIntoString (" | "),
               "DT_STREAM_PROCESSOR DF_REMOVE - - - | DT_SONG DF_REMOVE - - - | DT_SONG DF_SELECT - - - | "
               "DT_TRACK DF_SELECT - - - | DT_RACK DF_SELECT - - - | DT_SIGNAL_CHAIN DF_SELECT - - - | "
               "DT_STREAM_PROCESSOR DF_SELECT - - - | DT_GLOBAL DF_SHOW_HOME_SCREEN - - -");
    EXPECT_EQ (harness.GetServer().GetKioskCounter(), 0);

    Tick (Server::kKioskTimer, 10);
    EXPECT_EQ (harness.GetServer().GetKioskCounter(), 0) << "without a song the counter does not move";
}

TEST_F (Timers, InterfaceDescriptionsFile)
{
    auto& server = harness.GetServer();
    const auto file = harness.GetLibrary().getChildFile ("User").getChildFile ("interface_descriptions.xml");
    EXPECT_EQ (server.GetInterfaceDescriptionsFile(), file);

    // Writing with no records must still give a well-formed file: the root element with no
    // children.
    server.WriteInterfaceDescriptions();
    auto empty = juce::parseXML (file);
    ASSERT_NE (empty, nullptr);
    EXPECT_TRUE (empty->hasTagName ("interface_descriptions"));
    EXPECT_EQ (empty->getNumChildElements(), 0);

    auto* play = server.AddInterfaceDescription (DT_SONG, DF_PLAY);
    play->shortText = "Play";
    // The characters &, < and > have to be escaped in XML; reading them back unchanged below
    // proves that they were.
    play->longText = "Starts the song & its <loops>";
    EXPECT_EQ (server.AddInterfaceDescription (DT_SONG, DF_PLAY), play) << "one record per pair";
    // Type 95 has no name to write. Its record is kept all the same, with an empty dtarget.
    server.AddInterfaceDescription (95, DF_STOP)->shortText = "Unnamed type";
    EXPECT_EQ (server.FindInterfaceDescription (DT_SONG, DF_PLAY), play);
    EXPECT_EQ (server.FindInterfaceDescription (DT_SONG, DF_PAUSE), nullptr);

    server.WriteInterfaceDescriptions();
    auto written = juce::parseXML (file);
    ASSERT_NE (written, nullptr);
    ASSERT_EQ (written->getNumChildElements(), 2);
    auto* first = written->getChildElement (0);
    EXPECT_EQ (first->getTagName(), "description");
    EXPECT_EQ (first->getStringAttribute ("dtarget"), "DT_SONG");
    EXPECT_EQ (first->getStringAttribute ("dfunction"), "DF_PLAY");
    EXPECT_EQ (first->getChildByName ("short")->getAllSubText(), "Play");
    EXPECT_EQ (first->getChildByName ("long")->getAllSubText(), "Starts the song & its <loops>");
    EXPECT_EQ (written->getChildElement (1)->getStringAttribute ("dtarget"), "");
    // No temporary file may remain beside the finished one.
    EXPECT_FALSE (file.withFileExtension ("xml.tmp").existsAsFile());
}
