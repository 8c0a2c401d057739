// The file dialogs on folders holding names that are not well-formed UTF-8: entered through the
// real dialog by a double click on its row, the good names are listed and drawn, the bad ones are
// left out, and nothing reads or writes past a buffer (the suite runs under AddressSanitizer with
// ctest -L asan). Also the list when the folder changes while a big one is still being read.

#include "tests/common/TestSupport.h"
#include "tests/ui/FileFixture.h"
#include "tests/ui/UiHarness.h"

#include "ui/DialogStack.h"
#include "ui/FileDialogs.h"

namespace
{
class HostileFolder : public FileTreeTest
{
protected:
    template <typename Make>
    BigFileBrowserDialog* Show (Make make)
    {
        BigFileBrowserDialog* dialog = nullptr;
        ui.Run ([&] { dialog = make(); ShowDialog (dialog); });
        ui.Flush();
        return dialog;
    }

    /** The names the browser lists, in its order, and whether each has a row on screen. */
    std::pair<juce::StringArray, bool> Shown (FileBrowserBigComponent& browser)
    {
        juce::StringArray listed;
        bool allOnScreen = true;
        ui.Run ([&] {
            auto& list = browser.GetContentsList();
            for (int i = 0; i < list.getNumFiles(); ++i)
            {
                listed.add (list.getFile (i).getFileName());
                allOnScreen = allOnScreen && browser.GetFileList().getComponentForRowNumber (i) != nullptr;
            }
        });
        return { listed, allOnScreen };
    }

    /** Two presses of the row through the peer, close enough to make a double click. */
    void DoubleClickRow (FileBrowserBigComponent& browser, const juce::String& name)
    {
        juce::Component* row = nullptr;
        ui.Run ([&] {
            auto& list = browser.GetContentsList();
            for (int i = 0; i < list.getNumFiles(); ++i)
                if (list.getFile (i).getFileName() == name)
                    row = browser.GetFileList().getComponentForRowNumber (i);
        });
        ASSERT_NE (row, nullptr) << name << " has no row on screen";
        const auto mods = juce::ModifierKeys::leftButtonModifier;
        ui.Press (*row, { 40, 5 }, mods);
        ui.Release (*row, { 40, 5 }, {});
        ui.Press (*row, { 40, 5 }, mods, UiHarness::Source::mouse, 0, 50);
        ui.Release (*row, { 40, 5 }, {});
        ui.Flush();
    }
};
} // namespace

TEST_F (HostileFolder, TheDialogsListTheGoodNamesAndLeaveOutTheBadOnes)
{
    // Beside good names: an overlong slash, a lone continuation byte at the start of a long name
    // (where the framework's listing overran most), a surrogate half, and a folder with one.
    const auto sub = fixture.root.getChildFile ("sub");
    sub.getChildFile ("kick.wav").replaceWithText ("x");
    sub.getChildFile ("Zed folder").createDirectory();
    sub.getChildFile ("readme.txt").replaceWithText ("x");
    MakeRawFile (sub, "bad\xc0\xaf.wav");
    MakeRawFile (sub, "\x80 a loop name as long as a pack's names tend to be.wav");
    MakeRawFile (sub, "\xed\xa0\x80.txt");
    MakeRawFolder (sub, "bad\x80 folder");
    MakeRawFile (sub, "bad\x80 folder/inside.wav");

    struct Case
    {
        const char* what;
        int mode;
        const char* pattern;
        juce::StringArray listed;
    };
    const Case cases[] = {
        { "open any file", FileBrowserBigComponent::openMode, "*", Lines ({ "kick.wav", "readme.txt", "Zed folder" }) },
        { "open audio", FileBrowserBigComponent::openMode, "*.wav", Lines ({ "kick.wav", "Zed folder" }) },
        { "choose a folder", FileBrowserBigComponent::chooseMode, "*", Lines ({ "Zed folder" }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* dialog = Show ([&] { return new BigFileBrowserDialog ("Hostile", c.mode, fixture.root, c.pattern, "Files", {}, true); });
        ASSERT_NE (dialog, nullptr);
        auto& browser = dialog->GetBrowser();
        WaitForScan (ui, browser);
        DoubleClickRow (browser, "sub");
        WaitForScan (ui, browser);
        ui.Run ([&] { EXPECT_EQ (browser.GetRoot(), sub); });

        const auto [listed, onScreen] = Shown (browser);
        EXPECT_EQ (listed, c.listed);
        EXPECT_TRUE (onScreen);
        // Every row drawn, as the screen would.
        ui.Run ([&] { EXPECT_TRUE (UiHarness::Snapshot (*dialog).isValid()); });

        // A press on a good row selects it by its well-formed name.
        DoubleClickRow (browser, "Zed folder");
        WaitForScan (ui, browser);
        ui.Run ([&] {
            EXPECT_EQ (browser.GetRoot(), sub.getChildFile ("Zed folder"));
            EXPECT_EQ (browser.GetContentsList().getNumFiles(), 0);
            dialog->CloseDialog (0);
        });
        ui.Flush();
    }
}

TEST_F (HostileFolder, AFolderChangedWhileABigOneIsReadShowsOnlyTheNewFolder)
{
    // Big enough that its reading takes several slices of the scanning thread.
    const auto big = fixture.root.getChildFile ("big");
    big.createDirectory();
    for (int i = 0; i < 1500; ++i)
        big.getChildFile ("take " + juce::String (i) + ".wav").create();
    MakeRawFile (big, "bad\x80.wav");

    auto* dialog = Show ([&] { return new BigFileBrowserDialog ("Big", FileBrowserBigComponent::openMode, big, "*", "Files", {}, true); });
    ASSERT_NE (dialog, nullptr);
    auto& browser = dialog->GetBrowser();
    ui.Run ([&] { browser.SetRoot (fixture.root.getChildFile ("Alpha")); });
    WaitForScan (ui, browser);
    EXPECT_EQ (Shown (browser).first, Lines ({ "Deep" }));

    // Back again: the whole big folder in natural order, the bad name left out.
    ui.Run ([&] { browser.SetRoot (big); });
    WaitForScan (ui, browser);
    const auto listed = Shown (browser).first;
    ASSERT_EQ (listed.size(), 1500);
    EXPECT_EQ (listed[0], "take 0.wav");
    EXPECT_EQ (listed[9], "take 9.wav");
    EXPECT_EQ (listed[10], "take 10.wav");
    EXPECT_EQ (listed[1499], "take 1499.wav");
    ui.Run ([&] { dialog->CloseDialog (0); });
    ui.Flush();
}
