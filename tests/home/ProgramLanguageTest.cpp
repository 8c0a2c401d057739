// The whole program with two language packs in its library: German chosen in the real main menu
// (xdotool) changes the home screen's and the menu's texts, brings the pack's splash, skin
// picture, plug-in pack, lesson picture and texts into the library, and a restart keeps it,
// splash included. A folder without a splash is not offered. Screens are kept in
// build/test-output; crops of them are held against tests/home/golden.

#include "tests/app/ProgramRun.h"
#include "tests/common/TestSupport.h"
#include "tests/home/LanguagePacks.h"
#include "tests/ui/UiHarness.h"

#include <gtest/gtest.h>

using namespace LanguagePacks;

namespace
{
const char* const splashWindow = "Tinderbolt splash";
const juce::Colour germanSplash (0xffd4a017), englishFlag (0xffcc2020), germanFlag (0xffffd700), frenchFlag (0xff2040ff);

juce::File Output (const juce::String& name) { return GetBinaryDirectory().getChildFile ("test-output/" + name + ".png"); }
juce::File Goldens() { return GetSourceDirectory().getChildFile ("tests/home/golden"); }

// The three round buttons' labels, side by side: each button's middle is its own colour, so
// the crop holds the text and nothing of the moving background.
juce::Image ButtonLabels (const juce::Image& screen, juce::Rectangle<int> frame, double scale)
{
    const int w = juce::roundToInt (120 * scale), h = juce::roundToInt (24 * scale);
    juce::Image strip (juce::Image::RGB, 3 * w, h, true);
    juce::Graphics g (strip);
    for (int i = 0; i < 3; ++i)
    {
        const int cx = frame.getCentreX() + juce::roundToInt ((i - 1) * 245 * scale);
        const int cy = frame.getY() + juce::roundToInt (500 * scale - 2.0);
        g.drawImageAt (screen.getClippedImage ({ cx - w / 2, cy - h / 2, w, h }), i * w, 0);
    }
    return strip;
}

int Count (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += Near (image.getPixelAt (x, y), colour) ? 1 : 0;
    return n;
}

} // namespace

TEST (ProgramLanguages, GermanFromTheMainMenuSwitchesTextsAndLibraryAndARestartKeepsIt)
{
    if (const auto why = WhyNoClickedRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    ASSERT_TRUE (GetProgramFile().existsAsFile());

    TempFolder home;
    ScopedSettingsStore store;
    ScopedHome scopedHome (home.Get());
    const auto library = home.Get().getChildFile ("Documents/Quorvale Library");
    library.createDirectory();

    Pack en ("en", englishFlag);
    en.withSplash = false;
    Write (library, en);
    GetBinaryDirectory().getChildFile ("content/Skins/Splash").copyDirectoryTo (library.getChildFile ("locales/en/Skins/Splash"));
    Pack de ("de", germanFlag);
    de.withSplash = false;
    de.locale = juce::String::fromUTF8 ("language: German\r\n\"Language\" = \"Sprache\"\r\n\"New Song\" = \"Neuer Song\"\r\n"
                                        "\"Open Song\" = \"Song \xc3\xb6" "ffnen\"\r\n\"Lessons\" = \"Lektionen\"\r\n"
                                        "\"Settings\" = \"Einstellungen\"\r\n\"Store\" = \"Laden\"\r\n"
                                        "\"Fullscreen\" = \"Vollbild\"\r\n\"Exit\" = \"Beenden\"\r\n");
    de.settings = GermanSettings();
    de.skinImages = { "language_pack_badge.png" };
    de.pluginPacks = { "Konzertsaal.plugin" };
    de.lessonImages = { "Intro/step1.png" };
    const auto deFolder = Write (library, de);
    // A whole set of frames, as the program's own: frames a pack lacks would come back from the build.
    for (const auto& entry : juce::RangedDirectoryIterator (GetBinaryDirectory().getChildFile ("content/Skins/Splash"), false, "*.png"))
        WritePng (deFolder.getChildFile ("Skins/Splash/" + entry.getFile().getFileName()), germanSplash, 360, 320);
    Write (library, Pack ("fr", frenchFlag).NoSplash());   // not offered
    library.getChildFile ("Riffmason/Tinderbolt Lessons/Intro").createDirectory();

    auto run = StartProgramAlone (juce::StringArray (GetProgramFile().getFullPathName()), 300000);
    ASSERT_TRUE (run->Started());
    ASSERT_TRUE (run->WaitForOutput ("splash screen frames", 120000)) << run->GetOutput();
    juce::Rectangle<int> frame;
    ASSERT_TRUE (WaitUntil ([&] { return ! (frame = FindWindow ("Tinderbolt")).isEmpty(); }, 30000));
    // The interface scale the program chose from the screen's resolution (1 unless it says otherwise).
    const auto output = run->GetOutput();
    const juce::String scaleKey ("default scale_factor = ");
    const double chosen = output.contains (scaleKey) ? output.fromLastOccurrenceOf (scaleKey, false, false).getDoubleValue() : 1.0;
    const double scale = chosen > 0.0 ? chosen : 1.0;
    const auto at = [&] (int x, int y) { return juce::Point<int> (frame.getX() + juce::roundToInt (x * scale), frame.getY() + 30 + juce::roundToInt (y * scale)); };
    // The screen against a golden once it has settled; a later paint gets its chance too.
    const auto settledMatch = [&] (const juce::String& shot, const juce::String& golden, auto crop) {
        auto result = ::testing::AssertionFailure() << "no picture";
        WaitUntil ([&] {
            result = UiHarness::ImageMatchesGolden (crop (StillScreenshot (Output (shot), frame)), Goldens(), golden, 24);
            return (bool) result;
        }, 20000);
        return result;
    };
    const auto labelsMatch = [&] (const juce::String& shot, const juce::String& golden) {
        return settledMatch (shot, golden, [&] (const juce::Image& screen) { return ButtonLabels (screen, frame, scale); });
    };
    EXPECT_TRUE (labelsMatch ("program_language_en", "program_home_labels_en"));

    // The main menu's language section lists the two complete packs by their flags.
    ClickScreen ({ frame.getX() + 25, frame.getY() + 42 });
    juce::Thread::sleep (700);
    ClickScreen (at (97, 82));
    juce::Image menu;
    EXPECT_TRUE (WaitUntil ([&] {
        menu = Screenshot (Output ("program_language_menu"));
        return Count (menu, frame, germanFlag) > 100;
    }, 10000)) << "the flags' submenu";
    EXPECT_GT (Count (menu, frame, englishFlag), 100);
    EXPECT_EQ (Count (menu, frame, frenchFlag), 0) << "a pack without its splash is not offered";

    // German is the first entry (packs are listed by name).
    ClickScreen (at (287, 82));
    const auto user = library.getChildFile ("User");
    EXPECT_TRUE (WaitUntil ([&] { return user.getChildFile ("de.locale").existsAsFile(); }, 10000));
    EXPECT_TRUE (labelsMatch ("program_language_de", "program_home_labels_de"));   // the content built again

    ClickScreen ({ frame.getX() + 25, frame.getY() + 42 });
    EXPECT_TRUE (settledMatch ("program_language_menu_de", "program_menu_de", [&] (const juce::Image& screen) {
        return screen.getClippedImage ({ frame.getX() + juce::roundToInt (10 * scale), frame.getY() + 30 + juce::roundToInt (50 * scale),
                                         juce::roundToInt (170 * scale), juce::roundToInt (260 * scale) });
    }));
    ClickScreen (at (600, 650));

    // The library against the tree it should now hold.
    const auto same = [] (const juce::File& a, const juce::File& b) { return RunTool ({ "diff", "-r", a.getFullPathName(), b.getFullPathName() }); };
    EXPECT_EQ (same (deFolder.getChildFile ("Skins/Splash"), library.getChildFile ("Skins/Splash")).exitCode, 0);
    EXPECT_EQ (same (deFolder.getChildFile ("User/de.locale"), user.getChildFile ("de.locale")).exitCode, 0);
    EXPECT_EQ (same (deFolder.getChildFile ("User/de.sld"), user.getChildFile ("de.sld")).exitCode, 0);
    EXPECT_EQ (same (deFolder.getChildFile ("Skins/language_pack_badge.png"), library.getChildFile ("Skins/language_pack_badge.png")).exitCode, 0);
    EXPECT_EQ (same (deFolder.getChildFile ("Plugins/Konzertsaal.plugin"), library.getChildFile ("Plugins/Konzertsaal.plugin")).exitCode, 0);
    EXPECT_EQ (same (deFolder.getChildFile ("Riffmason/Tinderbolt Lessons/Intro/step1.png"),
                     library.getChildFile ("Riffmason/Tinderbolt Lessons/Intro/step1.png")).exitCode, 0);

    EXPECT_EQ (run->Terminate (60000), 0) << run->GetOutput();

    // A restart keeps German: the German splash while it starts, and German texts.
    auto again = StartProgramAlone (juce::StringArray (GetProgramFile().getFullPathName()), 300000);
    juce::Rectangle<int> splash;
    EXPECT_TRUE (WaitUntil ([&] { return ! (splash = FindWindow (splashWindow)).isEmpty() || ! again->IsRunning(); }, 120000)
                 && ! splash.isEmpty()) << again->GetOutput();
    if (! splash.isEmpty())
    {
        juce::Image screen;
        WaitUntil ([&] {
            screen = Screenshot (Output ("program_language_splash_de"));
            return screen.isValid() && Near (screen.getPixelAt (splash.getCentreX(), splash.getCentreY()), germanSplash);
        }, 10000);
        EXPECT_TRUE (Near (screen.getPixelAt (splash.getCentreX(), splash.getCentreY()), germanSplash))
            << screen.getPixelAt (splash.getCentreX(), splash.getCentreY()).toDisplayString (false);
    }
    ASSERT_TRUE (again->WaitForOutput ("splash screen frames", 120000)) << again->GetOutput();
    ASSERT_TRUE (WaitUntil ([&] { return ! (frame = FindWindow ("Tinderbolt")).isEmpty(); }, 30000));
    EXPECT_TRUE (labelsMatch ("program_language_de_restart", "program_home_labels_de"));
    EXPECT_EQ (again->Terminate (60000), 0) << again->GetOutput();
}
