#pragma once

#include "engine/RefAudioSampleBuffer.h"

/** Told by a loader when a file's samples are in memory; called on the loading thread. */
class AudioFileMemoryCallback
{
public:
    virtual void OnFileLoaded (RefAudioSampleBuffer* buffer, bool quickLoadAllowed) = 0;
    virtual ~AudioFileMemoryCallback() = default;
};
