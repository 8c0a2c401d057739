#pragma once

/** What the streaming thread asks of a player that streams from disk. Both calls come from the
    "AudioStreamReaderThreadPool" thread. */
class AudioStreamReaderCallback
{
public:
    /** True when a half of the double buffer waits to be filled. */
    virtual bool NeedsRefill() = 0;

    /** Fills what NeedsRefill asked for. */
    virtual void FillBuffers() = 0;

    virtual ~AudioStreamReaderCallback() = default;
};
