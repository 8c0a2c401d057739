#pragma once

#include "engine/AudioMemoryRecordingPool.h"
#include "engine/AudioStreamRecorderThreadPool.h"

/** The recording pool and the recorder thread, which the program's start-up makes, for the
    scope's life; made before the server harness, deleted after it. */
struct ScopedRecordingServices
{
    ScopedRecordingServices()
    {
        CreateAudioStreamRecorderThreadPool();
        CreateAudioMemoryRecordingPool();
    }
    ~ScopedRecordingServices()
    {
        DeleteAudioMemoryRecordingPool();
        DeleteAudioStreamRecorderThreadPool();
    }
};
