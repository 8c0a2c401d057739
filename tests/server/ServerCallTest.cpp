/*
 * Checks what the server answers and announces when it is called: results, notifications, undo
 * points, the routing to handlers, and the empty answers given before start-up or with no server
 * at all. The call tables hold rows of text that are parsed, called and formatted back, and since
 * the rows run in order on one server, each builds on the state the earlier ones left. Most tests
 * use a started harness from the fixture. Those about start-up build an unstarted one, prepare
 * files and settings, and then initialize it, because start-up reads them only then.
 */
#include "app/OptionsData.h"
#include "engine/AudioInterfaceProcessor.h"
#include "instruments/DrumKitList.h"
#include "instruments/DrumSampler.h"
#include "instruments/DrumSamplerRenderThread.h"
#include "model/SetData.h"
#include "model/SetManager.h"
#include "model/SongData.h"
#include "model/SwingPreset.h"
#include "platform/Log.h"
#include "plugins/InternalPluginFactory.h"
#include "server/ServerNames.h"
#include "plugins/PluginScanManager.h"
#include "app/WorkerThreadPool.h"
#include "plugins/SoundManager.h"
#include "server/UndoHistory.h"
#include "tests/common/ServerHarness.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// One call as text with what must come of it. A "-" stands for an empty value, and target and
// function may be plain numbers where an id has no name, as in "434". An empty notifications list
// demands that none was sent.
struct CallRow
{
    const char* entry; // "CallServer" or "CallServerDirect"
    const char* target;
    const char* function;
    const char* a1;
    const char* a2;
    const char* a3;
    const char* result;
    std::vector<const char*> notifications;
};

ServerValue RunRow (const CallRow& row)
{
    const int target = ParseDataType (row.target), function = ParseDataFunction (row.function);
    const auto a1 = ParseValueLiteral (row.a1), a2 = ParseValueLiteral (row.a2), a3 = ParseValueLiteral (row.a3);
    // Any entry text other than "CallServerDirect" goes through CallServer, so a misspelt entry
    // would quietly test the undoable path.
    return juce::String (row.entry) == "CallServerDirect" ? CallServerDirect (target, function, a1, a2, a3)
                                                           : CallServer (target, function, a1, a2, a3);
}

// Runs the rows in order and stops at none of them, so one wrong row can make later ones fail as
// well.
void ExpectRows (ServerHarness& harness, const std::vector<CallRow>& rows)
{
    for (const auto& row : rows)
    {
        // All rows fail at the same source line, so the trace is what tells which call it was.
        SCOPED_TRACE (juce::String (row.entry) + " " + row.target + " " + row.function + " " + row.a1 + " " + row.a2 + " " + row.a3);
        EXPECT_EQ (FormatValue (RunRow (row)), juce::String (row.result));

        juce::StringArray expected;
        for (auto* n : row.notifications)
            expected.add (n);
        // Taking the notifications empties the list, so each row answers for its own. Joined into
        // one string, a wrong order fails just as a missing or surplus one does.
        EXPECT_EQ (harness.TakeNotifications().joinIntoString (" | "), expected.joinIntoString (" | "));
    }
}

class ServerCall : public ::testing::Test
{
protected:
    ServerHarness harness;
};
}

TEST_F (ServerCall, KernelCallTable)
{
    // The buffer warning shows the pattern: the first true notifies, a second true changes nothing
    // and stays silent, false is taken silently, and the next true notifies again. Its value
    // travels in a1, so the row with true in a2 only reads false. DF_UNDO and DF_REDO without a2
    // merely ask. Moving a row can therefore change what the rows after it must expect.
    ExpectRows (harness, {
        { "CallServer", "0", "0", "-", "-", "-", "-", {} },
        { "CallServer", "DT_GLOBAL", "434", "-", "bool:true", "-", "-", {} },
        { "CallServer", "DT_GLOBAL", "500", "-", "bool:true", "-", "-", {} },
        { "CallServer", "DT_GLOBAL", "DF_UNDO", "-", "-", "-", "bool:false", {} },
        { "CallServer", "DT_SONG", "DF_REDO", "int:3", "bool:true", "-", "bool:false", { "DT_GLOBAL DF_UNDO - - -" } },
        { "CallServerDirect", "DT_GLOBAL", "DF_UNDO", "-", "bool:true", "-", "bool:false", {} },
        { "CallServer", "DT_GLOBAL", "DF_ASIO_BUFFER_TOO_BIG", "bool:true", "-", "-", "bool:true", { "DT_GLOBAL DF_ASIO_BUFFER_TOO_BIG - - -" } },
        { "CallServer", "DT_GLOBAL", "DF_ASIO_BUFFER_TOO_BIG", "bool:true", "-", "-", "bool:true", {} },
        { "CallServer", "DT_GLOBAL", "DF_ASIO_BUFFER_TOO_BIG", "bool:false", "-", "-", "bool:false", {} },
        { "CallServer", "DT_GLOBAL", "DF_ASIO_BUFFER_TOO_BIG", "-", "bool:true", "-", "bool:false", {} },
        { "CallServer", "DT_GLOBAL", "DF_ASIO_BUFFER_TOO_BIG", "bool:true", "-", "-", "bool:true", { "DT_GLOBAL DF_ASIO_BUFFER_TOO_BIG - - -" } },
        { "CallServer", "DT_GLOBAL", "DF_SHOW_HOME_SCREEN", "str:true", "-", "-", "bool:true", {} },
        { "CallServer", "DT_TRACK", "DF_SHOW_CLIP_VIEW", "-", "bool:true", "-", "-", {} },
        { "CallServer", "DT_GLOBAL", "DF_GET_FOCUS_TARGET", "-", "-", "-", "-", {} },
        { "CallServer", "DT_GLOBAL", "DF_SHOW_SET_LIST", "-", "bool:true", "-", "bool:true", { "DT_GLOBAL DF_SHOW_SET_LIST - - -" } },
        { "CallServer", "DT_GLOBAL", "DF_SHOW_LIVE_CONTROLS", "-", "-", "-", "bool:true", {} },
        { "CallServer", "DT_TRACK", "DF_SHOW_LAST_ROW", "-", "-", "-", "-", { "DT_TRACK DF_SHOW_LAST_ROW - - -" } },
        { "CallServer", "DT_GLOBAL", "DF_SHOW_SONG", "-", "-", "-", "bool:false", {} },
        { "CallServer", "DT_GLOBAL", "DF_SHOW_SONG", "-", "bool:true", "-", "bool:true", { "DT_SONG DF_SHOW_SONG - - -" } },
        { "CallServer", "DT_GLOBAL", "DF_SHOW_HOME_SCREEN", "bool:true", "-", "-", "bool:true", { "DT_GLOBAL DF_SHOW_HOME_SCREEN - - -" } },
        { "CallServer", "DT_GLOBAL", "DF_CAN_CLEAR_CLIPBOARD", "-", "-", "-", "bool:false", {} },
        { "CallServer", "DT_GLOBAL", "DF_PRE_ROLL", "-", "bool:true", "-", "bool:true", {} },
        { "CallServer", "DT_GLOBAL", "DF_PRE_ROLL", "-", "-", "-", "bool:true", {} },
        { "CallServer", "DT_GLOBAL", "DF_CLEAR_UNDO_STACK", "-", "-", "-", "-", { "DT_GLOBAL DF_UNDO - - -" } },
        { "CallServer", "DT_GLOBAL", "DF_HAS_PLUGIN_EDITOR", "-", "-", "-", "bool:false", {} },
        { "CallServer", "DT_GLOBAL", "DF_NAME", "-", "str:x", "-", "-", {} },
    });

    // The DF_PRE_ROLL row wrote through to the options; its answer alone would not show that.
    EXPECT_TRUE (GetOptions().pre_roll.load());
}

TEST_F (ServerCall, NoOpIdsAnswerEmptyEvenWithAHandler)
{
    std::vector<int> noOps;
    for (int id = 1; id <= kLastDispatchedFunction; ++id)
        if (Server::IsNoOpFunction (id))
            noOps.push_back (id);
    // Pins the size of the no-op list, so adding or removing such an id means changing this number
    // too.
    ASSERT_EQ (noOps.size(), 77u);
    EXPECT_TRUE (Server::IsNoOpFunction (310) && Server::IsNoOpFunction (399) && Server::IsNoOpFunction (DF_SORT));
    EXPECT_FALSE (Server::IsNoOpFunction (DF_NAME));

    int reached = 0;
    // The handlers would count the call and answer 1, so the empty answers below prove that a
    // no-op id is turned away before its handler is looked at.
    for (int id : noOps)
        harness.GetServer().RegisterHandler (id, [&reached] (int, int, const ServerValue&, const ServerValue&, const ServerValue&)
                                             { ++reached; return ServerValue::FromInt (1); });

    for (int id : noOps)
    {
        EXPECT_TRUE (CallServer (DT_SONG, id, ServerValue::FromInt (0), ServerValue::FromBool (true), ServerValue::FromInt (1)).IsEmpty()) << id;
        EXPECT_TRUE (CallServerDirect (DT_GLOBAL, id, {}, ServerValue::FromBool (true)).IsEmpty()) << id;
    }
    EXPECT_EQ (reached, 0);
    EXPECT_EQ (harness.TakeNotifications().size(), 0);
}

TEST (ServerCallBeforeInitialize, EveryCallIsEmpty)
{
    // False leaves the server constructed but not initialized, the state in which a call can
    // arrive too early.
    ServerHarness harness (false);
    EXPECT_FALSE (harness.GetServer().IsReady());

    for (int function : { (int) DF_UNDO, (int) DF_REDO, (int) DF_SHOW_SET_LIST, (int) DF_ASIO_BUFFER_TOO_BIG, (int) DF_NAME })
    {
        EXPECT_TRUE (CallServer (DT_GLOBAL, function, ServerValue::FromBool (true), ServerValue::FromBool (true)).IsEmpty()) << function;
        EXPECT_TRUE (CallServerDirect (DT_GLOBAL, function, ServerValue::FromBool (true), ServerValue::FromBool (true)).IsEmpty()) << function;
    }
    // An empty answer alone could hide a change, so the state is read as well. The calls carried
    // true in both a1 and a2, so a setting taken from either would show here.
    EXPECT_FALSE (harness.GetServer().GetAsioBufferWarning()) << "nothing changed";
    EXPECT_EQ (harness.TakeNotifications().size(), 0);

    harness.Initialize();
    EXPECT_TRUE (harness.GetServer().IsReady() && harness.GetServer().IsEngineReady());
    // The same id answers now, so the silence before came from the server's state and not from the
    // call.
    EXPECT_EQ (FormatValue (CallServer (DT_GLOBAL, DF_SHOW_SET_LIST)), "bool:true");
}

TEST (ServerWithoutInstance, FacadeAnswersNothing)
{
    // Holds only if no harness is alive in the process; with one, the calls below would reach a
    // real server.
    ASSERT_EQ (ServerInstance.load(), nullptr);
    EXPECT_TRUE (CallServer (DT_GLOBAL, DF_SHOW_SET_LIST, {}, ServerValue::FromBool (true)).IsEmpty());
    EXPECT_TRUE (CallServerDirect (DT_GLOBAL, DF_UNDO).IsEmpty());
    EXPECT_EQ (GetSong (-1), nullptr);
    EXPECT_EQ (GetCurrentSet(), nullptr);
    EXPECT_EQ (GetCurrentRack(), nullptr);
    // Without a server the getters give neutral values: null, 0 or false. The two exceptions keep
    // callers working: the plug-in confirmation answers true, so a load is not blocked, and the
    // quantize strength is 1.0.
    EXPECT_EQ (GetCurrentPatternKind(), 0);
    EXPECT_EQ (GetHomeContent(), nullptr);
    EXPECT_EQ (GetAudioFileCollection(), nullptr);
    EXPECT_FALSE (GetProgressWatcherStatus());
    EXPECT_FALSE (IsWaitingForInputToRecord());
    EXPECT_TRUE (ConfirmSafeModePluginLoad ("Anything"));
    // The calls without a result have nothing to compare; they pass by returning. The locks are
    // still called in pairs, as a caller would.
    NotifyGui (DT_SONG, DF_PLAY);
    ShowWatcherProgress (1, 2, "x");
    DeleteFocusedSelection();
    LockServer();
    UnlockServer();

    // The rest of the calls other subsystems make on the server do nothing without one.
    EXPECT_EQ (GetDrumAudioFileCollection(), nullptr);
    EXPECT_EQ (GetPattern (-1), nullptr);
    EXPECT_EQ (GetClipScene (-1), nullptr);
    EXPECT_EQ (GetQuantizeStrength(), 1.0);
    LockControlInput();
    UnlockControlInput();
    SetAudioDevice ("Offline Audio Device", 0, 1, 0, 1, 512);
    RecordAutomation (nullptr, DT_TRACK, DF_MUTE, 1.0, 0);
    SendMidiToControllers (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    SendNoteToControllers (1, 60, 100);
    SendPositionToControllers (4.0);
    SendTempoToControllers (120.0);
}

TEST_F (ServerCall, IdleCountersAndTheCurrentFunction)
{
    auto& server = harness.GetServer();
    GetOptions().autosave_song.store (true);
    GetOptions().autosave_interval_time.store (5);
    harness.AddSong ("Song");

    // Calls the timer by hand on the message thread, so the count is exactly 7 and does not depend
    // on real time.
    harness.RunOnMessageThread ([&] { for (int i = 0; i < 7; ++i) server.timerCallback (Server::kAutoSaveTimer); });
    EXPECT_EQ (server.GetAutoSaveCounter(), 7);
    CallServerDirect (DT_GLOBAL, DF_SHOW_SET_LIST);
    EXPECT_EQ (server.GetAutoSaveCounter(), 7) << "internal calls are not activity";
    // The same function as before, now through CallServer: only this entry counts as activity and
    // sets both counters back.
    CallServer (DT_GLOBAL, DF_SHOW_SET_LIST);
    EXPECT_EQ (server.GetAutoSaveCounter(), 0);
    EXPECT_EQ (server.GetKioskCounter(), 0);

    std::vector<int> seen;
    server.RegisterHandler (DF_NAME, [&] (int, int, const ServerValue&, const ServerValue&, const ServerValue&)
    {
        seen.push_back (server.GetCurrentFunction());
        // The nested call replaces the current function while it runs. Reading it again afterwards
        // shows that the server restores the outer id, and does not simply clear it.
        CallServerDirect (DT_SONG, DF_DESCRIPTION);
        seen.push_back (server.GetCurrentFunction());
        return ServerValue::FromString ("named");
    });
    server.RegisterHandler (DF_DESCRIPTION, [&] (int, int, const ServerValue&, const ServerValue&, const ServerValue&)
    {
        seen.push_back (server.GetCurrentFunction());
        return ServerValue();
    });

    EXPECT_EQ (FormatValue (CallServer (DT_SONG, DF_NAME)), "str:named");
    EXPECT_EQ (seen, (std::vector<int> { DF_NAME, DF_DESCRIPTION, DF_NAME })) << "the outer id comes back after a nested call";
    // Outside of any call the current function is 0.
    EXPECT_EQ (server.GetCurrentFunction(), 0);
}

TEST_F (ServerCall, HandlersRegisterPerIdAndInlineCasesRouteToThem)
{
    // The transposes reach a recording handler of their own: what is tested is the routing.
    auto& server = harness.GetServer();
    juce::StringArray transposeCalls;
    // The handler writes down the call as it arrives, so the rows below can check target, function
    // and arguments after routing.
    for (int id : { (int) DF_TRANSPOSE, (int) DF_TRANSPOSE_RELATIVE, (int) DF_TRANSPOSE_OCTAVE_UP })
        server.RegisterHandler (id, [&] (int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
        {
            transposeCalls.add (FormatNotification (ServerNotification (target, function, a1, a2, a3)));
            return ServerValue::FromBool (true);
        });

    std::vector<int> ids;
    const auto modeHandler = [&] (int, int function, const ServerValue&, const ServerValue&, const ServerValue&)
    {
        ids.push_back (function);
        // Answering with the id it was given lets the caller see which id reached the handler.
        return ServerValue::FromInt (function);
    };
    for (int id : { (int) DF_INPUT_TOOL, (int) DF_SELECT_MODE, (int) DF_MULTI_SELECT_MODE, (int) DF_PAINT_MODE,
                    (int) DF_SCROLL_MODE, (int) DF_PASTE_MODE, (int) DF_SPLIT_MODE, (int) DF_GLUE_MODE })
        server.RegisterHandler (id, modeHandler);

    // Relies on the seven modes having consecutive ids; together with DF_INPUT_TOOL they make the
    // eight calls counted below.
    for (int id = DF_SELECT_MODE; id <= DF_GLUE_MODE; ++id)
        EXPECT_EQ (CallServer (DT_PATTERN, id).GetInt(), id);
    EXPECT_EQ (CallServer (DT_SONG, DF_INPUT_TOOL).GetInt(), (int) DF_INPUT_TOOL);
    EXPECT_EQ (ids.size(), 8u);
    EXPECT_TRUE (server.HasHandler (DF_PAINT_MODE));
    EXPECT_FALSE (server.HasHandler (310)) << "an id without a name has no handler";
    EXPECT_TRUE (server.GetIdsRegisteredTwice().isEmpty())
        << "a handler family replaced another's handler for id " << server.GetIdsRegisteredTwice()[0];

    struct Row { int function; const char* a2; const char* standInCall; };
    // The convenience ids arrive as three basic ones. Octave down becomes DF_TRANSPOSE_OCTAVE_UP
    // with -12, the reset becomes DF_TRANSPOSE with 0, and the semitones become
    // DF_TRANSPOSE_RELATIVE with 1 or -1, while the 2 in a1 passes through. An int:1 in a2 counts
    // as true; false or an empty value makes no call.
    const Row rows[] = {
        { DF_TRANSPOSE_OCTAVE_UP, "bool:true", "DT_PATTERN DF_TRANSPOSE_OCTAVE_UP int:2 int:12 -" },
        { DF_TRANSPOSE_OCTAVE_DOWN, "bool:true", "DT_PATTERN DF_TRANSPOSE_OCTAVE_UP int:2 int:-12 -" },
        { DF_TRANSPOSE_RESET, "bool:true", "DT_PATTERN DF_TRANSPOSE int:2 int:0 -" },
        { DF_TRANSPOSE_SEMITONE_UP, "bool:true", "DT_PATTERN DF_TRANSPOSE_RELATIVE int:2 int:1 -" },
        { DF_TRANSPOSE_SEMITONE_DOWN, "int:1", "DT_PATTERN DF_TRANSPOSE_RELATIVE int:2 int:-1 -" },
        { DF_TRANSPOSE_SEMITONE_DOWN, "bool:false", "" },
        { DF_TRANSPOSE_OCTAVE_UP, "-", "" },
    };
    for (const auto& row : rows)
    {
        EXPECT_TRUE (CallServer (DT_PATTERN, row.function, ServerValue::FromInt (2), ParseValueLiteral (row.a2)).IsEmpty())
            << "the handler's result is dropped";
        EXPECT_EQ (transposeCalls.joinIntoString (" | "), juce::String (row.standInCall)) << row.function;
        transposeCalls.clear();
    }

    // Without a start-up set the program starts on a new song; with one, the set is loaded.
    GetOptions().startup_set = "";
    EXPECT_EQ (FormatValue (CallServer (DT_SET, DF_LOAD_STARTUP)), "bool:true") << "the song load's result";
    // The load answers true before it is complete, so the test polls for completion. The deadline
    // ends the loop if it never comes, and the checks after it then fail instead of hanging.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (! CallServer (DT_SONG, DF_LOAD_COMPLETE).GetBool() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (2);
    ASSERT_EQ (harness.GetSet().GetCount(), 1);
    EXPECT_TRUE (server.GetSong (0)->GetFilePath().isEmpty());

    const auto set = GetSourceDirectory().getChildFile ("tests/model/fixtures/set_two_songs.set");
    GetOptions().startup_set = set.getFullPathName();
    EXPECT_EQ (FormatValue (CallServer (DT_SET, DF_LOAD_STARTUP)), "bool:true") << "the set load's result";
    // Two songs and not three: the set replaced the new song loaded above.
    ASSERT_EQ (harness.GetSet().GetCount(), 2);
    EXPECT_EQ (server.GetSong (0)->GetName(), "Verse");
    EXPECT_EQ (server.GetSetManager().GetSetFile(), set.getFullPathName());
    // Puts the option back, so that no later start-up loads the fixture set.
    GetOptions().startup_set = "";
}

TEST_F (ServerCall, ACallWithoutAHandlerIsLoggedOncePerTargetAndFunction)
{
    auto& server = harness.GetServer();
    // The drag buffer's clearing stands in for a function without a handler.
    server.RegisterHandler (DF_DRAGGING_CLEAR_CLIPBOARD, {});
    ASSERT_FALSE (server.HasHandler (DF_DRAGGING_CLEAR_CLIPBOARD));
    const auto count = [] (const juce::String& log, const juce::String& pair)
    {
        int n = 0;
        // The comparison binds tighter than the ?:, so each line adds 1 only if it equals the
        // whole message, prefix included; other log output is not counted.
        for (const auto& line : juce::StringArray::fromLines (log))
            n += line == juce::String (kLogPrefix) + "Server call without a handler: " + pair ? 1 : 0;
        return n;
    };

    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (CallServer (DT_PATTERN, DF_DRAGGING_CLEAR_CLIPBOARD).IsEmpty());
        // The argument differs on each pass, which shows that only target and function decide
        // whether a call was already logged: three calls per pair, one line each.
        CallServer (DT_CLIP_PATTERN, DF_DRAGGING_CLEAR_CLIPBOARD, ServerValue::FromInt (i));
    }
    const auto log = juce::String (::testing::internal::GetCapturedStderr());
    EXPECT_EQ (count (log, "DT_PATTERN DF_DRAGGING_CLEAR_CLIPBOARD"), 1) << log;
    EXPECT_EQ (count (log, "DT_CLIP_PATTERN DF_DRAGGING_CLEAR_CLIPBOARD"), 1) << "each pair once" << log;
    EXPECT_TRUE (server.WasCalledWithoutHandler (DT_PATTERN, DF_DRAGGING_CLEAR_CLIPBOARD));
    EXPECT_TRUE (server.WasCalledWithoutHandler (DT_CLIP_PATTERN, DF_DRAGGING_CLEAR_CLIPBOARD));
    EXPECT_FALSE (server.WasCalledWithoutHandler (DT_TRACK, DF_DRAGGING_CLEAR_CLIPBOARD)) << "a pair not called";

    // A call that a handler answers is not noted.
    server.RegisterHandler (DF_DRAGGING_CLEAR_CLIPBOARD, [] (int, int, const ServerValue&, const ServerValue&, const ServerValue&) { return ServerValue(); });
    CallServer (DT_TRACK, DF_DRAGGING_CLEAR_CLIPBOARD);
    EXPECT_FALSE (server.WasCalledWithoutHandler (DT_TRACK, DF_DRAGGING_CLEAR_CLIPBOARD));
    server.RegisterHandler (DF_DRAGGING_CLEAR_CLIPBOARD, {});

    // What the program sends on suspend and quit, while its handlers are still missing, is seen.
    struct Pair { int target, function; };
    for (const auto pair : { Pair { DT_SONG, DF_STOP }, Pair { DT_AUTOSAVE_SONG, DF_SAVE }, Pair { DT_GLOBAL, DF_CLOSE } })
        if (! server.HasHandler (pair.function) && ! Server::IsNoOpFunction (pair.function))
        {
            CallServer (pair.target, pair.function);
            EXPECT_TRUE (server.WasCalledWithoutHandler (pair.target, pair.function)) << GetDataFunctionName (pair.function);
        }
}

TEST_F (ServerCall, APropertyCallRoutedToItsHandlerTakesAnUndoPointAndUndoRedoRestoreIt)
{
    // DF_MUTE is the mixer-strip handler; the undo restore finds its track through the
    // finding family's DF_FIND_BY_UID.
    auto* song = harness.AddSong ("Song");
    harness.AddTrack (song, "Bass");
    harness.AddTrack (song, "Drums");

    // Follows one mute through its history. Setting it takes the undo point before the change is
    // announced. DF_UNDO without a value then answers true, as a question, and with true it
    // restores the track, so the mute reads false. The redo brings it back to true, and sending
    // that through DT_PATTERN shows that the target does not matter. The notifications are
    // compared in order, including the repeated DF_UNDO ones.
    ExpectRows (harness, {
        { "CallServer", "DT_TRACK", "DF_MUTE", "int:0", "bool:true", "-", "bool:true",
          { "DT_GLOBAL DF_UNDO - - -", "DT_TRACK DF_MUTE - - -" } },
        { "CallServerDirect", "DT_TRACK", "DF_MUTE", "int:0", "-", "-", "bool:true", {} },
        { "CallServer", "DT_GLOBAL", "DF_UNDO", "-", "-", "-", "bool:true", {} },
        { "CallServer", "DT_GLOBAL", "DF_UNDO", "-", "bool:true", "-", "bool:false",
          { "DT_TRACK DF_SELECT - - -", "DT_RACK DF_SELECT - - -", "DT_TRACK DF_MUTE - - -",
            "DT_GLOBAL DF_UNDO - - -", "DT_GLOBAL DF_UNDO - - -", "DT_GLOBAL DF_UNDO - - -" } },
        { "CallServerDirect", "DT_TRACK", "DF_MUTE", "int:0", "-", "-", "bool:false", {} },
        { "CallServer", "DT_GLOBAL", "DF_REDO", "-", "-", "-", "bool:true", {} },
        { "CallServer", "DT_PATTERN", "DF_REDO", "-", "bool:true", "-", "bool:false",
          { "DT_GLOBAL DF_UNDO - - -", "DT_TRACK DF_MUTE - - -", "DT_GLOBAL DF_UNDO - - -",
            "DT_GLOBAL DF_UNDO - - -" } },
        { "CallServerDirect", "DT_TRACK", "DF_MUTE", "int:0", "-", "-", "bool:true", {} },
    });
}

TEST (ServerStartUp, AScanThatDoesNotFinishDoesNotHoldStartUp)
{
    // Not started yet, so that the files and the scan manager below are in place before start-up
    // looks for them.
    ServerHarness harness (false);
    harness.GetLibrary().getChildFile ("User").getChildFile ("bad_plugin_list.xml").replaceWithText ("<list/>");
    // The scanner is missing: the wait ends at once, and the user is told.
    WorkerThreadPool pool ("scan test pool");
    std::atomic<int> missing { 0 };
    PluginScanManager::Settings settings;
    settings.scanner64Path = "/nonexistent/Tinderbolt Scanner64";
    settings.pool = &pool;
    settings.scannerMissing = [&missing] { ++missing; };
    // The manager keeps a pointer to the pool and a callback that refers to the counter, both
    // locals, so it is deleted at the end of the test before they go.
    CreatePluginScanManager (settings);

    SwingPreset preset;
    preset.SetName ("Shuffle");
    // The preset and the kit are written before start-up, and each count of 1 below therefore
    // shows that start-up got as far as reading them although the scan failed.
    ASSERT_TRUE (preset.SaveToFolder());
    const juce::File kits (GetOptions().GetLibraryFolderPath (LibraryFolder::DrumKits));
    ASSERT_TRUE (kits.getChildFile ("Rock.drumkit").replaceWithText ("<drumkit name=\"Rock Kit\" version=\"1\"/>"));

    harness.Initialize();
    EXPECT_EQ (missing.load(), 1) << "a bad plug-in list asks for a scan";
    EXPECT_FALSE (GetPluginScanManager()->IsScanning());
    EXPECT_TRUE (harness.GetServer().IsReady()) << "start-up goes on";
    EXPECT_FALSE (harness.GetServer().GetAudioEngine()->IsSuspended());
    EXPECT_EQ (harness.GetServer().GetSoundManager()->GetLoadCount(), 1);
    ASSERT_EQ (harness.GetServer().GetDrumKitList()->GetNumKits(), 1) << "the kits were listed";
    // The name comes from the file's name attribute; the file itself is called Rock.
    EXPECT_EQ (harness.GetServer().GetDrumKitList()->GetKitName (0), "Rock Kit");
    EXPECT_EQ (harness.GetSet().GetSwingPresetList().GetNumPresets(), 1) << "the swing presets were read";
    EXPECT_EQ (harness.GetSet().GetAudioInterface(), harness.GetServer().GetAudioEngine());
    DeletePluginScanManager();
}

TEST (ServerStartUp, StartsTheBuiltInInstrumentsAndTheDrumRenderThreadUntilShutdown)
{
    const std::vector<int> instrumentTypes { 0, 10, 11, 12, 13, 14, 23, 25 };
    // Declared outside the inner scope, so the sample and the kit are still there while the server
    // in it shuts down.
    TempFolder files;
    const auto hit = files / "hit.wav";
    WriteAudioFile (hit, MakeBuffer (1, 4000, [] (int, int i) { return 0.5f * std::sin (0.05f * (float) i); }), 44100.0);
    const auto kit = files / "Kit.drumkit";
    ASSERT_TRUE (kit.replaceWithText ("<drumkit version=\"1\"><sound><sample filename=\"" + hit.getFullPathName() + "\"/></sound></drumkit>"));

    {
        ServerHarness harness (false);
        // Constructing the harness is not enough to create the thread; that is left to Initialize.
        EXPECT_EQ (GetDrumSamplerRenderThread(), nullptr);

        harness.Initialize();
        for (int type : instrumentTypes)
        {
            auto plugin = CreateInternalPlugin (type, nullptr, false);
            ASSERT_NE (plugin, nullptr) << "type " << type;
            EXPECT_EQ (plugin->GetPluginType(), type);
        }

        auto* thread = GetDrumSamplerRenderThread();
        ASSERT_NE (thread, nullptr) << "the render thread exists once the server is up";
        auto plugin = CreateInternalPlugin (0, nullptr, false);
        // Type 0 has to be the drum sampler: the cast to a reference throws for another type and
        // fails the test.
        auto& drums = dynamic_cast<DrumSampler&> (*plugin);
        ASSERT_TRUE (drums.LoadKitFile (kit.getFullPathName()));
        auto layer = drums.GetSound (0)->GetFirstSample();
        ASSERT_NE (layer, nullptr);
        EXPECT_EQ (thread->GetNumSamples(), 1) << "the layer registered with it";

        // A change renders on that thread, not on the caller's.
        ASSERT_TRUE (thread->WaitUntilIdle (30000)) << "the kit's own renders";
        const int renders = layer->GetNumRenders();
        drums.SetSoundGain (0.5);
        ASSERT_TRUE (thread->WaitUntilIdle (30000));
        EXPECT_EQ (layer->GetNumRenders(), renders + 1);
        EXPECT_NE (layer->GetLastRenderThread(), juce::Thread::getCurrentThreadId());
        // The layer and the plug-in are let go while the server, and with it the render thread the
        // layer registered with, still exists.
        layer = nullptr;
        plugin.reset();
    }
    EXPECT_EQ (GetDrumSamplerRenderThread(), nullptr) << "shutdown stopped and deleted it";

    // A thread that was there before the server is the program's own, and stays.
    CreateDrumSamplerRenderThread();
    auto* own = GetDrumSamplerRenderThread();
    {
        ServerHarness harness;
    }
    EXPECT_EQ (GetDrumSamplerRenderThread(), own);
    DeleteDrumSamplerRenderThread();
}

TEST_F (ServerCall, TheCallObserverHearsEntryCallsInOrderButNotTheCallsHandlersMake)
{
    // Writes the entry into the line as well, taken from the undoable flag: true for CallServer,
    // false for CallServerDirect.
    struct Recorder : ServerCallObserver
    {
        void ServerCalled (bool undoable, int target, int function, const ServerValue& a1, const ServerValue& a2,
                           const ServerValue& a3) override
        {
            lines.add ((undoable ? "CallServer " : "CallServerDirect ")
                       + FormatNotification (ServerNotification (target, function, a1, a2, a3)));
        }
        juce::StringArray lines;
    } recorder;

    // A handler that calls the server itself: only the outer call enters through the facade.
    harness.GetServer().RegisterHandler (DF_SHOW_SET_LIST, [this] (int, int, const ServerValue&, const ServerValue&, const ServerValue&) {
        // Calls the server object directly and not through the facade, which is where the observer
        // listens, so this inner call must not appear among the lines.
        return harness.GetServer().Call (DT_GLOBAL, DF_PRE_ROLL, {}, {}, {});
    });
    SetServerCallObserver (&recorder);
    CallServer (DT_GLOBAL, DF_SHOW_SET_LIST, {}, ServerValue::FromBool (true));
    CallServerDirect (DT_SONG, DF_NAME, ServerValue::FromInt (0));
    SetServerCallObserver (nullptr);
    // Made after the observer was removed, so the two expected lines also show that it hears
    // nothing more.
    CallServer (DT_GLOBAL, DF_PRE_ROLL);

    EXPECT_EQ (recorder.lines, juce::StringArray ({ "CallServer DT_GLOBAL DF_SHOW_SET_LIST - bool:true -",
                                                    "CallServerDirect DT_SONG DF_NAME int:0 - -" }));
}
