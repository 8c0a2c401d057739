// Stand-in for the step's interface snapshot, replaced when the snapshot's recording and
// restoring land: a capture records nothing but the notification that completes the step, a
// restore changes nothing and only reports that it is done, and the highlight is offered to no
// control (there are no lesson-aware controls yet).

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

void LessonStepData::ShowHighlight()
{
    applying = false;
}
