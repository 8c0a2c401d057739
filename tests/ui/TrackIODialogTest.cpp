// The track I/O dialogs on the real server: what they read from the selected track when built,
// the toggles' rules, and the calls "Set" makes in order; Cancel writes nothing.

#include "tests/ui/UiHarness.h"

#include "engine/AudioInterfaceProcessor.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/UndoHistory.h"
#include "ui/CommonDialog.h"
#include "ui/DialogStack.h"
#include "ui/PropertiesDialog.h"

namespace
{
// The tests change the model directly under the server's lock, let a dialog read it through the
// server, and compare both the recorded calls and the model afterwards.
class TrackIODialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.AddTestHandlers ({ DF_ONSCREEN_QWERTY_MODE });
        auto& harness = ui.GetServer();
        song = harness.AddSong ("Song");
        for (auto* name : { "Lead", "Bass", "Pad", "Vocal" })
            tracks.push_back (harness.AddTrack (song, name));
        // Adding the tracks goes through the harness, while the kinds, the routing and the
        // selection are set on the model itself, so the lock is taken from here on.
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        for (int i = 0; i < 3; ++i)
            tracks[(size_t) i]->SetType (TrackData::instrumentKind);
        tracks[3]->SetType (TrackData::audioKind);
        // Pad feeds Bass, which gives the tests one instrument track that already sends somewhere.
        // Route takes no lock of its own; its callers hold it.
        Route (2, 1);
        song->SetSelectedChild (0);
    }

    void TearDown() override
    {
        // `results` is destroyed before `ui`, being declared after it, and an open dialog still
        // has it as its listener. Dialogs are therefore closed while both exist.
        ui.Run ([this] { ui.GetDialogs().CloseAllDialogs(); });
        ui.Flush();
    }

    /** The track's MIDI to the other (-1: nowhere); the model toggles a target set twice. */
    void Route (int from, int to)
    {
        // Clearing first makes the outcome independent of the earlier target: Route (2, 1) on a
        // track that already feeds track 1 leaves it at 1 instead of switching it off.
        tracks[(size_t) from]->SetOutputTrack (nullptr);
        if (to >= 0)
            tracks[(size_t) from]->SetOutputTrack (tracks[(size_t) to]);
    }

    void Select (int index)
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        song->SetSelectedChild (index);
    }

    // Builds the dialog on the message thread, where its constructor reads the selected track, so
    // the track must be prepared and selected before. The returned pointer is for use while the
    // dialog is open; after Set or Cancel the tests look only at `results` and the model.
    template <typename T>
    T* Open()
    {
        T* dialog = nullptr;
        ui.Run ([&] {
            dialog = new T();
            // The listener is attached before the dialog is shown, so no result can be missed.
            dialog->SetDialogListener (&results);
            ShowDialog (dialog);
        });
        ui.Flush();
        return dialog;
    }

    /** The calls that wrote a value (those with a second argument), in order. */
    juce::StringArray TakeWrites()
    {
        juce::StringArray writes;
        // A line reads "type function first second third", so word 3 is the second argument.
        // "DT_TRACK DF_OUTPUT_TARGET - int:-1 -" has "int:-1" there and is kept; a read has "-"
        // and is dropped.
        for (const auto& line : ui.TakeServerCalls())
            if (juce::StringArray::fromTokens (line, " ", {})[3] != "-")
                writes.add (line);
        return writes;
    }

    bool CanUndo() { return ui.GetServer().GetServer().GetUndoHistory()->CanUndo(); }

    UiHarness ui;
    DialogResults results;
    SongData* song = nullptr;
    // Filled in the order the tracks are added, so one number serves both as an index here and as
    // the song's child index in Select.
    std::vector<TrackData*> tracks;
};

// Reads a live control, so it is called from inside ui.Run.
juce::StringArray ItemsOf (const DropDownListBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.GetNumItems(); ++i)
        items.add (box.GetItemText (i));
    return items;
}

// Holds the reads as well as the writes that the MIDI dialog may cause; TakeWrites sorts the reads
// out.
const std::initializer_list<int> midiFunctions { DF_MIDI_INPUT_DEVICE_SLOT, DF_MIDI_INPUT_CHANNEL, DF_MIDI_OUTPUT_CHANNEL,
                                                 DF_OUTPUT_TARGET, DF_FIND_INDEX_BY_UID };
}

TEST_F (TrackIODialogs, ChannelsOneAndTenOpenOnAndSwitchingBothOffTurnsOmniOnAndSetsMaskZero)
{
    {
        // The braces release the lock before the dialog opens. Holding it while waiting for the
        // message thread could block both, since the dialog reads the server there.
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        // Bit n stands for channel n + 1: bits 0 and 9 give the mask 513, channels 1 and 10. The
        // output channel on the next line is stored as the number itself, so 4 is shown as "Output
        // Ch 4".
        tracks[0]->SetInputChannelFlags ((1 << 0) | (1 << 9));
        tracks[0]->SetOutputChannel (4);
        tracks[0]->SetInputDeviceSlot (2);
    }
    ui.RecordHandlers (midiFunctions);
    auto* dialog = Open<MidiTrackIODialog>();
    ui.Run ([&] {
        for (int channel = 1; channel <= 16; ++channel)
            EXPECT_EQ (dialog->GetChannelToggle (channel).getToggleState(), channel == 1 || channel == 10) << channel;
        EXPECT_FALSE (dialog->GetOmniToggle().getToggleState());
        EXPECT_EQ (dialog->GetForceOutputBox().GetSelectedText(), "Output Ch 4");
        EXPECT_EQ (dialog->GetInputDeviceBox().GetNumItems(), 5);
        EXPECT_EQ (dialog->GetInputDeviceBox().GetSelectedIndex(), 2);
        EXPECT_EQ (dialog->GetExternalOutputBox().GetSelectedText(), "Don't Send Notes Out");
        EXPECT_EQ (dialog->GetOkButton().getButtonText(), "Set");
    });
    EXPECT_EQ (TakeWrites(), juce::StringArray()) << "reading writes nothing";

    // Switching channel 1 off leaves channel 10, so Omni stays off. Only when the last channel
    // goes does Omni come on, and choosing channel 3 turns it off again.
    ui.Click (dialog->GetChannelToggle (1), { 5, 5 });
    ui.Run ([&] { EXPECT_FALSE (dialog->GetOmniToggle().getToggleState()) << "channel 10 is still on"; });
    ui.Click (dialog->GetChannelToggle (10), { 5, 5 });
    ui.Run ([&] { EXPECT_TRUE (dialog->GetOmniToggle().getToggleState()); });
    ui.Click (dialog->GetChannelToggle (3), { 5, 5 });
    ui.Run ([&] { EXPECT_FALSE (dialog->GetOmniToggle().getToggleState()); });
    ui.Click (dialog->GetOmniToggle(), { 5, 5 });
    ui.Run ([&] {
        EXPECT_FALSE (dialog->GetChannelToggle (3).getToggleState()) << "Omni clears every channel";
        EXPECT_TRUE (dialog->GetOmniToggle().getToggleState());
    });
    EXPECT_EQ (TakeWrites(), juce::StringArray()) << "nothing is written before Set";

    ui.ClickClosing (dialog->GetOkButton(), { 5, 5 });
    // Set sends the untouched values too: device slot 2 and output channel 4 are the ones prepared
    // above. The -1 is the track's own entry, meaning no target, and the input mask is 0 because
    // Omni was on at the end.
    EXPECT_EQ (TakeWrites(), juce::StringArray ({ "DT_TRACK DF_OUTPUT_TARGET - int:-1 -",
                                                  "DT_TRACK DF_MIDI_INPUT_DEVICE_SLOT - int:2 -",
                                                  "DT_TRACK DF_MIDI_INPUT_CHANNEL - int:0 -",
                                                  "DT_TRACK DF_MIDI_OUTPUT_CHANNEL - int:4 -",
                                                  "DT_TRACK_EXTERNAL DF_MIDI_OUTPUT_CHANNEL - int:0 -" }));
    // Set reports 1 to the listener; Cancel, in a later test, reports 0.
    EXPECT_EQ (results.results, juce::Array<int> ({ 1 }));
    // Safe to hold to the end of the body because nothing below waits for the message thread.
    // TearDown does, but it runs after this lock is gone.
    const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
    EXPECT_EQ (tracks[0]->GetInputChannelFlags(), 0);
    EXPECT_EQ (tracks[0]->GetOutputTrack(), nullptr) << "the track does not feed itself";
}

TEST_F (TrackIODialogs, SendToTrackOffersInstrumentTracksThatSendNowhereAndTheTrackItself)
{
    struct Case
    {
        const char* name;
        int selected;
        int target;          // -1: none
        juce::StringArray entries;
        juce::String chosenBefore;
        int choose;          // entry chosen before Set, -1: as opened
        juce::StringArray targetWrites;
        int targetAfter;     // index of the output track after Set, -1: none
    };
    // With Lead selected the list has Lead and Bass: Pad already sends to Bass, and Vocal is an
    // audio track. With Pad selected, Pad is listed too, as the track itself is offered even
    // though it sends. In the last case Vocal is the target but not an entry, so the box opens on
    // nothing and Set leaves the target alone.
    const Case cases[] = {
        { "no target opens on the track's own entry, which writes -1", 0, -1, { "1 : Lead", "2 : Bass" }, "1 : Lead", -1,
          { "DT_TRACK DF_OUTPUT_TARGET - int:-1 -" }, -1 },
        { "another entry writes that track's index", 0, -1, { "1 : Lead", "2 : Bass" }, "1 : Lead", 1,
          { "DT_TRACK DF_OUTPUT_TARGET - int:1 -" }, 1 },
        { "a sending track lists itself and opens on its target, which Set keeps", 2, 1, { "1 : Lead", "2 : Bass", "3 : Pad" },
          "2 : Bass", -1, {}, 1 },
        { "a target the list does not offer is not sent", 0, 3, { "1 : Lead", "2 : Bass" }, "", -1, {}, 3 },
    };
    ui.RecordHandlers ({ DF_OUTPUT_TARGET });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Select (c.selected);
        {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            // An earlier case leaves Lead sending to Bass. Without this reset Lead would be
            // missing from the list that Pad's case expects.
            Route (0, -1);
            Route (c.selected, c.target);
        }
        auto* dialog = Open<MidiTrackIODialog>();
        ui.Run ([&] {
            auto& box = dialog->GetSendToTrackBox();
            EXPECT_EQ (ItemsOf (box), c.entries);
            // An index below 0 means that no entry is selected, which the table writes as an empty
            // text.
            EXPECT_EQ (box.GetSelectedIndex() >= 0 ? box.GetSelectedText() : juce::String(), c.chosenBefore);
            if (c.choose >= 0)
                box.SetSelectedIndex (c.choose, true);
        });
        // Drops the calls recorded while opening and choosing, so that the next check sees those
        // of Set alone.
        ui.TakeCalls();
        ui.ClickClosing (dialog->GetOkButton(), { 5, 5 });
        EXPECT_EQ (TakeWrites(), c.targetWrites);
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        EXPECT_EQ (tracks[(size_t) c.selected]->GetOutputTrack(), c.targetAfter >= 0 ? tracks[(size_t) c.targetAfter] : nullptr);
    }
}

TEST_F (TrackIODialogs, CancelWritesNothingAndLeavesNoUndoPoint)
{
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        // Bit 4 is channel 5, a mask of 16. Clicking channel 7 below gives the dialog a change to
        // throw away, so an unchanged 16 afterwards proves that Cancel sent nothing.
        tracks[0]->SetInputChannelFlags (1 << 4);
    }
    ui.RecordHandlers (midiFunctions);
    // The state is compared with what it was before the dialog, because preparing the song may
    // already have left something to undo.
    const bool couldUndo = CanUndo();
    auto* dialog = Open<MidiTrackIODialog>();
    ui.Click (dialog->GetChannelToggle (7), { 5, 5 });
    ui.ClickClosing (dialog->GetCancelButton(), { 5, 5 });
    EXPECT_EQ (TakeWrites(), juce::StringArray());
    EXPECT_EQ (results.results, juce::Array<int> ({ 0 }));
    EXPECT_EQ (CanUndo(), couldUndo);
    const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
    EXPECT_EQ (tracks[0]->GetInputChannelFlags(), 1 << 4);
}

//==================================================================================================
namespace
{
/** The harness's device with seven inputs, of which the third to the seventh are active. */
bool OpenFiveInputsFromTheThird (UiHarness& ui)
{
    auto settings = ServerHarness::SteppedDevice();
    settings.numInputChannels = 7;
    auto& harness = ui.GetServer();
    if (! harness.OpenOfflineDevice (settings))
        return false;
    auto* engine = harness.GetServer().GetAudioEngine();
    // The channel numbers count from 0: inputs 2 to 6 are the third to the seventh, five in all.
    ui.Run ([&] { harness.GetServer().SetAudioDevice (settings.name, 2, 6, 0, 1, settings.bufferSize); });
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        juce::BigInteger active;
        ui.Run ([&] {
            // While the device is still opening, `active` stays empty. findNextSetBit then gives
            // -1, the test below fails and the loop tries again.
            if (auto* device = engine->GetCurrentDevice(); device != nullptr && ! engine->IsOpeningPending())
                active = device->getActiveInputChannels();
        });
        if (active.findNextSetBit (0) == 2 && active.getHighestBit() == 6)
            return true;
        // Sleeps on the test thread, leaving the message thread free to finish opening the device.
        // After ten seconds the function gives up and returns false, which the callers assert on.
        juce::Thread::sleep (20);
    }
    return false;
}
}

TEST_F (TrackIODialogs, FiveInputsFromTheThirdGiveTwoStereoPairsAndFiveMonoEntries)
{
    ASSERT_TRUE (OpenFiveInputsFromTheThird (ui));
    Select (3);
    struct Case { const char* name; int left, right; juce::String opened; int choose; juce::StringArray writes; };
    // `left` and `right` count within the active inputs, while the entries name the device's
    // channels from 1. With the third input first, 2 and 3 become "Stereo 5\6", and 1 twice
    // becomes "Mono 4". Entry 6 is "Mono 7", sent as 4 and 4. The last case is no neighbouring
    // pair, and its 5 lies beyond the five active inputs, 0 to 4.
    const Case cases[] = {
        { "a pair opens on its stereo entry", 2, 3, "Stereo 5\\6", 0,
          { "DT_TRACK DF_AUDIO_INPUT_LEFT - int:0 -", "DT_TRACK DF_AUDIO_INPUT_RIGHT - int:1 -" } },
        { "one channel opens on its mono entry; the fifth is only mono", 1, 1, "Mono 4", 6,
          { "DT_TRACK DF_AUDIO_INPUT_LEFT - int:4 -", "DT_TRACK DF_AUDIO_INPUT_RIGHT - int:4 -" } },
        { "inputs matching no entry open on none, and Set changes nothing", 2, 5, "", -1, {} },
    };
    ui.RecordHandlers ({ DF_AUDIO_INPUT_LEFT, DF_AUDIO_INPUT_RIGHT });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            tracks[3]->SetAudioInputChannelLeft (c.left);
            tracks[3]->SetAudioInputChannelRight (c.right);
        }
        auto* dialog = Open<AudioTrackIODialog>();
        ui.Run ([&] {
            auto& box = dialog->GetInputChannelBox();
            // Five inputs make the pairs 3 and 4, 5 and 6; the seventh has no partner and appears
            // as mono only.
            EXPECT_EQ (ItemsOf (box), juce::StringArray ({ "Stereo 3\\4", "Stereo 5\\6", "Mono 3", "Mono 4", "Mono 5", "Mono 6", "Mono 7" }));
            EXPECT_EQ (box.GetSelectedIndex() >= 0 ? box.GetSelectedText() : juce::String(), c.opened);
            if (c.choose >= 0)
                box.SetSelectedIndex (c.choose, true);
        });
        // Neither opening the dialog nor choosing an entry may write. Taking the list here also
        // empties it for the check after Set.
        EXPECT_EQ (TakeWrites(), juce::StringArray());
        ui.ClickClosing (dialog->GetOkButton(), { 5, 5 });
        EXPECT_EQ (TakeWrites(), c.writes);
    }
    const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
    EXPECT_EQ (tracks[3]->GetAudioInputChannelLeft(), 2) << "the last Set sent nothing";
}

TEST_F (TrackIODialogs, TheAudioDialogMatchesItsGolden)
{
    // The picture contains the input list, so the device has to be open with the same five
    // channels before the dialog is built.
    ASSERT_TRUE (OpenFiveInputsFromTheThird (ui));
    Select (3);
    auto* dialog = Open<AudioTrackIODialog>();
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (*dialog, "track_io_audio")); });
}

TEST_F (TrackIODialogs, TheMidiDialogMatchesItsGolden)
{
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        // Lights channels 1 and 10, so the picture shows toggles in both states.
        tracks[0]->SetInputChannelFlags ((1 << 0) | (1 << 9));
    }
    auto* dialog = Open<MidiTrackIODialog>();
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (*dialog, "track_io_midi")); });
}
