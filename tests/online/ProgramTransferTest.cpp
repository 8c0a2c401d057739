// The whole program as the receiving device: a transfer_peer of the same user sends it a song
// over loopback. The program's main window announces the song with its own dialog (a crop of the
// screen held against tests/online/golden), and Open, clicked with xdotool, loads it: the stand-in
// web service hears the load with the song's file name. Screens are kept in build/test-output.

#include "tests/app/ProgramRun.h"
#include "tests/common/TestSupport.h"
#include "tests/online/TlsStandIn.h"
#include "tests/online/TransferPeers.h"
#include "tests/ui/UiHarness.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

namespace
{
constexpr int aSession = 300, aDevice = 3, bSession = 400, bDevice = 4;
const juce::String songName = juce::CharPointer_UTF8 ("\xc3\x9cn\xc3\xaf \xe6\x9b\xb2");   // "Ünï 曲"

juce::File Output (const juce::String& name) { return GetBinaryDirectory().getChildFile ("test-output/" + name + ".png"); }
juce::File Goldens() { return GetSourceDirectory().getChildFile ("tests/online/golden"); }

// A user who has claimed every profile reward: no account form comes up over the home screen.
const juce::String claimedRewards = "<RewardFirstName>1</RewardFirstName><RewardLastName>1</RewardLastName><RewardBirthday>1</RewardBirthday>"
                                    "<RewardGender>1</RewardGender><RewardGenre>1</RewardGenre><RewardSkillLevel>1</RewardSkillLevel>";

void Script (int session, int device, const juce::StringArray& rows)
{
    TlsStandIn::Get().SetScriptText (
        "{\"metrics/StartSession\": [{\"body\": \"<Reply><SessionID>" + juce::String (session) + "</SessionID><UserID>5</UserID><DeviceID>"
        + juce::String (device) + "</DeviceID>" + claimedRewards + "</Reply>\"}],"
        " \"metrics/GetLocalDevices\": [{\"devices\": [" + rows.joinIntoString (",") + "]}],"
        " \"metrics/RecordSongTransfer\": [{\"body\": \"<Reply><Result>1</Result></Reply>\"}],"
        " \"metrics/LoadSong\": [{\"body\": \"<Reply><Result>1</Result></Reply>\"}]}");
}

/** A song the program can load, with a sub-folder and a backup that is not sent. */
juce::File MakeSong (const juce::File& songs)
{
    const auto folder = songs.getChildFile (songName);
    const auto song = folder.getChildFile (songName + ".song");
    // (Not "Audio Files": a load moves the files there that the song does not name to the trash.)
    EXPECT_TRUE (folder.getChildFile ("Lyrics").createDirectory());
    EXPECT_TRUE (song.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<song name=\"" + songName
                                       + "\" uid=\"e5e5e5e5-0000-4000-8000-000000000011\">\n"
                                         "  <track name=\"Master Track\" uid=\"e5e5e5e5-0000-4000-8000-000000000012\" type=\"18\"/>\n"
                                         "</song>\n"));
    EXPECT_TRUE (folder.getChildFile ("Lyrics/verse 1.txt").replaceWithText ("first verse"));
    EXPECT_TRUE (folder.getChildFile ("x.BACKUP").replaceWithText ("old"));
    return song;
}

/** "name md5" for each file of the list below the folder. */
juce::String Contents (const juce::File& folder, const juce::StringArray& names)
{
    juce::StringArray lines;
    for (const auto& name : names)
        if (! name.endsWithChar ('/'))
            lines.add (name + " " + juce::MD5 (folder.getChildFile (name)).toHexString());
    return lines.joinIntoString ("\n");
}

bool IsDark (juce::Colour c) { return c.getBrightness() < 0.1f; }

/** A dialog's panel: the rows where one colour that is not dark runs for over a third of the
    frame (the home screen's round buttons are narrower, its background dark), joined. */
juce::Rectangle<int> DialogPanel (const juce::Image& screen, juce::Rectangle<int> frame)
{
    juce::Rectangle<int> panel;
    const auto area = frame.getIntersection (screen.getBounds()).withTrimmedTop (30);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight();)
        {
            const auto c = screen.getPixelAt (x, y);
            int end = x + 1;
            while (end < area.getRight() && screen.getPixelAt (end, y) == c)
                ++end;
            if (! IsDark (c) && end - x > frame.getWidth() / 3)
                panel = panel.isEmpty() ? juce::Rectangle<int> (x, y, end - x, 1) : panel.getUnion ({ x, y, end - x, 1 });
            x = end;
        }
    return panel;
}

/** The centre of the left one of the dark buttons in the lower half of the panel, or (0, 0). */
juce::Point<int> LeftButton (const juce::Image& screen, juce::Rectangle<int> panel)
{
    const auto lower = panel.withTrimmedTop (panel.getHeight() / 2);
    int first = -1, last = -1, top = lower.getBottom(), bottom = lower.getY();
    for (int x = lower.getX(); x < lower.getRight(); ++x)
    {
        int dark = 0;
        for (int y = lower.getY(); y < lower.getBottom(); ++y)
            if (IsDark (screen.getPixelAt (x, y)))
            {
                ++dark;
                if (first < 0 || last == x - 1)
                    top = std::min (top, y), bottom = std::max (bottom, y);
            }
        if (dark > 10 && first < 0)
            first = x;
        if (dark > 10 && (last < 0 || last == x - 1))
            last = x;
        else if (first >= 0 && dark <= 10)
            break;   // the gap after the first button
    }
    return first < 0 ? juce::Point<int>() : juce::Point<int> ((first + last) / 2, (top + bottom) / 2);
}
} // namespace

TEST (ProgramTransfer, ASongFromTheUsersOtherDeviceIsAnnouncedAndOpens)
{
    if (const auto why = WhyNoClickedRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    ASSERT_TRUE (GetProgramFile().existsAsFile());

    auto& service = TlsStandIn::Get();
    service.ClearLog();

    // Device A, the sender, takes the first free port and the program the next one (other
    // programs on the machine may hold some: the ports are read, not assumed).
    Script (aSession, aDevice, {});
    TransferPeer a;
    ASSERT_GT (a.Port(), 0);
    a.Command ("session");
    ASSERT_EQ (a.WaitForLine ("SESSION"), "SESSION " + juce::String (aSession) + " " + juce::String (aDevice)) << a.Lines().joinIntoString ("\n");
    const auto sent = MakeSong (a.Songs());
    const auto devices = [&] (int bPort) {
        Script (bSession, bDevice, { DeviceRow (aDevice, "127.0.0.1", a.Port(), aSession, "A"),
                                     DeviceRow (bDevice, "127.0.0.1", bPort, bSession, "B") });
    };
    devices (0);

    TempFolder home;
    ScopedSettingsStore store;
    ScopedHome scopedHome (home.Get());
    const auto library = home.Get().getChildFile ("Quorvale Library");
    ASSERT_TRUE (library.getChildFile ("User").createDirectory());   // an installed library
    ASSERT_TRUE (library.getChildFile ("User/options.xml").replaceWithText ("<options/>"));

    auto run = StartProgramAlone (juce::StringArray (GetProgramFile().getFullPathName()), 300000);
    auto& program = *run;
    ASSERT_TRUE (program.Started());
    ASSERT_TRUE (program.WaitForOutput ("created MainWindow", 120000)) << program.GetOutput();
    ASSERT_TRUE (program.WaitForOutput ("splash screen frames", 30000)) << program.GetOutput();
    ASSERT_TRUE (WaitUntil ([&] { return service.RequestsTo ("metrics/StartSession").size() == 2; }, 60000)) << program.GetOutput();
    const int bPort = LoggedValue (service.RequestsTo ("metrics/StartSession")[1], "LocalPort").getIntValue();
    ASSERT_GT (bPort, 0);
    ASSERT_NE (bPort, a.Port());
    EXPECT_EQ (LoggedValue (service.RequestsTo ("metrics/StartSession")[1], "LocalIPAddresses"), "127.0.0.1");
    devices (bPort);
    juce::Rectangle<int> frame;
    ASSERT_TRUE (WaitUntil ([&] { return ! (frame = FindWindow ("Tinderbolt")).isEmpty(); }, 30000));

    // The home screen, settled: two pictures a moment apart agree.
    juce::Image before;
    ASSERT_TRUE (WaitUntil ([&] {
        const auto earlier = Screenshot (Output ("program_transfer_before"));
        before = Screenshot (Output ("program_transfer_before"));
        return earlier.isValid() && before.isValid() && before.getPixelAt (frame.getCentreX(), frame.getCentreY()).getBrightness() > 0.05f
               && ChangedArea (earlier, before, frame).isEmpty();
    }, 60000)) << "the home screen is up and still";
    const auto libraryBefore = FilesBelow (library);
    const auto contentsBefore = Contents (library, libraryBefore);

    const auto from = a.NumLines();
    a.Command ("send \"" + sent.getFullPathName() + "\" " + juce::String (bDevice));
    ASSERT_TRUE (a.WaitForLine ("SENT", 60000, from).isNotEmpty()) << a.Lines().joinIntoString ("\n");
    EXPECT_EQ (a.WaitForLine ("MSG 8", 1000, from), "MSG 88 " + juce::String (bDevice) + " ");

    // The dialog, come up over the home screen (which it dims).
    juce::Rectangle<int> dialog;
    juce::Image shown;
    ASSERT_TRUE (WaitUntil ([&] {
        shown = Screenshot (Output ("program_transfer_received"));
        dialog = DialogPanel (shown, frame);
        return dialog.getWidth() > frame.getWidth() / 3 && dialog.getHeight() > 100;
    }, 30000)) << program.GetOutput();
    EXPECT_TRUE (UiHarness::ImageMatchesGolden (shown.getClippedImage (dialog), Goldens(), "program_transfer_received", 24));

    // Open, left of Ok at the dialog's foot, loads the received song.
    const auto open = LeftButton (shown, dialog);
    ASSERT_TRUE (dialog.contains (open)) << open.toString();
    ClickScreen (open);
    ASSERT_TRUE (WaitUntil ([&] { return ! service.RequestsTo ("metrics/LoadSong").empty(); }, 30000)) << program.GetOutput();
    const auto loads = service.RequestsTo ("metrics/LoadSong");
    ASSERT_EQ (loads.size(), 1u);
    EXPECT_EQ (LoggedValue (loads[0], "SongName"), songName + ".song");
    EXPECT_EQ (LoggedValue (loads[0], "SessionID"), juce::String (bSession));
    EXPECT_TRUE (WaitUntil ([&] { return ChangedArea (shown, Screenshot (Output ("program_transfer_opened")), dialog).getWidth() > dialog.getWidth() / 2; }, 30000))
        << "the dialog closed";

    // The library holds what it held, and the new song folder: every file sent but the backup.
    const auto received = library.getChildFile ("Songs/" + songName);
    auto expected = libraryBefore;
    for (auto& name : FilesBelow (sent.getParentDirectory()))
        if (name != "x.BACKUP")
            expected.add ("Songs/" + songName + "/" + name);
    expected.addIfNotAlreadyThere ("Songs/");
    expected.addIfNotAlreadyThere ("Songs/" + songName + "/");
    expected.addIfNotAlreadyThere ("Incoming/");                 // the receiving folder, left empty
    expected.addIfNotAlreadyThere ("User/recently_opened.xml");   // the load's own record of the song
    expected.sort (false);
    EXPECT_EQ (FilesBelow (library).joinIntoString ("\n"), expected.joinIntoString ("\n"));
    EXPECT_EQ (Contents (library, libraryBefore), contentsBefore) << "the files that were there are as they were";
    EXPECT_EQ (received.getChildFile (songName + ".song").loadFileAsString(), sent.loadFileAsString());
    EXPECT_EQ (received.getChildFile ("Lyrics/verse 1.txt").loadFileAsString(), "first verse");

    EXPECT_EQ (program.Terminate (60000), 0) << program.GetOutput();
    EXPECT_FALSE (program.GetOutput().contains ("killing thread by force"));
}
