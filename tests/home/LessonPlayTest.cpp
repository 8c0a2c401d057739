// Playing a lesson: each step is restored on the lesson thread and shown on the message thread;
// Next and Back wait while a step is being applied, and a step waiting for input moves on when
// the awaited notification arrives (also through the real server's broadcaster).

#include "home/lessons/LessonData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "tests/common/ServerHarness.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// 0 welcome, 1 a plain step, 2 a step waiting for the mute button, 3 a browser step waiting for
// a loop in the timeline, 4 the same in the clip view, 5 finished.
const char* const lessonXml = "<lesson version=\"2\">"
                              "<step first_step=\"1\"/>"
                              "<step target=\"DT_SONG\" function=\"DF_PLAY\"/>"
                              "<step target=\"DT_TRACK\" function=\"DF_MUTE\" wait_for_input=\"1\"/>"
                              "<step target=\"DT_AUDIO_FILE_SOUND\" function=\"DF_SELECT\" wait_for_input=\"1\"/>"
                              "<step target=\"DT_AUDIO_FILE_SOUND\" function=\"DF_SELECT\" wait_for_input=\"1\" show_clip_view=\"1\"/>"
                              "<step last_step=\"1\"/>"
                              "</lesson>";

std::unique_ptr<LessonData> MakeLesson()
{
    auto lesson = std::make_unique<LessonData>();
    const auto root = juce::parseXML (lessonXml);
    if (root == nullptr || ! lesson->ReadXml (*root))
        return nullptr;
    return lesson;
}

// Plays the step and waits until its restore is done and it has been shown.
bool Show (LessonData& lesson, int index, const std::function<bool (const std::function<bool()>&)>& wait)
{
    lesson.GoToStep (index);
    auto* step = lesson.GetStep (index);
    return step != nullptr && wait ([step] { return ! step->IsApplying(); }) && wait ([&lesson] { return ! lesson.IsRestoring(); });
}

bool PumpUntil (const std::function<bool()>& condition)
{
    return PumpMessagesUntil (condition, 10000);
}
} // namespace

TEST (LessonPlay, AStepIsRestoredOnTheLessonThreadAndThenShown)
{
    auto lesson = MakeLesson();
    ASSERT_NE (lesson, nullptr);
    EXPECT_FALSE (lesson->IsActive());
    ASSERT_TRUE (Show (*lesson, 2, PumpUntil));
    EXPECT_TRUE (lesson->IsActive());
    EXPECT_EQ (lesson->GetCurrentStep(), 2);
    for (int i : { 0, 1, 3, 4, 5 })
        EXPECT_TRUE (lesson->GetStep (i)->IsApplying()) << "step " << i << " was not played";

    // An index off the list makes the lesson thread apply nothing.
    lesson->GoToStep (9);
    EXPECT_TRUE (PumpUntil ([&] { return ! lesson->IsRestoring(); }));
    EXPECT_EQ (lesson->GetCurrentStep(), 9);

    lesson->SetActive (false);
    EXPECT_FALSE (lesson->IsActive());
}

TEST (LessonPlay, NextAndBackWaitWhileTheStepIsBeingApplied)
{
    struct Case
    {
        const char* what;
        int from;
        bool shown; // played and shown; else only made current, as the editor's selection does
        bool next;
        int expected;
    };
    const Case cases[] = {
        { "Next on a plain step being applied", 1, false, true, 2 },
        { "Next on a waiting step being applied is ignored", 2, false, true, 2 },
        { "Next on a shown waiting step", 2, true, true, 3 },
        { "Back on a step being applied is ignored", 1, false, false, 1 },
        { "Back on a waiting step being applied is ignored", 2, false, false, 2 },
        { "Back on a shown step", 2, true, false, 1 },
        { "Next on the last step leaves the list", 5, true, true, 6 },
        { "Next off the list", 8, false, true, 9 },
        { "Back off the list", 8, false, false, 7 },
        { "Back from the first step", 0, true, false, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto lesson = MakeLesson();
        ASSERT_NE (lesson, nullptr);
        if (c.shown)
            ASSERT_TRUE (Show (*lesson, c.from, PumpUntil));
        else
            lesson->SetCurrentStep (c.from);

        if (c.next)
            lesson->NextStep();
        else
            lesson->PreviousStep();
        EXPECT_EQ (lesson->GetCurrentStep(), c.expected);
        EXPECT_EQ (lesson->IsActive(), c.shown || c.expected != c.from) << "moving plays the lesson";
    }
}

TEST (LessonPlay, AWaitingStepMovesOnWhenItsActionIsDone)
{
    struct Case
    {
        const char* what;
        int step;
        bool shown;
        bool active;
        int target, function;
        bool advances;
    };
    const Case cases[] = {
        { "the awaited action", 2, true, true, DT_TRACK, DF_MUTE, true },
        { "another action", 2, true, true, DT_TRACK, DF_SOLO, false },
        { "while the step is applied: its own restore", 2, false, true, DT_TRACK, DF_MUTE, false },
        { "an inactive lesson", 2, true, false, DT_TRACK, DF_MUTE, false },
        { "a step that does not wait", 1, true, true, DT_SONG, DF_PLAY, false },
        { "a browser step: selecting a sound is not enough", 3, true, true, DT_AUDIO_FILE_SOUND, DF_SELECT, false },
        { "a browser step: the loop is in the song", 3, true, true, DT_PATTERN, DF_ADD, true },
        { "a browser step in the clip view: a timeline pattern", 4, true, true, DT_PATTERN, DF_ADD, false },
        { "a browser step in the clip view: a clip", 4, true, true, DT_CLIP_PATTERN, DF_ADD, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto lesson = MakeLesson();
        ASSERT_NE (lesson, nullptr);
        if (c.shown)
            ASSERT_TRUE (Show (*lesson, c.step, PumpUntil));
        else
            lesson->SetCurrentStep (c.step);
        lesson->SetActive (c.active);

        lesson->UpdateGui (ServerNotification (c.target, c.function, {}, {}, {}));
        EXPECT_EQ (lesson->GetCurrentStep(), c.advances ? c.step + 1 : c.step);
    }
}

TEST (LessonPlay, TheServersNotificationsReachThePlayedLesson)
{
    ServerHarness harness;
    auto lesson = MakeLesson();
    ASSERT_NE (lesson, nullptr);
    auto onMessageThread = [&harness] (const std::function<bool()>& condition)
    {
        return WaitUntil ([&] {
            bool held = false;
            harness.RunOnMessageThread ([&] { held = condition(); });
            return held;
        });
    };

    // The server's own message thread shows the step, and its broadcaster tells the lesson.
    harness.RunOnMessageThread ([&] { lesson->GoToStep (3); });
    ASSERT_TRUE (onMessageThread ([&] { return ! lesson->GetStep (3)->IsApplying(); }));
    NotifyGui (DT_AUDIO_FILE_SOUND, DF_SELECT);
    harness.TakeNotifications();
    EXPECT_EQ (lesson->GetCurrentStep(), 3);

    NotifyGui (DT_PATTERN, DF_ADD);
    harness.TakeNotifications();
    EXPECT_EQ (lesson->GetCurrentStep(), 4);
    EXPECT_TRUE (onMessageThread ([&] { return ! lesson->GetStep (4)->IsApplying(); })) << "the next step is played";

    harness.RunOnMessageThread ([&] { lesson.reset(); });
}

TEST (LessonPlay, ClearingTheStepsPendingFlagLetsBackAndNextMove)
{
    for (const bool next : { false, true })
    {
        SCOPED_TRACE (next ? "Next" : "Back");
        auto lesson = MakeLesson();
        ASSERT_NE (lesson, nullptr);
        lesson->SetCurrentStep (2); // a waiting step, made current only: still pending
        ASSERT_TRUE (lesson->GetStep (2)->GetWaitForInput());
        EXPECT_TRUE (lesson->IsStepPending());
        next ? lesson->NextStep() : lesson->PreviousStep();
        EXPECT_EQ (lesson->GetCurrentStep(), 2);

        lesson->SetStepPending (false);
        EXPECT_FALSE (lesson->IsStepPending());
        EXPECT_FALSE (lesson->GetStep (2)->IsApplying());
        lesson->SetStepPending (true);
        EXPECT_TRUE (lesson->IsStepPending());
        lesson->SetStepPending (false);
        next ? lesson->NextStep() : lesson->PreviousStep();
        EXPECT_EQ (lesson->GetCurrentStep(), next ? 3 : 1);
        PumpUntil ([&] { return ! lesson->IsRestoring(); });
    }

    // Off the list there is no step to be pending.
    auto lesson = MakeLesson();
    lesson->SetCurrentStep (40);
    lesson->SetStepPending (true);
    EXPECT_FALSE (lesson->IsStepPending());
}
