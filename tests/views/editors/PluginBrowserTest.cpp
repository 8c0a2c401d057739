// The plug-in browser on the real server and sound library: what it sends, in order, when it
// opens, auditions, adds, cancels or goes without closing, and what the chain holds after.

#include "tests/views/editors/EditorFixture.h"

#include "views/editors/PluginBrowserDialog.h"
#include "views/editors/PluginRowComponent.h"
#include "views/editors/PluginCategoryGridControl.h"
#include "views/editors/CategoryButton.h"
#include "app/FileNames.h"
#include "plugins/SoundManager.h"
#include "tests/common/RealPluginScan.h"
#include "tests/common/TestSupport.h"
#include "ui/DialogStack.h"
#include "ui/NameDialogs.h"
#include "ui/PopupWindow.h"

#include <chrono>
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"

using namespace EditorTesting;

namespace
{
class Browser : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        recorder = std::make_unique<ChangeRecorder>();
    }
    void TearDown() override
    {
        ui.Run ([this] { browser.reset(); });
        recorder.reset();
        EditorFixture::TearDown();
    }
    juce::StringArray Calls()
    {
        ui.Flush();
        return recorder->Take();
    }
    void Open (int type, bool removeTrack = false)
    {
        ui.Run ([&] {
            browser = std::make_unique<PluginBrowserDialog> (type, DT_STREAM_PROCESSOR, removeTrack);
            forward = [this] (const ServerNotification& n) { if (browser) browser->UpdateGui (n); };
        });
        ui.Show (*browser, { 0, 0, 800, 560 });
        WaitForResults();
    }
    /** The library builds its results on a thread of its own and then tells the views. */
    void WaitForResults()
    {
        ui.GetServer().GetServer().GetSoundManager()->waitForThreadToExit (-1);
        ui.Flush();
    }
    PluginRowComponent* Row (int row)
    {
        PluginRowComponent* found = nullptr;
        ui.Run ([&] {
            found = dynamic_cast<PluginRowComponent*> (browser->GetTabs().GetListView().GetListBox().getComponentForRowNumber (row));
        });
        return found;
    }
    int ChainSize() const
    {
        int n = 0;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            n = song->GetTrack (0)->GetOutputRack()->GetSignalChain (0)->GetCount();
        });
        return n;
    }
    int TrackCount() const
    {
        int n = 0;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            n = song->GetCount();
        });
        return n;
    }

    std::unique_ptr<ChangeRecorder> recorder;
    std::unique_ptr<PluginBrowserDialog> browser;
};
} // namespace

TEST_F (Browser, OpensOnTheBuiltInTabAndAuditionsOneRowAtATime)
{
    Open (2);
    EXPECT_EQ (Calls(), Lines ({
        "DT_AUDITION_INSTRUMENT_SOUND DF_ACTIVE - bool:true -",
        "DT_AUDIO_EFFECT_PLUGIN DF_BUILD_SEARCH_QUERY int:63 - int:2",
        "DT_AUDIO_EFFECT_PLUGIN DF_BUILD_SEARCH_QUERY int:63 str: -",
        "DT_INSTRUMENT_PLUGIN_CATEGORY DF_SELECT - - -",
        "DT_AUDITION_INSTRUMENT_SOUND DF_ACTIVE - bool:false -",
    }));
    ui.Run ([&] {
        EXPECT_EQ (browser->GetTitle(), "Effect Browser");
        EXPECT_EQ (browser->GetTabs().GetBuiltInTab().getButtonText(), "Tinderbolt Effects");
        EXPECT_FALSE (browser->GetOkButton().isVisible());
    });
    const int before = ChainSize();
    auto* row0 = Row (0);
    auto* row1 = Row (1);
    ASSERT_NE (row0, nullptr);
    ASSERT_NE (row1, nullptr);

    // A body click auditions and selects; a second click on the same row does not restart it.
    ui.Click (*row0, { 40, 10 });
    EXPECT_EQ (Calls(), Lines ({ "DT_STREAM_PROCESSOR DF_AUDITION bool:false int:19 -", "DT_STREAM_PROCESSOR DF_AUDITION int:0 int:19 -",
                                 "DT_AUDIO_EFFECT_PLUGIN DF_SELECT int:0 - -", "DT_AUDIO_EFFECT_PLUGIN DF_FOCUS - - -",
                                 "DT_AUDIO_EFFECT_PLUGIN DF_SELECT int:0 - -" }));
    EXPECT_EQ (ChainSize(), before + 1);
    ui.Click (*row0, { 40, 10 });
    EXPECT_EQ (Calls(), Lines ({ "DT_AUDIO_EFFECT_PLUGIN DF_FOCUS - - -", "DT_AUDIO_EFFECT_PLUGIN DF_SELECT int:0 - -" }));

    // Another row stops the first before it starts: one auditioned sound in the chain.
    ui.Click (*row1, { 40, 10 });
    const auto calls = Calls();
    ASSERT_GE (calls.size(), 2);
    EXPECT_EQ (calls[0], "DT_STREAM_PROCESSOR DF_AUDITION bool:false int:19 -");
    EXPECT_EQ (calls[1], "DT_STREAM_PROCESSOR DF_AUDITION int:1 int:19 -");
    EXPECT_EQ (ChainSize(), before + 1);
    ui.Run ([&] { EXPECT_EQ (browser->GetAuditionedRow(), 1); });

    // A Ctrl press is the start of a drag: it neither auditions nor selects.
    auto* row2 = Row (2);
    ASSERT_NE (row2, nullptr);
    ui.Click (*row2, { 40, 10 }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (Calls(), juce::StringArray());
    ui.Run ([&] {
        EXPECT_EQ (browser->GetAuditionedRow(), 1);
        EXPECT_EQ (browser->GetTabs().GetListView().GetSelectedRow(), 1);
    });
}

TEST_F (Browser, AddKeepsTheAuditionedSoundOrLoadsAnother)
{
    struct Case { const char* name; bool auditionFirst; juce::StringArray expected; };
    const Case cases[] = {
        { "auditioned", true, Lines ({ "DT_STREAM_PROCESSOR DF_AUDITION bool:true int:19 -" }) },
        { "not auditioned", false, Lines ({ "DT_STREAM_PROCESSOR DF_AUDITION bool:false int:19 -", "DT_STREAM_PROCESSOR DF_LOAD int:2 int:19 -",
                                              // The loaded slot opens its editor, as a kept audition does.
                                              "DT_STREAM_PROCESSOR DF_SHOW_PLUGIN_EDITOR - bool:true -" }) },
    };
    for (const auto& c : cases)
    {
        Open (2);
        const int before = ChainSize();
        if (c.auditionFirst)
            ui.Run ([&] { browser->AuditionSound (2); });
        Calls();
        auto* row = Row (2);
        ASSERT_NE (row, nullptr) << c.name;
        ui.Click (row->GetAddButton(), { 5, 5 });
        const auto calls = Calls();
        EXPECT_EQ (calls, c.expected) << c.name;
        ui.Run ([&] {
            EXPECT_TRUE (browser->IsFinished()) << c.name;
            EXPECT_EQ (browser->GetResult(), 1) << c.name;
        });
        EXPECT_EQ (ChainSize(), before + 1) << c.name;
        // Closed by adding: going leaves the added sound and tells the server it closed.
        ui.Run ([&] { browser.reset(); });
        EXPECT_EQ (Calls(), Lines ({ "DT_STREAM_PROCESSOR DF_SHOW_PLUGIN_BROWSER int:2 bool:false -" })) << c.name;
        EXPECT_EQ (ChainSize(), before + 1) << c.name;
    }
}

TEST_F (Browser, CancelStopsTheAuditionAndRemovesTheNewTrackOnlyWhenAsked)
{
    for (const bool removeTrack : { false, true })
    {
        const int tracks = TrackCount();
        Open (1, removeTrack);
        ui.Run ([&] { browser->AuditionSound (0); });
        Calls();
        ui.Run ([&] { browser->CloseDialog (0); });
        auto expected = Lines ({ "DT_STREAM_PROCESSOR DF_AUDITION bool:false int:18 -" });
        if (removeTrack)
            expected.add ("DT_TRACK DF_REMOVE - - -");
        EXPECT_EQ (Calls(), expected) << removeTrack;
        EXPECT_EQ (TrackCount(), tracks - (removeTrack ? 1 : 0)) << removeTrack;
        ui.Run ([&] { browser.reset(); });
        Calls();
    }
}

TEST_F (Browser, ABrowserDeletedWithoutClosingLeavesNoAuditionInTheChain)
{
    Open (2);
    const int before = ChainSize();
    ui.Run ([&] { browser->AuditionSound (0); });
    EXPECT_EQ (ChainSize(), before + 1);
    Calls();
    ui.Run ([&] { browser.reset(); });
    EXPECT_EQ (Calls(), Lines ({ "DT_STREAM_PROCESSOR DF_AUDITION bool:false int:19 -",
                                 "DT_STREAM_PROCESSOR DF_SHOW_PLUGIN_BROWSER int:2 bool:false -" }));
    EXPECT_EQ (ChainSize(), before);
}

TEST (PluginRowFormat, ComesFromTheFileNameIgnoringCase)
{
    const std::pair<const char*, const char*> rows[] = {
        { "/usr/lib/vst3/Gain.vst3", "VST3" }, { "C:/Plugins/Synth.VST", "VST" }, { "/Library/Audio/AudioUnit/x", "AU" },
        { "C:/Plugins/Synth.dll", "" },        { "/usr/lib/vst/dpf.so", "" },      { "", "" },
    };
    for (const auto& [file, format] : rows)
        EXPECT_EQ (PluginRowComponent::GetFormat (file), juce::String (format)) << file;
}


TEST_F (Browser, TheEffectBrowserShowsItsTabsCategoriesAndTheAuditionedRowSelected)
{
    Open (2);
    ui.Run ([&] { browser->AuditionSound (1); });
    WaitForResults();
    auto* row = Row (1);
    ASSERT_NE (row, nullptr);
    // The selected row shows the auditioned effect's presets in place of its toggle (the
    // built-in effects here have none, so the box stays empty); the box reads them a moment
    // after it shows (bounded).
    bool reading = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (reading && std::chrono::steady_clock::now() < deadline)
    {
        ui.Flush();
        ui.Run ([&] { reading = row->GetPresetList().isTimerRunning (ProgramListBox::rebuildTimer); });
        if (reading)
            juce::Thread::yield();
    }
    // The buttons poll the pointer meanwhile: it rests on the title, over no button.
    ui.Move (*browser, { 5, 5 });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_FALSE (reading);
        EXPECT_TRUE (row->GetPresetList().isVisible());
        EXPECT_EQ (row->GetPresetList().GetServerTarget(), DT_PLUGIN_PROGRAM) << "the track slot's presets";
        EXPECT_FALSE (row->GetAuditionButton().isVisible());
        EXPECT_EQ (row->GetPresetList().getRight(), row->GetAuditionButton().getRight());
        EXPECT_FALSE (Row (0)->GetPresetList().isVisible());
        EXPECT_TRUE (Row (0)->GetAuditionButton().isVisible());
    });
    ui.Run ([&] {
        auto& list = browser->GetTabs().GetListView();
        EXPECT_EQ (list.GetSelectedRow(), 1);
        EXPECT_TRUE (row->IsSelected());
        // The built-in tab shows the built-in effect categories over the genres.
        auto& filter = list.GetFilter().GetControl();
        EXPECT_EQ (filter.GetCategoryGrid().GetCategoryType(), DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY);
        EXPECT_EQ (filter.GetCategoryGrid().GetTitle(), "Effects:");
        EXPECT_EQ (filter.GetGenreGrid().GetCategoryType(), DT_GENRE_SOUND_CATEGORY);

        // The selected row is filled with the highlight inside its spacing; the next is not.
        const auto image = UiHarness::Snapshot (list.GetListBox());
        const auto& m = GetDrawingMetrics();
        const int h = list.GetListBox().getRowHeight(), inset = m.borderUnit + 3;
        const auto fill = GetDrawingPalette().GetRoles().highlight;
        EXPECT_EQ (image.getPixelAt (inset + 2, h + h / 2).toDisplayString (false), fill.toDisplayString (false));
        EXPECT_NE (image.getPixelAt (inset + 2, 2 * h + h / 2).toDisplayString (false), fill.toDisplayString (false));
    });
    EXPECT_TRUE (Golden (*browser, "plugin_browser_effects"));
}

TEST_F (Browser, ThePluginTabStopsTheAuditionAndAsksForPlugInsWithoutGenres)
{
    Open (2);
    const int before = ChainSize();
    ui.Run ([&] { browser->AuditionSound (0); });
    WaitForResults();
    Calls();
    ui.Click (browser->GetTabs().GetPluginTab(), { 10, 10 });
    WaitForResults();
    const auto calls = Calls();
    ASSERT_GE (calls.size(), 2) << calls.joinIntoString ("\n");
    EXPECT_EQ (calls[0], "DT_STREAM_PROCESSOR DF_AUDITION bool:false int:19 -");
    EXPECT_TRUE (calls.contains ("DT_AUDIO_EFFECT_PLUGIN DF_BUILD_SEARCH_QUERY int:16 - int:1")) << calls.joinIntoString ("\n");
    EXPECT_EQ (ChainSize(), before);
    ui.Run ([&] {
        auto& filter = browser->GetTabs().GetListView().GetFilter().GetControl();
        EXPECT_EQ (filter.GetCategoryGrid().GetCategoryType(), DT_AUDIO_EFFECT_PLUGIN_CATEGORY);
        EXPECT_FALSE (filter.GetGenreGrid().isVisible());
        EXPECT_EQ (browser->GetAuditionedRow(), -1);
    });
    // The fixture library scans no plug-ins: the tab lists none of the built-in effects.
    ui.Run ([&] { EXPECT_EQ (browser->GetTabs().GetListView().GetListBox().getNumRows(), 0); });
}

TEST_F (Browser, ADropOnACategoryAddsOnlyAFittingKindAndAlwaysSaves)
{
    struct Case { const char* description; int categoryType, index; const char* added; };
    const Case cases[] = {
        { "INSTRUMENT_SOUND\nsynth.vst3", DT_INSTRUMENT_PLUGIN_CATEGORY, 2, "DT_INSTRUMENT_PLUGIN_CATEGORY DF_ADD_TO_LIST int:2 - -" },
        { "INSTRUMENT_SOUND\nsynth.vst3", DT_AUDIO_EFFECT_PLUGIN_CATEGORY, 2, nullptr },
        { "AUDIO_EFFECT_SOUND\ngain.vst3", DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY, 1, "DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY DF_ADD_TO_LIST int:1 - -" },
        { "MIDI_EFFECT_SOUND\narp", DT_GENRE_SOUND_CATEGORY, 3, "DT_GENRE_SOUND_CATEGORY DF_ADD_TO_LIST int:3 - -" },
        { "AUDIO_EFFECT_SOUND\ngain.vst3", DT_AUDIO_EFFECT_PLUGIN_CATEGORY, 0, nullptr },
        { "AUDIO_EFFECT_SOUND", DT_AUDIO_EFFECT_PLUGIN_CATEGORY, 1, nullptr },
    };
    for (const auto& c : cases)
    {
        Calls();
        ui.Run ([&] {
            CategoryButton button ("Pads", nullptr);
            button.SetCategory (c.categoryType, c.index);
            juce::DragAndDropTarget::SourceDetails details (juce::var (c.description), nullptr, {});
            button.itemDropped (details);
        });
        auto expected = juce::StringArray();
        if (c.added != nullptr)
            expected.add (c.added);
        expected.add ("DT_INSTRUMENT_PLUGIN_CATEGORY DF_SAVE - - -");
        EXPECT_EQ (Calls(), expected) << c.description << " on " << c.categoryType << ":" << c.index;
    }
}

TEST_F (Browser, AGridOfFiveCategoriesInTwoColumnsHasThreeRows)
{
    ui.Run ([&] {
        PluginCategoryGridControl grid (nullptr);
        grid.SetColumns (2);
        for (auto* name : { "All", "Bass", "Keys", "Leads", "Pads" })
            grid.AddCategory (name);
        const auto& m = GetDrawingMetrics();
        const int B = m.controlWidth, H = m.controlHeight, T = m.tabHeight, D = 2 * m.borderUnit;
        EXPECT_EQ (grid.getWidth(), 2 * B);
        EXPECT_EQ (grid.getHeight(), 3 * H + T + 2 * D);
        // Rows fill from the left below the title.
        EXPECT_EQ (grid.GetButton (3)->getBounds(), juce::Rectangle<int> (B, D + T + H, B, H));
        EXPECT_EQ (grid.GetButton (4)->getBounds(), juce::Rectangle<int> (0, D + T + 2 * H, B, H));
        // A selection outside the list leaves every button off.
        grid.SelectButton (7);
        for (int i = 0; i < grid.GetNumButtons(); ++i)
            EXPECT_FALSE (grid.GetButton (i)->getToggleState()) << i;
    });
}


namespace
{
/** The effect browser over a library that also holds effects of the user's own (files in
    "Audio Effects") and lists them, with the built-in effect categories "All", "Cat 1" ...
    "Cat 59". Deleted files go to a trash of the test's own. */
class BrowserMenus : public Browser
{
protected:
    void SetUp() override
    {
        Browser::SetUp();
        for (auto* name : { "Dark Verb", "Echo Hall" })
            WriteEffect (name);
        Open (2);
        ui.Run ([&] {
            for (int c = 1; c < 60; ++c)
                Sounds().AddNewGroup (DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY, -1, "Cat " + juce::String (c));
        });
        // A new category is the shown one: the list of everything is shown again.
        ShowCategory (0);
        ReloadLibrary();
        Calls();
    }
    void TearDown() override
    {
        ui.Run ([&] {
            GetOptions().lesson_editor_mode = false;
            if (auto* popup = PopupWindow::GetShared())
                popup->setVisible (false);
            ui.GetDialogs().CloseAllDialogs();
        });
        ui.Flush();
        Browser::TearDown();
    }
    SoundManager& Sounds() const { return *ui.GetServer().GetServer().GetSoundManager(); }
    juce::File EffectFile (const juce::String& name) const
    {
        return ui.GetServer().GetLibrary().getChildFile ("Audio Effects/" + name + ".audiofx");
    }
    void WriteEffect (const juce::String& name) const
    {
        EffectFile (name).getParentDirectory().createDirectory();
        ASSERT_TRUE (EffectFile (name).replaceWithText ("<processor name=\"" + name + "\" description=\"mine\"/>"));
    }
    /** The library reads its folders as at its first start and rebuilds the shown results. */
    void ReloadLibrary()
    {
        // Without its cache the library reads every content file again.
        ui.GetServer().GetLibrary().getChildFile ("User").getChildFile (FileNames::soundTemplateCache).deleteFile();
        ui.Run ([&] {
            Sounds().LoadTemplates();
            Sounds().BuildCatalogue();
        });
        BrowseProcessors();
    }
    /** The library lists no templates for the plug-in kinds; browsing processors it lists the
        user's effect files beside the built-in effects, in the same rows. The list view asks
        for its own kind again after a category notice, so the tests ask again after edits. */
    void BrowseProcessors()
    {
        ui.Run ([&] { Sounds().SetSearch (DT_STREAM_PROCESSOR, DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY, {}, 0, true); });
        WaitForResults();
    }
    void ShowCategory (int c)
    {
        ui.Run ([&] { CallServer (DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY, DF_SELECT, ServerValue::FromInt (c)); });
        WaitForResults();
        BrowseProcessors();
    }
    /** The calls of a chosen item, without the popup's own and the view's refresh after a
        category notice (its search and the stop of an audition). */
    juce::StringArray Actions()
    {
        juce::StringArray kept;
        for (const auto& line : Calls())
            if (! line.contains ("DF_SHOW_MENU") && ! line.contains ("DF_BUILD_SEARCH_QUERY") && ! line.contains ("DF_AUDITION bool:false"))
                kept.add (line);
        return kept;
    }
    PluginListBox& List() { return browser->GetTabs().GetListView().GetListBox(); }
    /** The shown row of the sound with the name, or -1. */
    int RowOf (const juce::String& name)
    {
        int found = -1;
        ui.Run ([&] {
            const int n = CallServerDirect (DT_AUDIO_EFFECT_PLUGIN, DF_LIST_SIZE).GetInt();
            for (int i = 0; i < n && found < 0; ++i)
                if (CallServerDirect (DT_AUDIO_EFFECT_PLUGIN, DF_NAME, ServerValue::FromInt (i)).GetString() == name)
                    found = i;
        });
        return found;
    }
    juce::StringArray ShownNames()
    {
        juce::StringArray names;
        ui.Run ([&] {
            const int n = CallServerDirect (DT_AUDIO_EFFECT_PLUGIN, DF_LIST_SIZE).GetInt();
            for (int i = 0; i < n; ++i)
                names.add (CallServerDirect (DT_AUDIO_EFFECT_PLUGIN, DF_NAME, ServerValue::FromInt (i)).GetString());
        });
        return names;
    }
    /** The row's component, scrolled into view. */
    PluginRowComponent& ShowRow (int row)
    {
        ui.Run ([&] { List().scrollToEnsureRowIsOnscreen (row); });
        ui.Flush();
        auto* found = Row (row);
        EXPECT_NE (found, nullptr) << row;
        return *found;
    }
    /** The menu as "id text" rows, a separator as "-", a sub-menu as "text > id text | ...". */
    static juce::StringArray MenuRows (const juce::PopupMenu& menu)
    {
        juce::StringArray rows;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                rows.add ("-");
            else if (item.subMenu != nullptr)
                rows.add (item.text + " > " + MenuRows (*item.subMenu).joinIntoString (" | "));
            else
                rows.add (juce::String (item.itemID) + " " + item.text);
        }
        return rows;
    }
    juce::StringArray MenuOf (int row)
    {
        juce::StringArray rows;
        ui.Run ([&] { rows = MenuRows (List().BuildMenu (row)); });
        return rows;
    }
    /** A right click on the row through the window, then a click on the popup's item. */
    void ChooseFromMenu (int row, const juce::String& text)
    {
        ui.Click (ShowRow (row), { 40, 10 }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
        ui.Flush();
        PopupWindow::Item* item = nullptr;
        ui.Run ([&] {
            auto& popup = *PopupWindow::GetShared();
            ASSERT_TRUE (popup.isVisible());
            for (int i = 0; i < popup.GetNumRows(); ++i)
                if (popup.GetRow (i)->GetText() == text)
                    item = popup.GetRow (i);
        });
        ASSERT_NE (item, nullptr) << text;
        ui.Click (*item, { 10, 5 });
        ui.Flush();
    }
    template <typename Dialog>
    Dialog* TopDialog()
    {
        ui.Flush();
        return dynamic_cast<Dialog*> (ui.GetTopDialog());
    }
    /** After a drop: the drag image fades out on a window of its own, which must go while the
        display is open, and the framework's own timer ends the drag a moment later (bounded). */
    void EndDrag()
    {
        ui.Run ([] { juce::Desktop::getInstance().getAnimator().cancelAllAnimations (false); });
        bool active = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (active && std::chrono::steady_clock::now() < deadline)
        {
            ui.Flush();
            ui.Run ([&] { active = browser->GetTabs().GetListView().isDragAndDropActive(); });
            if (active)
                juce::Thread::yield();
        }
        EXPECT_FALSE (active);
    }
    juce::File Trashed (const juce::String& fileName) const { return trash / ("Trash/files/" + fileName); }

    TempFolder trash;
    ScopedEnvironment trashHome { "XDG_DATA_HOME", trash.Get().getFullPathName() };
};

juce::StringArray CategoryItems (int count)
{
    juce::StringArray items;
    for (int c = 1; c <= count; ++c)
        items.add (juce::String (30000 + c) + " Cat " + juce::String (c));
    return items;
}
} // namespace

TEST_F (BrowserMenus, TheRowMenuOffersWhatTheRowAndTheModeAllow)
{
    // Categories 1 to 50 of the 60; the first, the list of everything, is never offered.
    const auto categories = "Add to Category > " + CategoryItems (50).joinIntoString (" | ");
    ui.Run ([&] {
        CallServer (DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY, DF_ADD_TO_LIST, ServerValue::FromInt (2),
                    ServerValue::FromInt (RowOf ("AutoWah")));
    });
    struct Case
    {
        const char* name;
        const char* sound;
        int shownCategory;
        bool lessonEditor;
        juce::StringArray items;
    };
    const Case cases[] = {
        { "a sound of the user's", "Dark Verb", 0, false, { "1 Rename", categories, "-", "3 Delete" } },
        { "a built-in effect", "AutoWah", 0, false, { categories } },
        { "a category shown", "AutoWah", 2, false, { categories, "-", "20 Remove from Category" } },
        { "the lesson editor", "Dark Verb", 0, true,
          { "1 Rename", categories, "-", "3 Delete", "-", "1898 Add lesson step for first plugin", "1899 Add lesson step for entire lugin list" } },
        { "a row without a sound", nullptr, 2, false, { categories, "-", "20 Remove from Category" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ui.Run ([&] { GetOptions().lesson_editor_mode = c.lessonEditor; });
        ShowCategory (c.shownCategory);
        const int row = c.sound != nullptr ? RowOf (c.sound) : 5;
        ASSERT_GE (row, 0) << ShownNames().joinIntoString (", ");
        EXPECT_EQ (MenuOf (row), c.items);
    }

    // A right click through the window opens the menu in the shared popup for that row.
    ShowCategory (0);
    const int row = RowOf ("Dark Verb");
    Calls();
    ui.Click (ShowRow (row), { 40, 10 }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    ui.Run ([&] {
        EXPECT_TRUE (PopupWindow::GetShared()->isVisible());
        EXPECT_EQ (List().GetCommandRow(), row);
        EXPECT_EQ (browser->GetAuditionedRow(), -1) << "a right click does not audition";
    });
}

TEST_F (BrowserMenus, ChosenItemsCallTheRealHandlersInOrder)
{
    const int row = RowOf ("Echo Hall");
    ASSERT_GE (row, 0);
    const auto r = juce::String (row);
    const auto inCategory = [&] (int c) { int n = 0; ui.Run ([&] { n = Sounds().GetGroupSoundCount (DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY, c); }); return n; };

    // Into category 3 (the sub-menu's third item), then out of it again while it is shown.
    ui.Run ([&] { List().ShowMenu (row); List().modalStateFinished (PluginListBox::firstCategoryItem + 3); });
    EXPECT_EQ (Actions(), Lines ({ ("DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY DF_ADD_TO_LIST int:3 int:" + r + " -").toRawUTF8() }));
    EXPECT_EQ (inCategory (3), 1);
    EXPECT_EQ (inCategory (2), 0);

    ShowCategory (3);
    EXPECT_EQ (ShownNames(), juce::StringArray ({ "Echo Hall" }));
    Calls();
    ui.Run ([&] { List().ShowMenu (0); List().modalStateFinished (PluginListBox::removeFromCategoryItem); });
    EXPECT_EQ (Actions(), Lines ({ "DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY DF_REMOVE_FROM_LIST int:0 - -",
                                   "DT_INSTRUMENT_PLUGIN_CATEGORY DF_SAVE - - -" }));
    EXPECT_EQ (inCategory (3), 0);

    // The lesson editor's steps name the row and the list.
    ui.Run ([&] {
        List().modalStateFinished (PluginListBox::lessonStepFirstItem);
        List().modalStateFinished (PluginListBox::lessonStepAllItem);
        List().modalStateFinished (0);
    });
    EXPECT_EQ (Actions(), Lines ({ "DT_LESSON_STEP DF_ADD int:40 int:28 -", "DT_LESSON_STEP DF_ADD int:40 int:30 -" }));
}

TEST_F (BrowserMenus, RenameAndDeleteActOnTheSoundPicked)
{
    // Rename, through the window: the row's menu, the dialog, its Ok.
    ChooseFromMenu (RowOf ("Echo Hall"), "Rename");
    auto* rename = TopDialog<RenameDialog>();
    ASSERT_NE (rename, nullptr);
    ui.Run ([&] { EXPECT_EQ (rename->GetNameEditor().GetText(), "Echo Hall"); rename->GetNameEditor().SetText ("Big Hall", true); });
    const int row = RowOf ("Echo Hall");
    Calls();
    ui.Click (rename->GetOkButton(), { 10, 10 });
    WaitForResults();
    EXPECT_EQ (Actions(), Lines ({ ("DT_AUDIO_EFFECT_PLUGIN DF_NAME int:" + juce::String (row) + " str:Big Hall -").toRawUTF8(),
                                 "DT_PLUGIN_LIST DF_SAVE - - -" }));
    EXPECT_TRUE (EffectFile ("Big Hall").existsAsFile());
    EXPECT_FALSE (EffectFile ("Echo Hall").exists());
    EXPECT_TRUE (EffectFile ("Dark Verb").existsAsFile()) << "the other sound is untouched";
    EXPECT_GE (RowOf ("Big Hall"), 0);

    // Delete: the file goes to the trash.
    ChooseFromMenu (RowOf ("Dark Verb"), "Delete");
    auto* question = TopDialog<ConfirmDeleteDialog>();
    ASSERT_NE (question, nullptr);
    const int darkRow = RowOf ("Dark Verb");
    Calls();
    ui.Click (question->GetOkButton(), { 10, 10 });
    WaitForResults();
    EXPECT_EQ (Actions(), Lines ({ ("DT_AUDIO_EFFECT_PLUGIN DF_REMOVE int:" + juce::String (darkRow) + " - -").toRawUTF8(),
                                 "DT_INSTRUMENT_PLUGIN_CATEGORY DF_SAVE - - -" }));
    EXPECT_FALSE (EffectFile ("Dark Verb").exists());
    EXPECT_TRUE (Trashed ("Dark Verb.audiofx").existsAsFile());
    EXPECT_TRUE (EffectFile ("Big Hall").existsAsFile());
    EXPECT_LT (RowOf ("Dark Verb"), 0);
}

TEST_F (BrowserMenus, ARescanThatShiftsTheRowsWhileTheQuestionIsOpenChangesNothing)
{
    enum class Ask { remove, rename, menu };
    struct Case { const char* name; Ask ask; const char* early; };
    const Case cases[] = { { "delete", Ask::remove, "Aaa Verb" }, { "rename", Ask::rename, "Aab Verb" }, { "category menu", Ask::menu, "Aac Verb" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BrowseProcessors();
        const int row = RowOf ("Echo Hall");
        ASSERT_GE (row, 0) << ShownNames().joinIntoString (", ");
        ui.Run ([&] {
            switch (c.ask)
            {
                case Ask::remove: List().ShowDeleteDialog (row); break;
                case Ask::rename: List().ShowRenameDialog (row); break;
                case Ask::menu: List().ShowMenu (row); break;
            }
        });
        auto* dialog = c.ask == Ask::menu ? nullptr : TopDialog<CommonDialog>();
        if (c.ask != Ask::menu)
            ASSERT_NE (dialog, nullptr);
        // A new sound that sorts first moves every row down while the question is open.
        WriteEffect (c.early);
        ui.Run ([&] { Sounds().AddTemplateFromFile (EffectFile (c.early).getFullPathName(), true); });
        BrowseProcessors();
        ASSERT_NE (RowOf ("Echo Hall"), row) << ShownNames().joinIntoString (", ");
        if (c.ask == Ask::rename)
            ui.Run ([&] { static_cast<RenameDialog*> (dialog)->GetNameEditor().SetText ("Other", true); });
        Calls();
        if (c.ask == Ask::menu)
            ui.Run ([&] { List().modalStateFinished (PluginListBox::firstCategoryItem + 3); });
        else
            ui.Click (dialog->GetOkButton(), { 10, 10 });
        WaitForResults();
        EXPECT_EQ (Actions(), juce::StringArray());
        for (auto* name : { "Echo Hall", "Dark Verb", "Aaa Verb" })
            EXPECT_TRUE (EffectFile (name).existsAsFile()) << name;
        EXPECT_FALSE (EffectFile ("Other").exists());
        ui.Run ([&] { EXPECT_EQ (Sounds().GetGroupSoundCount (DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY, 3), 0); });
    }
}

TEST_F (BrowserMenus, TheLibrarysHandlersFindMoveAndRenameOnlyWhatTheyAreAsked)
{
    const auto direct = [&] (int target, int function, const ServerValue& a1, const ServerValue& a2 = {}) {
        ServerValue result;
        ui.Run ([&] { result = CallServerDirect (target, function, a1, a2); });
        return FormatValue (result);
    };
    const auto text = [] (const juce::String& t) { return ServerValue::FromString (t); };
    // A sound is found by its file, as a dragged row names it, or by its name.
    EXPECT_EQ (direct (DT_AUDIO_EFFECT_PLUGIN, DF_FIND_INDEX_BY_NAME, text (EffectFile ("Dark Verb").getFullPathName())),
               "int:" + juce::String (RowOf ("Dark Verb")));
    EXPECT_EQ (direct (DT_AUDIO_EFFECT_PLUGIN, DF_FIND_INDEX_BY_NAME, text ("AutoWah")), "int:" + juce::String (RowOf ("AutoWah")));
    EXPECT_EQ (direct (DT_AUDIO_EFFECT_PLUGIN, DF_FIND_INDEX_BY_NAME, text ("Nothing Here")), "int:-1");
    EXPECT_EQ (direct (DT_AUDIO_EFFECT_PLUGIN, DF_FIND_INDEX_BY_NAME, {}), "-");

    // A move past the end takes the last place of the shown category.
    for (auto* name : { "Dark Verb", "Echo Hall", "AutoWah" })
    {
        const int r = RowOf (name);
        ui.Run ([&] { CallServer (DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY, DF_ADD_TO_LIST, ServerValue::FromInt (4), ServerValue::FromInt (r)); });
    }
    ShowCategory (4);
    ui.Run ([&] { CallServer (DT_AUDIO_EFFECT_PLUGIN, DF_LIST_INDEX, ServerValue::FromInt (0), ServerValue::FromInt (99)); });
    BrowseProcessors();
    EXPECT_EQ (ShownNames(), juce::StringArray ({ "Echo Hall", "AutoWah", "Dark Verb" }));

    // A new name is a name, never a path: one that leaves the folder renames nothing.
    ShowCategory (0);
    for (auto* name : { "../Outside", "sub/Inside", "" })
    {
        ui.Run ([&] { CallServer (DT_AUDIO_EFFECT_PLUGIN, DF_NAME, ServerValue::FromInt (RowOf ("Dark Verb")), text (name)); });
        EXPECT_TRUE (EffectFile ("Dark Verb").existsAsFile()) << name;
    }
    EXPECT_FALSE (ui.GetServer().GetLibrary().getChildFile ("Outside.audiofx").exists());
}

TEST_F (BrowserMenus, AQuestionLeftOpenByADeletedBrowserNeitherAnswersNorActs)
{
    ui.Run ([&] { List().ShowDeleteDialog (RowOf ("Echo Hall")); });
    auto* question = TopDialog<ConfirmDeleteDialog>();
    ASSERT_NE (question, nullptr);
    ui.Run ([&] { browser.reset(); });
    Calls();
    ui.Click (question->GetOkButton(), { 10, 10 });
    EXPECT_EQ (Actions(), juce::StringArray());
    EXPECT_TRUE (EffectFile ("Echo Hall").existsAsFile());
}

TEST_F (BrowserMenus, ACtrlDragMovesARowWithinTheShownCategoryOrAddsItToAnother)
{
    // Category 1 holds three sounds in this order; only a category other than the first is edited.
    for (auto* name : { "Dark Verb", "Echo Hall", "AutoWah" })
    {
        const int row = RowOf (name);
        ui.Run ([&] { CallServer (DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY, DF_ADD_TO_LIST, ServerValue::FromInt (1), ServerValue::FromInt (row)); });
    }
    ShowCategory (1);
    ASSERT_EQ (ShownNames(), juce::StringArray ({ "Dark Verb", "Echo Hall", "AutoWah" }));

    // A drop from outside the list, or of one line, moves nothing.
    Calls();
    ui.Run ([&] {
        juce::Component other;
        List().itemDropped ({ juce::var ("AUDIO_EFFECT_SOUND\nDark Verb.audiofx"), &other, { 10, 5 } });
        List().itemDropped ({ juce::var ("AUDIO_EFFECT_SOUND"), &List(), { 10, 5 } });
    });
    EXPECT_EQ (Calls(), juce::StringArray());

    // Through the window: a Ctrl press on the first row (neither auditions nor selects), a drag
    // onto the third and a release there.
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    ui.Run ([&] { List().selectRow (0, false, true); });
    auto& first = ShowRow (0);
    auto& third = ShowRow (2);
    Calls();
    ui.Press (first, { 40, 10 }, ctrl);
    for (int y : { 14, 30, 60 })
        ui.Drag (first, { 40, y }, ctrl);
    bool dragging = false;
    juce::String description;
    ui.Run ([&] {
        dragging = browser->GetTabs().GetListView().isDragAndDropActive();
        description = browser->GetTabs().GetListView().getCurrentDragDescription().toString();
    });
    EXPECT_TRUE (dragging);
    EXPECT_EQ (description, "AUDIO_EFFECT_SOUND\n" + EffectFile ("Dark Verb").getFullPathName());
    juce::Point<int> onThird;
    ui.Run ([&] { onThird = first.getLocalPoint (&third, third.getLocalBounds().getCentre()); });
    ui.Drag (first, onThird, ctrl);
    ui.Drag (first, onThird + juce::Point<int> (1, 0), ctrl);
    ui.Release (first, onThird + juce::Point<int> (1, 0), ctrl);
    EndDrag();
    WaitForResults();
    BrowseProcessors();
    EXPECT_EQ (Actions(), Lines ({ "DT_AUDIO_EFFECT_PLUGIN DF_LIST_INDEX int:0 int:2 -", "DT_AUDIO_EFFECT_PLUGIN DF_SELECT int:2 - -",
                                 "DT_INSTRUMENT_PLUGIN_CATEGORY DF_SAVE - - -" }));
    EXPECT_EQ (ShownNames(), juce::StringArray ({ "Echo Hall", "AutoWah", "Dark Verb" }));

    // The selected row dragged onto the category button "Cat 2" joins that category, and only it.
    ui.Run ([&] { List().selectRow (1); });
    WaitForResults();
    CategoryButton* cat2 = nullptr;
    ui.Run ([&] {
        auto& grid = browser->GetTabs().GetListView().GetFilter().GetControl().GetCategoryGrid();
        for (int i = 0; i < grid.GetNumButtons(); ++i)
            if (grid.GetButton (i)->getButtonText() == "Cat 2")
                cat2 = grid.GetButton (i);
        if (cat2 != nullptr)
            browser->GetTabs().GetListView().GetFilter().setViewPosition (0, cat2->getY());
    });
    ASSERT_NE (cat2, nullptr);
    auto& second = ShowRow (1);
    Calls();
    ui.Press (second, { 40, 10 }, ctrl);
    for (int y : { 14, 30 })
        ui.Drag (second, { 40, y }, ctrl);
    juce::Point<int> onCat2;
    ui.Run ([&] { onCat2 = second.getLocalPoint (cat2, cat2->getLocalBounds().getCentre()); });
    ui.Drag (second, onCat2, ctrl);
    ui.Drag (second, onCat2 + juce::Point<int> (1, 0), ctrl);
    ui.Release (second, onCat2 + juce::Point<int> (1, 0), ctrl);
    EndDrag();
    WaitForResults();
    EXPECT_EQ (Actions(), Lines ({ "DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY DF_ADD_TO_LIST int:2 - -",
                                   "DT_INSTRUMENT_PLUGIN_CATEGORY DF_SAVE - - -" }));
    ShowCategory (2);
    EXPECT_EQ (ShownNames(), juce::StringArray ({ "AutoWah" }));
}

TEST_F (Browser, GetMoreSoundsOpensTheStoresSoundsPageAndIsHiddenInKioskMode)
{
    for (const bool kiosk : { false, true })
    {
        SCOPED_TRACE (kiosk ? "kiosk" : "normal");
        ui.Run ([&] { GetOptions().kiosk_mode = kiosk; });
        Open (1);
        auto& more = browser->GetTabs().GetMoreButton();
        ui.Run ([&] {
            EXPECT_EQ (more.isVisible(), ! kiosk);
            EXPECT_EQ (more.getButtonText(), "Get more sounds...");
            // Left of the tabs, as wide as the category column before the scroll bar.
            const auto& m = GetDrawingMetrics();
            EXPECT_EQ (more.getBounds(), juce::Rectangle<int> (0, 0, m.baseUnit + 2 * m.controlWidth, m.controlHeight));
        });
        if (! kiosk)
        {
            Calls();
            ui.Click (more, { 20, 10 });
            EXPECT_EQ (Calls(), Lines ({ "DT_GLOBAL DF_SHOW_STORE bool:true str:Sounds str:" }));
            ui.Run ([&] { EXPECT_FALSE (browser->IsFinished()) << "the browser stays open under the store"; });
        }
        ui.Run ([&] { browser.reset(); GetOptions().kiosk_mode = false; });
        Calls();
    }
}

// Through the window, a right click on the first category selects it as a left click does; on
// another category it opens the category menu and selects nothing.
TEST_F (BrowserMenus, ARightClickSelectsTheFirstCategoryAndOpensTheMenuOnAnother)
{
    // The grid is made again on each selection, so its buttons are looked up for each click.
    auto button = [&] (const juce::String& text) {
        CategoryButton* found = nullptr;
        ui.Run ([&] {
            auto& grid = browser->GetTabs().GetListView().GetFilter().GetControl().GetCategoryGrid();
            for (int i = 0; i < grid.GetNumButtons(); ++i)
                if (grid.GetButton (i)->getButtonText() == text || (text.isEmpty() && i == 0))
                    found = grid.GetButton (i);
            browser->GetTabs().GetListView().GetFilter().setViewPosition (0, 0);
        });
        return found;
    };
    ShowCategory (2);
    Calls();
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    auto* first = button ({});
    ASSERT_NE (first, nullptr);
    ui.Click (*first, { 10, 5 }, right);
    const auto onFirst = Calls();
    EXPECT_TRUE (onFirst.contains ("DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY DF_SELECT int:0 - -")) << onFirst.joinIntoString (" | ");
    ui.Run ([&] {
        auto* popup = PopupWindow::GetShared();
        EXPECT_TRUE (popup == nullptr || ! popup->isVisible());
    });
    WaitForResults();

    auto* cat2 = button ("Cat 2");
    ASSERT_NE (cat2, nullptr);
    ui.Click (*cat2, { 10, 5 }, right);
    const auto onCat2 = Calls();
    for (const auto& line : onCat2)
        EXPECT_FALSE (line.contains ("DF_SELECT")) << line;
    ui.Run ([&] { EXPECT_TRUE (PopupWindow::GetShared() != nullptr && PopupWindow::GetShared()->isVisible()); });
}

// The third view, the plug-ins currently loaded, is reached only through its tab, which this
// browser keeps hidden: toggled, it shows the loaded instruments under its label, and a change
// of the tracks while it shows is read again.
TEST_F (Browser, TheHiddenSharedTabShowsTheLoadedPlugInsAndFollowsTheTracks)
{
    Open (2);
    auto& tabs = browser->GetTabs();
    auto& view = tabs.GetSharedView();
    const auto& m = GetDrawingMetrics();
    ui.Run ([&] {
        auto& shared = tabs.GetSharedTab();
        EXPECT_FALSE (shared.isVisible());
        EXPECT_EQ (shared.getButtonText(), "Shared");
        EXPECT_EQ (shared.getRadioGroupId(), PluginTabbedComponent::tabRadioGroup);
        EXPECT_EQ (shared.getBounds(), tabs.GetPluginTab().getBounds().translated (m.controlWidth, 0));
        EXPECT_FALSE (view.isVisible());
        EXPECT_TRUE (tabs.GetListView().isVisible());
        shared.setToggleState (true, juce::sendNotificationSync);
        EXPECT_TRUE (view.isVisible());
        EXPECT_FALSE (tabs.GetListView().isVisible());
        EXPECT_FALSE (tabs.GetBuiltInTab().getToggleState()) << "one tab of the group is on";
        EXPECT_EQ (view.GetLabel().getText(), "Currently Loaded Plugins");
        EXPECT_EQ (view.getBounds(), tabs.GetListView().getBounds());
        // Two loaded plug-in rows wide at any scale, centred below the label.
        const int D = 2 * m.borderUnit;
        auto& list = view.GetListBox();
        EXPECT_EQ (list.getWidth(), 2 * (100 + m.baseUnit));
        EXPECT_EQ (list.getX(), (view.getWidth() - list.getWidth()) / 2);
        EXPECT_EQ (list.getY(), m.tabHeight + 2 * D);
        EXPECT_EQ (view.GetLabel().getBounds(), juce::Rectangle<int> (D, D, view.getWidth() - 2 * D, m.tabHeight));
        // The fixture's two tracks each play an instrument: a row for each.
        EXPECT_EQ (list.getNumRows(), 2);
        auto* second = dynamic_cast<SharedPluginItemControl*> (list.getComponentForRowNumber (1));
        ASSERT_NE (second, nullptr);
        EXPECT_EQ (second->GetRow(), 1);
    });

    // A third instrument track, and the notice the server sends for it.
    ui.Run ([&] {
        {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            auto* rack = song->AddNewTrack (1, {})->GetOutputRack();
            if (rack->GetSignalChain (0) == nullptr)
                rack->AddSignalChain (new SignalChainData (1), -1);
            StreamProcessorData::Ptr slot = new StreamProcessorData (4);
            rack->GetSignalChain (0)->AddProcessor (slot.get(), -1);
            attachProcessor<LoggingNoteLevel> (*slot);
            slots.add (slot);
        }
        browser->UpdateGui (ServerNotification (DT_TRACK, DF_ADD, {}, {}, {}));
        EXPECT_EQ (view.GetListBox().getNumRows(), 3);
        auto* third = dynamic_cast<SharedPluginItemControl*> (view.GetListBox().getComponentForRowNumber (2));
        ASSERT_NE (third, nullptr);
        EXPECT_EQ (third->GetRow(), 2);
    });
}

// The real "Tinderbolt Scanner64" scans a folder with the fixture gain (VST 3) and a dpf effect
// from Debian's packages (VST 2): the effect browser's plug-in tab then lists both, with the
// bits the scanner read from each binary and the format only a VST 3 shows; the gain,
// auditioned and added, is heard in the render; the dpf effect added without an audition stays
// after the gain through a save and a load; the instrument browser lists a dpf instrument.
TEST_F (Browser, PlugInsFoundByTheRealScannerAreListedWithTheirBitsAndTheAddedGainIsHeard)
{
    const juce::File dpf ("/usr/lib/vst/MVerb-vst.so");
    if (! dpf.existsAsFile())
        GTEST_SKIP() << "dpf-plugins-vst is not installed";
    TempFolder vst;
    const auto gainBundle = juce::File (TINDERBOLT_FIXTURE_GAIN_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    ASSERT_TRUE (gainBundle.createSymbolicLink (vst.Get().getChildFile (gainBundle.getFileName()), true));
    ASSERT_TRUE (dpf.createSymbolicLink (vst.Get().getChildFile ("MVerb.so"), true));
    const juce::File dpfInstrument ("/usr/lib/vst/Kars-vst.so");
    if (dpfInstrument.existsAsFile())
        ASSERT_TRUE (dpfInstrument.createSymbolicLink (vst.Get().getChildFile ("Kars.so"), true));
    ASSERT_TRUE (ScanWithTheRealScanner (ui.GetServer(), vst.Get(), TINDERBOLT_SCANNER64));
    WaitForResults();

    // The browser of a kind on its plug-in tab: the rows' name lines.
    const auto openOnPluginTab = [&] (int type) {
        Open (type);
        ui.Click (browser->GetTabs().GetPluginTab(), { 10, 10 });
        WaitForResults();
        juce::StringArray names;
        ui.Run ([&] {
            auto& list = browser->GetTabs().GetListView().GetListBox();
            for (int i = 0; i < list.getNumRows(); ++i)
                if (auto* row = dynamic_cast<PluginRowComponent*> (list.getComponentForRowNumber (i)))
                    names.add (row->GetNameLine());
        });
        return names;
    };
    const auto lines = openOnPluginTab (2);
    auto sorted = lines;
    sorted.sort (true);
    EXPECT_EQ (sorted, juce::StringArray ({ "MVerb (64bit)", "Tinderbolt Fixture Gain (64bit) (VST3)" }));

    // A click on the gain's row auditions it in the first track's chain and "+Add" keeps it:
    // the song then renders as before at the gain's first value, one half, sample by sample.
    const int gainRow = lines.indexOf ("Tinderbolt Fixture Gain (64bit) (VST3)");
    ASSERT_GE (gainRow, 0);
    WorkerPools pools;
    ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
    const auto dry = RenderMixdown ("dry", 8.0);
    ASSERT_GT (dry.getMagnitude (0, dry.getNumSamples()), 0.01f) << "the fixture song sounds";
    const int before = ChainSize();
    ui.Click (*Row (gainRow), { 40, 10 });
    EXPECT_EQ (ChainSize(), before + 1);
    ui.Click (Row (gainRow)->GetAddButton(), { 5, 5 });
    ui.Run ([&] { EXPECT_EQ (browser->GetResult(), 1); browser.reset(); });
    ui.GetServer().WaitForJobs();
    ui.Flush();
    EXPECT_EQ (ChainSize(), before + 1);
    const auto wet = RenderMixdown ("wet", 8.0);
    ASSERT_EQ (wet.getNumSamples(), dry.getNumSamples());
    ASSERT_EQ (wet.getNumChannels(), dry.getNumChannels());
    float worst = 0.0f;
    int worstAt = -1;
    for (int c = 0; c < dry.getNumChannels(); ++c)
        for (int i = 0; i < dry.getNumSamples(); ++i)
            if (const float e = std::abs (wet.getSample (c, i) - 0.5f * dry.getSample (c, i)); e > worst)
            {
                worst = e;
                worstAt = i;
            }
    // Both renders are written in 16 bits: within one step of the quantiser, and half a step
    // more for the halved value's rounding.
    EXPECT_LE (worst, 1.5f / 32768.0f) << "at frame " << worstAt;

    // A second browser adds the dpf effect by "+Add" alone, never auditioned; saved and loaded
    // again, the chain still holds the gain and then the effect.
    EXPECT_EQ (openOnPluginTab (2), lines);
    const int effectRow = lines.indexOf ("MVerb (64bit)");
    ASSERT_GE (effectRow, 0);
    ui.Click (Row (effectRow)->GetAddButton(), { 5, 5 });
    ui.Run ([&] { EXPECT_EQ (browser->GetResult(), 1); browser.reset(); });
    ui.GetServer().WaitForJobs();
    ui.Flush();
    const auto chainNames = [&] {
        juce::StringArray names;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            auto* current = ui.GetServer().GetServer().GetSong (-1);
            auto* chain = current != nullptr ? current->GetTrack (0)->GetOutputRack()->GetSignalChain (0) : nullptr;
            for (int i = 0; chain != nullptr && i < chain->GetCount(); ++i)
                names.add (chain->GetProcessor (i)->GetName());
        });
        return names;
    };
    const auto added = chainNames();
    ASSERT_EQ (added.size(), before + 2);
    EXPECT_TRUE (added[before].contains ("Gain")) << added.joinIntoString (", ");
    EXPECT_TRUE (added[before + 1].contains ("MVerb")) << added.joinIntoString (", ");

    TempFolder saved;
    ui.Run ([&] { CallServer (DT_SONG, DF_SAVE, {}, ServerValue::FromString (saved.Get().getChildFile ("Chained").getFullPathName())); });
    ui.GetServer().WaitForJobs();
    const auto file = saved.Get().getChildFile ("Chained").getChildFile ("Chained.song");
    ASSERT_TRUE (file.existsAsFile());
    ui.Run ([&] { CallServer (DT_SONG, DF_LOAD, ServerValue::FromString (file.getFullPathName())); });
    EXPECT_TRUE (WaitUntil ([&] {
        ui.GetServer().WaitForJobs();
        bool complete = false;
        ui.Run ([&] { complete = CallServerDirect (DT_SONG, DF_LOAD_COMPLETE).GetBool(); });
        return complete;
    }, 20000));
    ui.GetServer().WaitForJobs();
    EXPECT_EQ (chainNames(), added);

    // The instrument browser lists the dpf instrument the scan found, and no effect; a cancel
    // after its audition removes the new track only when the browser was opened to.
    if (dpfInstrument.existsAsFile())
    {
        const auto instruments = openOnPluginTab (1);
        ui.Run ([&] { browser->CloseDialog (0); browser.reset(); });
        EXPECT_EQ (instruments, juce::StringArray ({ "Kars (64bit)" }));

        // Auditioned and cancelled: the track the browser was opened for goes only when asked.
        const auto trackCount = [&] {
            int n = 0;
            ui.Run ([&] {
                const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
                n = ui.GetServer().GetServer().GetSong (-1)->GetCount();
            });
            return n;
        };
        for (const bool removeTrack : { false, true })
        {
            SCOPED_TRACE (removeTrack ? "remove the track on a cancel" : "keep the track");
            const int tracks = trackCount();
            Open (1, removeTrack);
            ui.Click (browser->GetTabs().GetPluginTab(), { 10, 10 });
            WaitForResults();
            ASSERT_NE (Row (0), nullptr);
            ui.Click (*Row (0), { 40, 10 });
            ui.GetServer().WaitForJobs();
            ui.Run ([&] { browser->CloseDialog (0); browser.reset(); });
            ui.GetServer().WaitForJobs();
            ui.Flush();
            EXPECT_EQ (trackCount(), tracks - (removeTrack ? 1 : 0));
        }
    }
}
