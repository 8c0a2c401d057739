/*
 * Runs a table of command lines through ParseStartupSwitches and compares each field of the
 * result. The command line is printed with a failure, so the row at fault can be found.
 */
#include "app/StartupSwitches.h"

#include <gtest/gtest.h>

TEST (StartupSwitches, SwitchesAreFoundAnywhereAndTheFirstStorePageOfTheFixedOrderWins)
{
    struct Case
    {
        const char* commandLine;
        bool launchStore;
        const char* page;
        bool rescan, renderTest;
    };
    // The page stays "Home" unless -LaunchStore is there too, so "-Loops" alone changes nothing.
    // With several page switches their position in the text does not matter. The page is a display
    // name, which can differ from the switch: -MyStuff gives "My Stuff".
    const Case cases[] = {
        { "", false, "Home", false, false },
        { "-LaunchStore", true, "Home", false, false },
        { "-LaunchStore -Cart -Loops", true, "Loops", false, false },   // "-Loops" comes before "-Cart" in the order
        { "-LaunchStore -MyStuff", true, "My Stuff", false, false },
        { "-Loops", false, "Home", false, false },                      // a page without the store switch
        { "-RescanPlugins -RenderTest", false, "Home", true, true },
        { "-rendertest", false, "Home", false, false },                 // case-sensitive
        { "x-RenderTestx", false, "Home", false, true },                // a substring anywhere
    };
    for (const auto& c : cases)
    {
        const auto s = ParseStartupSwitches (c.commandLine);
        EXPECT_EQ (s.launchStore, c.launchStore) << c.commandLine;
        EXPECT_EQ (s.storePage, juce::String (c.page)) << c.commandLine;
        EXPECT_EQ (s.rescanPlugins, c.rescan) << c.commandLine;
        EXPECT_EQ (s.renderTest, c.renderTest) << c.commandLine;
    }
}
