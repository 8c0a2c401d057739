// The plug-in panel on a real song: the header controls each slot role allows and where they go
// as the panel narrows, the parameter list's columns and rows, hiding on another track's
// selection but not the same one's, and letting go of a removed slot.

#include "tests/views/song/SongViewTestSupport.h"

#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/InternalPluginFactory.h"
#include "plugins/PluginInstanceHolder.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "plugins/InternalPlugin.h"
#include "plugins/InternalPluginType.h"
#include "tests/common/TestSupport.h"
#include "ui/DialogStack.h"
#include "ui/FileBrowserBig.h"
#include "ui/FileDialogs.h"
#include "plugins/gui/ExternalPluginEditor.h"
#include "plugins/gui/PluginClippingDesktopWindow.h"
#include "views/song/PluginEditorViewport.h"
#include "views/song/PluginView.h"

namespace
{
// Plug-in type numbers, handed to AddSlot. The sample delay takes a path of its own there: its
// instance is made directly and given the slot's play head.
constexpr int sampleDelay = 27, compressor = 1;

// A processor whose editor has the size it is given, painted in one colour.
class SizedEditorPlugin : public InternalPlugin
{
public:
    // One stereo bus in and one out. The size is only stored here; it takes effect when
    // createEditor builds an editor.
    SizedEditorPlugin (int w, int h)
        : InternalPlugin (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo()).withOutput ("Out", juce::AudioChannelSet::stereo())),
          width (w), height (h) {}

    int GetPluginType() const override { return 99; }
    bool hasEditor() const override { return true; }
    // Each call makes a new editor and hands its ownership to the caller, as JUCE expects of
    // createEditor.
    juce::AudioProcessorEditor* createEditor() override { return new Editor (*this, width, height); }
    void PrepareInternal (double, int) override {}
    void ProcessBlockInternal (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

private:
    struct Editor : juce::AudioProcessorEditor
    {
        // JUCE wants an editor to have its size by the end of its constructor, since the host lays
        // it out from that size.
        Editor (juce::AudioProcessor& p, int w, int h) : juce::AudioProcessorEditor (p) { setSize (w, h); }
        // Fixed colours and one centred word, so that the golden picture of the editor's window
        // shows at once when the editor is shifted or cut.
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::orange);
            g.setColour (juce::Colours::black);
            g.drawText ("Editor", getLocalBounds(), juce::Justification::centred);
        }
    };
    // The size asked for, before any viewport cuts the editor down to its view.
    int width, height;
};

// Each test starts with a new song of two tracks and a panel showing nothing yet. Tests add a
// slot, which becomes the selected one, then call ShowProcessor, so the slot on show is the last
// in the list of slots. Several slots can pile up on the track within one test.
class PluginPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        song = AddSongWithTracks (ui, { "Guitar", "Keys" }, [] (SongData&) {});
        panel = ui.Make<PluginView>();
    }

    /** A slot of the kind with a built-in plug-in of the type, selected on the selected track. */
    void AddSlot (int kind, int type, std::unique_ptr<juce::AudioPluginInstance> instance = nullptr)
    {
        ui.Run ([&] {
            // Held until the lambda ends, so the slot is made, added to the song and given its
            // play head under a single hold of the server's lock.
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            if (instance == nullptr && type == sampleDelay)   // no catalogue name: made directly
                instance = CreateInternalPlugin (type, nullptr, false);
            // For types other than the sample delay the instance may still be null here; the slot
            // is then made from the type number alone.
            auto slot = AddSelectedSlot (*song, kind, type, std::move (instance));
            if (type == sampleDelay)
                if (auto* plugin = slot->GetPlugin())
                    plugin->setPlayHead (&slot->GetPlayHead());
            // Keeps a reference of the test's own, so a slot can still be examined after the panel
            // has let go of it.
            slots.add (slot);
        });
    }

    // Names the visible header controls from left to right, joined by spaces. A hidden one leaves
    // no gap: an audio effect without Pre-Gain gives "Active Volume FX Mix". It reads each
    // control's own visibility flag, not whether its parents are showing.
    juce::String Shown()
    {
        juce::StringArray shown;
        ui.Run ([&] {
            for (auto* c : std::initializer_list<juce::Component*> { &panel->GetActive(), &panel->GetPreGain(), &panel->GetVolume(), &panel->GetFxMix() })
                if (c->isVisible())
                    shown.add (c == &panel->GetActive() ? "Active" : c == &panel->GetPreGain() ? "Pre-Gain" : c == &panel->GetVolume() ? "Volume" : "FX Mix");
        });
        return shown.joinIntoString (" ");
    }

    // Declared first and so destroyed last: the slots and the panel are released while the harness
    // still exists.
    UiHarness ui;
    // Not owned by the fixture; set in SetUp.
    SongData* song = nullptr;
    std::shared_ptr<PluginView> panel;
    // Counted references, newest last. They add one to each slot's reference count, which the
    // removal test allows for by comparing counts instead of expecting a number.
    juce::ReferenceCountedArray<StreamProcessorData> slots;
};

TEST_F (PluginPanel, EachRoleShowsItsControlsAndPreGainAndVolumeNeedRoom)
{
    struct Case { const char* what; int kind; int slotsLeft; const char* shown; };
    // slotsLeft: how many 117-pixel slider slots fit between the first slider's place and the name label.
    const Case cases[] = {
        { "an audio effect with room for three sliders", StreamProcessorData::audioEffect, 4, "Active Pre-Gain Volume FX Mix" },
        { "room for two: no Pre-Gain", StreamProcessorData::audioEffect, 3, "Active Volume FX Mix" },
        { "room for one: Active and FX Mix only", StreamProcessorData::audioEffect, 2, "Active FX Mix" },
        { "an instrument: Volume only", StreamProcessorData::instrument, 4, "Volume" },
        { "a MIDI effect: Active only", StreamProcessorData::midiEffect, 4, "Active" },
    };
    const int slot = 117;
    // The widths below are worked out from this number, so a changed slider slot stops the test
    // here instead of failing every case with a puzzling list of controls.
    ASSERT_EQ (PluginView::GetSliderSlot(), slot);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AddSlot (c.kind, sampleDelay);
        // Back to a wide panel for each case, because the case before has narrowed it and the
        // measurements below are taken from this layout.
        ui.Show (*panel, { 0, 0, 1400, 500 });
        ui.Run ([&] { panel->ShowProcessor (DT_TRACK); });
        // The panel's width that leaves the slots' room (less a pixel) left of the label.
        int width = 0;
        ui.Run ([&] {
            ASSERT_TRUE (panel->isVisible());
            EXPECT_EQ (panel->GetRole(), c.kind);
            // Sliders start 6 pixels right of Active, and this is measured for an instrument too,
            // which does not show Active.
            const int firstSlider = panel->GetActive().getRight() + 6;
            // The label's place before it follows the controls: its width left of Close.
            const int fromRight = panel->getWidth() - (panel->GetClose().getX() - panel->GetNameLabel().getWidth());
            // One pixel short of the slots asked for, to test the edge. With slotsLeft 3 there are
            // 3 x 117 - 1 = 350 pixels, which hold two whole sliders, Volume and FX Mix; with 4
            // there are 467, enough for three.
            width = firstSlider + c.slotsLeft * slot - 1 + fromRight;
            // The label's own place: its text width and two double spacings left of Close.
            EXPECT_EQ (panel->GetClose().getRight(), panel->getWidth() - 6 - 1);
        });
        // Resized in a step of its own, after the measuring, so that the new width is tested on a
        // finished layout.
        ui.Run ([&] { panel->setSize (width, 500); });
        EXPECT_EQ (Shown(), c.shown);
        // Which control comes last depends on the role alone: FX Mix stays in all three audio
        // effect cases, so it is the one the label follows whatever else has been dropped.
        ui.Run ([&] {
            // The label follows the last control shown.
            juce::Component* last = c.kind == StreamProcessorData::instrument ? (juce::Component*) &panel->GetVolume()
                                  : c.kind == StreamProcessorData::midiEffect  ? (juce::Component*) &panel->GetActive()
                                                                               : (juce::Component*) &panel->GetFxMix();
            EXPECT_EQ (panel->GetNameLabel().getX(), last->getRight());
            EXPECT_EQ (panel->GetNameLabel().getText(), slots.getLast()->GetName());
        });
    }
}

TEST_F (PluginPanel, TheParameterListFillsColumnsAndGrowsToItsRows)
{
    AddSlot (StreamProcessorData::audioEffect, compressor);
    ui.Show (*panel, { 0, 0, 800, 300 });
    ui.Run ([&] { panel->ShowProcessor (DT_STREAM_PROCESSOR); });
    int n = 0;
    ui.Run ([&] {
        ASSERT_FALSE (panel->IsEditorShown()) << "built-in processors have no editor yet";
        ASSERT_NE (panel->GetParameterList(), nullptr);
        n = panel->GetParameterList()->GetSliderCount();
        // A slider count that differs from the slot's parameter count becomes -1. The ASSERTs
        // above only leave the lambda, with n still 0, so the check after it stops the test in
        // both cases.
        n = slots.getLast()->GetNumParameters() == n ? n : -1;
    });
    ASSERT_GT (n, 0);
    // Columns = max (2, width / (15 + 2 x 98)); pitch = width / columns; rows of 20 + 40 with 15 between.
    struct Case { int listWidth; int columns; };
    // One column needs 211 pixels. 300 holds one, raised to the minimum of 2; 633 is exactly
    // three; 900 holds four with 56 left over. The pitches are 150, 211 and 225.
    const Case cases[] = { { 300, 2 }, { 633, 3 }, { 900, 4 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.listWidth);
        ui.Run ([&] {
            auto* list = panel->GetParameterList();
            // The height of 50 is too low on purpose: the list has to grow by itself. One row
            // already needs 15 + 75 = 90 pixels.
            list->setSize (c.listWidth, 50);
            // Rows are rounded up, so a part-filled last row counts: five parameters in two
            // columns take (5 + 1) / 2 = 3 rows and a height of 240.
            const int pitch = c.listWidth / c.columns, rows = (n + c.columns - 1) / c.columns;
            EXPECT_EQ (list->getHeight(), juce::jmax (50, 15 + rows * (60 + 15)));
            // Sliders fill a row before starting the next. In the 633 pixel list, slider 4 is in
            // column 1 of row 1: x 211, y 15 + 75 = 90, 196 wide and 60 high.
            for (int i = 0; i < n; ++i)
                EXPECT_EQ (list->GetSlider (i).getBounds(),
                           juce::Rectangle<int> ((i % c.columns) * pitch, 15 + (i / c.columns) * 75, pitch - 15, 60)) << i;
        });
    }
    ui.Run ([&] {
        auto& viewport = panel->GetParameterViewport();
        // 788 by 241 pixels: 6 free on the left and the right, and the bottom at 293, which is 7
        // above the panel's edge.
        EXPECT_EQ (viewport.getBounds(), juce::Rectangle<int> (6, 52, 800 - 12, 300 - 1 - 52 - 6));
        // The cases above set the list's size by hand, so the panel is laid out again before its
        // picture is taken.
        panel->resized();
        // The preset list fills on its own timer; the picture shows it filled.
        panel->GetPresets().timerCallback (ProgramListBox::rebuildTimer);
        EXPECT_TRUE (UiHarness::MatchesGolden (*panel, SongViewGolden ("PluginViewParameters")));
    });
    // Puts the number of parameters the test ran with into the test report.
    RecordProperty ("parameters", n);
}

TEST_F (PluginPanel, AnotherTrackHidesThePanelTheSameTrackDoesNotAndARemovalLetsGo)
{
    AddSlot (StreamProcessorData::audioEffect, sampleDelay);
    ui.Show (*panel, { 0, 0, 900, 300 });
    ui.Run ([&] { panel->ShowProcessor (DT_TRACK); });
    const auto visible = [&] { bool v = false; ui.Run ([&] { v = panel->isVisible(); }); return v; };
    ASSERT_TRUE (visible());

    // Selects the track on the server first, then hands the panel the notice by hand. The notice
    // names no track, so the panel has to find out for itself whether the selection has moved, and
    // the order of the two calls matters.
    const auto select = [&] (int track) {
        ui.Run ([&] {
            CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (track), ServerValue::FromBool (true));
            panel->UpdateGui ({ DT_TRACK, DF_SELECT, {}, {}, {} });
        });
    };
    select (0);
    EXPECT_TRUE (visible()) << "the same track again";
    select (1);
    EXPECT_FALSE (visible()) << "another track";

    select (0);
    // The panel was hidden by the other track, so it is opened again explicitly before the removal
    // is tried.
    ui.Run ([&] { panel->ShowProcessor (DT_TRACK); });
    ASSERT_TRUE (visible());
    // Taken while the panel shows the slot, so it includes whatever the panel holds. The fixture's
    // own reference keeps the slot alive for the second reading.
    const int before = slots.getLast()->getReferenceCount();
    // Only the notice is sent; the slot itself stays in the track. The fall in the count therefore
    // comes from letting go on the notice, not from the song dropping the slot.
    ui.Run ([&] { panel->UpdateGui ({ DT_STREAM_PROCESSOR, DF_REMOVE, {}, {}, {} }); });
    EXPECT_FALSE (visible());
    EXPECT_LT (slots.getLast()->getReferenceCount(), before) << "the panel holds the slot no more";
    ui.Run ([&] { EXPECT_EQ (panel->GetParameterList(), nullptr); });
}

TEST_F (PluginPanel, AnEditorSitsCentredWhenSmallAndIsCutFromItsTopLeftWhenLarge)
{
    struct Case { const char* what; int w, h; };
    // Against a viewport of 700 by 300 the first editor fits both ways, the second is too large
    // both ways, and the third is too large in width only, so each axis is shown to be handled by
    // itself.
    const Case cases[] = { { "small", 200, 100 }, { "large", 2000, 1000 }, { "wide and low", 1500, 80 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The instance is ready made, so AddSlot creates none and the type number 0 is merely
        // passed along.
        AddSlot (StreamProcessorData::audioEffect, 0, std::make_unique<SizedEditorPlugin> (c.w, c.h));
        std::shared_ptr<PluginEditorViewport> viewport;
        ui.Run ([&] { viewport.reset (new PluginEditorViewport (slots.getLast().get())); });
        ui.Show (*viewport, { 0, 0, 700, 300 });
        ui.Run ([&] {
            auto* editor = viewport->GetEditor();
            ASSERT_NE (editor, nullptr);
            // Read from the viewport instead of taken from its bounds, since scroll bars can make
            // the view smaller than the component.
            const int vw = viewport->getViewWidth(), vh = viewport->getViewHeight();
            // With a view of the full 700 by 300, the small editor lies at (250, 100) in its own
            // size, the large one at (0, 0) cut to 700 by 300, and the wide one at (0, 110) with
            // 700 by 80.
            EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (juce::jmax (0, (vw - c.w) / 2), juce::jmax (0, (vh - c.h) / 2),
                                                                  juce::jmin (vw, c.w), juce::jmin (vh, c.h)));
            // The scrolled area takes the larger of view and editor on each axis, so a large
            // editor can be scrolled over its whole size while a small one leaves nothing to
            // scroll.
            EXPECT_EQ (viewport->getViewedComponent()->getWidth(), juce::jmax (vw, c.w));
            EXPECT_EQ (viewport->getViewedComponent()->getHeight(), juce::jmax (vh, c.h));
            // Destroyed here, inside ui.Run. Left to the shared pointer at the end of the loop
            // body, it would be destroyed outside it.
            viewport.reset();
        });
    }

    // The panel in its editor mode, with the hosted editor below the header.
    AddSlot (StreamProcessorData::audioEffect, 0, std::make_unique<SizedEditorPlugin> (300, 120));
    ui.Show (*panel, { 0, 0, 800, 300 });
    ui.Run ([&] {
        panel->ShowProcessor (DT_STREAM_PROCESSOR);
        ASSERT_TRUE (panel->IsEditorShown());
        ASSERT_NE (panel->GetEditorComponent(), nullptr);
        // 794 by 242 pixels. Unlike the parameter viewport, the editor's area runs right up to the
        // panel's right edge.
        EXPECT_EQ (panel->GetEditorComponent()->getBounds(), juce::Rectangle<int> (6, 52, 800 - 6, 300 - 6 - 52));
        EXPECT_FALSE (panel->GetParameterViewport().isVisible());
        // A plug-in of another maker shows its editor in a native window of its own, laid over
        // the panel's viewport and centred in it: the panel's own picture holds the header only.
        auto* external = dynamic_cast<ExternalPluginEditor*> (panel->GetEditorComponent());
        ASSERT_NE (external, nullptr);
        auto* clipping = external->GetClippingWindow();
        ASSERT_NE (clipping, nullptr);
        EXPECT_EQ (clipping->getLocalBounds(), juce::Rectangle<int> (0, 0, 300, 120));
        // The window's position is in the coordinates of the top-level component that owns the
        // peer, so the viewport's corner is converted to those first. Centring then adds 397 - 150
        // = 247 across and 121 - 60 = 61 down.
        EXPECT_EQ (clipping->getPosition(), panel->getPeer()->getComponent().getLocalPoint (&external->GetViewport(), juce::Point<int>())
                                                + juce::Point<int> (794 / 2 - 150, 242 / 2 - 60));
        EXPECT_TRUE (UiHarness::MatchesGolden (*panel, SongViewGolden ("PluginViewEditor")));
        EXPECT_TRUE (UiHarness::MatchesGolden (*clipping, SongViewGolden ("PluginViewEditorWindow")));
        // The editor and the list swap on the menu's toggle, and back; the editor's window goes
        // with it.
        panel->UpdateGui ({ DT_STREAM_PROCESSOR, DF_SHOW_PLUGIN_PARAMETERS, {}, {}, {} });
        EXPECT_FALSE (panel->IsEditorShown());
        EXPECT_TRUE (panel->GetParameterViewport().isVisible());
        EXPECT_FALSE (panel->GetEditorComponent()->isVisible());
        EXPECT_EQ (external->GetClippingWindow(), nullptr);
        panel->UpdateGui ({ DT_STREAM_PROCESSOR, DF_SHOW_PLUGIN_PARAMETERS, {}, {}, {} });
        EXPECT_TRUE (panel->IsEditorShown());
        EXPECT_FALSE (panel->GetParameterViewport().isVisible());
        EXPECT_NE (external->GetClippingWindow(), nullptr);
    });
}

TEST_F (PluginPanel, TheMenuOffersWhatTheSlotAllowsAndImportSfzSendsTheChosenFile)
{
    constexpr int sfzSampler = 11;
    struct Case { juce::String what; int kind, type; juce::StringArray items; };
    const juce::StringArray instrumentItems { "Show Parameters", "Delete Instrument", "Add Preset", "Remove Preset", "Rename Preset" };
    // A copy with one more item at the end. The menus are compared in order, so the SFZ item has
    // to come after the preset items.
    auto withSfz = instrumentItems;
    withSfz.add ("Import SFZ");
    std::vector<Case> cases = {
        { "a built-in effect: presets, no SFZ", StreamProcessorData::audioEffect, compressor,
          { "Show Parameters", "Delete Effect", "Add Preset", "Remove Preset", "Rename Preset" } },
        { "the synthesiser, without SFZ", StreamProcessorData::instrument, 10, instrumentItems },
        { "the sample-bank instrument: SFZ import too", StreamProcessorData::instrument, sfzSampler, withSfz },
    };
    // The other instruments that read SFZ files; the last slot, which the import below uses, is one.
    for (const int type : { 12, 13, 14, 25 })
        cases.push_back ({ "SFZ instrument type " + juce::String (type), StreamProcessorData::instrument, type, withSfz });
    // Whether a slot may be edited is not the server's to say yet: the test answers.
    ui.AddTestHandlers ({ DF_CAN_EDIT });
    // Set before any menu is built, as an item list is only expected for a slot that may be
    // edited.
    ui.SetState (DT_STREAM_PROCESSOR, DF_CAN_EDIT, ServerValue::FromBool (true));
    ui.Show (*panel, { 0, 0, 900, 300 });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AddSlot (c.kind, c.type);
        ui.Run ([&] {
            panel->ShowProcessor (DT_STREAM_PROCESSOR);
            juce::StringArray items;
            // Builds the menu without opening it. Separators are passed over, so the comparison
            // covers the texts and their order but not the grouping.
            const auto menu = panel->GetMenuButton().BuildMenu();
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                if (! it.getItem().isSeparator)
                    items.add (it.getItem().text);
            EXPECT_EQ (items, c.items) << c.what;
        });
    }

    // A read-only slot has no menu.
    ui.SetState (DT_STREAM_PROCESSOR, DF_CAN_EDIT, ServerValue::FromBool (false));
    ui.Run ([&] { EXPECT_EQ (panel->GetMenuButton().BuildMenu().getNumItems(), 0); });

    // Import SFZ: the chosen file goes to the server.
    const TempFolder folder;
    const auto sfz = folder / "Strings.sfz";
    sfz.replaceWithText ("<region> sample=a.wav\n");
    ui.RecordEveryCall();
    // The calls made so far are taken and dropped, so that the list read at the end starts with
    // the import.
    ui.TakeServerCalls();
    // Reports the item as chosen without going through BuildMenu, which is empty while the
    // read-only answer above still holds. Flushing afterwards lets the dialog open before it is
    // looked for.
    ui.Run ([&] { panel->GetMenuButton().modalStateFinished (PluginMenuButton::importSfzItem); });
    ui.Flush();
    ui.Run ([&] {
        auto* browser = dynamic_cast<BigFileBrowserDialog*> (panel->GetMenuButton().GetOpenDialog());
        ASSERT_NE (browser, nullptr);
        // The root comes before the name, since the name typed is a bare file name and the path
        // sent is expected to lie in this folder.
        browser->GetBrowser().SetRoot (folder.Get());
        browser->GetBrowser().GetNameBox().SetText ("Strings.sfz");
        browser->Confirm();
    });
    ui.Flush();
    juce::StringArray sent;
    // Other calls may be recorded as well and are skipped. The match is on the start of the line
    // only, so a second import would be kept too and make the comparison fail.
    for (const auto& line : ui.TakeServerCalls())
        if (line.startsWith ("DT_PLUGIN DF_IMPORT_SFZ"))
            sent.add (line);
    EXPECT_EQ (sent, juce::StringArray ("DT_PLUGIN DF_IMPORT_SFZ str:" + sfz.getFullPathName() + " - -"));
}

TEST_F (PluginPanel, ActiveAndFxMixChangeTheShownSlot)
{
    AddSlot (StreamProcessorData::audioEffect, compressor);
    ui.Show (*panel, { 0, 0, 1400, 300 });
    ui.Run ([&] { panel->ShowProcessor (DT_STREAM_PROCESSOR); });
    auto* slot = slots.getLast().get();
    // Reads a value of the slot under the server's lock and carries it out of ui.Run. The value
    // starts as a default one, so the type read must be default constructible and assignable.
    const auto locked = [&] (auto read) {
        decltype (read()) v {};
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            v = read();
        });
        return v;
    };
    // The button takes its state from the slot on its timer. One tick by hand brings it up to date
    // before the clicks, which toggle whatever it shows.
    ui.Run ([&] { panel->GetActive().timerCallback(); });
    ui.Run ([&] { EXPECT_TRUE (panel->GetActive().getToggleState()); });
    ui.RecordEveryCall();
    ui.TakeServerCalls();
    ui.Click (panel->GetActive(), { 10, 10 });
    EXPECT_TRUE (locked ([&] { return slot->GetBypass(); })) << "Active off bypasses the slot";
    ui.Click (panel->GetActive(), { 10, 10 });
    EXPECT_FALSE (locked ([&] { return slot->GetBypass(); }));
    juce::StringArray sent;
    for (const auto& line : ui.TakeServerCalls())
        if (line.startsWith ("DT_STREAM_PROCESSOR DF_ACTIVE int:-1 bool:"))
            sent.add (line);
    EXPECT_EQ (sent, juce::StringArray ({ "DT_STREAM_PROCESSOR DF_ACTIVE int:-1 bool:false -", "DT_STREAM_PROCESSOR DF_ACTIVE int:-1 bool:true -" }));

    // FX Mix from 1 down by a drag to the left over about half the slider's drag range: the mix
    // falls by the pixels over the range.
    auto& mix = panel->GetFxMix();
    int range = 0;
    ui.Run ([&] { range = mix.GetDragRange(); });
    // Makes sure that half the range is at least one pixel and that the division in the last check
    // is not by zero.
    ASSERT_GT (range, 2);
    const int dx = range / 2;
    EXPECT_DOUBLE_EQ (locked ([&] { return slot->GetWetDryMix(); }), 1.0);
    // Pressed near the right end, with room for the drag to the left. The expected mix depends
    // only on the distance dragged, not on where the press lands.
    const juce::Point<int> from { mix.getWidth() - 5, 10 };
    ui.Press (mix, from, juce::ModifierKeys::leftButtonModifier);
    ui.Drag (mix, from.translated (-dx, 0));
    ui.Release (mix, from.translated (-dx, 0), juce::ModifierKeys::leftButtonModifier);
    ui.Flush();
    // The whole-pixel distance is used on both sides, so an odd range does no harm: with 101 the
    // drag is 50 pixels and the mix 1 - 50 / 101.
    EXPECT_NEAR (locked ([&] { return slot->GetWetDryMix(); }), 1.0 - (double) dx / range, 1e-9);
}
}

TEST_F (PluginPanel, ImportSfzStartsAtTheDesktopFolderOrAtHomeWhenThereIsNone)
{
    struct Case { const char* what; const char* userDirs; const char* makeFolder; const char* start; };
    // A null userDirs or makeFolder means that the file or folder is not made for that case.
    const Case cases[] = {
        { "the folder user-dirs names", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "Schreibtisch", "Schreibtisch" },
        { "no user-dirs file: ~/Desktop", nullptr, "Desktop", "Desktop" },
        { "a named folder that is missing falls back to ~/Desktop", "XDG_DESKTOP_DIR=\"$HOME/Gone\"\n", "Desktop", "Desktop" },
        { "a named folder that is missing and no ~/Desktop: home", "XDG_DESKTOP_DIR=\"$HOME/Gone\"\n", nullptr, "" },
        { "nothing at all: home", nullptr, nullptr, "" },
    };
    AddSlot (StreamProcessorData::instrument, 11);
    ui.Run ([&] { panel->ShowProcessor (DT_STREAM_PROCESSOR); });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new home for each case, so no folder or user-dirs file is left over from the case
        // before.
        const TempFolder home;
        if (c.userDirs != nullptr)
        {
            // JUCE's create also makes the missing .config folder. The text holds $HOME literally,
            // so the reader of the file has to expand it to the home set below.
            ASSERT_TRUE ((home / ".config/user-dirs.dirs").create() && (home / ".config/user-dirs.dirs").replaceWithText (c.userDirs));
        }
        if (c.makeFolder != nullptr)
        {
            ASSERT_TRUE ((home / c.makeFolder).createDirectory());
        }
        // In place before the item is chosen, because the dialog looks for its start folder from
        // then on. Declared after the folder, it also ends before the folder does.
        const ScopedHome scopedHome (home.Get());
        ui.Run ([&] { panel->GetMenuButton().modalStateFinished (PluginMenuButton::importSfzItem); });
        ui.Flush();
        ui.Run ([&] {
            auto* browser = dynamic_cast<BigFileBrowserDialog*> (panel->GetMenuButton().GetOpenDialog());
            ASSERT_NE (browser, nullptr);
            const auto expected = juce::String (c.start).isEmpty() ? home.Get() : home / c.start;
            EXPECT_EQ (browser->GetBrowser().GetRoot().getFullPathName(), expected.getFullPathName());
            // Closed within the case, so that the next one finds the dialog it opened itself and
            // not this one.
            ui.GetDialogs().CloseAllDialogs();
        });
        ui.Flush();
    }
}
