// Stand-in for the step's interface snapshot, replaced when the snapshot's recording and
// restoring land: a capture records nothing but the notification that completes the step, and a
// restore changes nothing and only reports that it is done. The highlight is offered to the
// lesson-aware controls through the handler the program registers.

#include "home/lessons/LessonStepData.h"

#include "app/CustomMessage.h"

void LessonStepData::CaptureUiState()
{
    UpdateInputTarget();
}

void LessonStepData::ApplyUiState()
{
    applying = true;
    PostCustomMessage (this, restoredMessageId, 0, {});
}

namespace
{
LessonStepData::HighlightHandler& Handler()
{
    static LessonStepData::HighlightHandler handler;
    return handler;
}
}

void LessonStepData::SetHighlightHandler (HighlightHandler handler)
{
    Handler() = std::move (handler);
}

void LessonStepData::ShowHighlight()
{
    applying = false;
    if (auto& handler = Handler())
        handler (*this);
}
