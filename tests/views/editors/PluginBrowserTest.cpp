// The plug-in browser on the real server and sound library: what it sends, in order, when it
// opens, auditions, adds, cancels or goes without closing, and what the chain holds after.

#include "tests/views/editors/EditorFixture.h"

#include "views/editors/PluginBrowserDialog.h"
#include "views/editors/PluginRowComponent.h"
#include "views/editors/PluginCategoryGridControl.h"
#include "plugins/SoundManager.h"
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
        { "INSTRUMENT_SOUND\nsynth.vst3", DT_INSTRUMENT_PLUGIN_CATEGORY, 2, "DT_INSTRUMENT_PLUGIN_CATEGORY DF_ADD_TO_LIST int:2 int:18 -" },
        { "INSTRUMENT_SOUND\nsynth.vst3", DT_AUDIO_EFFECT_PLUGIN_CATEGORY, 2, nullptr },
        { "AUDIO_EFFECT_SOUND\ngain.vst3", DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY, 1, "DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY DF_ADD_TO_LIST int:1 int:19 -" },
        { "MIDI_EFFECT_SOUND\narp", DT_GENRE_SOUND_CATEGORY, 3, "DT_GENRE_SOUND_CATEGORY DF_ADD_TO_LIST int:3 int:65 -" },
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
