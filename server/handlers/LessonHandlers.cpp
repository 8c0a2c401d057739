/*
 * Serves the lesson calls on the current song, from step editing to playing a step. Registration
 * gives each function id one handler, and that handler sends DT_LESSON to lessonCall and
 * DT_LESSON_STEP to stepCall. Both look the lesson up again on each call, so no lesson pointer is
 * kept between calls. The lesson itself holds the state they share: its steps, which one is
 * current, and whether it is active. Calls that change the step list or the current step tell the
 * views after the model has changed.
 */
#include "server/handlers/LessonHandlers.h"

#include "app/OptionsData.h"
#include "home/lessons/LessonData.h"
#include "home/lessons/LessonStepData.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/handlers/HandlerSupport.h"

// Named, not anonymous: the unity build joins the families into one file.
namespace LessonSteps
{
using namespace HandlerSupport;

// Returns null both without a song and without a lesson, so callers need a single check.
LessonData* lessonOf (Server& server)
{
    auto* song = server.GetSong (-1);
    return song != nullptr ? song->GetLesson() : nullptr;
}

/** The step at a1 when a1 is an integer, else the current step; null without one. */
LessonStepData* stepOf (LessonData& lesson, const ServerValue& a1)
{
    return lesson.GetStep (ArgIsInt (a1) ? a1.GetInt() : -1);
}

// Looks at the kind and not at the content. In the calls below, text in a2 means write, and a
// value of another kind leaves the step as it is.
bool isText (const ServerValue& v) noexcept { return v.GetKind() == ServerValue::kindString; }

// The first two arguments must be integers. The third is optional and becomes -1 when it is not an
// integer.
ServerValue add (Server& server, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    auto* song = server.GetSong (-1);
    if (song == nullptr || ! ArgIsInt (a1) || ! ArgIsInt (a2))
        return {};
    auto* lesson = song->GetLesson();
    // Runs after the argument check, so a malformed call does not leave an empty lesson behind in
    // the song.
    if (lesson == nullptr && GetOptions().lesson_editor_mode.load())
        lesson = song->CreateLesson();
    if (lesson == nullptr)
        return {};
    lesson->AddStep (a1.GetInt(), a2.GetInt(), ArgIsInt (a3) ? a3.GetInt() : -1);
    NotifyViews (server, DT_LESSON_STEP, DF_ADD);
    return {};
}

// Works in two stages. The first switch holds the calls on the list or the current step, which
// read a1 in their own way; the second holds the calls where a1 picks the step to read or edit. A
// new function belongs in the first if its a1 is not a step index.
ServerValue stepCall (Server& server, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    // Must come before the lesson check, which would otherwise turn away the call that creates the
    // lesson.
    if (function == DF_ADD)
        return add (server, a1, a2, a3);

    auto* lesson = lessonOf (server);
    if (lesson == nullptr)
        return {};

    switch (function)
    {
        case DF_REMOVE:
            // An empty a1 becomes -1, but a value of the wrong kind is refused. Treating it as -1
            // too would delete a step the caller did not name.
            if (! a1.IsEmpty() && ! ArgIsInt (a1))
                return {};
            lesson->RemoveStep (a1.IsEmpty() ? -1 : a1.GetInt());
            NotifyViews (server, DT_LESSON_STEP, DF_REMOVE);
            return {};

        case DF_LIST_INDEX:
            if (lesson->GetStep (-1) == nullptr)
                return {};
            if (ArgIsInt (a2))
            {
                // With an empty a1, current step 2 and a2 of 0, this calls MoveStep (2, 0). The
                // index returned below is read after the move, so it reflects what the move did to
                // the current step.
                lesson->MoveStep (ArgIsInt (a1) ? a1.GetInt() : lesson->GetCurrentStep(), a2.GetInt());
                // The editor rebuilds its list on a removal, which a move is to it.
                NotifyViews (server, DT_LESSON_STEP, DF_REMOVE);
            }
            return ServerValue::FromInt (lesson->GetCurrentStep());

        case DF_SELECT:
            if (ArgIsInt (a1))
            {
                lesson->SetCurrentStep (a1.GetInt());
                NotifyViews (server, DT_LESSON_STEP, DF_SELECT);
            }
            // Read back from the lesson, so the caller gets the index it holds, which need not be
            // the one asked for.
            return ServerValue::FromInt (lesson->GetCurrentStep());

        case DF_LIST_SIZE:
            return ServerValue::FromInt (lesson->GetNumSteps());

        case DF_PROPERTIES:
            // Here a1 and a2 are both data for the step at -1. In the second switch a1 would be
            // taken for a step index.
            if (auto* step = lesson->GetStep (-1))
                step->SetData (a1, a2);
            return {};

        case DF_PLAY:
            lesson->GoToStep (ArgIsInt (a1) ? a1.GetInt() : -1);
            return {};

        case DF_NEXT_ITEM:
        case DF_PREVIOUS_ITEM:
            // A step whose restore or action is still pending keeps its place; the views hear of it.
            if (function == DF_NEXT_ITEM)
                lesson->NextStep();
            else
                lesson->PreviousStep();
            // Both directions send DF_NEXT_ITEM, so a view has one id to listen for.
            NotifyViews (server, DT_LESSON_STEP, DF_NEXT_ITEM);
            return {};

        default:
            break;
    }

    // The rest read or edit one step.
    const LessonStepData::Ptr step (stepOf (*lesson, a1));
    if (step == nullptr)
        return {};

    switch (function)
    {
        case DF_NAME:
            // A name equal to the present one is not set again and sends no notice.
            if (isText (a2) && a2.GetString() != step->GetName())
            {
                step->SetName (a2.GetString());
                NotifyViews (server, DT_LESSON_STEP, DF_NAME);
            }
            return ServerValue::FromString (step->GetName());

        case DF_DESCRIPTION:
            if (isText (a2))
                step->SetDescription (a2.GetString());
            return ServerValue::FromString (step->GetDescription());

        case DF_WAIT_FOR_INPUT:
            if (ArgIsBoolOrInt (a2))
                step->SetWaitForInput (a2.GetBool());
            return ServerValue::FromBool (step->GetWaitForInput());

        case DF_JUSTIFICATION:
            if (ArgIsBoolOrInt (a2))
            {
                step->SetJustification (a2.GetInt());
                // Sends a2 along with the notice, so a view gets the new justification without
                // asking for it.
                server.NotifyGui (DT_LESSON_STEP, DF_JUSTIFICATION, a2, {}, {});
            }
            return ServerValue::FromInt (step->GetJustification());

        case DF_BUILD_SEARCH_QUERY:
            if (isText (a2))
                step->SetSearch (a2.GetString());
            return {};

        default:
            return {};
    }
}

ServerValue lessonCall (Server& server, int function)
{
    auto* lesson = lessonOf (server);
    if (lesson == nullptr)
        return {};
    switch (function)
    {
        case DF_ACTIVE:
            return ServerValue::FromBool (lesson->IsActive());
        case DF_CLOSE:
            // Both flags are cleared before the views are told, so a view that asks DF_ACTIVE in
            // response gets false.
            lesson->SetActive (false);
            // No later step waits for a restore that is dropped.
            lesson->SetStepPending (false);
            NotifyViews (server, DT_LESSON, DF_CLOSE);
            return {};
        default:
            return {};
    }
}

// Decides which ids get a step handler. An id handled in stepCall but absent here is not
// registered for DT_LESSON_STEP, so its case is not reached.
bool isStepCall (int function) noexcept
{
    switch (function)
    {
        case DF_ADD:
        case DF_REMOVE:
        case DF_LIST_INDEX:
        case DF_SELECT:
        case DF_LIST_SIZE:
        case DF_NAME:
        case DF_DESCRIPTION:
        case DF_WAIT_FOR_INPUT:
        case DF_JUSTIFICATION:
        case DF_BUILD_SEARCH_QUERY:
        case DF_PROPERTIES:
        case DF_PLAY:
        case DF_NEXT_ITEM:
        case DF_PREVIOUS_ITEM: return true;
        default:               return false;
    }
}
} // namespace LessonSteps

void RegisterLessonHandlers (Server& server)
{
    using namespace LessonSteps;
    for (int function = 1; function <= kLastDispatchedFunction; ++function)
    {
        // The two flags are copied into the target filter of this id. DF_ADD gives step true and
        // lesson false, so its filter accepts DT_LESSON_STEP and refuses DT_LESSON along with the
        // other targets.
        const bool step = isStepCall (function);
        const bool lesson = function == DF_ACTIVE || function == DF_CLOSE;
        if (! step && ! lesson)
            continue;
        server.RegisterHandlerForTargets (
            function,
            [step, lesson] (int target) { return (step && target == DT_LESSON_STEP) || (lesson && target == DT_LESSON); },
            [&server] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
            { return target == DT_LESSON ? lessonCall (server, id) : stepCall (server, id, a1, a2, a3); });
    }
}
