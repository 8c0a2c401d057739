// The step list of a lesson: a new lesson's fixed steps, and where adding, moving and removing
// put the steps and the current index.

#include "home/lessons/LessonData.h"
#include "server/DataTypes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// The steps by name ("W" and "F" for the opening and closing steps), and the current index.
juce::String Describe (const LessonData& lesson)
{
    juce::StringArray names;
    for (int i = 0; i < lesson.GetNumSteps(); ++i)
    {
        const auto* step = lesson.GetStep (i);
        // W and F come from the step's own flags, not its position, so the text shows where an
        // insertion or move has carried the opening and closing steps.
        names.add (step->IsFirstStep() ? "W" : step->IsLastStep() ? "F" : step->GetName());
    }
    return names.joinIntoString (",") + " @" + juce::String (lesson.GetCurrentStep());
}
} // namespace

TEST (LessonSteps, ANewLessonHoldsTheWelcomeAndFinishedSteps)
{
    LessonData lesson;
    // Fatal on purpose: the pointers read below are dereferenced, and GetStep gives null past the
    // end.
    ASSERT_EQ (lesson.GetNumSteps(), 2);
    EXPECT_EQ (lesson.GetCurrentStep(), 0);
    EXPECT_FALSE (lesson.IsActive());

    const auto* first = lesson.GetStep (0);
    const auto* last = lesson.GetStep (1);
    EXPECT_TRUE (first->IsFirstStep());
    EXPECT_FALSE (first->IsLastStep());
    EXPECT_EQ (first->GetName(), "Welcome to this lesson");
    EXPECT_EQ (first->GetDescription(), "Type whatever you want here. This step cannot be removed.");
    EXPECT_TRUE (last->IsLastStep());
    EXPECT_EQ (last->GetName(), "Lesson Finished");
    EXPECT_EQ (last->GetDescription(), "");
    for (const auto* step : { first, last })
    {
        EXPECT_EQ (step->GetTarget(), DT_GLOBAL);
        EXPECT_EQ (step->GetFunction(), DF_PROPERTIES);
        EXPECT_EQ (step->GetJustification(), LessonStepData::justificationCenter);
        EXPECT_TRUE (step->IsApplying()) << "not shown yet";
    }
    // -1 stands for the current step, which is step 0 here, hence the same pointer. The count
    // itself and anything below -1 give null.
    EXPECT_EQ (lesson.GetStep (-1), first);
    EXPECT_EQ (lesson.GetStep (2), nullptr);
    EXPECT_EQ (lesson.GetStep (-2), nullptr);
}

TEST (LessonSteps, AddingMovingAndRemovingPlaceStepsAndTheCurrentIndex)
{
    LessonData lesson;
    struct Case
    {
        const char* what;
        std::function<void()> change;
        const char* expected;
    };
    // The helpers only build a change; it runs later in the loop. The indices are captured by
    // value because the helper's parameters are gone by then. An added step becomes current: with
    // W current at 0, play lands at 1. With the last entry or nothing current it goes in front of
    // the closing step, but the window step goes to the end and leaves the current index alone.
    auto add = [&lesson] (int dataType, int function) { return [&lesson, dataType, function] { lesson.AddStep (dataType, function, -1); }; };
    auto select = [&lesson] (int index) { return [&lesson, index] { lesson.SetCurrentStep (index); }; };
    // The target is the index after the move: in six steps, moving 1 to 5 puts play last and makes
    // 5 current. Refused moves change neither the order nor the current index.
    auto move = [&lesson] (int from, int to) { return [&lesson, from, to] { lesson.MoveStep (from, to); }; };
    // -1 removes the current step: with play current at 2, it goes and 2 then names mute. If the
    // index would reach the count it drops to the last step, as from 4 to 3 when four steps
    // remain.
    auto remove = [&lesson] (int index) { return [&lesson, index] { lesson.RemoveStep (index); }; };

    // The rows share one lesson and run in order, so each expected text includes the effect of
    // every row above it; inserting or reordering a row changes those after it.
    const Case cases[] = {
        { "after the current step", add (DT_SONG, DF_PLAY), "W,play,F @1" },
        { "the current step is the last", select (2), "W,play,F @2" },
        { "before the last step", add (DT_SONG, DF_STOP), "W,play,stop,F @2" },
        { "no current step", select (-1), "W,play,stop,F @-1" },
        { "before the last step again", add (DT_TRACK, DF_MUTE), "W,play,stop,mute,F @3" },
        { "a window step goes at the end", add (DT_GLOBAL, DF_PROPERTIES), "W,play,stop,mute,F,properties @3" },
        { "nothing moves from 0", move (0, 2), "W,play,stop,mute,F,properties @3" },
        { "nothing moves to 0", move (2, 0), "W,play,stop,mute,F,properties @3" },
        { "nothing moves onto itself", move (1, 1), "W,play,stop,mute,F,properties @3" },
        { "nothing moves past the end", move (1, 6), "W,play,stop,mute,F,properties @3" },
        { "nothing moves from past the end", move (6, 1), "W,play,stop,mute,F,properties @3" },
        { "a move to the last index goes behind the last step", move (1, 5), "W,stop,mute,F,properties,play @5" },
        { "a move back", move (5, 2), "W,stop,play,mute,F,properties @2" },
        { "the current step goes", remove (-1), "W,stop,mute,F,properties @2" },
        { "nothing past the end", remove (5), "W,stop,mute,F,properties @2" },
        { "nothing below -1", remove (-2), "W,stop,mute,F,properties @2" },
        { "the current index stays below the count", [&] { lesson.SetCurrentStep (4); lesson.RemoveStep (4); }, "W,stop,mute,F @3" },
        { "the first step can go too", remove (0), "stop,mute,F @2" },
        { "the current index follows the count down", remove (2), "stop,mute @1" },
        { "a step into a list without ends", add (DT_SONG, DF_SOLO), "stop,solo,mute @1" },
    };
    for (const auto& c : cases)
    {
        c.change();
        // Not fatal, so later rows still run; since they build on this one, read the first failure
        // first.
        EXPECT_EQ (Describe (lesson), juce::String (c.expected)) << c.what;
    }
}

TEST (LessonSteps, AddedStepsAreNamedAfterTheirFunctionAndWaitForTheirOwnAddress)
{
    struct Case
    {
        int dataType, function;
        const char* name;
        // The address the step waits for can differ from the one it was added with: selecting an
        // audio file sound waits for adding a pattern.
        int inputTarget, inputFunction, justification;
    };
    // A zero data type or function leaves the name empty, yet the pair is still kept as the input
    // address.
    const Case cases[] = {
        { DT_SONG, DF_SHOW_MIXER_VIEW, "show mixer view", DT_SONG, DF_SHOW_MIXER_VIEW, 1 },
        { DT_TRACK, DF_ARM_RECORD, "arm record", DT_TRACK, DF_ARM_RECORD, 1 },
        { DT_AUDIO_FILE_SOUND, DF_SELECT, "select", DT_PATTERN, DF_ADD, 1 },
        { DT_DRUM_AUDIO_FILE_SOUND, DF_SELECT_ALL, "select all", DT_DRUM_SOUND, DF_LOAD, 1 },
        { DT_GLOBAL, DF_PROPERTIES, "properties", DT_GLOBAL, DF_PROPERTIES, 6 },
        { 0, DF_PLAY, "", 0, DF_PLAY, 1 },
        { DT_SONG, 0, "", DT_SONG, 0, 1 },
    };
    for (const auto& c : cases)
    {
        LessonData lesson;
        // The index 4 is stored as given, although the lesson holds only two steps before the
        // call.
        const auto* step = lesson.AddStep (c.dataType, c.function, 4);
        EXPECT_EQ (step->GetName(), juce::String (c.name));
        EXPECT_EQ (step->GetIndex(), 4);
        EXPECT_EQ (step->GetInputTarget(), c.inputTarget) << c.name;
        EXPECT_EQ (step->GetInputFunction(), c.inputFunction) << c.name;
        EXPECT_EQ (step->GetJustification(), c.justification) << c.name;
        // This holds for the global properties row too, whose target and function match those of
        // the welcome and finished steps: the address alone does not make a step first or last.
        EXPECT_FALSE (step->IsFirstStep() || step->IsLastStep());
    }
}

TEST (LessonSteps, ALessonOfFewerThanTwoStepsIsNotSaved)
{
    TempFolder folder;
    const auto file = folder / "a.lesson";
    LessonData lesson;
    ASSERT_TRUE (lesson.Save (file.getFullPathName()));
    const auto written = juce::parseXML (file);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getNumChildElements(), 2);
    // Checked on the raw text, since the parsed element no longer shows the declaration.
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    // Without this, the file from the first save would hide whether the refused one wrote
    // anything.
    ASSERT_TRUE (file.deleteFile());
    // Takes out the closing step, leaving one, just under the minimum of two.
    lesson.RemoveStep (1);
    EXPECT_FALSE (lesson.Save (file.getFullPathName()));
    EXPECT_FALSE (file.exists());
    EXPECT_FALSE ((folder / "a.lesson.tmp").exists());
}
