#pragma once

#include <juce_core/juce_core.h>

/** Told by a stream recorder once its file is complete and closed; called on the recorder's
    thread. */
class AudioStreamRecorderCallback
{
public:
    virtual ~AudioStreamRecorderCallback() = default;
    virtual void OnRecordingFinished (const juce::File& file) = 0;
};
