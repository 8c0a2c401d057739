// The lesson's command table through the real headless server: each row's arguments, the change
// to the song's lesson, its notifications and its result; the families that serve the same ids
// for other data types still answering; and playing through the server, with Next pressed twice
// during a restore.

#include "app/OptionsData.h"
#include "home/lessons/LessonData.h"
#include "home/lessons/LessonStepData.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerLock.h"
#include "server/Server.h"
#include "server/ServerNames.h"
#include "tests/common/ServerHarness.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

namespace
{
/** An argument: a DT_/DF_ name as its id (an integer), else the harness's literal form. */
ServerValue Arg (const juce::String& word)
{
    if (word.startsWith ("DT_"))
        return ServerValue::FromInt (ParseDataType (word));
    if (word.startsWith ("DF_"))
        return ServerValue::FromInt (ParseDataFunction (word));
    return ParseValueLiteral (word);
}

/** "DT_x DF_y a1 a2 a3", missing arguments empty. */
ServerValue Call (const juce::String& line)
{
    auto words = juce::StringArray::fromTokens (line, " ", "");
    while (words.size() < 5)
        words.add ("-");
    return CallServer (ParseDataType (words[0]), ParseDataFunction (words[1]), Arg (words[2]), Arg (words[3]), Arg (words[4]));
}

class LessonCommands : public ::testing::Test
{
protected:
    LessonCommands()
    {
        song = harness.AddSong ("Lesson Song");
        track = harness.AddTrack (song, "Drums");
        harness.AddTrack (song, "Bass");
        harness.TakeNotifications();
        LessonStepData::SetRestoreSettleTime (0);
        GetOptions().animation_fade_in_out_time.store (0);
        // A control on screen takes every step shown, unless a test says otherwise (a step no
        // control takes is passed over, and the lesson would move on by itself).
        harness.RunOnMessageThread ([] { LessonStepData::SetHighlightHandler ([] (const LessonStepData&) { return true; }); });
    }

    ~LessonCommands() override
    {
        GetOptions().lesson_editor_mode.store (false);
        harness.RunOnMessageThread ([] { LessonStepData::SetHighlightHandler ({}); });
        LessonStepData::SetRestoreSettleTime (450);
        // The song's lesson and its thread go with the set, on the message thread.
        harness.RunOnMessageThread ([this] {
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            if (auto* current = harness.GetServer().GetSong (-1))
                current->SetLesson (nullptr);
        });
    }

    LessonData* Lesson() const
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        auto* current = harness.GetServer().GetSong (-1);
        return current != nullptr ? current->GetLesson() : nullptr;
    }

    /** "none" without a lesson; else the current index, the step names and the current step's
        settings: "2: a|b|c; c 'text' wait just=3 search=kick data=real:1.50000,int:2". */
    juce::String Describe() const
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        auto* lesson = Lesson();
        if (lesson == nullptr)
            return "none";
        juce::StringArray names;
        for (int i = 0; i < lesson->GetNumSteps(); ++i)
            names.add (lesson->GetStep (i)->GetName());
        juce::String text = juce::String (lesson->GetCurrentStep()) + ": " + names.joinIntoString ("|");
        if (auto* step = lesson->GetStep (-1))
            text << "; " << step->GetName() << " '" << step->GetDescription() << "'" << (step->GetWaitForInput() ? " wait" : "")
                 << " just=" << step->GetJustification() << (step->GetSearch().isNotEmpty() ? " search=" + step->GetSearch() : "")
                 << " data=" << FormatValue (step->GetData1()) << "," << FormatValue (step->GetData2());
        return text;
    }

    ServerHarness harness;
    SongData* song = nullptr;
    TrackData* track = nullptr;
};

const char* const welcome = "Welcome to this lesson";
const char* const finished = "Lesson Finished";
} // namespace

TEST_F (LessonCommands, EachRowChangesTheLessonNotifiesAndAnswersAsItsTableSays)
{
    struct Row
    {
        const char* call;
        juce::String result;
        const char* notifications; // joined by " | "
        juce::String state;
    };
    const juce::String w (welcome), f (finished);
    const Row withoutLesson[] = {
        { "DT_LESSON_STEP DF_LIST_SIZE", "-", "", "none" },
        { "DT_LESSON_STEP DF_SELECT int:1", "-", "", "none" },
        { "DT_LESSON_STEP DF_NAME - str:Hello", "-", "", "none" },
        { "DT_LESSON DF_ACTIVE", "-", "", "none" },
        { "DT_LESSON DF_CLOSE", "-", "", "none" },
        { "DT_LESSON_STEP DF_NEXT_ITEM", "-", "", "none" },
        { "DT_LESSON_STEP DF_REMOVE", "-", "", "none" },
        // Outside lesson editor mode the first step makes no lesson.
        { "DT_LESSON_STEP DF_ADD DT_TRACK DF_MUTE int:0", "-", "", "none" },
    };
    for (const auto& row : withoutLesson)
    {
        SCOPED_TRACE (row.call);
        EXPECT_EQ (FormatValue (Call (row.call)), row.result);
        EXPECT_EQ (harness.TakeNotifications().joinIntoString (" | "), row.notifications);
        EXPECT_EQ (Describe(), row.state);
    }

    GetOptions().lesson_editor_mode.store (true);
    const juce::String added = "DT_LESSON_STEP DF_ADD - - -";
    const Row rows[] = {
        // Data type and function must be integers.
        { "DT_LESSON_STEP DF_ADD str:DT_TRACK DF_MUTE", "-", "", "none" },
        { "DT_LESSON_STEP DF_ADD DT_TRACK real:40.0", "-", "", "none" },
        // The first step makes the lesson: welcome and finished, the new one between, current.
        { "DT_LESSON_STEP DF_ADD DT_TRACK DF_MUTE int:1", "-", added.toRawUTF8(),
          "1: " + w + "|mute|" + f + "; mute '' just=1 data=-,-" },
        // After the current step; an index that is no integer is -1.
        { "DT_LESSON_STEP DF_ADD DT_SONG DF_SHOW_MIXER_VIEW str:3", "-", added.toRawUTF8(),
          "2: " + w + "|mute|show mixer view|" + f + "; show mixer view '' just=1 data=-,-" },
        // A window step goes to the end, centred, and the current step stays.
        { "DT_LESSON_STEP DF_ADD DT_GLOBAL DF_PROPERTIES", "-", added.toRawUTF8(),
          "2: " + w + "|mute|show mixer view|" + f + "|properties; show mixer view '' just=1 data=-,-" },
        { "DT_LESSON_STEP DF_LIST_SIZE", "int:5", "", "2: " + w + "|mute|show mixer view|" + f + "|properties; show mixer view '' just=1 data=-,-" },
        // Selecting makes a step current without playing it.
        { "DT_LESSON_STEP DF_SELECT int:1", "int:1", "DT_LESSON_STEP DF_SELECT - - -",
          "1: " + w + "|mute|show mixer view|" + f + "|properties; mute '' just=1 data=-,-" },
        { "DT_LESSON_STEP DF_SELECT str:2", "int:1", "", "1: " + w + "|mute|show mixer view|" + f + "|properties; mute '' just=1 data=-,-" },
        // Moving the current step: notified as a removal, the destination becomes current.
        { "DT_LESSON_STEP DF_LIST_INDEX - int:2", "int:2", "DT_LESSON_STEP DF_REMOVE - - -",
          "2: " + w + "|show mixer view|mute|" + f + "|properties; mute '' just=1 data=-,-" },
        { "DT_LESSON_STEP DF_LIST_INDEX int:2 int:0", "int:2", "DT_LESSON_STEP DF_REMOVE - - -",
          "2: " + w + "|show mixer view|mute|" + f + "|properties; mute '' just=1 data=-,-" },
        { "DT_LESSON_STEP DF_LIST_INDEX int:1 str:3", "int:2", "", "2: " + w + "|show mixer view|mute|" + f + "|properties; mute '' just=1 data=-,-" },
        // The step's texts and settings; a1 empty is the current step.
        { "DT_LESSON_STEP DF_NAME - str:Mute", "str:Mute", "DT_LESSON_STEP DF_NAME - - -",
          "2: " + w + "|show mixer view|Mute|" + f + "|properties; Mute '' just=1 data=-,-" },
        { "DT_LESSON_STEP DF_NAME - str:Mute", "str:Mute", "", "2: " + w + "|show mixer view|Mute|" + f + "|properties; Mute '' just=1 data=-,-" },
        { "DT_LESSON_STEP DF_NAME int:0", "str:" + w, "", "2: " + w + "|show mixer view|Mute|" + f + "|properties; Mute '' just=1 data=-,-" },
        { "DT_LESSON_STEP DF_NAME int:9 str:Lost", "-", "", "2: " + w + "|show mixer view|Mute|" + f + "|properties; Mute '' just=1 data=-,-" },
        { "DT_LESSON_STEP DF_DESCRIPTION - str:Press", "str:Press", "", "2: " + w + "|show mixer view|Mute|" + f + "|properties; Mute 'Press' just=1 data=-,-" },
        { "DT_LESSON_STEP DF_DESCRIPTION - int:5", "str:Press", "", "2: " + w + "|show mixer view|Mute|" + f + "|properties; Mute 'Press' just=1 data=-,-" },
        { "DT_LESSON_STEP DF_WAIT_FOR_INPUT - int:1", "bool:true", "", "2: " + w + "|show mixer view|Mute|" + f + "|properties; Mute 'Press' wait just=1 data=-,-" },
        { "DT_LESSON_STEP DF_WAIT_FOR_INPUT - str:false", "bool:true", "", "2: " + w + "|show mixer view|Mute|" + f + "|properties; Mute 'Press' wait just=1 data=-,-" },
        { "DT_LESSON_STEP DF_JUSTIFICATION - int:3", "int:3", "DT_LESSON_STEP DF_JUSTIFICATION int:3 - -",
          "2: " + w + "|show mixer view|Mute|" + f + "|properties; Mute 'Press' wait just=3 data=-,-" },
        { "DT_LESSON_STEP DF_JUSTIFICATION - real:2.0", "int:3", "", "2: " + w + "|show mixer view|Mute|" + f + "|properties; Mute 'Press' wait just=3 data=-,-" },
        { "DT_LESSON_STEP DF_BUILD_SEARCH_QUERY - str:kick", "-", "", "2: " + w + "|show mixer view|Mute|" + f + "|properties; Mute 'Press' wait just=3 search=kick data=-,-" },
        { "DT_LESSON_STEP DF_BUILD_SEARCH_QUERY - int:7", "-", "", "2: " + w + "|show mixer view|Mute|" + f + "|properties; Mute 'Press' wait just=3 search=kick data=-,-" },
        { "DT_LESSON_STEP DF_PROPERTIES real:1.5 int:2", "-", "", "2: " + w + "|show mixer view|Mute|" + f + "|properties; Mute 'Press' wait just=3 search=kick data=real:1.50000,int:2" },
        // Removing: a text index removes nothing; an index, then the current step.
        { "DT_LESSON_STEP DF_REMOVE str:4", "-", "", "2: " + w + "|show mixer view|Mute|" + f + "|properties; Mute 'Press' wait just=3 search=kick data=real:1.50000,int:2" },
        { "DT_LESSON_STEP DF_REMOVE int:4", "-", "DT_LESSON_STEP DF_REMOVE - - -", "2: " + w + "|show mixer view|Mute|" + f + "; Mute 'Press' wait just=3 search=kick data=real:1.50000,int:2" },
        { "DT_LESSON_STEP DF_REMOVE", "-", "DT_LESSON_STEP DF_REMOVE - - -", "2: " + w + "|show mixer view|" + f + "; " + f + " '' just=6 data=-,-" },
        // Next and Back while nothing is played: the current step is still pending (applying).
        { "DT_LESSON DF_ACTIVE", "bool:false", "", "2: " + w + "|show mixer view|" + f + "; " + f + " '' just=6 data=-,-" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.call);
        EXPECT_EQ (FormatValue (Call (row.call)), row.result);
        EXPECT_EQ (harness.TakeNotifications().joinIntoString (" | "), row.notifications);
        EXPECT_EQ (Describe(), row.state);
    }
}

TEST_F (LessonCommands, TheFamiliesSharingTheIdsStillAnswerForTheirOwnDataTypes)
{
    GetOptions().lesson_editor_mode.store (true);
    Call ("DT_LESSON_STEP DF_ADD DT_TRACK DF_MUTE int:0");
    harness.TakeNotifications();

    EXPECT_EQ (FormatValue (Call ("DT_SONG DF_NAME")), "str:Lesson Song");
    EXPECT_EQ (FormatValue (Call ("DT_TRACK DF_LIST_SIZE")), "int:3") << "the two tracks and the master track";
    EXPECT_EQ (FormatValue (Call ("DT_TRACK DF_NAME int:0")), "str:Drums");
    EXPECT_EQ (FormatValue (Call ("DT_LESSON_STEP DF_LIST_SIZE")), "int:3");
    EXPECT_EQ (FormatValue (Call ("DT_TRACK DF_SELECT int:1")), "int:1");
    EXPECT_EQ (FormatValue (Call ("DT_TRACK DF_NAME int:1")), "str:Bass");
    EXPECT_EQ (FormatValue (Call ("DT_GLOBAL DF_WAIT_FOR_INPUT")), "bool:false");
    EXPECT_EQ (FormatValue (Call ("DT_LESSON_STEP DF_SELECT")), "int:1") << "the lesson keeps its own selection";
    EXPECT_FALSE (Call ("DT_SONG DF_PLAY").GetBool()) << "the transport answers, not the lesson";
    EXPECT_FALSE (Lesson()->IsActive());

    // Saving and loading are the file family's: in lesson editor mode the lesson is saved with
    // the song, and loading the song again starts its lesson at the welcome step.
    const auto songs = harness.GetLibrary().getChildFile ("Songs");
    ASSERT_TRUE (songs.createDirectory().wasOk());
    CallServer (DT_SONG, DF_SAVE, {}, ServerValue::FromString (songs.getChildFile ("Lesson Song.song").getFullPathName()));
    const auto songFile = songs.getChildFile ("Lesson Song/Lesson Song.song"); // a folder of its own
    harness.WaitForJobs();
    ASSERT_TRUE (songFile.existsAsFile());
    ASSERT_TRUE (songFile.withFileExtension (".lesson").existsAsFile()) << "saved with the song in lesson editor mode";

    harness.RunOnMessageThread ([] { LessonStepData::SetHighlightHandler ([] (const LessonStepData&) { return true; }); });
    EXPECT_TRUE (CallServer (DT_SONG, DF_LOAD, ServerValue::FromString (songFile.getFullPathName())).GetBool());
    ASSERT_TRUE (WaitUntil ([&] {
        harness.WaitForJobs();
        auto* lesson = Lesson();
        return lesson != nullptr && lesson->IsActive() && ! lesson->IsRestoring();
    }));
    EXPECT_EQ (Describe(), "0: " + juce::String (welcome) + "|mute|" + finished + "; " + welcome
                               + " 'Type whatever you want here. This step cannot be removed.' just=6 data=-,-");
}

TEST_F (LessonCommands, PlayingShowsTheCurrentStepAlsoWhenNextIsPressedDuringARestore)
{
    GetOptions().lesson_editor_mode.store (true);
    for (const char* add : { "DT_LESSON_STEP DF_ADD DT_TRACK DF_MUTE int:0", "DT_LESSON_STEP DF_ADD DT_TRACK DF_SOLO int:0",
                             "DT_LESSON_STEP DF_ADD DT_TRACK DF_PAN int:0" })
        Call (add);
    ASSERT_EQ (Lesson()->GetNumSteps(), 5);

    // The controls accept every step; what they were offered is written down.
    juce::CriticalSection lock;
    juce::StringArray shown;
    std::atomic<bool> accept { true };
    harness.RunOnMessageThread ([&] {
        LessonStepData::SetHighlightHandler ([&] (const LessonStepData& step) {
            const juce::ScopedLock sl (lock);
            shown.add (step.GetName());
            return accept.load();
        });
    });
    auto takeShown = [&] {
        const juce::ScopedLock sl (lock);
        auto taken = shown;
        shown.clear();
        return taken.joinIntoString ("|");
    };

    // A slow restore: the fade pause runs while Next is pressed twice on the message thread.
    GetOptions().animation_fade_in_out_time.store (300);
    harness.RunOnMessageThread ([] { CallServer (DT_LESSON_STEP, DF_PLAY, ServerValue::FromInt (1)); });
    harness.RunOnMessageThread ([] {
        CallServer (DT_LESSON_STEP, DF_NEXT_ITEM, {}, ServerValue::FromBool (true));
        CallServer (DT_LESSON_STEP, DF_NEXT_ITEM, {}, ServerValue::FromBool (true));
    });
    EXPECT_EQ (Lesson()->GetCurrentStep(), 3);
    ASSERT_TRUE (WaitUntil ([&] {
        harness.TakeNotifications();
        return ! Lesson()->IsRestoring() && ! Lesson()->GetStep (3)->IsApplying();
    }));
    harness.TakeNotifications();
    EXPECT_EQ (takeShown(), "pan") << "only the current step is shown, after its own restore";
    EXPECT_TRUE (Lesson()->IsActive());
    EXPECT_EQ (FormatValue (Call ("DT_LESSON DF_ACTIVE")), "bool:true");

    // A step no control accepts is passed over.
    GetOptions().animation_fade_in_out_time.store (0);
    accept = false;
    harness.RunOnMessageThread ([] { CallServer (DT_LESSON_STEP, DF_PLAY, ServerValue::FromInt (2)); });
    ASSERT_TRUE (WaitUntil ([&] {
        harness.TakeNotifications();
        return Lesson()->GetCurrentStep() == 5 && ! Lesson()->IsRestoring();
    }));
    EXPECT_EQ (takeShown(), "solo|pan|" + juce::String (finished));

    Call ("DT_LESSON DF_CLOSE");
    // The last step's own pass-over may still be on its way from the message thread.
    auto notes = harness.TakeNotifications();
    notes.removeString ("DT_LESSON_STEP DF_NEXT_ITEM - - -");
    EXPECT_EQ (notes.joinIntoString (" | "), "DT_LESSON DF_CLOSE - - -");
    EXPECT_FALSE (Lesson()->IsActive());
}

TEST_F (LessonCommands, AStepRestoresTheViewStateItRecordedThroughTheRealHandlers)
{
    harness.AddPattern (track, 0.0, 4.0);
    GetOptions().lesson_editor_mode.store (true);
    struct Case
    {
        const char* what;
        std::vector<const char*> arrange; // the state the step records
        std::vector<const char*> disturb; // what changes before the restore
        std::vector<const char*> reads;   // the state read back
    };
    const Case cases[] = {
        { "timeline, second track, floating windows and the song toolbox",
          { "DT_SONG DF_SHOW_TIMELINE_VIEW - bool:true", "DT_TRACK DF_SELECT int:1", "DT_SONG DF_SHOW_BPM_WINDOW - bool:true",
            "DT_SONG DF_SHOW_GRID_WINDOW - bool:true", "DT_SONG DF_SHOW_TOOLBOX_WINDOW - bool:true" },
          { "DT_TRACK DF_SELECT int:0", "DT_SONG DF_SHOW_BPM_WINDOW - bool:false", "DT_SONG DF_SHOW_GRID_WINDOW - bool:false",
            "DT_SONG DF_SHOW_TOOLBOX_WINDOW - bool:false", "DT_SONG DF_SHOW_METRONOME_WINDOW - bool:true" },
          { "DT_SONG DF_SHOW_TIMELINE_VIEW", "DT_TRACK DF_SELECT", "DT_SONG DF_SHOW_BPM_WINDOW", "DT_SONG DF_SHOW_GRID_WINDOW",
            "DT_SONG DF_SHOW_METRONOME_WINDOW", "DT_SONG DF_SHOW_TOOLBOX_WINDOW" } },
        { "the clip view and the first track",
          { "DT_SONG DF_SHOW_CLIP_VIEW - bool:true", "DT_TRACK DF_SELECT int:0" },
          { "DT_SONG DF_SHOW_TIMELINE_VIEW - bool:true", "DT_TRACK DF_SELECT int:1" },
          { "DT_SONG DF_SHOW_CLIP_VIEW", "DT_TRACK DF_SELECT" } },
        // Over the mixer the track view's kind is not recorded (it is not on screen).
        { "the mixer",
          { "DT_SONG DF_SHOW_MIXER_VIEW - bool:true" },
          { "DT_SONG DF_SHOW_MIXER_VIEW - bool:false" },
          { "DT_SONG DF_SHOW_MIXER_VIEW" } },
        // Both toolbox requests address one flag: with the pattern editor shown, only the
        // pattern editor's is made, so the toolbox comes back.
        { "the pattern editor with its toolbox",
          { "DT_SONG DF_SHOW_TIMELINE_VIEW - bool:true", "DT_PATTERN DF_SHOW_PATTERN_EDITOR - bool:true",
            "DT_PATTERN DF_SHOW_TOOLBOX_WINDOW - bool:true" },
          { "DT_PATTERN DF_SHOW_TOOLBOX_WINDOW - bool:false", "DT_PATTERN DF_SHOW_PATTERN_EDITOR - bool:false" },
          { "DT_PATTERN DF_SHOW_PATTERN_EDITOR", "DT_SONG DF_SHOW_TOOLBOX_WINDOW", "DT_PATTERN DF_SHOW_TOOLBOX_WINDOW" } },
    };
    // The views' calls come from the message thread; the restore from a thread of its own.
    auto read = [this] (const std::vector<const char*>& reads) {
        juce::StringArray values;
        harness.RunOnMessageThread ([&] {
            for (const auto* r : reads)
                values.add (juce::String (r) + "=" + FormatValue (Call (r)));
        });
        return values.joinIntoString (" | ");
    };
    auto run = [this] (const std::vector<const char*>& calls) {
        harness.RunOnMessageThread ([&] {
            for (const auto* call : calls)
                Call (call);
        });
        harness.TakeNotifications(); // the views have followed
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        run (c.arrange);
        const auto recorded = read (c.reads);
        Call ("DT_LESSON_STEP DF_ADD DT_SONG DF_PLAY");
        const LessonStepData::Ptr step (Lesson()->GetStep (-1));
        ASSERT_NE (step, nullptr);

        run (c.disturb);
        ASSERT_NE (read (c.reads), recorded) << "the disturbance changes the state";
        harness.TakeNotifications();

        step->ApplyUiState(); // as the lesson thread does
        const auto heard = harness.TakeNotifications();
        EXPECT_EQ (read (c.reads), recorded);
        EXPECT_TRUE (heard.contains ("DT_LESSON_STEP DF_CLOSE - - -")) << "the overlay hides the old highlight";
        Call ("DT_LESSON_STEP DF_REMOVE");
    }
}

TEST_F (LessonCommands, TheRestoreMakesItsCallsInOrderAgainstHandlersThatOnlyRecord)
{
    // Every id the restore reaches answers empty (false, 0) and changes nothing, so each flag the
    // step holds is one call and the table below follows the restore's own order. The song's view
    // switches (clip, timeline, mixer) are the server's own and stay real: each case finds the view
    // it asks for hidden.
    const int restoreIds[] = { DF_SHOW_CLIP_VIEW, DF_SHOW_TIMELINE_VIEW, DF_SHOW_MIXER_VIEW, DF_SELECT,
                               DF_SHOW_TRACK_HEADER_WIDE, DF_SHOW_ONSCREEN_MIDI_INPUT, DF_SHOW_PLUGIN_EDITOR,
                               DF_HIDE_PLUGIN_EDITOR, DF_SHOW_PATTERN_EDITOR, DF_SHOW_STEP_SEQUENCER, DF_SHOW_INSPECTOR,
                               DF_SHOW_NOTE_VELOCITY_EDITOR, DF_SHOW_NOTE_PAN_EDITOR, DF_SHOW_ADD_TRACK_WINDOW,
                               DF_SHOW_CHANNEL_STRIP, DF_SHOW_SIGNAL_CHAIN, DF_SHOW_SENDS_INSPECTOR,
                               DF_STEP_SEQUENCER_VIEWPORT_START, DF_STEP_SEQUENCER_VIEWPORT_END, DF_VIEWPORT_NOTE_LOW,
                               DF_VIEWPORT_NOTE_HIGH, DF_VIEWPORT_START, DF_VIEWPORT_END, DF_DESELECT_ALL,
                               DF_FIND_INDEX_BY_XY, DF_FIRST_VISIBLE_TRACK_INDEX, DF_SHOW_EXTENDED_TRANSPORT,
                               DF_SHOW_METRONOME_WINDOW, DF_SHOW_BPM_WINDOW, DF_SHOW_GRID_WINDOW, DF_SHOW_SCALE_LOCK_WINDOW,
                               DF_SHOW_SWING_WINDOW, DF_SHOW_FREEZE_WINDOW, DF_SHOW_TOOLBOX_WINDOW, DF_SHOW_MENU,
                               DF_BUILD_SEARCH_QUERY, DF_SHOW_PLUGIN_BROWSER, DF_SHOW_AUDIO_FILE_BROWSER,
                               DF_SHOW_DRUM_SOUND_BROWSER };
    std::map<int, Server::Handler> real;
    harness.RunOnMessageThread ([&] {
        for (const int id : restoreIds)
        {
            real[id] = harness.GetServer().GetHandler (id);
            harness.GetServer().RegisterHandler (id, [] (int, int function, const ServerValue&, const ServerValue&, const ServerValue&) {
                // The note found under the recorded place, handed on to the selection.
                return function == DF_FIND_INDEX_BY_XY ? ServerValue::FromInt (7) : ServerValue();
            });
        }
    });
    // The pattern editor's kind follows the song's view when the restore asks for it.
    const auto P = [] (const char* rest) { return juce::String ("P ") + rest; };

    struct Observer : ServerCallObserver
    {
        void ServerCalled (bool undoable, int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) override
        {
            if (! undoable)
                return; // the reads
            const juce::ScopedLock sl (lock);
            calls.add (FormatNotification (ServerNotification (target, function, a1, a2, a3)));
        }
        juce::CriticalSection lock;
        juce::StringArray calls;
    };
    struct Case
    {
        const char* what;
        const char* attributes;
        std::vector<juce::String> calls;
    };
    const Case cases[] = {
        { "the clip view over the timeline, a clip pattern, the channel strip, floating windows and both menus",
          R"(target="DT_TRACK" function="DF_MUTE" track_index="1" pattern_index="2" stream_processor_index="-1"
             show_clip_view="1" show_timeline_view="1" show_mixer_view="1" first_visible_track="1" viewport_start="4"
             viewport_end="12" m_show_transport_options_window="1" show_bpm_window="1" show_swing_window="1"
             show_clip_scene_menu_index="3" show_add_send_menu_track_index="0")",
          { "DT_SONG DF_SHOW_CLIP_VIEW - bool:true -", "DT_SONG DF_SHOW_MIXER_VIEW - bool:true -",
            "DT_TRACK DF_SELECT int:1 - -", "DT_CLIP_PATTERN DF_SELECT int:2 bool:true bool:true",
            "DT_STREAM_PROCESSOR DF_SELECT int:-1 - -", "DT_STREAM_PROCESSOR DF_HIDE_PLUGIN_EDITOR - bool:true -",
            "DT_TRACK DF_SHOW_CHANNEL_STRIP int:1 bool:true -", "DT_SONG DF_FIRST_VISIBLE_TRACK_INDEX - real:1.00000 -",
            "DT_CLIP_SCENE DF_VIEWPORT_START - real:4.00000 -", "DT_CLIP_SCENE DF_VIEWPORT_END - real:12.00000 -",
            "DT_SONG DF_SHOW_EXTENDED_TRANSPORT - bool:true -", "DT_SONG DF_SHOW_BPM_WINDOW - bool:true -",
            "DT_SONG DF_SHOW_SWING_WINDOW - bool:true -", "DT_CLIP_SCENE DF_SHOW_MENU int:3 bool:true -",
            "DT_SEND_TRACK DF_SHOW_MENU int:0 bool:true -" } },
        // The pattern editor covers the song's views (a file's timeline flag under it is dropped, so
        // no pattern is selected), and the toolbox is asked for once, of the pattern editor.
        { "a drum track's step sequencer with a note, the drum sound's plug-in editor and the pattern toolbox",
          R"(target="DT_SONG" function="DF_PLAY" drum_track="1" track_index="0" pattern_index="1"
             stream_processor_index="2" drum_sound_index="3" drum_sound_stream_processor_index="1"
             show_timeline_view="1" show_pattern_editor="1" show_step_sequencer="1" show_inspector="1"
             show_note_velocity_editor="1" show_plugin_editor="1" viewport_start="0" viewport_end="8" low_note="36"
             high_note="60" note_semitone="38" note_start="2" show_toolbox_window="1" show_pattern_menu="1")",
          { "DT_TRACK DF_SELECT int:0 - -", "DT_STREAM_PROCESSOR DF_SELECT int:2 - -", "DT_DRUM_SOUND DF_SELECT int:3 - -", "DT_DRUM_SOUND_STREAM_PROCESSOR DF_SELECT int:1 - -",
            "DT_DRUM_SOUND_STREAM_PROCESSOR DF_SHOW_PLUGIN_EDITOR - bool:true -",
            "DT_PATTERN DF_SHOW_PATTERN_EDITOR - bool:true -", "DT_PATTERN DF_SHOW_STEP_SEQUENCER - bool:true -",
            "DT_PATTERN DF_SHOW_INSPECTOR - bool:true -", "DT_PATTERN DF_SHOW_NOTE_VELOCITY_EDITOR - bool:true -",
            P ("DF_STEP_SEQUENCER_VIEWPORT_START - real:0.00000 -"), P ("DF_STEP_SEQUENCER_VIEWPORT_END - real:8.00000 -"),
            P ("DF_VIEWPORT_NOTE_LOW - int:36 -"), "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_SELECT int:38 int:7 bool:true",
            "DT_PATTERN DF_SHOW_TOOLBOX_WINDOW - bool:true -", "DT_PATTERN DF_SHOW_MENU - bool:true -" } },
        { "a MIDI track's piano roll and the effect browser with its search",
          R"(target="DT_STREAM_PROCESSOR" function="DF_LIST_SIZE" midi_track="1" track_index="1" pattern_index="0"
             stream_processor_index="1" show_timeline_view="1" show_pattern_editor="1" viewport_start="2"
             viewport_end="6" low_note="48" high_note="72" show_plugin_browser="1" browser_type="2" search="reverb")",
          { "DT_TRACK DF_SELECT int:1 - -", "DT_STREAM_PROCESSOR DF_SELECT int:1 - -",
            "DT_STREAM_PROCESSOR DF_HIDE_PLUGIN_EDITOR - bool:true -", "DT_PATTERN DF_SHOW_PATTERN_EDITOR - bool:true -",
            P ("DF_VIEWPORT_START - real:2.00000 -"), P ("DF_VIEWPORT_END - real:6.00000 -"), P ("DF_VIEWPORT_NOTE_LOW - int:48 -"),
            P ("DF_VIEWPORT_NOTE_HIGH - int:72 -"),
            "DT_AUDIO_EFFECT_PLUGIN DF_BUILD_SEARCH_QUERY int:" + juce::String (DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY) + " str:reverb -",
            "DT_STREAM_PROCESSOR DF_SHOW_PLUGIN_BROWSER int:2 bool:true -" } },
        // Without it the song's toolbox is asked for.
        { "the timeline with the signal chain, the inspector, the song toolbox and the audio-file browser",
          R"(target="DT_STREAM_PROCESSOR" function="DF_LIST_SIZE" track_index="0" pattern_index="-1"
             stream_processor_index="0" show_timeline_view="1" show_inspector="1" show_add_track_window="1"
             show_track_header_wide="1" m_show_onscreen_midi_input="1" viewport_start="0" viewport_end="16"
             show_metronome_window="1" show_grid_window="1" show_scale_lock_window="1" show_toolbox_window="1"
             show_audio_file_browser="1" search="kick")",
          { "DT_SONG DF_SHOW_TIMELINE_VIEW - bool:true -", "DT_TRACK DF_SELECT int:0 - -",
            "DT_PATTERN DF_SELECT int:-1 bool:true bool:true", "DT_STREAM_PROCESSOR DF_SELECT int:0 - -",
            "DT_SONG DF_SHOW_TRACK_HEADER_WIDE - bool:true -", "DT_SONG DF_SHOW_ONSCREEN_MIDI_INPUT - bool:true -",
            "DT_STREAM_PROCESSOR DF_HIDE_PLUGIN_EDITOR - bool:true -", "DT_TRACK DF_SHOW_INSPECTOR - bool:true -",
            "DT_SONG DF_SHOW_ADD_TRACK_WINDOW - bool:true -", "DT_TRACK DF_SHOW_SIGNAL_CHAIN int:0 bool:true -",
            "DT_SONG DF_FIRST_VISIBLE_TRACK_INDEX - real:0.00000 -", "DT_SONG DF_VIEWPORT_START - real:0.00000 -",
            "DT_SONG DF_VIEWPORT_END - real:16.00000 -", "DT_SONG DF_SHOW_METRONOME_WINDOW - bool:true -",
            "DT_SONG DF_SHOW_GRID_WINDOW - bool:true -", "DT_SONG DF_SHOW_SCALE_LOCK_WINDOW - bool:true -",
            "DT_SONG DF_SHOW_TOOLBOX_WINDOW - bool:true -", "DT_AUDIO_FILE_SOUND DF_BUILD_SEARCH_QUERY str:kick - -",
            "DT_SONG DF_SHOW_AUDIO_FILE_BROWSER - bool:true -" } },
        // Neither the clip view nor the timeline: no pattern is selected and no range set.
        { "the mixer with the sends inspector and the drum-sound browser",
          R"(target="DT_SEND_TRACK" function="DF_ADD" track_index="1" stream_processor_index="-1" show_mixer_view="1"
             show_drum_sound_browser="1" search="snare")",
          { "DT_SONG DF_SHOW_MIXER_VIEW - bool:true -", "DT_TRACK DF_SELECT int:1 - -",
            "DT_STREAM_PROCESSOR DF_SELECT int:-1 - -", "DT_STREAM_PROCESSOR DF_HIDE_PLUGIN_EDITOR - bool:true -",
            "DT_TRACK DF_SHOW_SENDS_INSPECTOR int:1 bool:true -", "DT_SONG DF_FIRST_VISIBLE_TRACK_INDEX - real:0.00000 -",
            "DT_DRUM_AUDIO_FILE_SOUND DF_BUILD_SEARCH_QUERY str:snare - -",
            "DT_SONG DF_SHOW_DRUM_SOUND_BROWSER - bool:true bool:true" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto element = juce::parseXML (juce::String ("<step ") + c.attributes + "/>");
        ASSERT_NE (element, nullptr);
        const LessonStepData::Ptr step (new LessonStepData());
        step->ReadXml (*element);
        Observer observer;
        SetServerCallObserver (&observer);
        step->ApplyUiState(); // as the lesson thread does
        SetServerCallObserver (nullptr);
        int kind = 0;
        harness.RunOnMessageThread ([&] { kind = GetCurrentPatternKind(); });
        juce::StringArray expected;
        for (const auto& call : c.calls)
            expected.add (call.startsWith ("P ") ? GetDataTypeName (kind) + call.substring (1) : call);
        EXPECT_EQ (observer.calls.joinIntoString ("\n"), expected.joinIntoString ("\n"));
        ASSERT_TRUE (WaitUntil ([&] { return ! step->IsApplying(); })) << "message 64 reaches the step";
    }
    harness.RunOnMessageThread ([&] {
        for (auto& [id, handler] : real)
            harness.GetServer().RegisterHandler (id, handler);
    });
}

TEST_F (LessonCommands, TheFirstAndLastStepsRestoreNothing)
{
    GetOptions().lesson_editor_mode.store (true);
    Call ("DT_LESSON_STEP DF_ADD DT_TRACK DF_MUTE int:0");
    struct Observer : ServerCallObserver
    {
        void ServerCalled (bool, int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) override
        {
            const juce::ScopedLock sl (lock);
            calls.add (FormatNotification (ServerNotification (target, function, a1, a2, a3)));
        }
        juce::CriticalSection lock;
        juce::StringArray calls;
    } observer;
    harness.TakeNotifications();
    SetServerCallObserver (&observer);
    for (int index : { 0, 2 })
        LessonStepData::Ptr (Lesson()->GetStep (index))->ApplyUiState();
    SetServerCallObserver (nullptr);
    EXPECT_TRUE (observer.calls.isEmpty()) << observer.calls.joinIntoString (" | ");
    EXPECT_TRUE (harness.TakeNotifications().isEmpty());
}

TEST_F (LessonCommands, ReleasingTheLessonDuringARestoreEndsItWithoutWaitingForTheServer)
{
    GetOptions().lesson_editor_mode.store (true);
    Call ("DT_LESSON_STEP DF_ADD DT_TRACK DF_MUTE int:0");
    GetOptions().animation_fade_in_out_time.store (1000);
    harness.TakeNotifications();
    harness.RunOnMessageThread ([] { CallServer (DT_LESSON_STEP, DF_PLAY, ServerValue::FromInt (1)); });
    ASSERT_TRUE (Lesson()->IsRestoring());

    // The song lets go of its lesson under the server lock, as a reload does: the restore stops
    // in its pause, makes no further call and posts nothing.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    harness.RunOnMessageThread ([this] {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        song->SetLesson (nullptr);
    });
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 900.0) << "the pause ends at the stop";
    const auto heard = harness.TakeNotifications();
    EXPECT_TRUE (heard.contains ("DT_LESSON_STEP DF_CLOSE - - -"));
    for (const auto& line : heard)
        EXPECT_TRUE (line.startsWith ("DT_LESSON_STEP")) << line << ": the stopped restore changed the song";
}
