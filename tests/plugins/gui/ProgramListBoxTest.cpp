// The program list box of a processor slot on a real window and the real server: the names it
// lists, its rebuild after notifications, the preset menu of built-in processors, and the add
// dialog, whose preset the slot then loads when it is chosen.

#include "tests/views/song/SongViewTestSupport.h"

#include "app/CustomMessage.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/InternalPluginFactory.h"
#include "plugins/InternalPluginType.h"
#include "plugins/InternalPresetListCollection.h"
#include "plugins/PluginInstanceHolder.h"
#include "plugins/gui/ProgramListBox.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerLock.h"
#include "ui/CommonDialog.h"
#include "ui/NameDialogs.h"
#include "ui/PopupWindow.h"

namespace
{
using Mods = juce::ModifierKeys;
constexpr int compressor = 1;

/** A hosted plug-in stand-in with named programs. */
class ProgramsPlugin : public juce::AudioPluginInstance
{
public:
    explicit ProgramsPlugin (juce::StringArray programNames) : names (std::move (programNames)) {}
    void fillInPluginDescription (juce::PluginDescription& d) const override { d.name = "Hosted"; d.pluginFormatName = "VST3"; }
    const juce::String getName() const override { return "Hosted"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return names.size(); }
    int getCurrentProgram() override { return current; }
    void setCurrentProgram (int index) override { current = index; }
    const juce::String getProgramName (int index) override { return names[index]; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    juce::StringArray names;
    int current = 1;
};

class ProgramList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto presets = ui.GetServer().GetLibrary().getChildFile ("Test Presets");
        presets.createDirectory();
        CreateInternalPresetListCollection (presets);
        song = AddSongWithTracks (ui, { "Keys" }, [] (SongData&) {});
        box = ui.Make<ProgramListBox>();
        ui.Show (*box, { 20, 20, 300, 40 });
        // Made and deleted on the message thread, whose calls it hears.
        ui.Run ([this] { recorder = std::make_unique<UndoableCalls>(); });
    }
    void TearDown() override
    {
        ui.Run ([this] { recorder.reset(); });
        ui.Run ([] { if (auto* p = PopupWindow::GetShared()) p->Hide(); });
        box.reset();
        slots.clear();
    }

    /** A selected slot on the track holding the plug-in, or a built-in of the type. */
    StreamProcessorData* AddSlot (std::unique_ptr<juce::AudioPluginInstance> instance, int type = -1)
    {
        StreamProcessorData* made = nullptr;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            auto slot = AddSelectedSlot (*song, StreamProcessorData::audioEffect, type, std::move (instance));
            made = slot.get();
            slots.add (slot);
        });
        return made;
    }

    void Rebuild()
    {
        ui.Run ([&] { box->timerCallback (ProgramListBox::rebuildTimer); });
    }
    juce::StringArray Items()
    {
        juce::StringArray items;
        ui.Run ([&] {
            for (int i = 0; i < box->GetNumItems(); ++i)
                items.add (box->GetItemText (i));
        });
        return items;
    }
    /** The ids of the popup's rows, after a held press opened the preset menu. */
    juce::Array<int> HoldForMenu()
    {
        // A press held for the watcher's second: the plain press opens the list, which the
        // test closes, and the watcher's timer then calls the box.
        ui.Press (*box, { 150, 20 }, Mods::leftButtonModifier);
        ui.Run ([&] { EXPECT_TRUE (box->isShowing()); });
        ui.Release (*box, { 150, 20 }, {});
        ui.Flush();
        ui.Run ([&] { box->GetListWindow().Hide(); box->ClickAndHold(); });
        ui.Flush();
        juce::Array<int> ids;
        ui.Run ([&] {
            auto* popup = PopupWindow::GetShared();
            if (popup != nullptr && popup->isVisible())
                for (int i = 0; i < popup->GetNumRows(); ++i)
                    ids.add (popup->GetRow (i)->GetItemId());
            if (popup != nullptr)
                popup->Hide();
        });
        ui.Advance (1000);
        return ids;
    }
    void Choose (int id)
    {
        ui.Run ([&] {
            PopupWindow::GetShared()->Hide();
            box->modalStateFinished (id);
        });
        ui.Flush();
    }

    UiHarness ui;
    SongData* song = nullptr;
    std::shared_ptr<ProgramListBox> box;
    juce::ReferenceCountedArray<StreamProcessorData> slots;
    std::unique_ptr<UndoableCalls> recorder;
};
} // namespace

TEST_F (ProgramList, ListsTheProgramsByNameOrNumberAndRebuildsOnceForNotificationsClose)
{
    AddSlot (std::make_unique<ProgramsPlugin> (juce::StringArray { "", "Bright", "" }));
    ui.RecordEveryCall();
    ui.Run ([&] {
        NotifyGui (DT_PLUGIN_PROGRAM, DF_ADD);
        NotifyGui (DT_PLUGIN_PROGRAM, DF_REMOVE);
    });
    ui.GetServer().TakeNotifications();
    ui.Flush();
    ui.Run ([&] { EXPECT_TRUE (box->isTimerRunning (ProgramListBox::rebuildTimer)); });
    EXPECT_TRUE (Only (ui.TakeServerCalls(), { "DF_LIST_SIZE" }).isEmpty()) << "nothing before the timer";
    Rebuild();
    ui.Run ([&] { EXPECT_FALSE (box->isTimerRunning (ProgramListBox::rebuildTimer)); });
    // One rebuild: the count, each name, then the selection, read directly.
    EXPECT_EQ (Only (ui.TakeServerCalls(), { "DF_LIST_SIZE", "DF_NAME", "DF_SELECT" }),
               Lines ({ "DT_PLUGIN_PROGRAM DF_LIST_SIZE - - -", "DT_PLUGIN_PROGRAM DF_NAME int:0 - -",
                        "DT_PLUGIN_PROGRAM DF_NAME int:1 - -", "DT_PLUGIN_PROGRAM DF_NAME int:2 - -",
                        "DT_PLUGIN_PROGRAM DF_SELECT - - -" }));
    EXPECT_EQ (Items(), Lines ({ "1", "Bright", "3" }));
    ui.Run ([&] { EXPECT_EQ (box->GetShownText(), "Bright"); });
}

TEST_F (ProgramList, OnlyABuiltInProcessorOffersAddRemoveAndRenameInThatOrder)
{
    AddSlot (std::make_unique<ProgramsPlugin> (juce::StringArray { "A", "B" }));
    EXPECT_EQ (HoldForMenu(), juce::Array<int>()) << "a hosted plug-in";
    AddSlot (nullptr, compressor);
    EXPECT_EQ (HoldForMenu(), juce::Array<int> ({ 1883, 1882, 1884 }));
    ui.Run ([&] { box->DisablePresetMenu(); });
    EXPECT_EQ (HoldForMenu(), juce::Array<int>()) << "the menu switched off";
}

TEST_F (ProgramList, AnAddedPresetIsListedAndChoosingItLoadsItsValues)
{
    auto* slot = AddSlot (nullptr, compressor);
    juce::AudioProcessorParameter* parameter = nullptr;
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        parameter = slot->GetPlugin()->getParameters()[0];
        parameter->setValueNotifyingHost (0.25f);
    });
    ASSERT_NE (parameter, nullptr);
    Rebuild();
    const int before = Items().size();
    auto& calls = *recorder;
    calls.Take();

    // Cancelled: nothing goes to the server.
    Choose (ProgramListBox::addPresetItem);
    ui.Run ([&] {
        ASSERT_NE (ui.GetTopDialog(), nullptr);
        EXPECT_EQ (ui.GetTopDialog()->GetTitle(), "Add A Preset");
        ui.GetTopDialog()->CloseDialog (0);
    });
    ui.Flush();
    EXPECT_TRUE (Only (calls.Take(), { "DF_ADD", "DF_SELECT" }).isEmpty());

    // Confirmed: the trimmed name is added, and the list shows it.
    Choose (ProgramListBox::addPresetItem);
    ui.Run ([&] {
        auto* dialog = dynamic_cast<NameEntryDialog*> (ui.GetTopDialog());
        ASSERT_NE (dialog, nullptr);
        dialog->GetNameEditor().SetText ("  Soft Knee ");
        dialog->CloseDialog (1);
    });
    ui.GetServer().WaitForJobs();
    ui.GetServer().TakeNotifications();
    ui.Flush();
    EXPECT_EQ (Only (calls.Take(), { "DF_ADD", "DF_SELECT" }), Lines ({ "DT_PLUGIN_PROGRAM DF_ADD - str:Soft Knee -" }));
    Rebuild();
    const auto items = Items();
    ASSERT_EQ (items.size(), before + 1);
    const int added = items.indexOf ("Soft Knee");
    ASSERT_GE (added, 0);

    // Another value, then the preset chosen in the list: its value comes back.
    ui.Run ([&] { parameter->setValueNotifyingHost (0.75f); });
    ui.Run ([&] { box->SetSelectedIndex (added == 0 ? 1 : 0, false); box->SetSelectedIndex (added, true); });
    ui.Flush();
    ui.GetServer().WaitForJobs();
    EXPECT_EQ (Only (calls.Take(), { "DF_ADD", "DF_SELECT" }), Lines ({ "DT_PLUGIN_PROGRAM DF_SELECT int:" + juce::String (added) + " - -" }));
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        EXPECT_NEAR (parameter->getValue(), 0.25f, 1e-6f);
        EXPECT_EQ (slot->GetCurrentProgram(), added);
    });
}

TEST_F (ProgramList, AnOkAfterTheBoxIsGoneSendsNothing)
{
    AddSlot (nullptr, compressor);
    Choose (ProgramListBox::addPresetItem);
    auto& calls = *recorder;
    calls.Take();
    box.reset();
    ui.Run ([&] {
        auto* dialog = ui.GetTopDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->CloseDialog (1);
    });
    ui.Flush();
    EXPECT_TRUE (Only (calls.Take(), { "DF_ADD" }).isEmpty());
}

TEST_F (ProgramList, RenameRemoveAndTheProgramItemsWorkOnTheCurrentPreset)
{
    auto* slot = AddSlot (nullptr, compressor);
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        slot->AddPreset ("First");
        slot->AddPreset ("Second");   // adding selects it
    });
    Rebuild();
    ASSERT_TRUE (Items().contains ("Second"));
    auto& calls = *recorder;
    calls.Take();
    const auto sent = [&] { ui.GetServer().WaitForJobs(); ui.Flush(); return Only (calls.Take(), { "DF_NAME", "DF_REMOVE", "DF_SELECT" }); };

    // Rename opens on the current preset's name, and the dialog writes the new one.
    Choose (ProgramListBox::renamePresetItem);
    ui.Run ([&] {
        auto* dialog = dynamic_cast<NameEntryDialog*> (ui.GetTopDialog());
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->GetTitle(), "Rename Preset");
        EXPECT_EQ (dialog->GetNewName(), "Second");
        dialog->GetNameEditor().SetText ("Third");
        dialog->CloseDialog (1);
    });
    EXPECT_EQ (sent(), Lines ({ "DT_PLUGIN_PROGRAM DF_NAME int:-1 str:Third -" }));
    Rebuild();
    EXPECT_TRUE (Items().contains ("Third"));
    EXPECT_FALSE (Items().contains ("Second"));

    // A program item selects its program and shows its name.
    const int first = Items().indexOf ("First");
    ASSERT_GE (first, 0);
    Choose (ProgramListBox::firstProgramItem + first);
    EXPECT_EQ (sent(), Lines ({ "DT_PLUGIN_PROGRAM DF_SELECT int:" + juce::String (first) + " - -" }));
    ui.Run ([&] { EXPECT_EQ (box->GetShownText(), "First"); });

    // Remove takes the current preset away.
    const int count = Items().size();
    Choose (ProgramListBox::removePresetItem);
    EXPECT_EQ (sent(), Lines ({ "DT_PLUGIN_PROGRAM DF_REMOVE - - -" }));
    Rebuild();
    EXPECT_EQ (Items().size(), count - 1);
    EXPECT_FALSE (Items().contains ("First"));
}

// Message 7 carries an item: the list opens at it and the box selects it as a user's pick would,
// so the server loads that program; an index outside the list does nothing.
TEST_F (ProgramList, MessageSevenOpensTheListAtItsItemAndSelectsIt)
{
    AddSlot (std::make_unique<ProgramsPlugin> (juce::StringArray { "A", "B", "C" }));
    Rebuild();
    ui.RecordEveryCall();
    for (int outside : { -1, 3 })
        ui.Run ([&] { box->postMessage (new CustomMessage (ProgramListBox::showListAtItemMessage, outside, {})); });
    ui.Flush();
    ui.Run ([&] { EXPECT_FALSE (box->GetListWindow().IsOpen()); });
    EXPECT_TRUE (Only (ui.TakeServerCalls(), { "DF_SELECT" }).isEmpty());

    ui.Run ([&] { box->postMessage (new CustomMessage (ProgramListBox::showListAtItemMessage, 2, {})); });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_TRUE (box->GetListWindow().IsOpen());
        EXPECT_EQ (box->GetListWindow().GetList().GetCurrentRow(), 2);
        EXPECT_EQ (box->GetSelectedIndex(), 2);
        box->GetListWindow().Hide();
    });
    // The one change, then the box's own reads of the selection it caused.
    const auto selects = Only (ui.TakeServerCalls(), { "DF_SELECT" });
    ASSERT_FALSE (selects.isEmpty());
    EXPECT_EQ (selects[0], "DT_PLUGIN_PROGRAM DF_SELECT int:2 - -");
    for (int i = 1; i < selects.size(); ++i)
        EXPECT_EQ (selects[i], "DT_PLUGIN_PROGRAM DF_SELECT - - -");
    ui.Run ([&] { EXPECT_EQ (CallServerDirect (DT_PLUGIN_PROGRAM, DF_SELECT).GetInt(), 2); });
}
