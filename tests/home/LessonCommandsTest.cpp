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
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

#include <atomic>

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
