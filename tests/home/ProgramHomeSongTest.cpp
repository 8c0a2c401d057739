// The whole program on a library with one song of the user's: clicks on the real home screen
// (xdotool) open My Songs and the song, which loads; the stand-in web service hears the load
// with the song's name. Screens are kept in build/test-output.

#include "tests/app/ProgramRun.h"
#include "tests/common/TestSupport.h"
#include "tests/online/TlsStandIn.h"

#include <gtest/gtest.h>

namespace
{
juce::File Output (const juce::String& name) { return GetBinaryDirectory().getChildFile ("test-output/" + name + ".png"); }


/** The screen's colour at the point, waiting for it to meet the condition. */
bool WaitForPixel (juce::Point<int> p, const std::function<bool (juce::Colour)>& condition, const juce::String& shot)
{
    return WaitUntil ([&] {
        const auto screen = Screenshot (Output (shot));
        return screen.isValid() && condition (screen.getPixelAt (p.x, p.y));
    }, 20000);
}
} // namespace

TEST (ProgramHomeSong, MySongsOnTheHomeScreenOpensTheUsersSongAndTheServiceHearsItsName)
{
    if (const auto why = WhyNoClickedRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    ASSERT_TRUE (GetProgramFile().existsAsFile());

    auto& service = TlsStandIn::Get();
    service.SetScriptText ("{\"metrics/StartSession\": [{\"body\": \"<Reply><SessionID>5151</SessionID><UserID>9</UserID>"
                           // every profile reward claimed: no account form comes up over the home screen
                           "<RewardFirstName>1</RewardFirstName><RewardLastName>1</RewardLastName><RewardBirthday>1</RewardBirthday>"
                           "<RewardGender>1</RewardGender><RewardGenre>1</RewardGenre><RewardSkillLevel>1</RewardSkillLevel></Reply>\"}],"
                           " \"metrics/LoadSong\": [{\"body\": \"<Reply><Result>1</Result></Reply>\"}]}");
    service.ClearLog();

    TempFolder home;
    ScopedSettingsStore store;
    ScopedHome scopedHome (home.Get());
    const auto library = home.Get().getChildFile ("Quorvale Library");
    // An installed library (its options exist), with one song in Songs.
    ASSERT_TRUE (library.getChildFile ("User").createDirectory());
    ASSERT_TRUE (library.getChildFile ("User/options.xml").replaceWithText ("<options/>"));
    const auto song = library.getChildFile ("Songs/Riff Song/Riff Song.song");
    ASSERT_TRUE (song.getParentDirectory().createDirectory());
    ASSERT_TRUE (song.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<song name=\"Riff Song\" uid=\"e5e5e5e5-0000-4000-8000-000000000001\">\n"
                                       "  <track name=\"Master Track\" uid=\"e5e5e5e5-0000-4000-8000-000000000002\" type=\"18\"/>\n"
                                       "</song>\n"));

    auto run = StartProgramAlone (juce::StringArray (GetProgramFile().getFullPathName()), 300000);
    auto& program = *run;
    ASSERT_TRUE (program.Started());
    ASSERT_TRUE (program.WaitForOutput ("created MainWindow", 120000)) << program.GetOutput();
    ASSERT_TRUE (program.WaitForOutput ("splash screen frames", 30000)) << program.GetOutput();
    ASSERT_TRUE (WaitUntil ([&] { return ! service.RequestsTo ("metrics/StartSession").empty(); }, 60000)) << program.GetOutput();
    juce::Rectangle<int> frame;
    ASSERT_TRUE (WaitUntil ([&] { return ! (frame = FindWindow ("Tinderbolt")).isEmpty(); }, 30000));
    const auto output = program.GetOutput();
    const juce::String scaleKey ("default scale_factor = ");
    const double chosen = output.contains (scaleKey) ? output.fromLastOccurrenceOf (scaleKey, false, false).getDoubleValue() : 1.0;
    const double scale = chosen > 0.0 ? chosen : 1.0;
    // The round buttons' labels lie on one line; "Open Song" is the middle button of the top
    // panel, "My Songs" the left one of the two that follow.
    const int labelY = frame.getY() + juce::roundToInt (500 * scale);
    const juce::Point<int> openSong (frame.getCentreX(), labelY), mySongs (frame.getCentreX() - juce::roundToInt (120 * scale), labelY);
    const juce::Point<int> probe (frame.getCentreX() - juce::roundToInt (60 * scale), labelY - juce::roundToInt (60 * scale));

    juce::Colour topColour;
    ASSERT_TRUE (WaitForPixel (probe, [&] (juce::Colour c) { topColour = c; return c.getBrightness() > 0.2f; }, "program_home_top"))
        << "the home screen's buttons are up";
    ClickScreen (openSong);
    ASSERT_TRUE (WaitForPixel (probe, [&] (juce::Colour c) { return ! Near (c, topColour) && c.getBrightness() > 0.2f; },
                               "program_home_open_song"))
        << "the open-song panel's left button lies under the probe";
    ClickScreen (mySongs);
    ASSERT_TRUE (WaitForPixel (probe, [&] (juce::Colour c) { return c.getBrightness() < 0.2f; }, "program_home_my_songs"))
        << "the list replaced the buttons";
    // The song's item shows the default cover, the yellow bolt: the middle of its pixels.
    juce::Point<int> item;
    ASSERT_TRUE (WaitUntil ([&] {
        const auto screen = Screenshot (Output ("program_home_my_songs"));
        juce::int64 sx = 0, sy = 0, n = 0;
        const auto area = frame.getIntersection (screen.getBounds()).withTrimmedTop (30);
        for (int y = area.getY(); y < area.getBottom(); y += 2)
            for (int x = area.getX(); x < area.getRight(); x += 2)
                if (Near (screen.getPixelAt (x, y), juce::Colour (254, 230, 75)))
                {
                    sx += x;
                    sy += y;
                    ++n;
                }
        if (n < 50)
            return false;
        item = { (int) (sx / n), (int) (sy / n) };
        return true;
    }, 20000)) << "the song's item with its cover";
    ClickScreen (item);

    ASSERT_TRUE (WaitUntil ([&] { return ! service.RequestsTo ("metrics/LoadSong").empty(); }, 30000))
        << program.GetOutput();
    const auto loads = service.RequestsTo ("metrics/LoadSong");
    EXPECT_EQ (loads.size(), 1u);
    EXPECT_TRUE (LoggedValue (loads[0], "SongName").contains ("Riff Song")) << LoggedValue (loads[0], "SongName");
    EXPECT_EQ (LoggedValue (loads[0], "SessionID"), "5151");
    Screenshot (Output ("program_home_song_loaded"));
    EXPECT_EQ (program.Terminate (60000), 0) << program.GetOutput();
}
