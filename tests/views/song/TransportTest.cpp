// The transport bar of the song screen on a real window and the real server: which buttons
// fit at which width, the transport control's widths, the save button's texts, the play, stop
// and record buttons' calls and looks, the tempo text and the menus.

#include "tests/views/song/SongFrameFixture.h"

#include "app/DrawingHelpers.h"
#include "app/FileHelpers.h"
#include "app/SchemePalette.h"
#include "app/SkinInstaller.h"
#include "tests/common/TestSupport.h"
#include "engine/OfflineAudioIODevice.h"
#include "model/RackData.h"
#include "tests/common/AllocationCounter.h"
#include "model/SignalChainData.h"
#include "model/StreamProcessorData.h"
#include "plugins/PluginInstanceHolder.h"
#include "tests/model/GeneratedSong.h"
#include "app/OptionsData.h"
#include "ui/DialogStack.h"
#include "ui/MiniGameLauncher.h"
#include "ui/PopupWindow.h"

#include <cmath>

namespace
{
using Mods = juce::ModifierKeys;

// Clicks and resizes the song screen's transport bar and checks the server calls it sends, the
// state its buttons then show and where they are laid out. A typical test empties the call log,
// clicks, reads the log back through CallsOf or PressCallsOf, and calls Deliver so that the
// widgets catch up with the server before their looks are checked. Reading the log empties it, so
// a check sees just the calls made since the last reading. Tests that need the song to move open
// an offline device first and step it with RunBlocks.
class Transport : public SongFrameTest
{
protected:
    TransportView& Bar() { return view->transportView; }
    TransportControl& Control() { return view->transportView.transportControl; }

    /** The ids and enabled flags of the shared popup's rows, then closes it. */
    juce::StringArray TakeMenu()
    {
        juce::StringArray rows;
        // A normal row becomes "id text" and a separator becomes "-". The early return leaves only
        // the lambda, so the caller gets an empty list when no popup is showing. Hiding the popup
        // at the end lets a test open the next menu from a clean start.
        ui.Run ([&] {
            auto* popup = PopupWindow::GetShared();
            if (popup == nullptr || ! popup->isVisible())
                return;
            for (int i = 0; i < popup->GetNumRows(); ++i)
                if (auto* row = popup->GetRow (i))
                    rows.add (row->IsSeparator() ? juce::String ("-") : juce::String (row->GetItemId()) + " " + row->GetText());
            popup->Hide();
        });
        return rows;
    }

    /** The calls with the function, in order. */
    juce::StringArray CallsOf (const juce::String& function)
    {
        juce::StringArray kept;
        // A logged line reads "DT_SONG DF_PLAY - bool:true -", so token 1 is the function.
        // Comparing the whole token keeps DF_PLAY_START_RESET out of a search for DF_PLAY. Taking
        // the calls empties the log, including the lines that are not kept.
        for (const auto& line : ui.TakeServerCalls())
            if (juce::StringArray::fromTokens (line, " ", {})[1] == function)
                kept.add (line);
        return kept;
    }
    /** A press's own calls of the function: the read before its first setter, and the setter;
        what the relayouts after it read is left out. */
    juce::StringArray PressCallsOf (const juce::String& function)
    {
        const auto all = CallsOf (function);
        // A setter is known by its "bool:" value, and the line before it is taken as the read.
        // Starting at 1 keeps i - 1 in range, so a setter that comes first with no read before it
        // is not matched. With no match the result is empty and the caller's comparison fails.
        for (int i = 1; i < all.size(); ++i)
            if (all[i].contains ("bool:"))
                return juce::StringArray (all[i - 1], all[i]);
        return {};
    }
};

} // namespace

TEST_F (Transport, TheControlIsFiveFourElevenOrTwelveButtonsWide)
{
    struct Case
    {
        bool extended, clipView;
        int buttons;
        juce::StringArray shown;
    };
    // At 65 pixels a button the widths are 325, 260, 715 and 780. The clip view drops return to
    // zero from the short bar. In the extended bar it drops return to zero and loop and gains
    // record clips to timeline, so 12 - 2 + 1 = 11.
    const Case cases[] = {
        { false, false, 5, { "ReturnTransportToZeroButton", "RecordButton", "PlayButton", "StopButton", "ExtendedTransportButton" } },
        { false, true, 4, { "RecordButton", "PlayButton", "StopButton", "ExtendedTransportButton" } },
        { true, true, 11, { "RecordButton", "PlayButton", "StopButton", "MetronomeButton", "BpmButton", "GridButton",
                            "ScaleLockButton", "SwingButton", "FreezeButton", "RecordClipsToTimelineButton",
                            "ExtendedTransportButton" } },
        { true, false, 12, { "ReturnTransportToZeroButton", "RecordButton", "PlayButton", "StopButton", "LoopButton",
                             "MetronomeButton", "BpmButton", "GridButton", "ScaleLockButton", "SwingButton", "FreezeButton",
                             "ExtendedTransportButton" } },
    };
    for (const auto& c : cases)
    {
        // The view is picked by setting the wanted view's flag to true, not by clearing the other
        // one. Both settings go in before Deliver, so the control is measured with the view and
        // the extension already in place.
        Set (DT_SONG, c.clipView ? DF_SHOW_CLIP_VIEW : DF_SHOW_TIMELINE_VIEW, true);
        Set (DT_SONG, DF_SHOW_EXTENDED_TRANSPORT, c.extended);
        Deliver();
        ui.Run ([&] {
            auto& t = Control();
            EXPECT_EQ (t.GetTransportWidth(), c.buttons * 65) << c.buttons;
            EXPECT_EQ (t.getWidth(), c.buttons * 65) << c.buttons;
            EXPECT_EQ (t.IsExtended(), c.extended) << c.buttons;
            // Left to right, each directly after the one before.
            std::vector<std::pair<int, juce::Component*>> byX;
            for (auto* child : t.getChildren())
                if (child->isVisible())
                    byX.emplace_back (child->getX(), child);
            // The child order says nothing about position, so the visible buttons are sorted by x.
            // The running x then has to match each one exactly, and a gap or an overlap of a
            // single pixel fails.
            std::sort (byX.begin(), byX.end());
            juce::StringArray order;
            int x = 0;
            for (auto& [at, child] : byX)
            {
                EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (x, 0, 65, 40)) << child->getName().toRawUTF8();
                x += 65;
                order.add (child->getName());
            }
            EXPECT_EQ (order, c.shown) << c.buttons;
        });
    }
}

// The bar is resized directly, without resizing the window, so each width is laid out on its own.
// The positions are checked for hidden buttons too: at 450 the toolbox is not shown, yet its right
// edge must still be 444.
TEST_F (Transport, NarrowBarsHideTheLogoFirstThenSaveAndShareThenTheRightGroup)
{
    struct Case
    {
        int width;
        bool logo, save, share, undo, switchView, toolbox;
    };
    // Each width loses what the wider ones lost and something more: the logo at 900, save, share,
    // undo and redo at 600, the view switch at 520 and the toolbox at 450. Undo and redo share one
    // flag because they must come and go together.
    const Case cases[] = {
        { 1280, true, true, true, true, true, true },
        { 900, false, true, true, true, true, true },
        { 600, false, false, false, false, true, true },
        { 520, false, false, false, false, false, true },
        { 450, false, false, false, false, false, false },
    };
    for (const auto& c : cases)
    {
        // setBounds lays the bar out by itself only when the size changes, so resized is also
        // called by hand in case the bar already has this width.
        ui.Run ([&] { Bar().setBounds (0, 0, c.width, 46); Bar().resized(); });
        ui.Run ([&] {
            auto& bar = Bar();
            EXPECT_EQ (bar.logo.isVisible(), c.logo) << c.width;
            EXPECT_EQ (bar.saveButton.isVisible(), c.save) << c.width;
            EXPECT_EQ (bar.shareButton.isVisible(), c.share) << c.width;
            EXPECT_EQ (bar.undoButton.isVisible(), c.undo) << c.width;
            EXPECT_EQ (bar.redoButton.isVisible(), c.undo) << c.width;
            EXPECT_EQ (bar.switchViewButton.isVisible(), c.switchView) << c.width;
            EXPECT_EQ (bar.toolboxButton.isVisible(), c.toolbox) << c.width;
            // The right group sits against the right edge, the toolbox 2b in.
            EXPECT_EQ (bar.toolboxButton.getRight(), c.width - 6) << c.width;
            EXPECT_EQ (bar.undoButton.getRight(), bar.redoButton.getX()) << c.width;
            // With the logo the control starts at 65 + 139 + 12 = 216. Without it the control
            // moves left to 65.
            EXPECT_EQ (bar.transportControl.getX(), c.logo ? 65 + 139 + 12 : 65) << c.width;
        });
        if (c.width == 1280)
        {
            ui.Run ([&] { EXPECT_TRUE (MatchesSongGolden (Bar(), "transport_1280")); });
        }
    }
    // The loop leaves the bar 450 wide, so going to 600 is a real size change and lays it out
    // again before the picture is compared.
    ui.Run ([&] { Bar().setBounds (0, 0, 600, 46); });
    ui.Run ([&] { EXPECT_TRUE (MatchesSongGolden (Bar(), "transport_600")); });
}

// Two kinds of save are used. The click goes to a test handler, so only the call and the button's
// own state are seen; the real handler then writes a file so that the song gets a name.
TEST_F (Transport, TheSaveButtonReadsSaveSongThenTheNameAndSavingForASecond)
{
    ui.Run ([&] { Bar().setBounds (0, 0, 1280, 46); });
    ui.Run ([&] { EXPECT_EQ (Bar().saveButton.GetShownText(), "Save Song"); });

    ui.RecordEveryCall();
    // The real handler has to be fetched before AddTestHandlers takes its place, since it is
    // registered again further down for the save that writes the file.
    auto realSave = ui.GetServer().GetServer().GetHandler (DF_SAVE);
    ui.AddTestHandlers ({ DF_SAVE });
    ui.TakeServerCalls();
    ui.Click (Bar().saveButton, { 10, 10 });
    ui.Run ([&] {
        auto& save = Bar().saveButton;
        EXPECT_TRUE (save.IsSaving());
        EXPECT_EQ (save.GetShownText(), "Saving");
        EXPECT_TRUE (save.isTimerRunning());
        EXPECT_EQ (save.getTimerInterval(), SaveSongButton::savingShownMs);
        // Calling the timer's callback directly ends the "Saving" state at once instead of waiting
        // out the interval. The callback must also stop the timer.
        save.timerCallback();
        EXPECT_FALSE (save.IsSaving());
        EXPECT_FALSE (save.isTimerRunning());
    });
    // The click sends no path: the last field is "-". The later direct call is the one that passes
    // a file name.
    EXPECT_EQ (CallsOf ("DF_SAVE"), juce::StringArray ("DT_SONG DF_SAVE - - -"));

    // After the first save the song has a file, and the button shows the song's name.
    ui.Run ([&] { ui.GetServer().GetServer().RegisterHandler (DF_SAVE, realSave); });
    const auto file = ui.GetServer().GetLibrary().getChildFile ("Songs").getChildFile ("Night Drive").getChildFile ("Night Drive.song");
    // The song goes into a folder of its own name, which is created here before the save is asked
    // for.
    file.getParentDirectory().createDirectory();
    ui.Run ([&] {
        CallServer (DT_SONG, DF_SAVE, {}, ServerValue::FromString (file.getFullPathName()));
    });
    // The save finishes in a job, so the test waits for the job first and delivers afterwards; the
    // other way round the button could still show the old text.
    ui.GetServer().WaitForJobs();
    Deliver();
    ui.Run ([&] {
        EXPECT_EQ (Bar().saveButton.GetText(), "Night Drive");
        // The button's width follows its text, so the new name has to have caused a new layout as
        // well.
        EXPECT_EQ (Bar().saveButton.getWidth(), Bar().saveButton.ComputeWidth());
    });

    // Kiosk mode never shows it.
    ui.Run ([&] { GetOptions().kiosk_mode = true; Bar().resized(); });
    // EXPECT lets the step go on after a failure, so the kiosk option is put back even when the
    // check fails.
    ui.Run ([&] { EXPECT_FALSE (Bar().saveButton.isVisible()); GetOptions().kiosk_mode = false; });
}

// Follows one song through play, pause, stop and return to zero. The steps build on each other:
// the second press sends false only because the first one left the song playing.
TEST_F (Transport, PlaySendsTheNegatedPlayFlagAndTheSongPlaysFromItsStart)
{
    // Song time on this device advances only through RunBlocks, which is what makes an exact
    // position check possible.
    ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
    ui.RecordEveryCall();
    ui.TakeServerCalls();
    auto& play = Control().playButton;
    ui.Click (play, { 30, 20 });
    // The button reads the flag and sends its opposite, so the pair must be a read without a value
    // followed by the setter. Here the song was stopped and the value is true.
    EXPECT_EQ (PressCallsOf ("DF_PLAY"), juce::StringArray ("DT_SONG DF_PLAY - - -", "DT_SONG DF_PLAY - bool:true -"));
    Deliver();
    ui.Run ([&] {
        EXPECT_TRUE (play.IsShowingPause());
        EXPECT_FALSE (play.IsPulsing());
    });

    // k blocks later the song stands k x 512 / 44100 x 120 / 60 beats on.
    constexpr int k = 20;
    ASSERT_EQ (ui.GetServer().RunBlocks (k), k);
    double position = 0.0;
    ui.Run ([&] { position = CallServerDirect (DT_SONG, DF_PLAY_MARKER).GetDouble(); });
    // For k = 20 that is 10240 samples, about 0.2322 seconds, and at two beats a second about
    // 0.4644 beats. The tolerance leaves room for rounding only, so one block too many or too few
    // fails.
    EXPECT_NEAR (position, k * 512.0 / 44100.0 * 120.0 / 60.0, 1e-9);

    // The panel turns to the accent colour while playing.
    ui.Run ([&] {
        const auto image = UiHarness::Snapshot (Control());
        // The pixel is taken three rows below the top edge, halfway across, to read the panel's
        // own colour.
        const auto edge = image.getPixelAt (Control().getWidth() / 2, 3);
        EXPECT_EQ (edge, GetDrawingPalette().GetRoles().accent) << edge.toString();
    });

    // A second press pauses: it sends false.
    ui.Click (play, { 30, 20 });
    EXPECT_EQ (PressCallsOf ("DF_PLAY"), juce::StringArray ("DT_SONG DF_PLAY - - -", "DT_SONG DF_PLAY - bool:false -"));
    // The pause lands at the next block.
    ASSERT_EQ (ui.GetServer().RunBlocks (2), 2);
    Deliver();
    ui.Run ([&] { EXPECT_FALSE (play.IsShowingPause()); });

    // Stop sends true; return to zero sends true and the play start goes back to 0.
    ui.Click (Control().stopButton, { 30, 20 });
    // Unlike play, stop is expected to make just one call, with no read before it, and to send
    // true whatever the current state.
    EXPECT_EQ (CallsOf ("DF_STOP"), juce::StringArray ("DT_SONG DF_STOP - bool:true -"));
    ui.Click (Control().returnToZeroButton, { 30, 20 });
    // (The button also reads its address every 100 ms while showing.)
    juce::StringArray resets;
    for (const auto& line : CallsOf ("DF_PLAY_START_RESET"))
        if (line.contains ("bool:"))
            resets.add (line);
    EXPECT_EQ (resets, juce::StringArray ("DT_SONG DF_PLAY_START_RESET int:-1 bool:true -"));
}

// The states are set on the song itself and not through button presses, so combinations such as a
// pre-roll without recording can be tried. Play pulses only when the pre-roll and recording flags
// are both set.
TEST_F (Transport, PlayPulsesDuringACountInAndStopWhileAStopIsPending)
{
    struct Case
    {
        const char* name;
        bool preRoll, recording, stopPending;
        bool playPulses, stopPulses;
    };
    const Case cases[] = {
        { "stopped", false, false, false, false, false },
        { "counting in to record", true, true, false, true, false },
        { "a pre-roll without recording", true, false, false, false, false },
        { "a stop pending", false, false, true, false, true },
    };
    for (const auto& c : cases)
    {
        {
            // The song is changed here outside any server call, so the server lock is held
            // meanwhile. The inner braces release it before the user interface runs.
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            song->SetPreRollRunning (c.preRoll);
            song->SetRecordingFlag (c.recording);
            // Nothing in the loop withdraws the request, so the case that makes it stands last. A
            // case after it could still find the stop pending.
            if (c.stopPending)
                song->RequestPause();
        }
        // Setting the flags directly on the song sends no call that would tell the buttons, so
        // both notifications are sent by hand.
        ui.Run ([&] { NotifyGui (DT_SONG, DF_PRE_ROLL); NotifyGui (DT_SONG, DF_STOP); });
        Deliver();
        ui.Run ([&] {
            EXPECT_EQ (Control().playButton.IsPulsing(), c.playPulses) << c.name;
            EXPECT_EQ (Control().stopButton.IsPulsing(), c.stopPulses) << c.name;
        });
    }
}

TEST_F (Transport, TheTempoReadsBpmAndOneDecimalAndIsDisabledWhilePlaying)
{
    EXPECT_EQ (BpmButton::FormatTempo (120.0), "BPM \n120.0");
    ui.Run ([&] { EXPECT_EQ (Control().bpmButton.getButtonText(), "BPM \n120.0"); });
    // The extra digit shows that the text is rounded and not cut off: 97.26 must read 97.3, not
    // 97.2.
    Call (DT_SONG, DF_BPM, ServerValue::FromDouble (97.26));
    Deliver();
    ui.Run ([&] { EXPECT_EQ (Control().bpmButton.getButtonText(), "BPM \n97.3"); });

    ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));

    Set (DT_SONG, DF_PLAY, true);
    Deliver();
    ui.Run ([&] { EXPECT_FALSE (Control().bpmButton.isEnabled()); });
    Set (DT_SONG, DF_STOP, true);
    // The stop takes effect while blocks are processed, so some must run before the button can be
    // expected to be enabled again.
    ASSERT_EQ (ui.GetServer().RunBlocks (2), 2);
    Deliver();
    ui.Run ([&] { EXPECT_TRUE (Control().bpmButton.isEnabled()); });
}

// Covers three menus in three ways: the record menu through a right click and the shared popup,
// the freeze menu by building it and reading its items, and record to timeline by performing the
// item directly.
TEST_F (Transport, TheRecordFreezeAndRecordToTimelineMenus)
{
    // The record button's menu: calibration outside kiosk mode only.
    for (const bool kiosk : { false, true })
    {
        ui.Run ([&] { GetOptions().kiosk_mode = kiosk; });
        ui.Click (Control().recordButton, { 30, 20 }, Mods::rightButtonModifier);
        const auto rows = TakeMenu();
        EXPECT_EQ (rows.contains ("1867 Calibrate Recording"), ! kiosk) << kiosk;
        // The joined text is searched because only the mention of MIDI matters here, while the
        // calibration check above needs a whole row to match.
        EXPECT_TRUE (rows.joinIntoString ("|").contains ("MIDI")) << rows.joinIntoString ("|");
    }
    ui.Run ([&] { GetOptions().kiosk_mode = false; });

    // The freeze menu: unfreezing only with something frozen.
    ui.AddTestHandlers ({ DF_FREEZE, DF_UNFREEZE });
    for (const bool frozen : { false, true })
    {
        ui.SetState (DT_SONG, DF_FREEZE, ServerValue::FromBool (frozen));
        ui.Run ([&] {
            const auto menu = FreezeWindow::BuildMenu();
            juce::PopupMenu::MenuItemIterator items (menu);
            juce::StringArray rows;
            while (items.next())
                rows.add (juce::String (items.getItem().itemID) + (items.getItem().isEnabled ? " on" : " off"));
            // Item 1787 stays enabled in both passes; only 1788 follows the frozen state.
            EXPECT_EQ (rows.joinIntoString ("|"), juce::String ("1787 on|1788 ") + (frozen ? "on" : "off")) << frozen;
        });
    }

    // Record to timeline with frozen tracks asks to unfreeze and sends nothing.
    ui.RecordEveryCall();
    ui.AddTestHandlers ({ DF_FREEZE, DF_RECORD_CLIPS_TO_TIMELINE });
    struct Case
    {
        bool recording, frozen;
        juce::StringArray sent;
        int dialogs;
    };
    // The value sent is the opposite of the recording state. Frozen tracks hold back only the
    // start: with recording on, the second case still sends false and opens no dialog, while the
    // third sends nothing and opens one.
    const Case cases[] = {
        { false, false, { "DT_SONG DF_RECORD_CLIPS_TO_TIMELINE - bool:true -" }, 0 },
        { true, true, { "DT_SONG DF_RECORD_CLIPS_TO_TIMELINE - bool:false -" }, 0 },
        { false, true, {}, 1 },
    };
    for (const auto& c : cases)
    {
        ui.SetState (DT_SONG, DF_RECORD_CLIPS_TO_TIMELINE, ServerValue::FromBool (c.recording));
        ui.SetState (DT_SONG, DF_FREEZE, ServerValue::FromBool (c.frozen));
        ui.TakeServerCalls();
        ui.Run ([&] { RecordClipsToTimelineButton::Perform (RecordClipsToTimelineButton::toggleItem); });
        ui.Flush();
        juce::StringArray sent;
        for (const auto& line : ui.TakeServerCalls())
            if (line.contains ("DF_RECORD_CLIPS_TO_TIMELINE") && line.contains ("bool:"))
                sent.add (line);
        EXPECT_EQ (sent, c.sent) << c.recording << c.frozen;
        ui.Run ([&] {
            EXPECT_EQ (ui.GetDialogs().GetSize(), c.dialogs) << c.recording << c.frozen;
            // Closing the dialogs brings the count back to zero, so the next case counts only its
            // own.
            ui.GetDialogs().CloseAllDialogs();
        });
    }
}

TEST_F (Transport, TheLogoOpensTheMiniGameOnlyWhenStoppedAndInstalled)
{
    ui.Run ([&] { Bar().setBounds (0, 0, 1280, 46); });
    const auto about = juce::File (GetSkinsDirectory()).getChildFile ("About");
    struct Case
    {
        const char* name;
        bool installed, playing;
        int dialogs;
    };
    const Case cases[] = {
        { "no game assets", false, false, 0 },
        { "installed and stopped", true, false, 1 },
        { "installed but playing", true, true, 0 },
    };
    // With a test handler for DF_PLAY, playing is just a state set for each case, and no device or
    // running song is needed.
    ui.AddTestHandlers ({ DF_PLAY });
    // The game's dialog lives above the song view; the program registers its maker.
    ui.Run ([] { SetMiniGameMaker ([] { return new OkDialog ("game", "game"); }); });
    for (const auto& c : cases)
    {
        // The folder is removed before every case, so the two installed cases must bring it back
        // themselves and the first really finds nothing.
        about.deleteRecursively();
        if (c.installed)   // the game's pictures, sounds and kit as the build's skin has them
            InstallMissingSkinFiles (GetBinaryDirectory().getChildFile ("content/Skins"), juce::File (GetSkinsDirectory()));
        ui.SetState (DT_SONG, DF_PLAY, ServerValue::FromBool (c.playing));
        auto& logo = Bar().logo;
        // The game is asked for with two presses at the same spot, the second given a time of 100,
        // and not with a single click.
        ui.Press (logo, { 20, 10 }, Mods::leftButtonModifier);
        ui.Release (logo, { 20, 10 }, {});
        ui.Press (logo, { 20, 10 }, Mods::leftButtonModifier, UiHarness::Source::mouse, 0, 100);
        ui.Release (logo, { 20, 10 }, {});
        ui.Flush();
        ui.Run ([&] {
            EXPECT_EQ (ui.GetDialogs().GetSize(), c.dialogs) << c.name;
            ui.GetDialogs().CloseAllDialogs();
        });
    }
    // The folder and the registered maker are both removed, so that neither is left behind for a
    // test that runs later.
    about.deleteRecursively();
    ui.Run ([] { SetMiniGameMaker ({}); });
}

// Follows a press of the real play button down to single output samples. The song is set up first,
// the press is made with no block running, and the captured output is then compared frame by frame
// with the expected silence and level.
TEST_F (Transport, PlayPressedThroughTheWindowRendersTheSongFromItsPlayStart)
{
    // The instrument track sounds a constant level while its one note plays: the note starts at
    // song beat 8 (the pattern's first beat), the play start is beat 6, so at 120 bpm and
    // 44.1 kHz the sound begins 2 x 22050 samples into playback and is silent before.
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        song->GetIOBox().SetNumAudioOutputs (2);
        GeneratedSong::AddNoteLevelInstrument (*song->GetTrack (midiTrack));
        if (auto note = pattern->AddNote (60, 0.0, 4.0))
            note->SetVelocity (127);
        // The marker and the current position are both moved to beat 6, so playback begins there
        // and the note two beats later.
        song->SetPlayStartMarker (6.0);
        song->SetPlayPosition (6.0);
    }
    auto settings = ServerHarness::CapturingDevice (4.0);
    ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (settings));
    auto* device = ui.GetServer().GetOfflineDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (ui.GetServer().RunBlocks (4), 4);

    ui.Click (Control().playButton, { 30, 20 });
    // No block runs between the click and this reading, so the count is also the index of the
    // first frame of playback. All later offsets are measured from it.
    const int before = device->GetNumCapturedFrames();
    constexpr int blocks = 110;   // 56320 samples: past the onset at 44100
    constexpr int warmUp = 8;     // the first blocks may size what they keep
    ASSERT_EQ (ui.GetServer().RunBlocks (warmUp), warmUp);
    // Starting at -1 means that a count which was never stored cannot pass as zero.
    int allocations = -1;
    {
        // The blocks run on this thread: the audio side of playing allocates nothing.
        const ScopedAllocationCounter counting;
        ASSERT_EQ (ui.GetServer().RunBlocks (blocks - warmUp), blocks - warmUp);
        // The total is read inside the braces because the counter ends with them. Deliver comes
        // after that, so its own allocations are not counted.
        allocations = counting.GetTotal();
    }
    EXPECT_EQ (allocations, 0);
    Deliver();
    ui.Run ([&] { EXPECT_TRUE (Control().playButton.IsShowingPause()); });

    const float* left = device->GetCapturedOutput (0);
    const float* right = device->GetCapturedOutput (1);
    ASSERT_NE (left, nullptr);
    ASSERT_GE (device->GetNumCapturedFrames(), before + blocks * 512);
    // At 120 bpm a beat lasts half a second, or 22050 samples, and beats 6 to 8 are two of them.
    // The 56320 frames played therefore hold 12220 from the onset on.
    const int onset = before + 2 * 22050;
    // The check starts at frame 0, so the blocks run before the press must be silent too. For
    // those frames the number in the message is negative.
    for (int i = 0; i < onset; ++i)
        ASSERT_EQ (left[i], 0.0f) << "sound before the note, at " << i - before;
    const float level = left[onset];
    // Velocity 127 gives the instrument's level 1, a new track's rack gives -6 dB, the master
    // and a centred pan pass it unchanged.
    EXPECT_NEAR (level, std::pow (10.0, -6.0 / 20.0), 1e-6);
    // The note is four beats long, 88200 samples, so it is still sounding at the last frame
    // checked and the level may not change. The right channel is compared with its own first
    // value, not with the left.
    for (int i = onset; i < before + blocks * 512; ++i)
    {
        ASSERT_FLOAT_EQ (left[i], level) << i - before;
        ASSERT_FLOAT_EQ (right[i], right[onset]) << i - before;
    }
}

TEST_F (Transport, OpeningTheExtendedTransportSlidesItAndTheSaveAndShareButtons)
{
    ui.Run ([&] { Bar().setBounds (0, 0, 1280, 46); Bar().resized(); });
    // The width is read before the press, while the layout is at rest, because the expected place
    // of the save button depends on it.
    int saveWidth = 0;
    ui.Run ([&] { saveWidth = Bar().saveButton.getWidth(); });
    ui.Click (Control().extendedButton, { 30, 20 });
    ui.GetServer().TakeNotifications();
    ui.Run ([&] {
        auto& bar = Bar();
        // Twelve buttons leave the logo no room (5 x 6 + 65 + 780 + save + 139 + 65 passes the
        // undo button at 1014): the control slides to the menu button's edge.
        EXPECT_TRUE (bar.animator.isAnimating (&bar.transportControl));
        // While the slide runs, the control's own bounds are still changing, so the animator is
        // asked where it will end: twelve buttons, 780 pixels, starting at 65.
        EXPECT_EQ (bar.animator.getComponentDestination (&bar.transportControl), juce::Rectangle<int> (65, 3, 12 * 65, 40));
        EXPECT_EQ (bar.animator.getComponentDestination (&bar.saveButton).getX(),
                   juce::jmin (65 + 12 * 65 + 6, bar.undoButton.getX() - saveWidth));
    });
    Deliver();
    ui.Run ([&] {
        EXPECT_TRUE (Control().IsExtended());
        EXPECT_EQ (Control().getWidth(), 12 * 65);
    });
}

TEST_F (Transport, TheViewMenuSwitchesViewsAndTracksAndUndoFollowsTheFocusedHistory)
{
    ui.Run ([&] {
        const auto menu = SwitchViewButton::BuildMenu();
        juce::PopupMenu::MenuItemIterator items (menu);
        juce::StringArray rows;
        while (items.next())
            rows.add (items.getItem().isSeparator ? juce::String ("-")
                                                  : juce::String (items.getItem().itemID) + " " + items.getItem().text
                                                        + (items.getItem().isTicked ? " ticked" : ""));
        EXPECT_EQ (rows.joinIntoString ("|"),
                   "1894 Show Beatwright|1893 Show Timeline ticked|-|1897 Show Send Tracks|1896 Show Master Track")
            << rows.joinIntoString ("|");
    });
    struct Case
    {
        int item, function;
        bool after;
    };
    // The timeline is on at the start, so the clip view comes first and the timeline case then has
    // a real switch to make.
    const Case cases[] = {
        { SwitchViewButton::showClipViewItem, DF_SHOW_CLIP_VIEW, true },
        { SwitchViewButton::showTimelineItem, DF_SHOW_TIMELINE_VIEW, true },
        { SwitchViewButton::showSendTracksItem, DF_SHOW_SEND_TRACKS, true },
        { SwitchViewButton::showMasterTrackItem, DF_SHOW_MASTER_TRACK, true },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] { SwitchViewButton::Perform (c.item); });
        // The flag is read back from the server, so the check is on the song's state and not on
        // the menu's tick.
        ui.Run ([&] { EXPECT_EQ (CallServerDirect (DT_SONG, c.function).GetBool(), c.after) << c.item; });
    }

    // Undo is enabled once the song has something to undo.
    Deliver();
    ui.Run ([&] { Bar().UpdateUndoRedo(); });
    // The four view and track switches above must have left nothing to undo.
    ui.Run ([&] { EXPECT_FALSE (Bar().undoButton.isEnabled()); EXPECT_FALSE (Bar().redoButton.isEnabled()); });
    Call (DT_SONG, DF_BPM, ServerValue::FromDouble (100.0));
    ui.Run ([&] { NotifyGui (DT_GLOBAL, DF_UNDO); });
    Deliver();
    // A tempo change can be undone, so undo becomes enabled. Redo stays disabled because nothing
    // has been undone yet.
    ui.Run ([&] { EXPECT_TRUE (Bar().undoButton.isEnabled()); EXPECT_FALSE (Bar().redoButton.isEnabled()); });
}
