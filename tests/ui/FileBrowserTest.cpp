// The big file browser on a fixture tree: its roots, the path box, the folder-only mode, the name
// box's Return, go-up at the top, its scanning thread, the folder field's chooser, and a golden.

#include "tests/common/TestSupport.h"
#include "tests/ui/FileFixture.h"
#include "tests/ui/UiHarness.h"

#include "server/DataTypes.h"
#include "ui/DialogStack.h"
#include "ui/FileBrowserBig.h"
#include "ui/FileDialogs.h"

namespace
{
// Builds browsers over a small folder tree and checks what they show after typed paths, clicks and
// key presses. The tests get their browser from Make, which shows it and waits for its folder
// scan, so the contents list is filled before anything looks at it. Component state is read and
// changed inside ui.Run, on the message thread, and ui.Flush lets posted clicks and updates arrive
// before the next check. The thread test counts the process's tasks by name, and the chooser test
// reaches its browser through a folder field instead.
int CountThreadsNamed (const juce::String& name)
{
    int count = 0;
    // Linux keeps one directory per thread here, with the thread's name in comm, followed by a
    // newline that trim() removes. The kernel cuts names to 15 characters; "FileBrowserBig" has 14
    // and so compares whole. A task that ends between the listing and the read gives no text and
    // is not counted.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        count += task.getChildFile ("comm").loadFileAsString().trim() == name ? 1 : 0;
    return count;
}

class FileBrowser : public FileTreeTest
{
protected:

    // The start may be a folder or a file. With a file, its folder is shown and its name fills the
    // name box, unless a name is given here, which wins.
    std::shared_ptr<FileBrowserBigComponent> Make (int flags, const juce::File& start, const juce::String& name = {})
    {
        auto browser = ui.Make<FileBrowserBigComponent> (flags, start, nullptr, false, name);
        ui.Show (*browser, { 10, 10, 500, 360 });
        WaitForScan (ui, *browser);
        return browser;
    }

    // Copies the texts out in one message-thread call, so that callers can compare them on the
    // test thread.
    juce::StringArray PathItems (FileBrowserBigComponent& browser)
    {
        juce::StringArray items;
        ui.Run ([&] {
            for (int i = 0; i < browser.GetPathBox().getNumItems(); ++i)
                items.add (browser.GetPathBox().getItemText (i));
        });
        return items;
    }

};
}

TEST_F (FileBrowser, TheRootsAreTheDrivesThenDocumentsAndDesktop)
{
    auto browser = Make (FileBrowserBigComponent::openMode, fixture.root);
    const auto home = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    ui.Run ([&] {
        const auto roots = browser->GetRoots();
        EXPECT_EQ (roots.names, Lines ({ "/ [Hard Drive]", "Documents", "Desktop" }));
        EXPECT_EQ (roots.paths[1], home.getFullPathName());
        // One separator, before index 1: it parts the drive from the two user folders.
        EXPECT_EQ (roots.separatorsBefore, juce::Array<int> ({ 1 }));
        // Ids are the index plus one, since a combo box keeps 0 for "nothing selected". Documents
        // at index 1 has id 2, and Desktop is therefore chosen with id 3 below.
        EXPECT_EQ (browser->GetPathBox().getItemId (1), 2);
        EXPECT_EQ (browser->GetActionVerb(), "Open");
    });
    // The fixture's folder is the one path item beyond the roots.
    EXPECT_EQ (PathItems (*browser), Lines ({ juce::String ("/ [Hard Drive]"), juce::String ("Documents"), juce::String ("Desktop"), fixture.root.getFullPathName() }));

    // Choosing Desktop shows it and adds nothing.
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    ui.Run ([&] {
        browser->GetPathBox().setSelectedId (3, juce::sendNotificationSync);
        EXPECT_EQ (browser->GetRoot(), desktop);
    });
    ui.Flush();
    // A machine without a desktop folder shows the nearest folder above it, as for a typed path.
    if (desktop.isDirectory())
        EXPECT_EQ (PathItems (*browser).size(), 4);
}

TEST_F (FileBrowser, ATypedPathAddsOneItemOnceAndAMissingOneShowsItsNearestParent)
{
    auto browser = Make (FileBrowserBigComponent::openMode, fixture.root);
    const auto deep = fixture.root.getChildFile ("Alpha/Deep");
    // The notification is synchronous, so the browser reacts within setText; the flush lets
    // whatever it posted arrive.
    const auto type = [&] (const juce::String& text) {
        ui.Run ([&] { browser->GetPathBox().setText (text, juce::sendNotificationSync); });
        ui.Flush();
    };

    type (deep.getFullPathName());
    // The same folder again, in quotes and with blanks around it: both must be stripped for the
    // path to be recognised. The count stays at five: three roots, the fixture's folder and this
    // one.
    type (" \"" + deep.getFullPathName() + "\" ");
    ui.Run ([&] { EXPECT_EQ (browser->GetRoot(), deep); });
    EXPECT_EQ (PathItems (*browser).size(), 5);
    EXPECT_EQ (PathItems (*browser)[4], deep.getFullPathName());

    // Two missing levels are climbed, which ends at the folder already shown, so no item is added.
    type (deep.getChildFile ("missing/further").getFullPathName());
    ui.Run ([&] {
        EXPECT_EQ (browser->GetRoot(), deep);
        EXPECT_TRUE (browser->GetGoUpButton().isEnabled());
    });
    EXPECT_EQ (PathItems (*browser).size(), 5);

    // A relative text leads nowhere and changes nothing.
    type ("nowhere at all");
    ui.Run ([&] { EXPECT_EQ (browser->GetRoot(), deep); });
}

TEST_F (FileBrowser, ChoosingAFolderListsFoldersOnlyUnderDirectory)
{
    auto browser = Make (FileBrowserBigComponent::chooseMode, fixture.root);
    ui.Run ([&] {
        EXPECT_EQ (browser->GetFileLabel().getText(), "Directory:");
        EXPECT_EQ (browser->GetActionVerb(), "Choose");
        auto& list = browser->GetContentsList();
        juce::StringArray names;
        for (int i = 0; i < list.getNumFiles(); ++i)
            names.add (list.getFile (i).getFileName());
        // Sorted with case, capitals first, so the check does not depend on the list's own order.
        // The tree's plain files, such as notes.txt, must not appear.
        names.sort (false);
        EXPECT_EQ (names, Lines ({ "Alpha", "Beta", "sub" }));

        // Changing folders clears the name; the current folder is a valid choice.
        browser->GetNameBox().SetText ("Alpha");
        EXPECT_TRUE (browser->CurrentFileIsValid());
        browser->SetRoot (fixture.root.getChildFile ("Beta"));
        EXPECT_EQ (browser->GetNameBox().GetText(), "");
        EXPECT_TRUE (browser->CurrentFileIsValid());
    });
}

TEST_F (FileBrowser, ValidityFollowsTheMode)
{
    struct Case { int flags; const char* name; bool valid; };
    // Saving accepts a new name and even an empty one, while opening needs an existing file. The
    // folder "sub" passes for opening just when choosing is allowed as well, and without a mode
    // flag even an existing file is refused.
    const Case cases[] = {
        { FileBrowserBigComponent::saveMode, "", true },
        { FileBrowserBigComponent::saveMode, "new name", true },
        { FileBrowserBigComponent::openMode, "notes.txt", true },
        { FileBrowserBigComponent::openMode, "sub", false },
        { FileBrowserBigComponent::openMode, "missing.txt", false },
        { FileBrowserBigComponent::openMode | FileBrowserBigComponent::chooseMode, "sub", true },
        { 0, "notes.txt", false },
    };
    for (const auto& c : cases)
    {
        // The name goes in as the initial name, so validity is judged without any typing or key
        // press.
        auto browser = Make (c.flags, fixture.root, c.name);
        ui.Run ([&] { EXPECT_EQ (browser->CurrentFileIsValid(), c.valid) << c.flags << " " << c.name; });
    }
}

TEST_F (FileBrowser, ReturnOnAPathInTheNameBoxOpensTheFolderAndKeepsTheName)
{
    auto browser = Make (FileBrowserBigComponent::saveMode, fixture.root);
    ui.Run ([&] {
        EXPECT_TRUE (browser->GetNameBox().isVisible());
        EXPECT_EQ (browser->GetFileLabel().getText(), "File:");
        EXPECT_EQ (browser->GetActionVerb(), "Save");
        // Return splits the text: the folder part becomes the root and the last part stays as the
        // name.
        browser->GetNameBox().SetText ("sub/name.txt");
    });
    ui.KeyTo (browser->GetNameBox().GetEditor(), juce::KeyPress (juce::KeyPress::returnKey));
    ui.Run ([&] {
        EXPECT_EQ (browser->GetRoot(), fixture.root.getChildFile ("sub"));
        EXPECT_EQ (browser->GetNameBox().GetText(), "name.txt");
        EXPECT_EQ (browser->GetNamedFile(), fixture.root.getChildFile ("sub/name.txt"));
        // Relative to "sub", the folder now shown: up one level and into Alpha. The trailing slash
        // leaves no file part, so the name box ends up empty.
        browser->GetNameBox().SetText ("../Alpha/");
    });
    ui.KeyTo (browser->GetNameBox().GetEditor(), juce::KeyPress (juce::KeyPress::returnKey));
    ui.Run ([&] {
        EXPECT_EQ (browser->GetRoot(), fixture.root.getChildFile ("Alpha"));
        EXPECT_EQ (browser->GetNameBox().GetText(), "");
    });
}

TEST_F (FileBrowser, GoUpStopsAtTheTopAndAnInitialFileFillsTheName)
{
    auto browser = Make (FileBrowserBigComponent::saveMode, fixture.root.getChildFile ("notes.txt"), {});
    ui.Run ([&] {
        EXPECT_EQ (browser->GetRoot(), fixture.root);
        EXPECT_EQ (browser->GetNameBox().GetText(), "notes.txt");
        // triggerClick posts the click instead of running it, so the new root can be checked only
        // after the flush.
        browser->GetGoUpButton().triggerClick();
    });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_EQ (browser->GetRoot(), fixture.root.getParentDirectory());
        // The top has no folder above it, which is what disables the button.
        browser->SetRoot (juce::File ("/"));
        EXPECT_FALSE (browser->GetGoUpButton().isEnabled());
        EXPECT_EQ (browser->GetPathBox().getText(), "/");
    });
    // The initial name replaces the file's.
    auto named = Make (FileBrowserBigComponent::saveMode, fixture.root.getChildFile ("notes.txt"), "other");
    ui.Run ([&] { EXPECT_EQ (named->GetNameBox().GetText(), "other"); });
}

TEST_F (FileBrowser, ClickingAFileNamesItAndDoubleClickingAFolderOpensIt)
{
    // Notes the events in order. Root changes are deliberately not noted, so entering a folder
    // leaves no trace in the list.
    struct Listener : juce::FileBrowserListener
    {
        juce::StringArray heard;
        void selectionChanged() override { heard.add ("selection"); }
        void fileClicked (const juce::File& f, const juce::MouseEvent&) override { heard.add ("click " + f.getFileName()); }
        void fileDoubleClicked (const juce::File& f) override { heard.add ("double " + f.getFileName()); }
        void browserRootChanged (const juce::File&) override {}
    } listener;
    auto browser = Make (FileBrowserBigComponent::saveMode, fixture.root);
    ui.Run ([&] {
        browser->AddListener (&listener);
        // Added a second time: each event is still expected once below, so a double registration
        // must not double the calls.
        browser->AddListener (&listener);
        auto& list = browser->GetContentsList();
        // Rows are looked up by name, because their order is not fixed here; -1 stands for "not
        // found".
        int notes = -1, sub = -1;
        for (int i = 0; i < list.getNumFiles(); ++i)
        {
            notes = list.getFile (i).getFileName() == "notes.txt" ? i : notes;
            sub = list.getFile (i).getFileName() == "sub" ? i : sub;
        }
        ASSERT_GE (notes, 0);
        browser->GetFileList().selectRow (notes);
        EXPECT_EQ (browser->GetNameBox().GetText(), "notes.txt");
        browser->fileDoubleClicked (list.getFile (notes));
        // A folder is entered and not reported: the expected list has no "double sub".
        browser->fileDoubleClicked (list.getFile (sub));
        EXPECT_EQ (browser->GetRoot(), fixture.root.getChildFile ("sub"));
        browser->RemoveListener (&listener);
    });
    EXPECT_EQ (listener.heard, Lines ({ "selection", "double notes.txt" }));
}

TEST_F (FileBrowser, DeletingTheBrowserStopsItsThread)
{
    // Counted first, so that threads of the same name already there do not upset the comparison.
    const int before = CountThreadsNamed ("FileBrowserBig");
    auto browser = Make (FileBrowserBigComponent::openMode, fixture.root);
    EXPECT_EQ (CountThreadsNamed ("FileBrowserBig"), before + 1);
    ui.Run ([&] { EXPECT_TRUE (browser->GetThread().isThreadRunning()); });
    // Drops the test's reference, and with it the browser whose thread must end.
    browser.reset();
    // The framework's threads are detached: the stopped thread has returned, and the system
    // takes its task away a moment later.
    EXPECT_TRUE (WaitUntil ([&] { return CountThreadsNamed ("FileBrowserBig") == before; }, 5000))
        << CountThreadsNamed ("FileBrowserBig") << " left";
}

TEST_F (FileBrowser, AnEmptyFolderFieldOpensItsChooserAtHomeAndTakesTheChosenFolder)
{
    auto field = ui.Make<FileDirectoryControl>();
    ui.Show (*field, { 10, 10, 400, 40 });
    ui.Click (field->GetPathField(), { 20, 10 });
    ui.Flush();
    BigFileBrowserDialog* chooser = nullptr;
    ui.Run ([&] {
        chooser = field->GetChooser();
        ASSERT_NE (chooser, nullptr);
        EXPECT_EQ (chooser->GetTitle(), "Select a directory");
        EXPECT_EQ (chooser->GetBrowser().GetFlags(), FileBrowserBigComponent::chooseMode);
        EXPECT_EQ (chooser->GetBrowser().GetRoot(), juce::File::getSpecialLocation (juce::File::userHomeDirectory));
        // A second press opens no second chooser.
        field->OpenChooser();
        EXPECT_EQ (ui.GetDialogs().GetSize(), 1);
        // The folder goes first: changing it clears the name box, so a name set earlier would be
        // lost.
        chooser->GetBrowser().SetRoot (fixture.root);
        chooser->GetBrowser().GetNameBox().SetText ("Beta");
        chooser->GetOkButton().triggerClick();
    });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_EQ (field->GetPath(), fixture.root.getChildFile ("Beta").getFullPathName());
        // Once closed, the chooser is no longer known to the field, so a later press can open a
        // new one.
        EXPECT_EQ (field->GetChooser(), nullptr);
        field->GetClearButton().triggerClick();
    });
    ui.Flush();
    ui.Run ([&] { EXPECT_EQ (field->GetPath(), ""); });
}

TEST_F (FileBrowser, TheFixtureTreeMatchesItsGolden)
{
    // A fixed folder: the path box shows it.
    const juce::File fixed ("/tmp/tinderbolt-browser-fixture");
    // A second fixture next to the temporary one, whose changing path would show up in the
    // picture.
    FileFixture golden;
    golden.Build (fixed);
    auto browser = Make (FileBrowserBigComponent::saveMode, fixed, "My Take");
    ui.Run ([&] {
        // Unfocused, as the golden was drawn: whether the window has the X focus varies, and a
        // focused name box selects its text.
        juce::Component::unfocusAllComponents();
        browser->GetNameBox().GetEditor().setHighlightedRegion ({});
        EXPECT_TRUE (UiHarness::MatchesGolden (*browser, "file_browser_big"));
    });
    // The browser and its scanning thread go before the folder they list is deleted.
    browser.reset();
    fixed.deleteRecursively();
}
