// The signal chain section and its slots on the real server: which lists and buttons show,
// the add buttons' calls, a slot's click, hold and menu, the row of a hosted instrument the
// real scanner finds, the delete question, the frozen cover and the drop rules of slots and
// lists.

#include "tests/views/song/InspectorFixture.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "ui/UiScheme.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/InternalPluginType.h"
#include "plugins/SoundManager.h"
#include "server/DataTypes.h"
#include "ui/CommonDialog.h"
#include "ui/DialogStack.h"
#include "ui/NameDialogs.h"
#include "ui/PopupWindow.h"
#include "ui/SmallDialogs.h"
#include "views/song/FrozenInputBlocker.h"
#include "views/editors/PluginBrowserDialog.h"
#include "views/editors/PluginRowComponent.h"
#include "app/OptionsData.h"
#include "plugins/PluginProcessInstance.h"
#include "tests/common/RealPluginScan.h"

namespace
{
using Mods = juce::ModifierKeys;
ServerValue Int (int v) { return ServerValue::FromInt (v); }

class Chain : public InspectorTest
{
protected:
    SignalChainControl& C() const { return inspector->GetSignalChain(); }
    StreamProcessorListControl& Effects() const { return C().GetAudioEffectList(); }

    SignalChainData* ChainOf (int track) const { return song->GetTrack (track)->GetOutputRack()->GetSignalChain (0); }
    juce::StringArray Names (int track)
    {
        juce::StringArray names;
        ui.Run ([&] {
            auto* chain = ChainOf (track);
            for (int i = 0; i < chain->GetCount(); ++i)
                names.add (chain->GetProcessor (i)->GetName());
        });
        return names;
    }
    juce::StringArray SlotNames (StreamProcessorListControl& list)
    {
        juce::StringArray names;
        ui.Run ([&] {
            for (int k = 0; k < list.GetNumRows(); ++k)
                if (list.GetSlot (k).isVisible())
                    names.add (list.GetSlot (k).GetName());
        });
        return names;
    }
    /** The browser tells the server it closed, as the real one does when it goes. */
    void CloseBrowser()
    {
        ui.Run ([&] { CallServer (DT_STREAM_PROCESSOR, DF_SHOW_PLUGIN_BROWSER, {}, ServerValue::FromBool (false)); });
        Deliver();
        TakeCalls();
    }
    /** Puts a drive on the first track and shows it; the size of the drive's slot. */
    std::pair<int, int> DriveSlotSize()
    {
        AddEffect (audio1, InternalPluginType::typeDrive);
        ShowTrack (audio1);
        std::pair<int, int> size;
        ui.Run ([&] { size = { Effects().GetSlot (0).getWidth(), Effects().GetSlot (0).getHeight() }; });
        return size;
    }
    CommonDialog* TopDialog()
    {
        CommonDialog* dialog = nullptr;
        ui.Run ([&] {
            if (auto* top = ui.GetDialogs().GetTop())
                dialog = &top->GetDialog();
        });
        return dialog;
    }
};
} // namespace

TEST_F (Chain, ListsAndButtonsFollowTheChain)
{
    const auto& m = GetDrawingMetrics();
    const int H = m.controlHeight, b = m.borderUnit;
    struct Case
    {
        const char* name;
        int track, effects;
        bool instrument, expanded, instrumentList, addInstrument, audioList, addEffect;
        int height;
    };
    ui.Run ([&] { inspector->setSize (inspectorWidth, 2000); });   // room for every section
    const Case cases[] = {
        { "audio track without effects", audio1, 0, false, true, false, false, true, true, H + 2 * b + H },
        { "audio track with two effects", audio2, 2, false, true, false, false, true, true, H + 2 * H + 2 * b + H },
        { "audio track with eight effects", audio3, 8, false, true, false, false, true, false, H + 8 * H + 2 * b + H },
        { "instrument track without an instrument", instrument, 0, false, true, true, true, false, false, H + H + 2 * b },
        { "instrument track with an instrument", instrument, 0, true, true, true, false, true, true,
          H + (H + 2 * b) + (2 * b + H) },
        { "collapsed", audio2, 0, false, false, false, false, true, true, H },
    };
    for (const auto& c : cases)
    {
        for (int i = 0; i < c.effects; ++i)
            AddEffect (c.track, i % 2 == 0 ? InternalPluginType::typeDrive : InternalPluginType::typeFilter);
        if (c.instrument)
            AddEffect (c.track, InternalPluginType::typeElectroSynth, StreamProcessorData::instrument);
        ui.Run ([&] { CallServer (DT_TRACK, DF_SHOW_SIGNAL_CHAIN, Int (c.track), ServerValue::FromBool (c.expanded)); });
        ShowTrack (c.track);
        ui.Run ([&] {
            auto& chain = C();
            EXPECT_EQ (chain.getHeight(), c.height) << c.name;
            EXPECT_FALSE (chain.GetMidiEffectList().isVisible()) << "MIDI effects stay out of the inspector";
            EXPECT_EQ (chain.GetInstrumentList().isVisible(), c.instrumentList) << c.name;
            EXPECT_EQ (chain.GetAudioEffectList().isVisible(), c.audioList) << c.name;
            if (c.audioList)
                EXPECT_EQ (chain.GetAudioEffectList().GetAddButton().isVisible(), c.addEffect) << c.name;
            EXPECT_EQ (chain.GetAudioEffectList().GetAddButton().getButtonText(), "+ Audio Effect");
            if (c.instrumentList)
            {
                EXPECT_EQ (chain.GetInstrumentList().GetAddButton().isVisible(), c.addInstrument) << c.name;
                EXPECT_EQ (chain.GetInstrumentList().GetSlot (0).isVisible(), c.instrument) << c.name;
                EXPECT_EQ (chain.GetInstrumentList().GetAddButton().getButtonText(), "+ Instrument");
            }
            EXPECT_EQ (chain.GetContentHeight(), chain.GetAudioEffectList().getBottom());
            EXPECT_FALSE (chain.GetCover().isVisible());
        });
        if (c.expanded && c.effects > 0)
        {
            juce::StringArray expected;
            for (int i = 0; i < c.effects; ++i)
                expected.add (i % 2 == 0 ? "Drive" : "Filter");
            EXPECT_EQ (SlotNames (Effects()), expected) << c.name;
        }
    }
    ui.Run ([&] { CallServer (DT_TRACK, DF_SHOW_SIGNAL_CHAIN, Int (audio2), ServerValue::FromBool (true)); });
    ShowTrack (audio2);
    ui.Run ([&] { EXPECT_TRUE (MatchesGolden (C(), "chain_two_effects")); });
    ShowTrack (instrument);
    ui.Run ([&] { EXPECT_TRUE (MatchesGolden (C(), "chain_instrument")); });
}

TEST_F (Chain, AddButtonsCloseTheEditorThenOpenTheBrowserOnTheirTab)
{
    auto midiList = ui.Make<StreamProcessorListControl> (2, juce::String());
    ui.Run ([&] {
        host->addAndMakeVisible (*midiList);
        // Over the inspector, inside the 800 x 600 window.
        midiList->setBounds (0, 540, inspectorWidth, 50);
        midiList->SetTrack (instrument);
        midiList->setSize (inspectorWidth, midiList->getHeight());
    });
    ShowTrack (instrument);
    struct Case { const char* name; StreamProcessorListControl* list; int track, tab, notified; };
    const Case cases[] = {
        { "+ Instrument", &C().GetInstrumentList(), instrument, 1, DT_INSTRUMENT_PLUGIN },
        { "+ MIDI Effect", midiList.get(), instrument, 3, DT_MIDI_EFFECT_PLUGIN },
    };
    for (const auto& c : cases)
    {
        ui.GetServer().TakeNotifications();
        TakeCalls();
        auto& button = c.list->GetAddButton();
        ui.Run ([&] { ASSERT_TRUE (button.isShowing()) << c.name; });
        ui.Click (button, { 20, 10 });
        Deliver();
        const auto t = juce::String (c.track);
        juce::StringArray expected;
        expected.add ("DT_TRACK DF_SELECT int:" + t + " bool:true -");
        expected.add ("DT_GLOBAL DF_HIDE_PLUGIN_EDITOR - bool:true -");
        expected.add ("DT_STREAM_PROCESSOR DF_SHOW_PLUGIN_BROWSER int:" + juce::String (c.tab) + " bool:true -");
        EXPECT_EQ (TakeCalls(), expected) << c.name;
        CloseBrowser();
    }

    // "+ Audio Effect" on an audio track. The server's notice opens the browser, as the main
    // window does, and the browser's pick loads the row into the slot's chain.
    ShowTrack (audio1);
    ui.GetServer().TakeNotifications();
    TakeCalls();
    std::unique_ptr<PluginBrowserDialog> browser;
    ui.Run ([&] {
        ui.GetServer().GetView().onUpdate = [&] (const ServerNotification& n) {
            inspector->ServerValueChanged (n);
            if (n.function == DF_SHOW_PLUGIN_BROWSER && n.a1.GetBool())
                browser = std::make_unique<PluginBrowserDialog> (n.a2.GetInt(), n.target, n.a3.GetBool());
        };
    });
    ui.Click (Effects().GetAddButton(), { 20, 10 });
    Deliver();
    ASSERT_NE (browser, nullptr);
    // The library builds the browser's rows on a thread of its own: the pick needs them.
    ui.GetServer().GetServer().GetSoundManager()->waitForThreadToExit (-1);
    Deliver();
    ui.Run ([&] { browser->AddSound (3); });
    // The load's job makes the sound; its notice has the new slot open the sound's editor.
    ui.GetServer().WaitForJobs();
    Deliver();
    EXPECT_EQ (TakeCalls(), juce::StringArray ({ "DT_TRACK DF_SELECT int:0 bool:true -", "DT_GLOBAL DF_HIDE_PLUGIN_EDITOR - bool:true -",
                                                 "DT_STREAM_PROCESSOR DF_SHOW_PLUGIN_BROWSER int:2 bool:true -",
                                                 // The browser opens on its built-in effects.
                                                 "DT_AUDITION_INSTRUMENT_SOUND DF_ACTIVE - bool:true -",
                                                 "DT_AUDIO_EFFECT_PLUGIN DF_BUILD_SEARCH_QUERY int:63 - int:2",
                                                 "DT_AUDIO_EFFECT_PLUGIN DF_BUILD_SEARCH_QUERY int:63 str: -",
                                                 "DT_INSTRUMENT_PLUGIN_CATEGORY DF_SELECT - - -",
                                                 "DT_AUDITION_INSTRUMENT_SOUND DF_ACTIVE - bool:false -",
                                                 "DT_STREAM_PROCESSOR DF_LOAD int:3 int:19 -",
                                                 "DT_STREAM_PROCESSOR DF_SHOW_PLUGIN_EDITOR - bool:true -" }));
    ui.Run ([&] { ui.GetServer().GetView().onUpdate = [this] (const ServerNotification& n) { inspector->ServerValueChanged (n); }; });
    CloseBrowser();
    ui.Run ([&] { browser.reset(); }); // a component goes on the message thread

    // A list deleted before its message arrives sends nothing.
    ui.Run ([&] {
        midiList->buttonClicked (&midiList->GetAddButton());
        host->removeChildComponent (midiList.get());
    });
    midiList.reset();
    TakeCalls();
    Deliver();
    EXPECT_EQ (TakeCalls(), juce::StringArray());
}

TEST_F (Chain, ASlotClickSelectsAndOpensTheEditorAHoldOpensTheMenuOnly)
{
    AddEffect (audio1, InternalPluginType::typeDrive);
    AddEffect (audio1, InternalPluginType::typeFilter);
    ShowTrack (audio1);
    auto& slot = Effects().GetSlot (1);
    TakeCalls();
    ui.Click (slot, { 30, 15 });
    Deliver();
    EXPECT_EQ (TakeCalls(), juce::StringArray ({ "DT_TRACK DF_SELECT int:0 - -", "DT_STREAM_PROCESSOR DF_SELECT int:1 - -",
                                                 "DT_STREAM_PROCESSOR DF_SELECT int:1 - -",
                                                 "DT_STREAM_PROCESSOR DF_SHOW_PLUGIN_EDITOR - bool:true -" }));

    // Held for the hold time: the menu, with Delete first for a built-in, and the release
    // opens no editor.
    ui.Press (slot, { 30, 15 }, Mods::leftButtonModifier);
    ui.Run ([&] { slot.ClickAndHold(); });
    ui.Release (slot, { 30, 15 }, Mods::leftButtonModifier);
    Deliver();
    EXPECT_EQ (TakeCalls(), juce::StringArray ({ "DT_TRACK DF_SELECT int:0 - -", "DT_STREAM_PROCESSOR DF_SELECT int:1 - -" }));
    ui.Run ([&] {
        auto* popup = PopupWindow::GetShared();
        ASSERT_TRUE (popup->isShowing());
        ASSERT_GE (popup->GetNumRows(), 1);
        EXPECT_EQ (popup->GetRow (0)->GetItemId(), (int) StreamProcessorControl::deleteItem);
        EXPECT_TRUE (popup->GetRow (0)->GetText().startsWith ("Delete")) << popup->GetRow (0)->GetText();
        popup->Hide();
    });

    // A right click opens the same menu.
    ui.Click (slot, { 30, 15 }, Mods::rightButtonModifier);
    Deliver();
    ui.Run ([&] {
        auto* popup = PopupWindow::GetShared();
        EXPECT_TRUE (popup->isShowing());
        popup->Hide();
    });

    // A processor that is not built in (here one whose plug-in is missing) offers no Delete.
    ui.Run ([&] {
        StreamProcessorData::Ptr missing = new StreamProcessorData (StreamProcessorData::audioEffect);
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        ChainOf (audio1)->AddProcessor (missing.get(), -1);
    });
    ShowTrack (audio1);
    auto& third = Effects().GetSlot (2);
    ui.Click (third, { 30, 15 }, Mods::rightButtonModifier);
    Deliver();
    ui.Run ([&] {
        auto* popup = PopupWindow::GetShared();
        // Without MIDI learn on the slot the menu is empty and does not open at all.
        for (int r = 0; popup->isShowing() && r < popup->GetNumRows(); ++r)
            EXPECT_NE (popup->GetRow (r)->GetItemId(), (int) StreamProcessorControl::deleteItem);
        popup->Hide();
    });
}

TEST_F (Chain, ABuiltInInstrumentsSlotOpensItsEditorAndMenuAndIsNotDragged)
{
    AddEffect (instrument, InternalPluginType::typeElectroSynth, StreamProcessorData::instrument);
    ui.Run ([&] { CallServer (DT_TRACK, DF_SELECT, Int (instrument), ServerValue::FromBool (true)); });
    ShowTrack (instrument);
    auto& slot = C().GetInstrumentList().GetSlot (0);
    ui.Run ([&] { ASSERT_TRUE (slot.isShowing()); });
    TakeCalls();
    ui.Click (slot, { 30, 15 });
    Deliver();
    const auto calls = TakeCalls();
    EXPECT_TRUE (calls.contains ("DT_STREAM_PROCESSOR DF_SHOW_PLUGIN_EDITOR - bool:true -")) << calls.joinIntoString (" | ");
    EXPECT_TRUE (calls.contains ("DT_STREAM_PROCESSOR DF_SELECT int:0 - -")) << "the click selects: " << calls.joinIntoString (" | ");

    ui.Click (slot, { 30, 15 }, Mods::rightButtonModifier);
    Deliver();
    ui.Run ([&] {
        auto* popup = PopupWindow::GetShared();
        ASSERT_TRUE (popup->isShowing());
        EXPECT_EQ (popup->GetRow (0)->GetItemId(), (int) StreamProcessorControl::deleteItem) << "a built-in one may go";
        popup->Hide();
    });

    const auto& m = GetDrawingMetrics();
    bool dragging = true;
    ui.Press (slot, { 30, 15 }, Mods::leftButtonModifier);
    ui.Drag (slot, { 30, 15 + 2 * m.dragThreshold + 10 }, Mods::leftButtonModifier);
    ui.Run ([&] { dragging = host->isDragAndDropActive(); });
    ui.Release (slot, { 30, 15 + 2 * m.dragThreshold + 10 }, Mods::leftButtonModifier);
    Deliver();
    EXPECT_FALSE (dragging) << "an instrument is not dragged";
}

namespace
{
const juce::File karsBinary ("/usr/lib/vst/Kars-vst.so");

/** The instrument track with Debian's dpf Kars as its instrument, as a user gets it: the real
    64-bit scanner finds it in a folder of its own, "+ Instrument" opens the real browser, the
    plug-in tab's "+Add" picks it, and the server loads it into the program's process or, with
    the option on, into a real container process. */
class HostedChain : public Chain,
                    public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        Chain::SetUp();
        if (! karsBinary.existsAsFile())
            GTEST_SKIP() << "dpf-plugins-vst is not installed";
#if defined(__SANITIZE_THREAD__)
        // As in the container's own tests: its hand-over through shared memory and named events
        // between processes is invisible to ThreadSanitizer.
        if (GetParam())
            GTEST_SKIP() << "a container process under ThreadSanitizer";
#endif
        GetOptions().load_plugins_into_separate_process = GetParam();
        PluginProcessInstance::SetContainerDirectory (TINDERBOLT_CONTAINER_DIR);
        ASSERT_TRUE (karsBinary.createSymbolicLink (folder.Get().getChildFile ("Kars.so"), true));
        ASSERT_TRUE (ScanWithTheRealScanner (ui.GetServer(), folder.Get(), TINDERBOLT_SCANNER64));
        WaitForLibrary();
        LoadKars();
    }

    void TearDown() override
    {
        // The browser goes on the message thread, after nothing forwards to it.
        ui.Run ([&] {
            ui.GetServer().GetView().onUpdate = nullptr;
            browser.reset();
        });
        Chain::TearDown();
        GetOptions().load_plugins_into_separate_process = false;
        GetOptions().lesson_editor_mode = false;
        PluginProcessInstance::SetContainerDirectory ({});
    }

    /** The library builds the browser's rows on a thread of its own and then tells the views. */
    void WaitForLibrary()
    {
        ui.GetServer().GetServer().GetSoundManager()->waitForThreadToExit (-1);
        Deliver();
    }

    void LoadKars()
    {
        // The server's notice opens the browser, as the main window does.
        ui.Run ([&] {
            ui.GetServer().GetView().onUpdate = [&] (const ServerNotification& n) {
                inspector->ServerValueChanged (n);
                if (browser != nullptr)
                    browser->UpdateGui (n);
                else if (n.function == DF_SHOW_PLUGIN_BROWSER && n.a1.GetBool())
                    browser = std::make_unique<PluginBrowserDialog> (n.a2.GetInt(), n.target, n.a3.GetBool());
            };
        });
        ShowTrack (instrument);
        ui.Click (C().GetInstrumentList().GetAddButton(), { 20, 10 });
        Deliver();
        ASSERT_NE (browser, nullptr);
        ui.Show (*browser, { 0, 0, 800, 560 });
        WaitForLibrary();
        ui.Click (browser->GetTabs().GetPluginTab(), { 10, 10 });
        WaitForLibrary();
        PluginRowComponent* kars = nullptr;
        ui.Run ([&] {
            auto& list = browser->GetTabs().GetListView().GetListBox();
            for (int i = 0; i < list.getNumRows(); ++i)
                if (auto* row = dynamic_cast<PluginRowComponent*> (list.getComponentForRowNumber (i)))
                    if (row->GetNameLine() == "Kars (64bit)")
                        kars = row;
        });
        ASSERT_NE (kars, nullptr) << "the scan lists Kars";
        ui.Click (kars->GetAddButton(), { 5, 5 });
        ui.Run ([&] { EXPECT_EQ (browser->GetResult(), 1); });
        ui.GetServer().WaitForJobs();
        Deliver();
        ui.Run ([&] {
            browser.reset();
            ui.GetServer().GetView().onUpdate = [this] (const ServerNotification& n) { inspector->ServerValueChanged (n); };
        });
        ShowTrack (instrument);
    }

    TempFolder folder;
    std::unique_ptr<PluginBrowserDialog> browser;
};
} // namespace

// The instrument row of a hosted instrument: its name centred between its MIDI input and audio
// output meters; a click selects it and opens no editor (the plug-in view does that), a right
// click opens no menu, and a drag moves nothing.
TEST_P (HostedChain, AHostedInstrumentsRowOpensNoEditorNoMenuAndIsNotDragged)
{
    auto& slot = C().GetInstrumentList().GetSlot (0);
    ui.Run ([&] {
        ASSERT_TRUE (slot.isShowing());
        auto* kars = ChainOf (instrument)->GetInstrument();
        ASSERT_NE (kars, nullptr);
        EXPECT_EQ (kars->GetInternalPluginType(), -1) << "not built in";
        EXPECT_EQ (dynamic_cast<PluginProcessInstance*> (kars->GetPlugin()) != nullptr, GetParam()) << "where it was loaded";
        EXPECT_EQ (slot.GetName(), "Kars");
        EXPECT_FALSE (C().GetInstrumentList().GetAddButton().isVisible());
        // An instrument's meters: MIDI in on the left, audio out on the right.
        const auto& m = GetDrawingMetrics();
        const int e = m.borderUnit + juce::roundToInt (m.cornerSize), s = m.minimumMeterWidth, h = slot.getHeight();
        struct Meter { const char* what; int which; bool shown; juce::Rectangle<int> bounds; };
        const Meter meters[] = {
            { "MIDI in", StreamProcessorControl::midiInMeter, true, { e, e, s / 2, h - 2 * e } },
            { "audio out", StreamProcessorControl::audioOutMeter, true, { slot.getWidth() - e - s, e, s, h - 2 * e } },
            { "audio in", StreamProcessorControl::audioInMeter, false, {} },
            { "MIDI out", StreamProcessorControl::midiOutMeter, false, {} },
        };
        for (const auto& meter : meters)
        {
            EXPECT_EQ (slot.GetMeter (meter.which).isVisible(), meter.shown) << meter.what;
            if (meter.shown)
            {
                EXPECT_EQ (slot.GetMeter (meter.which).getBounds(), meter.bounds) << meter.what;
            }
        }

        // The name's pixels: the columns of the middle third nearer the text colour than the
        // slot's fill, as wide as the slot font sets "Kars" and centred on the row.
        const auto picture = UiHarness::Snapshot (slot);
        const float threshold = (GetDrawingPalette().GetRoles().text.getBrightness() + GetDrawingPalette().GetColour (34).getBrightness()) / 2.0f;
        int left = -1, right = -1;
        for (int x = 0; x < picture.getWidth(); ++x)
            for (int y = h / 3; y < 2 * h / 3; ++y)
                if (picture.getPixelAt (x, y).getBrightness() > threshold)
                {
                    left = left < 0 ? x : left;
                    right = x;
                }
        ASSERT_GE (left, 0) << "the name is drawn";
        EXPECT_NEAR (right - left + 1, GetSchemeFont (2).getStringWidthFloat ("Kars"), 3.0f);
        EXPECT_NEAR ((left + right + 1) / 2.0, slot.getWidth() / 2.0, 2.0);
        EXPECT_TRUE (MatchesGolden (C(), "chain_hosted_instrument"));
    });

    // Every call the gestures make, in order. The strip's toggles, knob and fader and the cut
    // filter poll their track's values on their timers meanwhile; the slot names the track only
    // to select it.
    ui.RecordEveryCall();
    const auto gestureCalls = [&] {
        Deliver();
        juce::StringArray calls;
        for (const auto& line : ui.TakeServerCalls())
            if (! line.startsWith ("DT_TRACK ") || line.startsWith ("DT_TRACK DF_SELECT "))
                calls.add (line);
        return calls;
    };
    const juce::StringArray press { "DT_TRACK DF_SELECT int:4 - -", "DT_STREAM_PROCESSOR DF_LIST_SIZE - - -",
                                    "DT_STREAM_PROCESSOR DF_SELECT int:0 - -", "DT_GLOBAL DF_FORCE_RIGHT_CLICK - - -" };
    const auto after = [&] (juce::StringArray more) {
        auto lines = press;
        lines.addArray (more);
        return lines;
    };
    gestureCalls();

    // A click selects the instrument, asks whether it is built in, and opens no editor.
    ui.Click (slot, { 30, 15 });
    EXPECT_EQ (gestureCalls(), after ({ "DT_GLOBAL DF_FORCE_RIGHT_CLICK - - -", "DT_GLOBAL DF_FORCE_RIGHT_CLICK - - -",
                                        "DT_STREAM_PROCESSOR DF_GENERATOR_INDEX - - -",
                                        "DT_STREAM_PROCESSOR DF_INTERNAL_PLUGIN_TYPE int:0 - -",
                                        "DT_STREAM_PROCESSOR DF_SELECT int:0 - -" }));

    // A right click selects it and opens no menu. With lesson editing on, any menu the slot
    // opened would have rows.
    ui.Run ([&] { GetOptions().lesson_editor_mode = true; });
    ui.Click (slot, { 30, 15 }, Mods::rightButtonModifier);
    EXPECT_EQ (gestureCalls(), press);
    ui.Run ([&] {
        EXPECT_FALSE (PopupWindow::GetShared()->isShowing());
        GetOptions().lesson_editor_mode = false;
    });

    // A drag well past the threshold asks the selected processor's kind and starts nothing.
    const auto& m = GetDrawingMetrics();
    const juce::Point<int> from { 30, 15 }, to { 30, 15 + 2 * m.dragThreshold + 10 };
    bool dragging = true;
    ui.Press (slot, from, Mods::leftButtonModifier);
    ui.Drag (slot, to, Mods::leftButtonModifier);
    ui.Run ([&] { dragging = host->isDragAndDropActive(); });
    ui.Release (slot, to, Mods::leftButtonModifier);
    EXPECT_FALSE (dragging) << "an instrument is not dragged";
    EXPECT_EQ (gestureCalls(), after ({ "DT_GLOBAL DF_FORCE_RIGHT_CLICK - - -", "DT_STREAM_PROCESSOR DF_TYPE - - -",
                                        "DT_GLOBAL DF_FORCE_RIGHT_CLICK - - -" }));
    EXPECT_EQ (Names (instrument), juce::StringArray ({ "Kars" }));
    EXPECT_EQ (SlotNames (C().GetInstrumentList()), juce::StringArray ({ "Kars" }));
}

INSTANTIATE_TEST_SUITE_P (Kars, HostedChain, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? "InAContainerProcess" : "InTheProgram"; });

TEST_F (Chain, AnEmptySlotDrawsItsAddPlaceholderWhereAProcessorMayGo)
{
    const auto [width, rowHeight] = DriveSlotSize();
    ASSERT_GT (rowHeight, 10);

    // instrument track without an instrument; an empty chain's first row; the row after the
    // drive; a row two past the drive, where nothing may go.
    struct Case { const char* what; int track, index; bool instrumentSlot; bool drawn; };
    const Case cases[] = {
        { "the instrument slot of an empty instrument chain", instrument, 0, true, true },
        { "the first row of an empty effect chain", emptyAudio, 0, false, true },
        { "the row after the last effect", audio1, 1, false, true },
        { "a row with no effect before it", audio1, 2, false, false },
    };
    auto box = ui.Make<juce::Component>();
    std::vector<std::shared_ptr<StreamProcessorControl>> rows;
    ui.Run ([&] {
        int y = 0;
        for (const auto& c : cases)
        {
            rows.push_back (ui.Make<StreamProcessorControl>());
            auto& row = *rows.back();
            if (c.instrumentSlot)
                row.SetInstrumentSlot();
            row.SetProcessor (c.track, c.index);
            box->addAndMakeVisible (row);
            row.setBounds (0, y, width, rowHeight);
            y += rowHeight;
        }
    });
    ui.Show (*box, { 0, 0, width, rowHeight * (int) std::size (cases) });
    ui.Run ([&] {
        const auto picture = UiHarness::Snapshot (*box);
        for (size_t i = 0; i < std::size (cases); ++i)
        {
            // The panel's fill at the row's left quarter, clear of the text; nothing when undrawn.
            const auto fill = picture.getPixelAt (width / 8, (int) i * rowHeight + rowHeight / 2);
            EXPECT_EQ (fill.getAlpha() > 0, cases[i].drawn) << cases[i].what;
        }
        EXPECT_TRUE (MatchesGolden (*box, "slots_add_placeholders"));
    });
}

TEST_F (Chain, APlaceholderCentresItsKindLightsUnderThePointerAndHidesInLiveMode)
{
    const auto [width, rowHeight] = DriveSlotSize();
    ASSERT_GT (rowHeight, 10);
    auto box = ui.Make<juce::Component>();
    auto instrumentRow = ui.Make<StreamProcessorControl>();
    auto effectRow = ui.Make<StreamProcessorControl>();
    auto driveRow = ui.Make<StreamProcessorControl>();
    ui.Run ([&] {
        instrumentRow->SetInstrumentSlot();
        instrumentRow->SetProcessor (instrument, 0);
        effectRow->SetProcessor (emptyAudio, 0);
        driveRow->SetProcessor (audio1, 0);
        int y = 0;
        for (auto* row : { instrumentRow.get(), effectRow.get(), driveRow.get() })
        {
            box->addAndMakeVisible (*row);
            row->setBounds (0, y, width, rowHeight);
            y += rowHeight;
        }
    });
    ui.Show (*box, { 0, 0, width, 3 * rowHeight });

    // The columns of the row's middle line that are nearer the text colour than the fill.
    struct Text { int left = -1, right = -1; };
    auto textOf = [&] (StreamProcessorControl& row) {
        Text t;
        ui.Run ([&] {
            const auto picture = UiHarness::Snapshot (row);
            const float threshold = (GetDrawingPalette().GetRoles().text.getBrightness()
                                     + GetDrawingPalette().GetRoles().addButtonFill.getBrightness()) / 2.0f;
            for (int x = 0; x < picture.getWidth(); ++x)
                for (int y = rowHeight / 3; y < 2 * rowHeight / 3; ++y)
                    if (picture.getPixelAt (x, y).getAlpha() == 255 && picture.getPixelAt (x, y).getBrightness() > threshold)
                    {
                        t.left = t.left < 0 ? x : t.left;
                        t.right = x;
                    }
        });
        return t;
    };
    auto fillOf = [&] (StreamProcessorControl& row) {
        juce::Colour c;
        ui.Run ([&] { c = UiHarness::Snapshot (row).getPixelAt (width / 8, rowHeight / 2); });
        return c;
    };
    float instrumentWidth = 0, effectWidth = 0;
    ui.Run ([&] {
        instrumentWidth = GetSchemeFont (2).getStringWidthFloat ("+ Instrument");
        effectWidth = GetSchemeFont (2).getStringWidthFloat ("+ Effect");
    });

    // The kind's name with its plus sign, centred on the row, as wide as the slot font sets it.
    struct Case { const char* what; StreamProcessorControl* row; float textWidth; };
    const Case cases[] = { { "instrument", instrumentRow.get(), instrumentWidth }, { "effect", effectRow.get(), effectWidth } };
    for (const auto& c : cases)
    {
        const auto t = textOf (*c.row);
        ASSERT_GE (t.left, 0) << c.what << ": text drawn";
        EXPECT_NEAR (t.right - t.left + 1, c.textWidth, 4.0f) << c.what;
        EXPECT_NEAR ((t.left + t.right + 1) / 2.0, width / 2.0, 2.0) << c.what << ": centred";
    }

    // Under the pointer the panel lights; away from it, it is as before.
    ui.Move (*driveRow, { width / 2, rowHeight / 2 });
    const auto idle = fillOf (*effectRow), instrumentIdle = fillOf (*instrumentRow);
    ui.Move (*effectRow, { width / 2, rowHeight / 2 });
    const auto lit = fillOf (*effectRow);
    EXPECT_GT (lit.getBrightness(), idle.getBrightness()) << idle.toDisplayString (true) << " -> " << lit.toDisplayString (true);
    EXPECT_EQ (fillOf (*instrumentRow), instrumentIdle) << "the other row stays";
    ui.Move (*driveRow, { width / 2, rowHeight / 2 });
    EXPECT_EQ (fillOf (*effectRow), idle);
    ui.Move (*box, { width / 2, 3 * rowHeight + 5 });

    // A slot whose processor went before its list set it again draws the placeholder's panel
    // where the processor's was.
    EXPECT_NE (fillOf (*driveRow), idle) << "the drive's own panel";
    ui.Run ([&] {
        {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            ChainOf (audio1)->RemoveProcessor (0);
        }
        driveRow->repaint();
    });
    EXPECT_EQ (fillOf (*driveRow), idle) << "the add panel where the drive was";

    // In live mode no placeholder is drawn.
    ui.Run ([&] { CallServer (DT_GLOBAL, DF_LIVE_MODE, {}, Int (1)); });
    Deliver();
    for (auto* row : { instrumentRow.get(), effectRow.get(), driveRow.get() })
        EXPECT_EQ (fillOf (*row).getAlpha(), 0);
    ui.Run ([&] { CallServer (DT_GLOBAL, DF_LIVE_MODE, {}, Int (0)); });
    Deliver();
    EXPECT_EQ (fillOf (*effectRow), idle);
}

TEST_F (Chain, DeleteRemovesTheProcessorItNamedAndNothingOnceTheIndexHoldsAnother)
{
    AddEffect (audio1, InternalPluginType::typeDrive);
    AddEffect (audio1, InternalPluginType::typeFilter);
    ShowTrack (audio1);
    auto& slot = Effects().GetSlot (0);

    // Asked, then the chain changes under the question: row 0 now holds the filter.
    ui.Run ([&] { slot.modalStateFinished (StreamProcessorControl::deleteItem); });
    Deliver();
    auto* dialog = dynamic_cast<ConfirmDeleteDialog*> (TopDialog());
    ASSERT_NE (dialog, nullptr);
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        ChainOf (audio1)->MoveChild (1, 0);
    });
    ui.Run ([&] { dialog->CloseDialog (1); });
    Deliver();
    EXPECT_EQ (Names (audio1), juce::StringArray ({ "Filter", "Drive" })) << "nothing removed";

    // Asked and confirmed while the row still holds it: that processor goes.
    ShowTrack (audio1);
    ui.Run ([&] { slot.modalStateFinished (StreamProcessorControl::deleteItem); });
    Deliver();
    dialog = dynamic_cast<ConfirmDeleteDialog*> (TopDialog());
    ASSERT_NE (dialog, nullptr);
    TakeCalls();
    ui.Run ([&] { dialog->CloseDialog (1); });
    Deliver();
    EXPECT_EQ (TakeCalls(), juce::StringArray ({ "DT_STREAM_PROCESSOR DF_REMOVE int:0 - -" }));
    EXPECT_EQ (Names (audio1), juce::StringArray ({ "Drive" }));
    EXPECT_EQ (SlotNames (Effects()), juce::StringArray ({ "Drive" })) << "the list follows the removal";
}

TEST_F (Chain, AFrozenTrackIsCoveredAndTheCoverAsksToUnfreeze)
{
    AddEffect (audio1, InternalPluginType::typeDrive);
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        song->GetTrack (audio1)->Freeze ({}, false);
    });
    ShowTrack (audio1);
    ui.Run ([&] {
        auto& cover = C().GetCover();
        EXPECT_TRUE (cover.isVisible());
        EXPECT_EQ (cover.getBounds(), C().getLocalBounds());
        EXPECT_EQ (C().getIndexOfChildComponent (&cover), C().getNumChildComponents() - 1) << "in front";
        EXPECT_TRUE (MatchesGolden (C(), "chain_frozen"));
    });
    ui.Click (C().GetCover(), { 20, 60 });
    Deliver();
    EXPECT_NE (dynamic_cast<UnfreezeDialog*> (TopDialog()), nullptr);
}

TEST_F (Chain, DropsMoveOnlyTheirOwnKindToTheRowUnderThePointer)
{
    using Details = juce::DragAndDropTarget::SourceDetails;
    // The instrument track: the instrument at 0, then Drive, Filter and Chorus at 1 to 3.
    AddEffect (instrument, InternalPluginType::typeElectroSynth, StreamProcessorData::instrument);
    for (int type : { InternalPluginType::typeDrive, InternalPluginType::typeFilter, InternalPluginType::typeChorus })
        AddEffect (instrument, type);
    // The press that starts a drag selects the track.
    ui.Run ([&] { CallServer (DT_TRACK, DF_SELECT, Int (instrument), ServerValue::FromBool (true)); });
    ShowTrack (instrument);
    const auto& m = GetDrawingMetrics();
    const int H = m.controlHeight, top = m.borderUnit;
    auto& effects = Effects();
    auto& instruments = C().GetInstrumentList();
    juce::Component source;   // stands in for the dragged slot, which still exists

    struct Case
    {
        const char* name;
        juce::DragAndDropTarget* target;
        const char* kind;
        int selected;           // the dragged processor, selected by its press
        juce::Point<int> at;    // in the target's coordinates
        bool accepted;
        juce::StringArray calls, order;
    };
    auto& slot1 = effects.GetSlot (1);   // Filter, chain position 2
    const Case cases[] = {
        { "slot: an effect onto another effect", &slot1, "AUDIO_EFFECT", 1, { 20, 10 }, true,
          { "DT_STREAM_PROCESSOR DF_SELECT - - -", "DT_STREAM_PROCESSOR DF_LIST_INDEX int:1 int:2 -",
            "DT_STREAM_PROCESSOR DF_SELECT int:2 - -" },
          { "ElectroSynth", "Filter", "Drive", "Chorus" } },
        { "slot: onto itself does nothing", &slot1, "AUDIO_EFFECT", 2, { 20, 10 }, true,
          { "DT_STREAM_PROCESSOR DF_SELECT - - -" }, { "ElectroSynth", "Filter", "Drive", "Chorus" } },
        { "slot: an instrument is refused", &slot1, "GENERATOR", 0, { 20, 10 }, false, {}, {} },
        { "slot: a MIDI effect is refused", &slot1, "MIDI_EFFECT", 1, { 20, 10 }, false, {}, {} },
        { "list: the last row", &effects, "AUDIO_EFFECT", 1, { 20, top + 2 * H + 5 }, true,
          { "DT_STREAM_PROCESSOR DF_SELECT - - -", "DT_STREAM_PROCESSOR DF_LIST_INDEX int:1 int:3 -" },
          { "ElectroSynth", "Drive", "Chorus", "Filter" } },
        { "list: past the end goes after the last", &effects, "AUDIO_EFFECT", 1, { 20, top + 3 * H + 20 }, true,
          { "DT_STREAM_PROCESSOR DF_SELECT - - -", "DT_STREAM_PROCESSOR DF_LIST_INDEX int:1 int:3 -" },
          { "ElectroSynth", "Chorus", "Filter", "Drive" } },
        { "list: above the first row is the first row", &effects, "AUDIO_EFFECT", 3, { 20, 0 }, true,
          { "DT_STREAM_PROCESSOR DF_SELECT - - -", "DT_STREAM_PROCESSOR DF_LIST_INDEX int:3 int:1 -" },
          { "ElectroSynth", "Drive", "Chorus", "Filter" } },
        { "list: dropped on its own row sends no move", &effects, "AUDIO_EFFECT", 2, { 20, top + H + 5 }, true,
          { "DT_STREAM_PROCESSOR DF_SELECT - - -" }, { "ElectroSynth", "Drive", "Chorus", "Filter" } },
        { "list: another kind is refused", &effects, "GENERATOR", 0, { 20, top + 5 }, false, {}, {} },
        { "instrument list: an effect is refused", &instruments, "AUDIO_EFFECT", 1, { 20, top + 5 }, false, {}, {} },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] { CallServer (DT_STREAM_PROCESSOR, DF_SELECT, Int (c.selected)); });
        Deliver();
        TakeCalls();
        const Details details (juce::String (c.kind) + "\nName\n", &source, c.at);
        bool accepted = false;
        ui.Run ([&] {
            accepted = c.target->isInterestedInDragSource (details);
            if (accepted)
                c.target->itemDropped (details);
        });
        Deliver();
        EXPECT_EQ (accepted, c.accepted) << c.name;
        EXPECT_EQ (TakeCalls(), c.calls) << c.name;
        if (! c.order.isEmpty())
            EXPECT_EQ (Names (instrument), c.order) << c.name;
        // The slots show the new order at once.
        EXPECT_EQ (SlotNames (effects), juce::StringArray (Names (instrument).strings.data() + 1, 3)) << c.name;
    }

    // A drag whose source is gone drops nothing; nor does a list without rows.
    TakeCalls();
    ui.Run ([&] { effects.itemDropped (Details ("AUDIO_EFFECT\nName\n", nullptr, { 20, top + 5 })); });
    EXPECT_EQ (TakeCalls(), juce::StringArray());
    ShowTrack (audio3);
    ui.Run ([&] {
        ASSERT_EQ (effects.GetNumRows(), 0);
        effects.itemDropped (Details ("AUDIO_EFFECT\nName\n", &source, { 20, top + 5 }));
    });
    EXPECT_EQ (TakeCalls(), juce::StringArray());
}

TEST_F (Chain, DraggingASlotThroughTheWindowReordersTheChain)
{
    for (int type : { InternalPluginType::typeDrive, InternalPluginType::typeFilter })
        AddEffect (audio1, type);
    ShowTrack (audio1);
    auto& drive = Effects().GetSlot (0);
    auto& filter = Effects().GetSlot (1);
    const auto& m = GetDrawingMetrics();
    // Fewer pixels than the threshold make no drag; then down onto the filter's slot.
    ui.Press (drive, { 30, 10 }, Mods::leftButtonModifier);
    ui.Drag (drive, { 30, 10 + m.dragThreshold }, Mods::leftButtonModifier);
    bool dragging = true;
    ui.Run ([&] { dragging = host->isDragAndDropActive(); });
    EXPECT_FALSE (dragging);
    ui.Drag (drive, { 30, 10 + m.dragThreshold + 2 }, Mods::leftButtonModifier);
    ui.Run ([&] { dragging = host->isDragAndDropActive(); });
    EXPECT_TRUE (dragging);
    const auto onFilter = filter.getBounds().getCentre() - drive.getPosition();
    ui.Drag (drive, onFilter, Mods::leftButtonModifier);
    ui.Drag (drive, onFilter + juce::Point<int> (1, 0), Mods::leftButtonModifier);
    ui.Release (drive, onFilter + juce::Point<int> (1, 0), Mods::leftButtonModifier);
    Deliver();
    EXPECT_EQ (Names (audio1), juce::StringArray ({ "Filter", "Drive" }));
    EXPECT_EQ (SlotNames (Effects()), juce::StringArray ({ "Filter", "Drive" }));
}
