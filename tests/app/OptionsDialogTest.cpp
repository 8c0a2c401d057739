// The options dialog on the real server with the stepped offline device: what each page reads,
// what acts at once, what Ok writes (in order, through the real handlers, into options.xml) and
// that Escape writes none of it; the device lists; the MIDI boxes' exclusivity; the plug-in
// scans; a golden per page.

#include "tests/ui/UiHarness.h"

#include "app/AppState.h"
#include "engine/gui/AudioDeviceLists.h"
#include "app/FileHelpers.h"
#include "app/InterfaceScaler.h"
#include "app/OptionsData.h"
#include "app/OptionsDialog.h"
#include "engine/AudioInterfaceProcessor.h"
#include "server/DataTypes.h"
#include "plugins/PluginScanManager.h"
#include "plugins/ProcessNotification.h"
#include "app/WorkerThreadPool.h"
#include "tests/common/TestSupport.h"
#include "online/client/ClientServer.h"
#include "ui/DialogStack.h"
#include "ui/FileBrowserBig.h"
#include "ui/KnobFamily.h"
#include "ui/PropertiesDialog.h"
#include "ui/TextEditorControl.h"

namespace
{
// Gathers the texts in index order, so one comparison checks a list's content, order and length
// together.
juce::StringArray ItemsOf (const DropDownListBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.GetNumItems(); ++i)
        items.add (box.GetItemText (i));
    return items;
}

// Shared ground for the dialog tests: a harness with its server, a listener that collects dialog
// results, the scaler and a recording client. The tests act through `ui`, let `ui.Flush` finish
// the queued work, and only then look at the widgets, the options record or the recorded calls.
class Options : public ::testing::Test
{
protected:
    // The offline device is opened first, so a dialog finds a running engine. Recording is
    // switched on last, which keeps the calls made during this preparation out of a test's first
    // list.
    void SetUp() override
    {
        ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
        // Fixed names make the item numbers in the tests hold on any machine. A box puts its
        // "none" entry in front, so item 3 of an input box is "Pads".
        OptionsDialog::SetMidiDeviceProvider ([] (bool outputs) {
            return outputs ? juce::StringArray ("Synth Out", "Thru") : juce::StringArray ("Keys A", "Keys B", "Pads");
        });
        ui.Run ([&] {
            scaler = std::make_unique<InterfaceScaler>();
            client.RecordRequestsForTest();
            ClientServer::SetInstance (&client);
        });
        ui.RecordEveryCall();
    }

    // Undoes SetUp from the top down: dialogs a test left open are closed while the scaler and the
    // client still exist, and the flush lets that closing finish before either goes away.
    void TearDown() override
    {
        ui.Run ([&] {
            ui.GetDialogs().CloseAllDialogs();
        });
        ui.Flush();
        ui.Run ([&] {
            // The registered instance is a member of this fixture, so the pointer must be
            // withdrawn before the fixture is destroyed.
            ClientServer::SetInstance (nullptr);
            scaler.reset();
        });
        // The provider is static and would otherwise carry over into tests that run later in the
        // same process.
        OptionsDialog::SetMidiDeviceProvider ({});
    }

    // Shows a new dialog and returns it once its layout and first reads are done. `page` is the
    // dialog's own start number, not a tab index: 1 opens Audio, which is the third tab. The
    // results listener is attached before showing, so each close is noted in `results`. The tests
    // close the dialog and never delete it.
    OptionsDialog* Open (int page)
    {
        OptionsDialog* dialog = nullptr;
        ui.Run ([&] {
            dialog = new OptionsDialog (page);
            dialog->SetDialogListener (&results);
            ShowDialog (dialog);
        });
        ui.Flush();
        // Drops what the pages asked while they were being built, so that the next list taken
        // holds only the test's own actions.
        ui.TakeServerCalls();
        return dialog;
    }

    // Finds the tab by its caption, which keeps the tests independent of tab positions. A name
    // that matches no tab gives -1, and JUCE then selects no tab instead of reporting an error.
    void ShowPage (OptionsDialog& dialog, const juce::String& name)
    {
        ui.Run ([&] {
            auto& tabs = dialog.GetTabs();
            tabs.setCurrentTabIndex (tabs.getTabNames().indexOf (name));
        });
        ui.Flush();
    }

    /** A choice through the peer: a click on the box, then on the item in its list window. */
    void Choose (DropDownListBox& box, int item)
    {
        ui.Advance (1000); // past the list window's reopening block
        ui.Click (box, { box.getWidth() / 2, box.getHeight() - 5 });
        ui.Flush();
        auto& list = box.GetListWindow().GetList();
        juce::Point<int> at;
        ui.Run ([&] {
            ASSERT_TRUE (box.GetListWindow().isVisible());
            // The row is scrolled into view before its position is read. The position is relative
            // to the list's visible top left, so a row further down would otherwise give a point
            // outside the list.
            list.scrollToEnsureRowIsOnscreen (item);
            at = { 20, list.getRowPosition (item, true).getCentreY() };
        });
        ui.Press (list, at, juce::ModifierKeys::leftButtonModifier);
        ui.Release (list, at, juce::ModifierKeys::leftButtonModifier);
        ui.Flush();
        // A disabled row keeps the list open; the user then closes it with a click on the box.
        bool open = false;
        // Whether the list is still open is read after the flush, when a successful choice has had
        // time to close it.
        ui.Run ([&] { open = box.GetListWindow().isVisible(); });
        if (open)
            ui.Advance (1000), ui.Click (box, { box.getWidth() / 2, box.getHeight() - 5 });
        ui.Flush();
    }

    /** The calls that wrote something, in order: all but the reads of the pages' values and
        the questions every click and layout asks. */
    juce::StringArray Writes()
    {
        // These fields are both asked and set, so the name alone does not tell a read from a
        // write; the test further down looks at the value as well.
        static const juce::StringArray reads { "DF_LIST_SIZE", "DF_SIZE", "DF_NAME", "DF_MIDI_INPUT_DEVICE_NAME",
                                               "DF_MIDI_OUTPUT_DEVICE_NAME", "DF_VST_SCAN_DIRECTORY", "DF_AUDIO_DEVICE_NAME",
                                               "DF_ONSCREEN_QWERTY_MODE", "DF_FORCE_RIGHT_CLICK", "DF_LEARN_UI" };
        juce::StringArray writes;
        for (const auto& line : ui.TakeCalls())
        {
            // A line reads as type, field and three arguments, with "-" for an argument that is
            // not given. Most fields take an index first and the value second, so the value is
            // `words[3]`: "DT_GLOBAL DF_MIDI_INPUT_DEVICE_NAME int:1 - -" is a read and is
            // dropped, while the same line with "str:Pads" is kept. DF_ONSCREEN_QWERTY_MODE has no
            // index, so its value is `words[2]`. An empty string shows as "str:" and still counts
            // as a write. Lines such as DF_SAVE pass without arguments, because their field is not
            // in the list.
            const auto words = juce::StringArray::fromTokens (line, " ", {});
            if (line.startsWith ("DT_") && ! line.startsWith ("DT_DIALOG")
                && ! (reads.contains (words[1]) && words[2 + (words[1] == "DF_ONSCREEN_QWERTY_MODE" ? 0 : 1)] == "-"))
                writes.add (line);
        }
        // Taking the calls also empties the record, so each use of this helper covers only what
        // happened since the last one.
        return writes;
    }

    /** The engine has reopened a device after a change. */
    bool DeviceReopened()
    {
        // The engine is looked up once, but its state is asked anew on each turn of the wait.
        auto* engine = ui.GetServer().GetServer().GetAudioEngine();
        return WaitUntil ([&] {
            bool running = false;
            // The three conditions have to hold in the same look. A running device alone proves
            // nothing, since the old one may still run while the reopening is pending.
            ui.Run ([&] { running = engine->IsDeviceRunning() && ! engine->IsOpeningPending() && ! engine->IsSuspended(); });
            return running;
        });
    }

    // Null is possible when no device is chosen. Ask again after a reopening instead of keeping
    // the pointer.
    juce::AudioIODevice* Device() { return ui.GetServer().GetServer().GetAudioEngine()->GetCurrentDevice(); }

    UiHarness ui;
    // Collects the close codes of the dialogs shown by Open over the whole test, so a second
    // dialog appends to the first one's code.
    DialogResults results;
    std::unique_ptr<InterfaceScaler> scaler;
    // Registered as the client instance with its requests recorded, so a test can check that a
    // button did, or did not, cause one.
    ClientServer client;
};
}

TEST_F (Options, TheDialogOpensOnTheAskedPageWithTheTabsInOrder)
{
    // The start number follows its own scheme: 1 leads to Audio, while both 5 and 3 lead to
    // Interface.
    struct Case { int start; const char* page; };
    for (auto c : { Case { 5, "Interface" }, Case { 1, "Audio" }, Case { 3, "Interface" } })
    {
        auto* dialog = Open (c.start);
        ui.Run ([&] {
            EXPECT_EQ (dialog->GetTitle(), "Tinderbolt Settings");
            EXPECT_EQ (dialog->GetTabs().getTabNames(),
                       juce::StringArray ("Interface", "General", "Audio", "MIDI Input", "MIDI Output", "Plugins"));
            EXPECT_EQ (dialog->GetCurrentPageName(), c.page) << c.start;
            EXPECT_FALSE (dialog->GetCancelButton().isVisible());
            EXPECT_EQ (dialog->GetOkButton().getBounds(), dialog->GetCancelButton().getBounds()) << "Ok in Cancel's place";
            dialog->CloseDialog (0);
        });
        ui.Flush();
    }
}

// Runs the same page twice from known options, first leaving with Escape and then with Ok. The
// starting values differ from the choices made, so both "unchanged" and "changed" prove something.
TEST_F (Options, OkWritesWhatThePagesHoldInOrderAndEscapeWritesNone)
{
    auto& options = GetOptions();
    options.autosave_song = false;
    options.autosave_interval_time = 0;
    options.device_name = "Studio";
    const auto file = juce::File (GetUserDirectory()).getChildFile ("options.xml");
    // With the old file gone, its mere existence tells whether a save took place.
    file.deleteFile();

    // Escape: the choices are made, none is written.
    auto* dialog = Open (5);
    ShowPage (*dialog, "General");
    Choose (dialog->GetAutosaveBox(), 3);
    ui.Click (dialog->GetQwertyToggle(), { 5, 5 });
    ui.Run ([&] { dialog->GetDeviceNameEditor().SetText ("Stage"); });
    ui.KeyTo (*dialog, juce::KeyPress (juce::KeyPress::escapeKey));
    ui.Flush();
    // Escape closes with 0. The Ok further down adds 1 to the same list, hence the (0, 1) expected
    // there.
    EXPECT_EQ (results.results, juce::Array<int> (0));
    EXPECT_EQ (Writes(), juce::StringArray());
    EXPECT_FALSE (options.autosave_song.load());
    EXPECT_EQ (options.autosave_interval_time.load(), 0);
    EXPECT_EQ (options.device_name.Get(), "Studio");
    EXPECT_FALSE (file.exists());
    ui.Run ([&] { EXPECT_EQ (client.TakeRequests(), juce::StringArray()); });

    // Ok: every value, in the order of the apply step, then the two saves.
    dialog = Open (5);
    ShowPage (*dialog, "General");
    // The item number is not the stored value: item 3 is the five-minute entry, which sets
    // `autosave_song` to true and `autosave_interval_time` to 5.
    Choose (dialog->GetAutosaveBox(), 3);
    ui.Run ([&] {
        EXPECT_EQ (dialog->GetAutosaveBox().GetSelectedText(), "AutoSave After 5 Minutes of Inactivity");
        dialog->GetDeviceNameEditor().SetText ("  Stage ");
    });
    ShowPage (*dialog, "MIDI Input");
    // Only the second of the three boxes is changed, to "Pads". The other two must still be
    // written with their "none" text.
    Choose (dialog->GetMidiInputBox (1), 3);
    // Clears the calls of the choices above, so the list compared below holds what Ok alone did.
    ui.TakeServerCalls();
    ui.Click (dialog->GetOkButton(), { 5, 5 });
    ui.Flush();
    EXPECT_EQ (results.results, juce::Array<int> (0, 1));
    // Ok writes what the pages hold whether or not it was changed. An unused MIDI slot is sent as
    // the text its box shows, whereas an unused scan folder is sent as an empty string. The
    // autosave choice and the device name do not show up as calls; they are checked in the options
    // record below.
    const juce::StringArray expected {
        "DT_GLOBAL DF_ONSCREEN_QWERTY_MODE bool:false - -",
        "DT_GLOBAL DF_FOLLOW_PLAY_CURSOR - bool:false -",
        "DT_AUDIO_OUTPUT_DEVICE DF_COMMIT_CHANGE - - -",
        "DT_GLOBAL DF_MIDI_INPUT_DEVICE_NAME int:0 str:No MIDI Input Selected -",
        "DT_GLOBAL DF_MIDI_INPUT_DEVICE_NAME int:1 str:Pads -",
        "DT_GLOBAL DF_MIDI_INPUT_DEVICE_NAME int:2 str:No MIDI Input Selected -",
        "DT_GLOBAL DF_MIDI_OUTPUT_DEVICE_NAME int:0 str:No MIDI Output Selected -",
        "DT_GLOBAL DF_MIDI_OUTPUT_DEVICE_NAME int:1 str:No MIDI Output Selected -",
        "DT_GLOBAL DF_VST_SCAN_DIRECTORY int:0 str: -",
        "DT_GLOBAL DF_VST_SCAN_DIRECTORY int:1 str: -",
        "DT_GLOBAL DF_VST_SCAN_DIRECTORY int:2 str: -",
        "DT_GLOBAL DF_VST_SCAN_DIRECTORY int:3 str: -",
        "DT_VST_DIRECTORY DF_SAVE - - -",
        "DT_OPTIONS DF_SAVE - - -",
    };
    EXPECT_EQ (Writes(), expected);
    EXPECT_TRUE (options.autosave_song.load());
    EXPECT_EQ (options.autosave_interval_time.load(), 5);
    EXPECT_EQ (options.device_name.Get(), "Stage") << "trimmed";
    // Ok leaves exactly one request with the client, where Escape above left none.
    ui.Run ([&] { EXPECT_EQ (client.TakeRequests(), juce::StringArray ("36 |||")); });
    // Reading the file back shows that the values had reached the record before DF_SAVE wrote it:
    // the interval of 5 is already in the text.
    auto saved = juce::parseXML (file);
    ASSERT_NE (saved, nullptr) << "the options file is written";
    EXPECT_TRUE (file.loadFileAsString().contains ("<autosave_interval_time>5</autosave_interval_time>")) << file.loadFileAsString();
}

TEST_F (Options, ABlankDeviceNameDisablesOkUntilANameIsTyped)
{
    auto* dialog = Open (5);
    ShowPage (*dialog, "General");
    auto& editor = dialog->GetDeviceNameEditor();
    // The `true` makes the editor report the change as typing would. JUCE posts that report as a
    // message, so the button may be looked at only after the flush. Three spaces are used because
    // a name of blanks counts as no name.
    ui.Run ([&] { editor.GetEditor().setText ("   ", true); });
    ui.Flush();
    ui.Run ([&] { EXPECT_FALSE (dialog->GetOkButton().isEnabled()); });
    ui.Run ([&] { editor.GetEditor().setText ("Desk", true); });
    ui.Flush();
    ui.Run ([&] { EXPECT_TRUE (dialog->GetOkButton().isEnabled()); });
}

TEST_F (Options, TheAudioPageListsTheEnginesDevicesBufferSizesAndChannels)
{
    // Set before the dialog opens, because the latency label takes the value when the page is
    // built.
    GetOptions().audio_recording_latency_samples = 256;
    auto* dialog = Open (1);
    ui.Run ([&] {
        // A pointer and not a reference, because the box does not exist when the dialog is built
        // without its audio page.
        auto* deviceBox = dialog->GetDeviceBox();
        ASSERT_NE (deviceBox, nullptr);
        EXPECT_EQ (ItemsOf (*deviceBox), juce::StringArray ("Offline Audio Device", "No Audio Device Selected"));
        EXPECT_EQ (deviceBox->GetSelectedText(), "Offline Audio Device");
        EXPECT_EQ (ItemsOf (dialog->GetBufferSizeBox()),
                   juce::StringArray ("64 samples", "128 samples", "256 samples", "512 samples", "1024 samples", "2048 samples",
                                      "4096 samples", "8192 samples"));
        EXPECT_EQ (dialog->GetBufferSizeBox().GetSelectedText(), "512 samples");
        // Each item carries its number beside the text, so code that needs the size does not have
        // to parse "512 samples".
        EXPECT_EQ (dialog->GetBufferSizeBox().GetSelectedValue().GetInt(), 512);
        EXPECT_EQ (ItemsOf (dialog->GetLowInputBox()), juce::StringArray ("1 : Input 1", "2 : Input 2"));
        EXPECT_EQ (ItemsOf (dialog->GetHighOutputBox()), juce::StringArray ("1 : Output 1", "2 : Output 2"));
        // The texts count channels from 1 and the indices from 0. Low 0 and high 1 therefore cover
        // both channels of the device.
        EXPECT_EQ (dialog->GetLowInputBox().GetSelectedIndex(), 0);
        EXPECT_EQ (dialog->GetHighInputBox().GetSelectedIndex(), 1);
        EXPECT_EQ (dialog->GetHighOutputBox().GetSelectedIndex(), 1);
        EXPECT_EQ (dialog->GetLatencyLabel().getText(), "Recording Latency : 256 samples\nSample Rate : 44.1 kHz");
    });

    // "Play Audio" plays the engine's test tone; without a calibration window the button is off.
    ui.Run ([&] { EXPECT_FALSE (dialog->GetCalibrateButton().isEnabled()); });
    ui.TakeServerCalls();
    ui.Click (dialog->GetPlayAudioButton(), { 5, 5 });
    ui.Flush();
    EXPECT_TRUE (Writes().contains ("DT_GLOBAL DF_PLAY_TEST_SOUND - bool:true -"));
    ui.Run ([&] { EXPECT_TRUE (ui.GetServer().GetServer().GetAudioEngine()->IsTestToneOn()); });

    // The fillers ask the server in the order of their rules.
    ui.Run ([&] {
        DropDownListBox box;
        FillBufferSizeList (box);
        // One box is refilled by three fillers in turn, each replacing the items before it. The
        // last argument is the wanted selection, with -1 for none.
        FillInputDeviceList (box, unselectedChannelList, -1);
        EXPECT_EQ (box.GetSelectedIndex(), -1) << "the third mode selects nothing";
        // The page's own high output box stands at index 1 above, so a selection of 0 here can
        // come only from the argument.
        FillOutputDeviceList (box, highChannelList, 0);
        EXPECT_EQ (box.GetSelectedIndex(), 0) << "a given selection before the option";
    });
    const auto calls = ui.TakeServerCalls();
    juce::StringArray sizeCalls;
    for (const auto& c : calls)
        if (c.startsWith ("DT_BUFFER_SIZE") || c.startsWith ("DT_AUDIO_INPUT_DEVICE") || c.startsWith ("DT_AUDIO_OUTPUT_DEVICE"))
            sizeCalls.add (c);
    // Sixteen calls are expected. The buffer sizes take ten: the count, the current size, and one
    // for each of the 8 entries. Inputs and outputs take three each: the count and two names. The
    // assertion guards the fixed indices used below.
    ASSERT_GE (sizeCalls.size(), 16);
    EXPECT_EQ (sizeCalls[0], "DT_BUFFER_SIZE DF_LIST_SIZE - - -");
    EXPECT_EQ (sizeCalls[1], "DT_BUFFER_SIZE DF_SIZE - - -");
    EXPECT_EQ (sizeCalls[2], "DT_BUFFER_SIZE DF_SIZE int:0 - -");
    EXPECT_EQ (sizeCalls[9], "DT_BUFFER_SIZE DF_SIZE int:7 - -");
    // Cuts the joined list after the last buffer size and compares the whole rest, so a surplus
    // call or a changed order in the six channel calls fails too.
    EXPECT_EQ (sizeCalls.joinIntoString ("|").fromFirstOccurrenceOf ("int:7 - -|", false, false),
               "DT_AUDIO_INPUT_DEVICE DF_LIST_SIZE - - -|DT_AUDIO_INPUT_DEVICE DF_NAME int:0 - -|DT_AUDIO_INPUT_DEVICE DF_NAME int:1 - -"
               "|DT_AUDIO_OUTPUT_DEVICE DF_LIST_SIZE - - -|DT_AUDIO_OUTPUT_DEVICE DF_NAME int:0 - -"
               "|DT_AUDIO_OUTPUT_DEVICE DF_NAME int:1 - -");
}

TEST_F (Options, AnotherDeviceStartsOnTheFirstChannelsWhileTheSameDeviceKeepsTheChosenRanges)
{
    auto* dialog = Open (1);

    // The same device with another buffer size and the second input alone: the ranges hold.
    ui.Run ([&] { dialog->GetLowInputBox().SetSelectedIndex (1, true); });
    ui.Flush();
    ASSERT_TRUE (DeviceReopened());
    // Index 2 is "256 samples" in the list 64, 128, 256. The device must come back with the new
    // size and still have the input range set before.
    ui.Run ([&] { dialog->GetBufferSizeBox().SelectValue (ServerValue::FromInt (256)); dialog->GetBufferSizeBox().SetSelectedIndex (2, true); });
    ui.Flush();
    ASSERT_TRUE (DeviceReopened());
    ui.Run ([&] {
        auto* device = Device();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);
        // Bit n of the mask stands for channel n counted from 0: the input range 1 to 1 gives
        // 0b10, the output range 0 to 1 gives 0b11.
        EXPECT_EQ (device->getActiveInputChannels().toInteger(), 0b10) << "low input moved up to the second";
        EXPECT_EQ (device->getActiveOutputChannels().toInteger(), 0b11);
        EXPECT_EQ (GetOptions().audio_device_name.Get(), "Offline Audio Device");
    });

    // Setting "Low Output" above "High Output" moves the high end up before the device reopens.
    ui.Run ([&] { dialog->GetHighOutputBox().SetSelectedIndex (0, true); });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_EQ (dialog->GetLowOutputBox().GetSelectedIndex(), 0) << "the low end follows a high end below it";
        dialog->GetLowOutputBox().SetSelectedIndex (1, true);
    });
    ui.Flush();
    ui.Run ([&] { EXPECT_EQ (dialog->GetHighOutputBox().GetSelectedIndex(), 1); });
    ASSERT_TRUE (DeviceReopened());
    ui.Run ([&] { EXPECT_EQ (Device()->getActiveOutputChannels().toInteger(), 0b10); });

    // A device other than the stored one: input 0..0 and output 0..1 whatever the boxes hold.
    ui.Run ([&] { dialog->CloseDialog (0); });
    ui.Flush();
    // Changed between two dialogs, because the page compares the chosen device with the stored
    // name. A name no device has makes the next choice count as a different device.
    GetOptions().audio_device_name = "Another Card";
    dialog = Open (1);
    ui.Run ([&] {
        EXPECT_EQ (dialog->GetDeviceBox()->GetSelectedText(), "No Audio Device Selected") << "the stored card is not here";
        // Without the notification the boxes change but the device stays as it is. They hold 1..1
        // at the moment the device is chosen, a range that would give the mask 0b10 if it were
        // used.
        dialog->GetLowInputBox().SetSelectedIndex (1, false);
        dialog->GetHighInputBox().SetSelectedIndex (1, false);
        dialog->GetDeviceBox()->SetSelectedIndex (0, true);
    });
    ui.Flush();
    ASSERT_TRUE (DeviceReopened());
    ui.Run ([&] {
        // 0b01 is input 0 alone, so the range in the boxes was set aside for the starting one.
        EXPECT_EQ (Device()->getActiveInputChannels().toInteger(), 0b01);
        EXPECT_EQ (Device()->getActiveOutputChannels().toInteger(), 0b11);
        EXPECT_EQ (GetOptions().audio_device_name.Get(), "Offline Audio Device");
    });
}

TEST_F (Options, NoAudioDeviceSendsAnEmptyNameAndTintsTheDeviceBox)
{
    auto* dialog = Open (1);
    ShowPage (*dialog, "Audio");
    juce::Colour before, after;
    // The same pixel is sampled before and after the choice, so the test need not know the normal
    // colour of the box.
    ui.Run ([&] { before = UiHarness::Snapshot (*dialog->GetDeviceBox()).getPixelAt (4, dialog->GetDeviceBox()->getHeight() / 2); });
    Choose (*dialog->GetDeviceBox(), 1);
    ui.Run ([&] {
        EXPECT_EQ (dialog->GetDeviceBox()->GetSelectedText(), "No Audio Device Selected");
        // The engine may either drop its device or keep a closed one; both count as having none.
        EXPECT_EQ (Device() == nullptr || ! Device()->isOpen(), true) << "the device is closed, none opens";
        EXPECT_FALSE (ui.GetServer().GetServer().GetAudioEngine()->IsOpeningPending());
        // The stored name is empty and not the "No Audio Device Selected" text that the box shows.
        EXPECT_EQ (GetOptions().audio_device_name.Get(), "");
        after = UiHarness::Snapshot (*dialog->GetDeviceBox()).getPixelAt (4, dialog->GetDeviceBox()->getHeight() / 2);
    });
    EXPECT_NE (before, after) << "tinted";
    // Asks only for clearly more red than green, by over 40 of 255 levels, which leaves room for
    // changes to the exact tint.
    EXPECT_GT (after.getRed(), after.getGreen() + 40) << "in the warning colour";
}

TEST_F (Options, EveryMidiBoxCanReturnToNoneWhileAChosenDeviceIsGreyedInTheOthers)
{
    // Stored before the dialog opens, so the second box starts on "Keys B" and the other two on
    // "none".
    GetOptions().midi_input_device_names.Set (1, "Keys B");
    auto* dialog = Open (5);
    ShowPage (*dialog, "MIDI Input");
    // Reads all the boxes at once, because a step must change its own box and leave the others as
    // they were.
    auto selected = [&] {
        juce::StringArray texts;
        ui.Run ([&] {
            for (int slot = 0; slot < dialog->GetNumMidiInputBoxes(); ++slot)
                texts.add (dialog->GetMidiInputBox (slot).GetSelectedText());
        });
        return texts;
    };
    ui.Run ([&] {
        ASSERT_EQ (dialog->GetNumMidiInputBoxes(), 3);
        EXPECT_EQ (ItemsOf (dialog->GetMidiInputBox (0)), juce::StringArray ("No MIDI Input Selected", "Keys A", "Keys B", "Pads"));
        EXPECT_EQ (dialog->GetMidiInputBox (0).getName(), "MIDI Input 1");
        auto& first = dialog->GetMidiInputBox (0);
        EXPECT_EQ (dialog->GetMidiInputBox (1).getY(), first.getY()) << "two boxes a row";
        EXPECT_GE (dialog->GetMidiInputBox (2).getY(), first.getBottom()) << "the third on the next row";
        ASSERT_EQ (dialog->GetNumMidiOutputBoxes(), 2);
        EXPECT_EQ (dialog->GetMidiOutputBox (1).getName(), "Midi Output 2");
        EXPECT_EQ (ItemsOf (dialog->GetMidiOutputBox (0)), juce::StringArray ("No MIDI Output Selected", "Synth Out", "Thru"));
    });
    EXPECT_EQ (selected(), juce::StringArray ("No MIDI Input Selected", "Keys B", "No MIDI Input Selected"));

    // Rows chosen through the list window: a device another box holds cannot be picked; "none"
    // always can, in any number of boxes.
    struct Step { int slot, item; const char* after[3]; };
    // Items are 0 for none, 1 "Keys A", 2 "Keys B" and 3 "Pads". Step one fails, since slot 1
    // holds "Keys B"; step two takes the free "Keys A"; step three fails, since slot 0 now holds
    // it. The next two steps return slots 0 and 1 to none, after which slot 2 can take "Keys B".
    // This shows that the greying is lifted once a device is released. The steps build on each
    // other and cannot be reordered.
    const Step steps[] = {
        { 0, 2, { "No MIDI Input Selected", "Keys B", "No MIDI Input Selected" } },
        { 0, 1, { "Keys A", "Keys B", "No MIDI Input Selected" } },
        { 2, 1, { "Keys A", "Keys B", "No MIDI Input Selected" } },
        { 0, 0, { "No MIDI Input Selected", "Keys B", "No MIDI Input Selected" } },
        { 1, 0, { "No MIDI Input Selected", "No MIDI Input Selected", "No MIDI Input Selected" } },
        { 2, 2, { "No MIDI Input Selected", "No MIDI Input Selected", "Keys B" } },
    };
    for (const auto& step : steps)
    {
        Choose (dialog->GetMidiInputBox (step.slot), step.item);
        EXPECT_EQ (selected(), juce::StringArray (step.after[0], step.after[1], step.after[2]))
            << "slot " << step.slot << " item " << step.item;
    }

    ui.TakeServerCalls();
    ui.Click (dialog->GetOkButton(), { 5, 5 });
    ui.Flush();
    juce::StringArray names;
    for (const auto& c : ui.TakeServerCalls())
        if (c.contains ("DF_MIDI_INPUT_DEVICE_NAME"))
            names.add (c);
    // Each slot is sent with its own index, the empty ones too, so that "none" replaces the "Keys
    // B" stored for slot 1 before. The chosen device stays in slot 2 and does not move up.
    EXPECT_EQ (names, juce::StringArray ("DT_GLOBAL DF_MIDI_INPUT_DEVICE_NAME int:0 str:No MIDI Input Selected -",
                                         "DT_GLOBAL DF_MIDI_INPUT_DEVICE_NAME int:1 str:No MIDI Input Selected -",
                                         "DT_GLOBAL DF_MIDI_INPUT_DEVICE_NAME int:2 str:Keys B -"));
}

TEST_F (Options, TheInterfacePageActsAtOnceAndASliderReleasedOnTheCurrentScaleChangesNothing)
{
    auto& options = GetOptions();
    // Both values are fixed before the dialog opens: the label must start at 100%, and colour mode
    // 0 makes the later switch to 1 visible.
    options.ui_scale = 1.0;
    options.interface_color_mode = 0;
    auto* dialog = Open (5);
    auto& slider = dialog->GetScaleSlider();
    ui.Run ([&] { EXPECT_EQ (slider.GetLabelText(), "Window Scale Factor 100%"); });

    // A press and release without a drag lands on the current scale: nothing is set or saved.
    const juce::Point<int> middle { 5, 5 };
    ui.Press (slider, middle, juce::ModifierKeys::leftButtonModifier);
    ui.Release (slider, middle, juce::ModifierKeys::leftButtonModifier);
    ui.Flush();
    EXPECT_EQ (Writes(), juce::StringArray());
    EXPECT_EQ (options.ui_scale.load(), 1.0);

    // A drag to the right relabels while dragging, then sets the scale and saves the options.
    ui.Press (slider, middle, juce::ModifierKeys::leftButtonModifier);
    ui.Drag (slider, middle.translated (60, 0));
    juce::String dragging;
    // Read between drag and release, while the scale is only previewed. The check below demands
    // that the preview equals the scale applied on release, so 1.25 would have to read 125%.
    ui.Run ([&] { dragging = slider.GetLabelText(); });
    ui.Release (slider, middle.translated (60, 0), juce::ModifierKeys::leftButtonModifier);
    ui.Flush();
    EXPECT_NE (dragging, "Window Scale Factor 100%");
    EXPECT_GT (options.ui_scale.load(), 1.0);
    EXPECT_EQ (dragging, "Window Scale Factor " + juce::String (juce::roundToInt (options.ui_scale.load() * 100.0)) + "%");
    EXPECT_EQ (Writes(), juce::StringArray ("DT_OPTIONS DF_SAVE - - -"));
    // A scale update still waiting in the scaler is carried out here, before a fresh dialog is
    // opened for the boxes.
    ui.Run ([&] { scaler->FlushUpdate(); });
    ui.Flush();

    // The boxes: each choice acts at once, through the server or the options.
    struct Case { DropDownListBox& (OptionsDialog::*box)(); int item; const char* call; };
    dialog = Open (5);
    // The item is not always the stored number. Item 3 of the scroller box stands for 512 samples
    // per peak, and item 0 of the colour box for mode 1; both are checked after the loop.
    const Case cases[] = {
        { &OptionsDialog::GetClipDrawModeBox, 1, "DT_CLIP_PATTERN DF_DRAW_MODE int:1 - -" },
        { &OptionsDialog::GetMiniPatternColourBox, 1, "DT_GLOBAL DF_DRAW_MODE int:1 - -" },
        { &OptionsDialog::GetWaveScrollerSpeedBox, 3, nullptr },
        { &OptionsDialog::GetColourModeBox, 0, nullptr },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] { (dialog->*c.box)().SetSelectedIndex (c.item, true); });
        ui.Flush();
        EXPECT_EQ (Writes(), c.call != nullptr ? juce::StringArray (c.call) : juce::StringArray()) << c.item;
    }
    EXPECT_EQ (options.wave_scroller_samples_per_peak.load(), 512);
    EXPECT_EQ (options.interface_color_mode.load(), 1) << "Day";
}

TEST_F (Options, ScansNeedAUsableFolderAndAFullScanAsksFirst)
{
    // The real scan job with the real scanner, over an empty plug-in folder.
    WorkerThreadPool pool ("options scan pool");
    PluginScanManager::Settings settings;
    settings.scanner64Path = TINDERBOLT_SCANNER64;
    // The added id gives each run a record name of its own.
    settings.recordName = "Tinderbolt options scan " + ProcessNotification::MakeEventId();
    settings.pool = &pool;
    CreatePluginScanManager (settings);
    auto scanStarts = [&] {
        // A job must end before the next click can start one.
        for (int i = 0; i < 1000 && GetPluginScanManager()->IsScanning(); ++i)
            juce::Thread::sleep (10);
        juce::StringArray starts;
        for (const auto& line : Writes())
            if (line.startsWith ("DT_PLUGIN_LIST"))
                starts.add (line);
        return starts;
    };

    auto* dialog = Open (5);
    ShowPage (*dialog, "Plugins");
    ui.Run ([&] {
        EXPECT_NE (dynamic_cast<FileDirectoryControl*> (&dialog->GetVstFolder (3)), nullptr);
        // JUCE delivers triggerClick through the message queue, so the effect is there only after
        // the flush.
        dialog->GetScanForNewButton().triggerClick();
    });
    ui.Flush();
    // Gives the title and text of the message on top, joined by a colon, or an empty string when
    // the top is the options dialog itself. A message without a title therefore starts with the
    // colon.
    auto topDialog = [&] {
        juce::String text;
        ui.Run ([&] {
            if (auto* top = ui.GetDialogs().GetTop())
                if (auto* message = dynamic_cast<OkCancelDialog*> (&top->GetDialog()); message != nullptr && &top->GetDialog() != dialog)
                    text = message->GetTitle() + ":" + message->GetMessageLabel().getText();
        });
        return text;
    };
    EXPECT_EQ (topDialog(), ":Choose a VST Plugin Directory!");
    EXPECT_EQ (scanStarts(), juce::StringArray());
    ui.Run ([&] { ui.GetDialogs().GetTop()->GetDialog().CloseDialog (1); });
    ui.Flush();

    // With an existing folder: a scan of new plug-ins at once; a full scan after the warning's Ok,
    // which first empties and stores the list.
    TempFolder plugins;
    // Only the second folder field is filled: one usable folder is enough, even if it is not the
    // first.
    ui.Run ([&] { dialog->GetVstFolder (1).SetPath (plugins.Get().getFullPathName()); });
    ui.TakeServerCalls();
    ui.Run ([&] { dialog->GetScanForNewButton().triggerClick(); });
    ui.Flush();
    const auto calls = ui.TakeCalls();
    EXPECT_TRUE (calls.contains ("DT_GLOBAL DF_VST_SCAN_DIRECTORY int:1 str:" + plugins.Get().getFullPathName() + " -"));
    // A missing line has the index -1, which would pass as "earlier". That is why the folder line
    // is first checked for presence; a missing build line makes this comparison fail by itself.
    EXPECT_LT (calls.indexOf ("DT_GLOBAL DF_VST_SCAN_DIRECTORY int:1 str:" + plugins.Get().getFullPathName() + " -"),
               calls.indexOf ("DT_PLUGIN_LIST DF_BUILD_VST_SCAN_LIST bool:false - -"))
        << "the folders are stored before the list is built";
    // The result is not needed. The call waits for the running job and empties the record, so the
    // full scan below starts from a clean state.
    scanStarts();

    // A full scan builds its list with true, where the scan for new plug-ins above sent false, and
    // it alone removes and saves the stored list.
    const juce::StringArray fullScan { "DT_PLUGIN_LIST DF_BUILD_VST_SCAN_LIST bool:true - -", "DT_PLUGIN_LIST DF_REMOVE_ALL - - -",
                                       "DT_PLUGIN_LIST DF_SAVE - - -" };
    // 0 declines the warning and must leave no plug-in list call at all; 1 accepts it.
    for (int answer : { 0, 1 })
    {
        ui.Run ([&] { dialog->GetRescanAllButton().triggerClick(); });
        ui.Flush();
        EXPECT_TRUE (topDialog().startsWith ("Warning:Doing a full scan can take several minutes"));
        ui.Run ([&] { ui.GetDialogs().GetTop()->GetDialog().CloseDialog (answer); });
        ui.Flush();
        EXPECT_EQ (scanStarts(), answer == 1 ? fullScan : juce::StringArray()) << answer;
    }
    // The manager was given the address of `pool`, a local of this test, so it has to go before
    // the pool does.
    DeletePluginScanManager();
}

TEST_F (Options, LoadedAsAReWireDeviceTheDialogHasNoDevicePagesAndOkSkipsThem)
{
    // The flag is global to the program and has to be set before the dialog is built, because the
    // set of tabs depends on it. Page 1 is asked for on purpose: with no Audio tab the dialog
    // falls back to Interface.
    SetLoadedAsRewireDevice (true);
    auto* dialog = Open (1);
    ui.Run ([&] {
        EXPECT_EQ (dialog->GetTabs().getTabNames(), juce::StringArray ("Interface", "General", "Plugins"));
        EXPECT_EQ (dialog->GetCurrentPageName(), "Interface");
        EXPECT_EQ (dialog->GetDeviceBox(), nullptr);
    });
    ui.Click (dialog->GetOkButton(), { 5, 5 });
    ui.Flush();
    // "DEVICE" occurs in the types of the audio calls and in the fields of the MIDI names, so one
    // word covers the pages left out.
    for (const auto& call : Writes())
        EXPECT_FALSE (call.contains ("DEVICE")) << call;
    SetLoadedAsRewireDevice (false);

    // The channel lists of a ReWire device are its 64 channels.
    SetLoadedAsRewireDevice (true);
    ui.Run ([&] {
        DropDownListBox box;
        FillInputDeviceList (box, lowChannelList, 0);
        EXPECT_EQ (box.GetNumItems(), 64);
        EXPECT_EQ (box.GetItemText (63), "Rewire Ch 64");
    });
    SetLoadedAsRewireDevice (false);
}

TEST_F (Options, EachPageMatchesItsGolden)
{
    auto* dialog = Open (5);
    // One dialog serves all the pages. The caption gives the image name: "MIDI Input" becomes
    // "options_midi_input".
    for (auto* page : { "Interface", "General", "Audio", "MIDI Input", "MIDI Output", "Plugins" })
    {
        ShowPage (*dialog, page);
        ui.Run ([&] {
            EXPECT_TRUE (UiHarness::MatchesGolden (*dialog, "options_" + juce::String (page).toLowerCase().replace (" ", "_")));
        });
    }
}

TEST_F (Options, TheCalibrationWindowsReportRebuildsTheLatencyAndADeviceReloadRefillsThePage)
{
    // The calibration window's subsystem installs its opener; here a plain dialog stands for it.
    OptionsDialog::SetCalibrationOpener ([] (ModalDialogListener& listener) {
        auto* window = new OkDialog ("Calibrating", "Recording Calibration");
        window->SetDialogListener (&listener);
        ShowDialog (window);
    });
    GetOptions().audio_recording_latency_samples = 100;
    auto* dialog = Open (1);
    ui.Run ([&] { EXPECT_TRUE (dialog->GetCalibrateButton().isEnabled()); });
    ui.Click (dialog->GetCalibrateButton(), { 5, 5 });
    ui.Flush();
    // The option changes while the window is open, yet the label must keep saying 100. Only the
    // window's closing report makes the page read the value again and show 321.
    GetOptions().audio_recording_latency_samples = 321;
    ui.Run ([&] {
        EXPECT_TRUE (dialog->GetLatencyLabel().getText().startsWith ("Recording Latency : 100 samples"));
        ui.GetDialogs().GetTop()->GetDialog().CloseDialog (1);
    });
    ui.Flush();
    ui.Run ([&] { EXPECT_TRUE (dialog->GetLatencyLabel().getText().startsWith ("Recording Latency : 321 samples")); });
    // The opener is static; left in place, it would enable the button in the test that expects it
    // to be off.
    OptionsDialog::SetCalibrationOpener ({});

    // The engine's reload of its device refills the channel lists from the server.
    ASSERT_TRUE (ui.GetServer().OpenOfflineDevice ([] {
        auto settings = ServerHarness::SteppedDevice();
        settings.numInputChannels = 4;
        return settings;
    }()));
    ui.Flush();
    ui.Run ([&] {
        // Nothing on the page was touched, so four entries can come only from the page's answer to
        // the engine's reload.
        EXPECT_EQ (ItemsOf (dialog->GetLowInputBox()), juce::StringArray ("1 : Input 1", "2 : Input 2", "3 : Input 3", "4 : Input 4"));
    });
}
